// Recently checked session tokens, so that a heartbeat every few seconds does not cost a database read.
// Entries live a few seconds; changes made by this node drop the user's entries at once, changes made by
// another node (several servers on one PostgreSQL) show within that lifetime. Thread-safe.
#pragma once

#include <array>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>

#include "server/store/Store.h"

namespace rv::server {

// nowMs + a random share (50..100 %) of ttlMs.
int64_t JitteredExpiry(int64_t nowMs, int64_t ttlMs);

class SessionCache {
public:
    explicit SessionCache(int64_t ttlMs) : ttlMs_(ttlMs) {}

    std::optional<SessionInfo> Get(const std::string& tokenHash, int64_t nowMs) const;
    void Put(const std::string& tokenHash, const SessionInfo& info, int64_t nowMs);
    void DropUser(int64_t userId);
    void DropToken(const std::string& tokenHash);

private:
    static constexpr size_t kShards = 32;
    struct Item {
        SessionInfo info;
        int64_t expiresMs;
    };
    struct Shard {
        mutable std::mutex mutex;
        std::unordered_map<std::string, Item> items;
    };
    Shard& ShardOf(const std::string& h) { return shards_[std::hash<std::string>{}(h) % kShards]; }
    const Shard& ShardOf(const std::string& h) const {
        return shards_[std::hash<std::string>{}(h) % kShards];
    }

    int64_t ttlMs_;
    std::array<Shard, kShards> shards_;
};

}  // namespace rv::server
