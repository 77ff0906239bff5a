/*
 * Keeps checked sessions in memory, keyed by token digest and spread over shards with a mutex
 * each, so that lookups of different tokens rarely block each other. Each shard holds the entries
 * and an index from user to tokens; the two must change together under the shard's lock. Expired
 * entries count as misses at once but are removed only by later writes or drops.
 */
#include "server/auth/SessionCache.h"

#include <algorithm>
#include <cstring>
#include <random>

namespace rv::server {

int64_t JitteredExpiry(int64_t nowMs, int64_t ttlMs) {
    // Entries made together (a server start, a wave of sign-ins) would otherwise expire together and send
    // every lookup to the database in the same instant.
    thread_local std::minstd_rand rng{std::random_device{}()};
    // A ttl of 600,000 ms gives an expiry 300,000 to 600,000 ms from now, both ends included.
    int64_t half = ttlMs / 2;
    return nowMs + half + (half > 0 ? static_cast<int64_t>(rng() % static_cast<uint64_t>(half + 1)) : 0);
}

size_t SessionCache::DigestHash::operator()(const TokenDigest& d) const {
    // A SHA-256 digest is uniform already; bytes 8.. because byte 0 picks the shard.
    size_t h;
    std::memcpy(&h, d.data() + 8, sizeof h);
    return h;
}

std::shared_ptr<const SessionInfo> SessionCache::Get(const TokenDigest& token, int64_t nowMs) const {
    if (ttlMs_ <= 0) return nullptr;
    const Shard& s = ShardOf(token);
    std::lock_guard lock(s.mutex);
    auto it = s.items.find(token);
    if (it == s.items.end() || it->second.expiresMs <= nowMs) return nullptr;
    return it->second.info;
}

// The caller holds the shard's mutex. The index is updated first, because it needs the user id and
// token that erasing the item destroys.
void SessionCache::Erase(Shard& s, std::unordered_map<TokenDigest, Item, DigestHash>::iterator it) {
    auto user = s.byUser.find(it->second.info->userId);
    if (user != s.byUser.end()) {
        auto& tokens = user->second;
        tokens.erase(std::remove(tokens.begin(), tokens.end(), it->first), tokens.end());
        if (tokens.empty()) s.byUser.erase(user);
    }
    s.items.erase(it);
}

void SessionCache::Put(const TokenDigest& token, std::shared_ptr<const SessionInfo> info, int64_t nowMs) {
    if (ttlMs_ <= 0 || !info) return;
    Shard& s = ShardOf(token);
    std::lock_guard lock(s.mutex);
    // Removing the old entry first keeps the token from being listed twice, or under a former
    // user.
    if (auto it = s.items.find(token); it != s.items.end()) Erase(s, it);
    if (s.items.size() >= kShardCap) {
        for (auto it = s.items.begin(); it != s.items.end();) {
            // Erase invalidates its iterator, so the next one is taken beforehand.
            auto next = std::next(it);
            if (it->second.expiresMs <= nowMs) Erase(s, it);
            it = next;
        }
        if (s.items.size() >= kShardCap) {
            s.items.clear();
            s.byUser.clear();
        }
    }
    // The user id has to be read before info is moved into the item.
    s.byUser[info->userId].push_back(token);
    s.items.emplace(token, Item{std::move(info), JitteredExpiry(nowMs, ttlMs_)});
}

void SessionCache::DropUser(int64_t userId) {
    // Shards are chosen by token, so one user's sessions may lie in any of them.
    for (auto& s : shards_) {
        std::lock_guard lock(s.mutex);
        auto user = s.byUser.find(userId);
        if (user == s.byUser.end()) continue;
        for (const TokenDigest& token : user->second)
            s.items.erase(token);
        s.byUser.erase(user);
    }
}

void SessionCache::DropToken(const TokenDigest& token) {
    Shard& s = ShardOf(token);
    std::lock_guard lock(s.mutex);
    if (auto it = s.items.find(token); it != s.items.end()) Erase(s, it);
}

size_t SessionCache::size() const {
    size_t n = 0;
    // Locks one shard at a time, so under concurrent writes the sum is not an exact snapshot.
    for (const auto& s : shards_) {
        std::lock_guard lock(s.mutex);
        n += s.items.size();
    }
    return n;
}

}  // namespace rv::server
