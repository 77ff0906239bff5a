// The throttle of failed sign-ins on a manual clock: which limit refuses, how the account's pause grows,
// what a success and a reset forget; and the wait as the refusals word it.
#include <gtest/gtest.h>

#include "server/auth/RateLimiter.h"

namespace rv::server {
namespace {

TEST(SignInThrottleTest, GuessersAreRefusedAtTheirAddressAndTheAccountOnlyPauses) {
    ManualClock clock;
    SignInThrottle::Limits limits;  // 30 per address, 5 per account and address, 5 free, 1 s doubling to 8 s
    SignInThrottle t(clock, limits);
    struct Step {
        int failuresSoFar;  // on the account, from addresses 1, 2, 3, ... five each
        int64_t pause;      // what the owner's next check waits, right after the last failure
    };
    const Step steps[] = {{4, 0}, {5, 1000}, {6, 2000}, {7, 4000}, {8, 8000}, {12, 8000}};
    int failures = 0;
    for (const Step& s : steps) {
        SCOPED_TRACE(s.failuresSoFar);
        for (; failures < s.failuresSoFar; ++failures)
            t.Failed("acct", "10.0.0." + std::to_string(failures / 5));
        auto owner = t.Check("acct", "192.168.1.1");
        EXPECT_EQ(owner.refuseMs, 0);
        EXPECT_EQ(owner.holdMs, s.pause);
    }
    // The pause counts from the last failure.
    clock.Advance(3000);
    EXPECT_EQ(t.Check("acct", "192.168.1.1").holdMs, 5000);
    // The guesser's own address is refused for the rest of the window.
    auto guesser = t.Check("acct", "10.0.0.0");
    EXPECT_GT(guesser.refuseMs, 0);
    EXPECT_FALSE(guesser.byAddress);
    EXPECT_EQ(t.Check("other", "10.0.0.0").refuseMs, 0);  // for this account only
    // A correct password forgets that address's failures on the account; a reset forgets everything.
    t.Succeeded("acct", "10.0.0.0");
    EXPECT_EQ(t.Check("acct", "10.0.0.0").refuseMs, 0);
    EXPECT_GT(t.Check("acct", "10.0.0.1").refuseMs, 0);
    t.ClearAccount("acct");
    EXPECT_EQ(t.Check("acct", "10.0.0.1").refuseMs, 0);
    EXPECT_EQ(t.Check("acct", "192.168.1.1").holdMs, 0);
    // The window ends it all too.
    for (int i = 0; i < 6; ++i)
        t.Failed("acct", "10.9.9.9");
    clock.Advance(limits.windowMs);
    EXPECT_EQ(t.Check("acct", "10.9.9.9").refuseMs, 0);
    EXPECT_EQ(t.Check("acct", "10.9.9.9").holdMs, 0);
}

TEST(SignInThrottleTest, OneAddressFailingOnManyAccountsIsRefused) {
    ManualClock clock;
    SignInThrottle t(clock, {});
    for (int i = 0; i < 30; ++i) {
        EXPECT_EQ(t.Check("user" + std::to_string(i), "10.1.1.1").refuseMs, 0);
        t.Failed("user" + std::to_string(i), "10.1.1.1");
    }
    auto v = t.Check("someone-new", "10.1.1.1");
    EXPECT_TRUE(v.byAddress);
    EXPECT_EQ(v.refuseMs, 15 * 60 * 1000);
    clock.Advance(60 * 1000);
    EXPECT_EQ(t.Check("someone-new", "10.1.1.1").refuseMs, 14 * 60 * 1000);
}

TEST(RateLimiterTest, SaysHowLongUntilTheWindowEnds) {
    ManualClock clock;
    RateLimiter r(clock, 2, 60 * 1000);
    EXPECT_EQ(r.Take("k"), 0);
    clock.Advance(10 * 1000);
    EXPECT_EQ(r.Take("k"), 0);
    EXPECT_EQ(r.Take("k"), 50 * 1000);
    EXPECT_EQ(r.WaitMs("other"), 0);
    clock.Advance(50 * 1000);
    EXPECT_EQ(r.Take("k"), 0);
    RateLimiter off(clock, 0, 1000);
    for (int i = 0; i < 100; ++i)
        EXPECT_EQ(off.Take("k"), 0);
}

TEST(RateLimiterTest, WaitsAreWordedRoundedUp) {
    const std::pair<int64_t, const char*> cases[] = {
        {1, "1 second"},
        {999, "1 second"},
        {1001, "2 seconds"},
        {89 * 1000, "89 seconds"},
        {90 * 1000, "2 minutes"},
        {15 * 60000, "15 minutes"},
        {60 * 60000, "60 minutes"},
        {2 * 3600000, "2 hours"},
    };
    for (auto [ms, text] : cases)
        EXPECT_EQ(WaitText(ms), text) << ms;
}

}  // namespace
}  // namespace rv::server
