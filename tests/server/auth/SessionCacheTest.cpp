// The session cache: entries live their (jittered) lifetime, and dropping a user or a token removes exactly
// those entries, however many tokens the cache holds.
#include "server/auth/SessionCache.h"

#include <gtest/gtest.h>

namespace rv::server {
namespace {

std::shared_ptr<const SessionInfo> SessionOf(int64_t userId) {
    auto s = std::make_shared<SessionInfo>();
    s->userId = userId;
    s->kind = "session";
    return s;
}

TEST(SessionCacheTest, AnEntryLivesBetweenHalfAndAllOfItsLifetime) {
    constexpr int64_t kTtl = 10000;
    SessionCache cache(kTtl);
    for (int i = 0; i < 200; ++i) {
        TokenDigest t = TokenDigestOf("token-" + std::to_string(i));
        cache.Put(t, SessionOf(i), 0);
        ASSERT_NE(cache.Get(t, kTtl / 2 - 1), nullptr) << i;
        EXPECT_EQ(cache.Get(t, kTtl), nullptr) << i;
    }
    SessionCache off(0);
    TokenDigest t = TokenDigestOf("x");
    off.Put(t, SessionOf(1), 0);
    EXPECT_EQ(off.Get(t, 0), nullptr);
}

TEST(SessionCacheTest, DroppingAUserOrATokenRemovesExactlyThoseEntries) {
    SessionCache cache(60000);
    // Many users with several tokens each, spread over every shard.
    std::vector<std::vector<TokenDigest>> tokens(50);
    for (int user = 0; user < 50; ++user)
        for (int k = 0; k < 3; ++k) {
            tokens[user].push_back(TokenDigestOf(std::to_string(user) + "/" + std::to_string(k)));
            cache.Put(tokens[user].back(), SessionOf(user), 0);
        }
    ASSERT_EQ(cache.size(), 150u);
    cache.DropUser(7);
    for (const auto& t : tokens[7])
        EXPECT_EQ(cache.Get(t, 1), nullptr);
    for (int user = 0; user < 50; ++user) {
        if (user == 7) continue;
        for (const auto& t : tokens[user]) {
            auto hit = cache.Get(t, 1);
            ASSERT_NE(hit, nullptr);
            EXPECT_EQ(hit->userId, user);
        }
    }
    EXPECT_EQ(cache.size(), 147u);

    cache.DropToken(tokens[8][1]);
    EXPECT_EQ(cache.Get(tokens[8][1], 1), nullptr);
    EXPECT_NE(cache.Get(tokens[8][0], 1), nullptr);
    // A token put again for another user (a reused slot) belongs to that user alone from then on.
    cache.Put(tokens[9][0], SessionOf(1000), 1);
    cache.DropUser(9);
    ASSERT_NE(cache.Get(tokens[9][0], 2), nullptr);
    EXPECT_EQ(cache.Get(tokens[9][0], 2)->userId, 1000);
    cache.DropUser(1000);
    EXPECT_EQ(cache.Get(tokens[9][0], 2), nullptr);
    EXPECT_EQ(cache.size(), 143u);
}

}  // namespace
}  // namespace rv::server
