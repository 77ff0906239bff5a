/*
 * Keeps each open connection in entries_ and finds it again through two indexes, by user and by
 * device, which change together under one mutex. Add registers a connection and may push out the
 * user's oldest on that service; SessionsEnded looks up the connections an end may concern and
 * closes those whose session the check denies. An end is also noted in recent_, so that Add can
 * recheck a connection that registers just after it. Closing peers and asking the session check
 * both happen after the mutex is released.
 */
#include "server/realtime/UserConnections.h"

#include <algorithm>

#include "server/http/UpgradeRegistry.h"
#include "server/util/Log.h"

namespace rv::server {

namespace {

// How long an end is remembered for connections that register late (see recent_): longer than any
// handshake takes.
constexpr auto kRecentEnds = std::chrono::seconds(15);

// Keeps the order of the ids that stay, which Add needs: it takes the front one for the oldest.
void Erase(std::vector<uint64_t>& ids, uint64_t id) {
    ids.erase(std::remove(ids.begin(), ids.end(), id), ids.end());
}

}  // namespace

void UserConnections::Watch(UpgradeRegistry& upgrades) {
    {
        std::lock_guard lock(mutex_);
        if (watching_ == &upgrades) return;
        watching_ = &upgrades;
    }
    // The server sets its check only when it starts, after the relays registered: it is read when used.
    upgrades.AddSessionListener(
        [weak = weak_from_this(), &upgrades](int64_t userId, const std::string& deviceId) {
            // The weak pointer keeps the registry's listener from holding this object alive; once
            // it is gone, the call does nothing.
            if (auto self = weak.lock()) self->SessionsEnded(userId, deviceId, upgrades.sessionAlive);
        });
}

uint64_t UserConnections::Add(const std::string& service, ConnectionOwner owner,
                              const std::shared_ptr<Peer>& peer, size_t maxPerUser) {
    std::shared_ptr<Peer> oldest;
    std::string recheck;  // the session to look at again: its user or device had an end just now
    SessionAlive alive;
    int64_t userId = owner.userId;
    uint64_t id;
    {
        std::lock_guard lock(mutex_);
        id = nextId_++;
        std::vector<uint64_t> same;
        for (uint64_t other : byUser_[userId])
            if (entries_.at(other).service == service) same.push_back(other);
        // With a cap of 4 and 4 connections open, the first goes and the new one becomes the
        // fourth. A cap of 0 means no limit.
        if (maxPerUser > 0 && same.size() >= maxPerUser) {
            oldest = entries_.at(same.front()).peer.lock();
            RemoveLocked(same.front());
        }
        PruneLocked();
        // An end and an Add cannot miss each other: an end noted before this lock was taken is
        // seen here, and a later one finds the new entry in the indexes.
        for (const auto& r : recent_)
            if (r.userId == userId || (!r.deviceId.empty() && r.deviceId == owner.deviceId))
                recheck = owner.session;
        alive = alive_;
        // Looked up anew, since RemoveLocked erases the user's list when its last id goes, as with
        // a cap of 1.
        byUser_[userId].push_back(id);
        if (!owner.deviceId.empty()) byDevice_[owner.deviceId].push_back(id);
        entries_.emplace(id, Entry{service, std::move(owner), peer});
    }
    if (oldest) {
        LogInfo(service + ": user " + std::to_string(userId) + " opened more than " +
                std::to_string(maxPerUser) + " connections; closing the oldest");
        oldest->Close(kCloseReplaced, "too many connections of this user; the oldest goes");
    }
    if (!recheck.empty() && alive && !alive(recheck))
        peer->Close(kCloseSessionEnded, "the session has ended");
    return id;
}

void UserConnections::Remove(uint64_t id) {
    std::lock_guard lock(mutex_);
    RemoveLocked(id);
}

void UserConnections::RemoveLocked(uint64_t id) {
    auto it = entries_.find(id);
    // An id may be gone already, pushed out by the cap in Add, and its later Remove is then a
    // no-op.
    if (it == entries_.end()) return;
    auto drop = [id](auto& index, const auto& key) {
        auto at = index.find(key);
        if (at == index.end()) return;
        Erase(at->second, id);
        if (at->second.empty()) index.erase(at);
    };
    drop(byUser_, it->second.owner.userId);
    if (!it->second.owner.deviceId.empty()) drop(byDevice_, it->second.owner.deviceId);
    entries_.erase(it);
}

void UserConnections::PruneLocked() {
    auto now = std::chrono::steady_clock::now();
    // Ends are appended with the time taken under the lock, so the oldest is in front and the loop
    // can stop at the first recent one.
    while (!recent_.empty() && now - recent_.front().at > kRecentEnds)
        recent_.pop_front();
}

std::vector<uint64_t> UserConnections::IdsLocked(int64_t userId, const std::string& deviceId) const {
    std::vector<uint64_t> ids;
    if (auto u = byUser_.find(userId); u != byUser_.end()) ids = u->second;
    if (!deviceId.empty())
        if (auto d = byDevice_.find(deviceId); d != byDevice_.end())
            for (uint64_t id : d->second)
                if (std::find(ids.begin(), ids.end(), id) == ids.end()) ids.push_back(id);
    return ids;
}

void UserConnections::SessionsEnded(int64_t userId, const std::string& deviceId, const SessionAlive& alive) {
    struct Candidate {
        std::string session;
        std::shared_ptr<Peer> peer;
        std::string service;
        int64_t userId;
    };
    std::vector<Candidate> candidates;
    {
        std::lock_guard lock(mutex_);
        PruneLocked();
        recent_.push_back({std::chrono::steady_clock::now(), userId, deviceId});
        if (alive) alive_ = alive;
        for (uint64_t id : IdsLocked(userId, deviceId)) {
            const Entry& e = entries_.at(id);
            // The shared pointer keeps the peer alive for the close below, when its entry may
            // already have been removed by another thread.
            if (auto p = e.peer.lock())
                candidates.push_back({e.owner.session, std::move(p), e.service, e.owner.userId});
        }
    }
    if (!alive) return;
    // The store is asked once per session, outside the lock.
    std::unordered_map<std::string, bool> checked;
    for (auto& c : candidates) {
        if (c.session.empty()) continue;
        auto it = checked.find(c.session);
        if (it == checked.end()) it = checked.emplace(c.session, alive(c.session)).first;
        if (it->second) continue;
        LogInfo(c.service + ": closing a connection of user " + std::to_string(c.userId) +
                ": its session ended");
        c.peer->Close(kCloseSessionEnded, "the session has ended");
    }
}

size_t UserConnections::Count(const std::string& service, int64_t userId) const {
    std::lock_guard lock(mutex_);
    size_t n = 0;
    // An entry counts until it is removed, whether or not its peer still exists.
    if (auto u = byUser_.find(userId); u != byUser_.end())
        for (uint64_t id : u->second)
            n += entries_.at(id).service == service;
    return n;
}

}  // namespace rv::server
