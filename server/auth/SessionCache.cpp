#include "server/auth/SessionCache.h"

#include <random>

namespace rv::server {

int64_t JitteredExpiry(int64_t nowMs, int64_t ttlMs) {
    // Entries made together (a server start, a wave of sign-ins) would otherwise expire together and send
    // every lookup to the database in the same instant.
    thread_local std::minstd_rand rng{std::random_device{}()};
    int64_t half = ttlMs / 2;
    return nowMs + half + (half > 0 ? static_cast<int64_t>(rng() % static_cast<uint64_t>(half + 1)) : 0);
}

std::optional<SessionInfo> SessionCache::Get(const std::string& tokenHash, int64_t nowMs) const {
    if (ttlMs_ <= 0) return std::nullopt;
    const Shard& s = ShardOf(tokenHash);
    std::lock_guard lock(s.mutex);
    auto it = s.items.find(tokenHash);
    if (it == s.items.end() || it->second.expiresMs <= nowMs) return std::nullopt;
    return it->second.info;
}

void SessionCache::Put(const std::string& tokenHash, const SessionInfo& info, int64_t nowMs) {
    if (ttlMs_ <= 0) return;
    Shard& s = ShardOf(tokenHash);
    std::lock_guard lock(s.mutex);
    if (s.items.size() > 200000) {
        for (auto it = s.items.begin(); it != s.items.end();)
            it = it->second.expiresMs <= nowMs ? s.items.erase(it) : std::next(it);
    }
    s.items[tokenHash] = Item{info, JitteredExpiry(nowMs, ttlMs_)};
}

void SessionCache::DropUser(int64_t userId) {
    for (auto& s : shards_) {
        std::lock_guard lock(s.mutex);
        for (auto it = s.items.begin(); it != s.items.end();)
            it = it->second.info.userId == userId ? s.items.erase(it) : std::next(it);
    }
}

void SessionCache::DropToken(const std::string& tokenHash) {
    Shard& s = ShardOf(tokenHash);
    std::lock_guard lock(s.mutex);
    s.items.erase(tokenHash);
}

}  // namespace rv::server
