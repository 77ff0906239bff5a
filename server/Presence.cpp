/*
 * Keeps two maps per shard under the shard's lock: each user's latest heartbeat, and the times
 * still to be written to the database. Beat fills both, TakeDirty empties the second for a flush,
 * and Restore returns a batch whose write failed. CountSince and TakeDirty lock one shard after
 * another, so their result isn't a snapshot of a single moment.
 */
#include "server/Presence.h"

namespace rv::server {

void Presence::Beat(int64_t userId, int64_t nowMs, const std::string& deviceId, const std::string& roomId) {
    Shard& s = ShardOf(userId);
    std::lock_guard lock(s.mutex);
    Entry& e = s.entries[userId];
    // Heartbeats handled out of order can't move the time backwards.
    if (nowMs >= e.lastSeenMs) e.lastSeenMs = nowMs;
    if (e.deviceId != deviceId) e.deviceId = deviceId;
    if (e.roomId != roomId) e.roomId = roomId;
    int64_t& d = s.dirty[userId];
    if (nowMs > d) d = nowMs;
}

std::optional<Presence::Entry> Presence::Get(int64_t userId) const {
    const Shard& s = ShardOf(userId);
    std::lock_guard lock(s.mutex);
    auto it = s.entries.find(userId);
    if (it == s.entries.end()) return std::nullopt;
    return it->second;
}

void Presence::Forget(int64_t userId) {
    Shard& s = ShardOf(userId);
    std::lock_guard lock(s.mutex);
    s.entries.erase(userId);
    s.dirty.erase(userId);
}

int64_t Presence::CountSince(int64_t sinceMs) const {
    int64_t n = 0;
    for (const auto& s : shards_) {
        std::lock_guard lock(s.mutex);
        for (const auto& kv : s.entries)
            if (kv.second.lastSeenMs >= sinceMs) ++n;
    }
    return n;
}

std::vector<std::pair<int64_t, int64_t>> Presence::TakeDirty() {
    std::vector<std::pair<int64_t, int64_t>> out;
    for (auto& s : shards_) {
        std::lock_guard lock(s.mutex);
        for (auto& kv : s.dirty)
            out.push_back(kv);
        s.dirty.clear();
    }
    return out;
}

void Presence::Restore(const std::vector<std::pair<int64_t, int64_t>>& batch) {
    for (const auto& [id, ms] : batch) {
        Shard& s = ShardOf(id);
        std::lock_guard lock(s.mutex);
        if (!s.entries.count(id)) continue;  // forgotten meanwhile (account deleted)
        // A newer heartbeat may have come in since the batch was taken: with 500 waiting, a
        // restored 400 changes nothing.
        int64_t& d = s.dirty[id];
        if (ms > d) d = ms;
    }
}

}  // namespace rv::server
