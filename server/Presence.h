// Who is online: the last heartbeat of every user, kept in memory (sharded, so request threads rarely meet on
// a lock) and written to the database in batches instead of once per heartbeat.
#pragma once

#include <array>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace rv::server {

class Presence {
public:
    struct Entry {
        int64_t lastSeenMs = 0;
        std::string deviceId;
        std::string roomId;  // the table named by the last heartbeat, "" when none
    };

    void Beat(int64_t userId, int64_t nowMs, const std::string& deviceId, const std::string& roomId);
    std::optional<Entry> Get(int64_t userId) const;
    void Forget(int64_t userId);
    // How many users have been seen at `sinceMs` or later.
    int64_t CountSince(int64_t sinceMs) const;
    // The users seen since the last call, with their newest time.
    std::vector<std::pair<int64_t, int64_t>> TakeDirty();
    // Puts entries back after a failed write so the next flush retries them.
    void Restore(const std::vector<std::pair<int64_t, int64_t>>& batch);

private:
    static constexpr size_t kShards = 64;
    struct Shard {
        mutable std::mutex mutex;
        std::unordered_map<int64_t, Entry> entries;
        std::unordered_map<int64_t, int64_t> dirty;
    };
    Shard& ShardOf(int64_t userId) { return shards_[static_cast<uint64_t>(userId) % kShards]; }
    const Shard& ShardOf(int64_t userId) const { return shards_[static_cast<uint64_t>(userId) % kShards]; }
    std::array<Shard, kShards> shards_;
};

}  // namespace rv::server
