// Global's gold-card calls against a scripted server: the reward status, the period start and the end it
// stores, the card upload, the collection list and the card theme; and the stored period's timer on its own.
#include <gtest/gtest.h>

#include <mutex>

#include "client/services/ServicesTestSupport.h"
#include "platform/Prefs.h"
#include "services/RewardPeriod.h"

namespace rv {
namespace {

using test::RecordedRequest;
using test::ScriptedReply;

// Stored ends, scripted replies and expected lengths are all offsets from this instant, so the
// results are exact: an end of 12:30:00 is kNow + 1800.
constexpr int64_t kNow = 1714564800;  // 2024-05-01 12:00:00 UTC

// The scripted handler returns whatever `reply` holds when a request comes in, so a test calls
// Answer before the call it wants answered. The mutex guards `reply` because the handler reads it
// while the test may be replacing it.
struct GoldCardsTest : ServicesFixture {
    ScriptedReply reply{200, "{}"};
    std::mutex mutex;
    std::vector<bool> flags;
    void SetUp() override {
        ServicesFixture::SetUp();
        server.SetHandler([this](const RecordedRequest&) {
            std::lock_guard l(mutex);
            return reply;
        });
        // This id is what the tests look for on the wire: in the path /v2/users/17/reward and as
        // the form field user_id.
        Global::MyProfile->userId = "17";
        probe.onSetGoldCardRewardActive = [this](bool on) { flags.push_back(on); };
        // With the clock fixed, the time left depends on the stored values alone. A test moves
        // time on by setting another clock.
        RewardPeriod::SetClock([] { return kNow; });
    }
    void TearDown() override {
        // The clock is static, so without this the fixed time would still be in force for the next
        // test.
        RewardPeriod::SetClock(nullptr);
        ServicesFixture::TearDown();
    }
    void Answer(ScriptedReply r) {
        std::lock_guard l(mutex);
        reply = std::move(r);
    }
    // Runs a call until the server has seen `n` requests and a moment more for the reply.
    void Settle(size_t n) {
        // `n` is the total since the fixture started, not the number for this call, so a second
        // call in the same test passes 2. A failed ASSERT leaves only this helper; the test that
        // called it goes on.
        ASSERT_TRUE(app.RunUntil([&] { return server.Count() >= n; }, 5));
        app.RunFor(0.5);
    }
};

// Whatever follows the seconds is ignored, an offset included: 12:30:05.999999+02:00 gives kNow +
// 1805, neither rounded up nor moved back two hours. Text without a time of day gives no value at
// all.
TEST(RewardPeriodText, TheServersEndIsReadUpToItsFractionAsUtc) {
    struct Case {
        const char* text;
        std::optional<int64_t> seconds;
    };
    for (const Case& c : std::vector<Case>{{"2024-05-01T12:00:00.123Z", kNow},
                                           {"2024-05-01T12:00:00", kNow},
                                           {"2024-05-01T12:00:00Z", kNow},
                                           {"2024-05-01T12:30:05.999999+02:00", kNow + 30 * 60 + 5},
                                           {"2024-05-01", std::nullopt},
                                           {"", std::nullopt},
                                           {"soon", std::nullopt}})
        EXPECT_EQ(RewardPeriod::ParseUntil(c.text), c.seconds) << c.text;
}

// The quarter second in the reply is dropped, so the stored end is kNow + 1800. The length is that
// end minus the clock's time at the call, 1800 seconds.
TEST_F(GoldCardsTest, AStartedPeriodStoresTheServersEndAndItsLength) {
    Answer({200, R"({"response": {"error": false, "until": "2024-05-01T12:30:00.250Z"}})"});
    int done = 0;
    global->SetReward([&] { ++done; });
    Settle(1);
    auto sent = server.Last();
    EXPECT_EQ(sent.method, "POST");
    EXPECT_EQ(sent.Path(), "/v2/users/17/reward");
    // The length is given explicitly because the expected body is one zero byte, and a plain "\0"
    // literal would convert to an empty string.
    EXPECT_EQ(sent.body, std::string(1, '\0'));
    EXPECT_EQ(done, 1);
    EXPECT_EQ(flags, std::vector<bool>{true});
    EXPECT_EQ(RewardPeriod::StoredUntil(), kNow + 30 * 60);
    EXPECT_EQ(RewardPeriod::StoredTotal(), 30 * 60);
    // Kept exactly: as text, not as a float that rounds a date to minutes.
    EXPECT_EQ(app.prefs().GetString(RewardPeriod::UNTIL_TIME), std::to_string(kNow + 30 * 60));
    // Left is the share of the period still to run: 1800 of 1800 seconds here, then 600 of 1800
    // once the clock is twenty minutes on.
    EXPECT_NEAR(*RewardPeriod::Left(), 1.f, 1e-6);
    RewardPeriod::SetClock([] { return kNow + 20 * 60; });
    EXPECT_NEAR(*RewardPeriod::Left(), 1.f / 3, 1e-6);
}

// The cool-down case arrives with status 200, so the error field in the body has to be respected
// as well as the status. The cases share one fixture with no reset between them, so anything a
// case stored or flagged would also fail those after it.
TEST_F(GoldCardsTest, AFailedRefusedOrUnreadablePeriodStartChangesNothing) {
    struct Case {
        const char* what;
        ScriptedReply reply;
    };
    std::vector<Case> cases = {
        {"error status", {500, R"({"response": {"error": true}})"}},
        {"empty body", {200, ""}},
        {"cool-down", {200, R"({"response": {"error": true, "message": "later", "next_period_at": "x"}})"}},
        {"no until", {200, R"({"response": {"error": false}})"}},
        {"until unreadable", {200, R"({"response": {"error": false, "until": "tomorrow"}})"}},
        {"dropped", {200, "", "application/json", true}},
    };
    // Grows with each case, since the server's request count is never reset.
    size_t n = 0;
    for (auto& c : cases) {
        Answer(c.reply);
        int done = 0;
        global->SetReward([&] { ++done; });
        Settle(++n);
        EXPECT_EQ(done, 0) << c.what;
        EXPECT_TRUE(flags.empty()) << c.what;
        // -1 is the reading when no length is stored, so a start that fails must not leave a total
        // behind without an end.
        EXPECT_EQ(RewardPeriod::StoredTotal(), -1) << c.what;
        EXPECT_EQ(ErrorText(), "") << c.what;  // reward calls fail silently
    }
}

TEST_F(GoldCardsTest, TheStatusSetsTheFlagAndAFailureChangesNothing) {
    Answer({200, R"({"response": {"error": false, "show_rewards": true}})"});
    int done = 0;
    global->InitRewardStatus([&] { ++done; });
    Settle(1);
    EXPECT_EQ(server.Last().method, "GET");
    EXPECT_EQ(server.Last().Path(), "/v2/users/17/reward");
    EXPECT_EQ(flags, std::vector<bool>{true});
    EXPECT_EQ(done, 1);
    Answer({200, R"({"response": {"error": false, "show_rewards": false}})"});
    // The callback is optional; the flag must be set without one too.
    global->InitRewardStatus();
    Settle(2);
    EXPECT_EQ(flags, (std::vector<bool>{true, false}));
    Answer({503, "{}"});
    global->InitRewardStatus([&] { ++done; });
    Settle(3);
    // A string is not accepted for the boolean: "yes" counts as a failed reply, not as true.
    Answer({200, R"({"response": {"error": false, "show_rewards": "yes"}})"});
    global->InitRewardStatus([&] { ++done; });
    Settle(4);
    // Two flags and one callback are all from the successful replies. Neither the 503 nor the
    // "yes" reply added to them.
    EXPECT_EQ(flags.size(), 2u);
    EXPECT_EQ(done, 1);
    EXPECT_EQ(ErrorText(), "");
}

TEST_F(GoldCardsTest, AWonCardIsUploadedAndTheLocalCountStaysWhenTheUploadFails) {
    Answer({200, R"({"Response": {"Error": false, "Status": 1}})"});
    global->SaveCard("10C");
    Settle(1);
    EXPECT_EQ(server.Last().Path(), "/v2/collectibles/add");
    EXPECT_EQ(test::ParseForm(server.Last().body),
              (std::map<std::string, std::string>{{"user_id", "17"}, {"card", "10C"}}));
    Answer({500, "{}"});
    // The count is set just before the failing upload, so taking the card back on the 500 would
    // show as 1 instead of 2.
    Global::MyProfile->GoldCards = std::map<std::string, int>{{"10C", 2}};
    global->SaveCard("10C");
    Settle(2);
    // Settle waits for at least two requests; this exact count is what rules out a third.
    EXPECT_EQ(server.Count(), 2u);  // not tried again
    EXPECT_EQ((*Global::MyProfile->GoldCards)["10C"], 2);
    EXPECT_EQ(ErrorText(), "");
}

TEST_F(GoldCardsTest, TheCollectionListAndTheTheme) {
    Global::MyProfile->GoldCards.reset();
    EXPECT_TRUE(Global::GetListGoldenCards().empty());
    EXPECT_TRUE(Global::MyProfile->GoldCards.has_value());  // created empty
    Global::MyProfile->GoldCards = std::map<std::string, int>{{"AH", 1}, {"5S", 3}};
    // The order checked below is also the key order of the std::map, in which '5' comes before
    // 'A'.
    auto list = Global::GetListGoldenCards();
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].Name, "5S");
    EXPECT_EQ(list[0].Count, 3);
    EXPECT_EQ(list[1].Name, "AH");

    // Nothing has been stored by this test yet, so 1 is the default theme. Theme 0 is a real
    // choice and must not be read as unset.
    EXPECT_EQ(Global::GetCardTheme(), 1);
    Global::SetCardTheme(0);
    // The fallback of -1 tells a stored 0 apart from a missing key.
    EXPECT_EQ(app.prefs().GetInt(Global::CARD_THEME, -1), 0);
    EXPECT_EQ(Global::GetCardTheme(), 0);
}

// An end without a length counts as over even when it lies ahead, because no share of it can be
// worked out. Once a period is found to be over, its stored end and length are gone and read as 0
// and -1.
TEST_F(GoldCardsTest, TheTimerEndsAPeriodWhoseEndHasPassedOrThatHasNoLength) {
    Prefs& p = app.prefs();
    struct Case {
        const char* what;
        std::string until;
        float total;
        bool over;
    };
    std::vector<Case> cases = {
        {"running", std::to_string(kNow + 60), 120, false},
        {"ended", std::to_string(kNow - 1), 120, true},
        {"no length with a future end", std::to_string(kNow + 600), -1, true},
        {"nothing stored", "", -1, true},
    };
    for (auto& c : cases) {
        // An empty `until` stands for a missing key, so the key is removed and not set to empty
        // text.
        if (c.until.empty()) {
            p.DeleteKey(RewardPeriod::UNTIL_TIME);
        } else {
            p.SetString(RewardPeriod::UNTIL_TIME, c.until);
        }
        p.SetFloat(RewardPeriod::TOTAL_REWARD_SECONDS, c.total);
        // Expired is true only for a period that had a length and has run out: an end of kNow - 1
        // with 120 seconds qualifies, a total of -1 does not. It is asked before Left, while the
        // stored values are still those of the case.
        EXPECT_EQ(RewardPeriod::Expired(), c.over && c.total >= 0) << c.what;
        EXPECT_EQ(!RewardPeriod::Left(), c.over) << c.what;
        if (c.over) {
            EXPECT_EQ(RewardPeriod::StoredTotal(), -1) << c.what;
            EXPECT_EQ(RewardPeriod::StoredUntil(), 0) << c.what;
        }
    }
    // An end stored as a float by an earlier version still reads.
    p.DeleteKey(RewardPeriod::UNTIL_TIME);
    p.SetFloat(RewardPeriod::UNTIL_TIME, float(kNow + 3600));
    // Floats of this size, between 2^30 and 2^31, are 128 apart. kNow + 3600 is 1714568400 and
    // becomes 1714568448, 48 seconds off, so an exact comparison would fail.
    EXPECT_NEAR(double(RewardPeriod::StoredUntil()), double(kNow + 3600), 128);
}

}  // namespace
}  // namespace rv
