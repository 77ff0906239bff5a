// Checked session tokens, so that a heartbeat costs no database read. Entries live far longer than the
// heartbeat interval (every beat of a signed-in user is then a hit); what ends a session on this node drops
// the user's entries at once, and changes made elsewhere (another node, the admin tool) arrive through the
// store's change feed, which the maintenance timer reads. Thread-safe.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "server/auth/Crypto.h"
#include "server/store/Store.h"

namespace rv::server {

// nowMs + a random share (50..100 %) of ttlMs.
int64_t JitteredExpiry(int64_t nowMs, int64_t ttlMs);

class SessionCache {
public:
    explicit SessionCache(int64_t ttlMs) : ttlMs_(ttlMs) {}

    std::shared_ptr<const SessionInfo> Get(const TokenDigest& token, int64_t nowMs) const;
    void Put(const TokenDigest& token, std::shared_ptr<const SessionInfo> info, int64_t nowMs);
    // Every token of the user.
    void DropUser(int64_t userId);
    void DropToken(const TokenDigest& token);
    size_t size() const;

    // Beyond this many entries in one shard the expired ones are swept out, and if that is not enough the
    // shard starts again empty: a bound on memory, never on correctness.
    static constexpr size_t kShardCap = 200000;

private:
    static constexpr size_t kShards = 32;
    struct DigestHash {
        size_t operator()(const TokenDigest& d) const;
    };
    struct Item {
        std::shared_ptr<const SessionInfo> info;
        int64_t expiresMs;
    };
    struct Shard {
        mutable std::mutex mutex;
        std::unordered_map<TokenDigest, Item, DigestHash> items;
        // The tokens of each user in `items`, so that dropping a user looks at its own entries only.
        std::unordered_map<int64_t, std::vector<TokenDigest>> byUser;
    };
    Shard& ShardOf(const TokenDigest& d) { return shards_[d[0] % kShards]; }
    const Shard& ShardOf(const TokenDigest& d) const { return shards_[d[0] % kShards]; }
    static void Erase(Shard& s, std::unordered_map<TokenDigest, Item, DigestHash>::iterator it);

    int64_t ttlMs_;
    std::array<Shard, kShards> shards_;
};

}  // namespace rv::server
