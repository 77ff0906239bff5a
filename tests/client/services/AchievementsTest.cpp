// Achievements: the threshold table, and the achievements API against a scripted server: loading levels
// and counts, the level update with its popups and upload, the heartbeat's counts, and the two count calls.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "client/services/ServicesTestSupport.h"
#include "services/AchievementsAPI.h"
#include "services/AchievementsRulesSet.h"

using namespace rv;
using test::RecordedRequest;
using test::ScriptedReply;

namespace {

// Checks the threshold rules on their own first, then the achievements API with a scripted server
// that answers from the fixture's strings and counts. Counts go through the rules to become
// levels, which are kept as one digit per achievement in the profile's string; a changed string of
// the own profile is uploaded, and each level gained queues a popup. RecordingPopups takes the
// place of the popup screen and notes what was shown and when. The requests run in the background,
// so a test lets them settle before it looks at what was sent.
TEST(AchievementsRules, EveryLevelBeginsAtItsBoundAndProgressCountsTowardsTheNext) {
    const auto& rules = AchievementsRulesSet::Rules();
    const AchievementsRulesSet& set = *AchievementsRulesSet::instance;
    for (int no = 0; no < AchievementsRulesSet::Count; ++no) {
        SCOPED_TRACE("achievement " + std::to_string(no));
        const auto& b = rules[size_t(no)].bounds;
        for (int k = 0; k < 6; ++k) {
            ProfileInfo p;
            int bound = b[size_t(k)];
            EXPECT_EQ(set.CheckRules(no, bound - 1, &p), k) << "just below B" << k + 1;
            EXPECT_EQ(set.CheckRules(no, bound, &p), k + 1) << "at B" << k + 1;
            float expected = k + 1 == 6 ? 1.f : float(bound) / float(b[size_t(k + 1)]);
            EXPECT_FLOAT_EQ(p.achievementsCompleted[size_t(no)], expected) << "progress at B" << k + 1;
        }
        ProfileInfo p;
        EXPECT_EQ(set.CheckRules(no, 0, &p), 0);
        EXPECT_FLOAT_EQ(p.achievementsCompleted[size_t(no)], 0.f);
        EXPECT_EQ(set.CheckRules(no, 1000000, &p), 6);
        EXPECT_FLOAT_EQ(p.achievementsCompleted[size_t(no)], 1.f);
    }

    struct Case {
        int no, value, level;
        float progress;
    };
    const Case cases[] = {
        {0, 74, 5, 74.f / 75},                            // Ace
        {0, 75, 6, 1},         {2, 0, 0, 0},              // The Winner: progress towards B1 at level 0
        {2, 4, 0, 0.8f},       {2, 450, 2, 450.f / 800},  // mid-way through a level
        {3, 9, 0, 0.9f},                                  // Player
        {6, 0, 0, 0},                                     // X10 Winstreak keeps the count at level 0
        {6, 1, 1, 0.5f},       {9, 3, 1, 0.6f},           // Homerun
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("achievement " + std::to_string(c.no) + ", count " + std::to_string(c.value));
        ProfileInfo p;
        EXPECT_EQ(set.CheckRules(c.no, c.value, &p), c.level);
        EXPECT_FLOAT_EQ(p.achievementsCompleted[size_t(c.no)], c.progress);
    }
    ProfileInfo p;
    EXPECT_EQ(set.CheckRules(11, 100, &p), 0);
    EXPECT_EQ(set.CheckRules(-1, 100, &p), 0);
    EXPECT_EQ(set.CheckRules(0, 100, nullptr), 0);
}


// Records what the popup sequence shows, and when.
struct RecordingPopups : AchievementsAPI::PopupView {
    // previousLevel is the level before the step shown, so going from none to level 2 gives two
    // entries, with 0 and 1.
    struct Shown {
        int index, previousLevel;
        double at;
    };
    Application* app = nullptr;
    std::vector<Shown> shown;
    // The first is a flag that is 1 while a popup is up, the second a running total of sounds
    // played.
    int open = 0, sounds = 0;
    void ShowPopup(int index, int previousLevel) override {
        // The application's time is stored so that the spacing of the popups can be checked; app
        // has to be set before the first popup.
        shown.push_back({index, previousLevel, app->time()});
        open = 1;
    }
    void ClosePopup() override { open = 0; }
    void PlayUnlockSound() override { ++sounds; }
};

struct AchievementsTest : ServicesFixture {
    AchievementsAPI* api = nullptr;
    RecordingPopups popups;
    // Guards the levels, the counts and the refusal flag below, which both the server's handler
    // and the tests use.
    std::mutex mutex;
    std::string levels = "";         // what getAchievements answers
    std::vector<int> counts{11, 0};  // what GetAchievementValues answers
    bool countErrorOnce = false;

    void SetUp() override {
        ServicesFixture::SetUp();
        popups.app = &app;
        api = GameObject::Create("Achievements")->AddComponent<AchievementsAPI>();
        // Set before the sign-in further down, which already loads the achievements and could call
        // the view.
        api->popupView = &popups;
        global->achievements.Install(api);  // as the screens do
        // Eleven zeros, one count for each achievement, so that the sign-in gives no level and no
        // popup.
        counts.assign(11, 0);
        server.SetHandler([this](const RecordedRequest& r) -> ScriptedReply {
            std::lock_guard l(mutex);
            if (r.Path() == "/v2/users/17")
                return {200,
                        Upper({{"Error", false},
                               {"UserData", {{"UserId", "17"}, {"Username", "me"}, {"PictureIndex", 1}}}})};
            if (r.Path() == "/ApisList/getAchievements")
                return {200, Upper({{"Error", false}, {"AchievementData", levels}})};
            if (r.Path() == "/ApisList/GetAchievementValues")
                return {200, Upper({{"Error", false}, {"UserAchievementData", counts}})};
            if (r.Path() == "/ApisList/SetHomeRunValue" || r.Path() == "/ApisList/SetForcerValue") {
                // The flag is read and cleared in one go under the lock, so exactly one of the two
                // count calls is refused and its repeat gets through.
                bool error = countErrorOnce;
                countErrorOnce = false;
                return {200, Upper({{"Error", error}})};
            }
            return {200, Upper({{"Error", false}})};
        });
        // Must agree with the "/v2/users/17" path in the handler, from which the own profile is
        // fetched on sign-in.
        Global::MyProfile->userId = "17";
        Global::SetIsLoggedIn(true);
        // Lets the sign-in's load and its first upload finish, so that each test begins with a
        // loaded profile and known requests.
        Settle();
    }
    void TearDown() override {
        // Signing out comes first so that failing uploads stop; the handler, which points at this
        // fixture, is replaced once the transfers are over and before the base fixture goes.
        Global::SetIsLoggedIn(false);
        Settle();
        server.ReplyWith({});
        ServicesFixture::TearDown();
    }
    void Settle() {
        // The wait ends after five seconds even if a transfer is still open, so this function
        // itself never fails a test.
        app.RunUntil([] { return Http::ActiveTransfers() == 0; }, 5);
        app.RunFrame();
    }
    // Collects the bodies in the order the server got them. The upload made during sign-in is
    // among them, which is why the tests compare with a number taken at their start.
    std::vector<std::string> Uploads() {
        std::vector<std::string> out;
        for (auto& r : server.Requests())
            if (r.Path() == "/ApisList/setBadges") out.push_back(r.body);
        return out;
    }
    void SetCounts(std::vector<int> c) {
        std::lock_guard l(mutex);
        counts = std::move(c);
    }
};

// The server answers with an empty string, so loading during SetUp has to fill in eleven zeros and
// send them back once; the test itself only looks at the outcome.
TEST_F(AchievementsTest, AnEmptyLevelStringBecomesZerosAndIsUploaded) {
    auto me = Global::MyProfile;
    ASSERT_TRUE(me->achievementLoaded) << "the own-profile fetch loads the achievements";
    EXPECT_EQ(me->achievements, "00000000000");
    auto up = Uploads();
    ASSERT_EQ(up.size(), 1u);
    EXPECT_NE(up[0].find("AchievementData=00000000000"), std::string::npos) << up[0];
    EXPECT_NE(up[0].find("UserId=17"), std::string::npos) << up[0];
    // All counts are zero, so no level was gained by filling in the string.
    EXPECT_TRUE(popups.shown.empty());
}

TEST_F(AchievementsTest, ALevelReachedShowsOnePopupAndUploadsOnlyWhenTheStringChanged) {
    // Already one here, from the sign-in, so the checks below look at the difference.
    size_t before = Uploads().size();
    auto me = Global::MyProfile;
    std::vector<int> same(12, 0);
    api->CheckForCompletedAchievements(same, me);
    Settle();
    EXPECT_EQ(Uploads().size(), before) << "nothing changed, nothing sent";
    EXPECT_TRUE(popups.shown.empty());

    std::vector<int> oneWin(12, 0);
    // Five is the first bound of achievement 2: a count of 4 would still be level 0 with progress
    // 0.8. Only the third digit of the string changes.
    oneWin[2] = 5;  // The Winner reaches level 1
    api->CheckForCompletedAchievements(oneWin, me);
    Settle();
    EXPECT_EQ(me->achievements, "00100000000");
    ASSERT_EQ(popups.shown.size(), 1u);
    EXPECT_EQ(popups.shown[0].index, 2);
    EXPECT_EQ(popups.shown[0].previousLevel, 0);
    EXPECT_EQ(popups.sounds, 1);
    auto up = Uploads();
    ASSERT_EQ(up.size(), before + 1);
    EXPECT_NE(up.back().find("AchievementData=00100000000"), std::string::npos);
    // The popup goes after five seconds; the same counts again change nothing.
    app.RunFor(AchievementsAPI::PopupSeconds + 0.1);
    EXPECT_EQ(popups.open, 0);
    // The level is compared with the string already stored, so the same counts bring neither a
    // second popup nor a second upload.
    api->CheckForCompletedAchievements(oneWin, me);
    Settle();
    EXPECT_EQ(popups.shown.size(), 1u);
    EXPECT_EQ(Uploads().size(), before + 1);
}

TEST_F(AchievementsTest, LevelsReachedAtOnceShowTheirPopupsInOrderFiveSecondsEach) {
    auto me = Global::MyProfile;
    std::vector<int> c(12, 0);
    // Five is the second bound of achievement 0, so both of its first two levels are passed in one
    // call.
    c[0] = 5;  // Ace from none to level 2: two popups
    c[9] = 1;  // Homerun level 1
    double start = app.time();
    api->CheckForCompletedAchievements(c, me);
    // The string is complete as soon as the call returns; it does not wait for the popups, which
    // take their turns afterwards.
    EXPECT_EQ(me->achievements, "20000000010");
    // Three popups of five seconds need fifteen, so thirty leaves room and still ends a sequence
    // that hangs.
    ASSERT_TRUE(app.RunUntil([&] { return !api->PopupSequenceRunning(); }, 30));
    ASSERT_EQ(popups.shown.size(), 3u);
    EXPECT_EQ(popups.shown[0].index, 0);
    EXPECT_EQ(popups.shown[0].previousLevel, 0);
    EXPECT_EQ(popups.shown[1].index, 0);
    EXPECT_EQ(popups.shown[1].previousLevel, 1);
    EXPECT_EQ(popups.shown[2].index, 9);
    EXPECT_NEAR(popups.shown[0].at - start, 0, 0.1);
    EXPECT_NEAR(popups.shown[1].at - popups.shown[0].at, AchievementsAPI::PopupSeconds, 0.1);
    EXPECT_NEAR(popups.shown[2].at - popups.shown[1].at, AchievementsAPI::PopupSeconds, 0.1);
    EXPECT_EQ(popups.sounds, 3);
    EXPECT_EQ(popups.open, 0);

    // Levels going down show nothing (the string still follows the counts).
    api->CheckForCompletedAchievements(std::vector<int>(12, 0), me);
    // Lower counts lower the digits too, but only a rise queues a popup, so the number shown stays
    // at three.
    EXPECT_EQ(me->achievements, "00000000000");
    app.RunFor(1);
    EXPECT_EQ(popups.shown.size(), 3u);
}

TEST_F(AchievementsTest, TwoLoadsOfTheOwnLevelsAtOnceShowEachPopupOnce) {
    SetCounts({0, 0, 5, 0, 0, 0, 0, 0, 0, 0, 0});
    // The second call starts while the first is still running, so both see the gain from level 0;
    // only one of them may show it.
    api->CallGetAchievementsEvent(Global::MyProfile);
    api->CallGetAchievementsEvent(Global::MyProfile);
    Settle();
    api->CallGetAchievementsEvent(Global::MyProfile);  // and one more once the server has the new string
    Settle();
    ASSERT_TRUE(app.RunUntil([&] { return !api->PopupSequenceRunning(); }, 30));
    EXPECT_EQ(Global::MyProfile->achievements, "00100000000");
    EXPECT_EQ(popups.shown.size(), 1u);
}

TEST_F(AchievementsTest, AnOpponentsLevelsAreStoredWithoutUploadOrPopup) {
    size_t before = Uploads().size();
    // Five is level 2 for achievement 0 and 100 is level 2 for achievement 2, which gives the
    // string "20200000000". Uploads and popups belong to the own profile only.
    SetCounts({5, 0, 100, 0, 0, 0, 0, 0, 0, 0, 0});
    auto other = std::make_shared<ProfileInfo>();
    other->userId = "99";
    api->CallGetAchievementsEvent(other);
    Settle();
    EXPECT_TRUE(other->achievementLoaded);
    EXPECT_EQ(other->achievements, "20200000000");
    // Progress is the count divided by the next bound, counted from zero and not from the level's
    // start: 5 of 15.
    EXPECT_FLOAT_EQ(other->achievementsCompleted[0], 5.f / 15);
    EXPECT_EQ(Uploads().size(), before);
    EXPECT_TRUE(popups.shown.empty());
    bool queriedOther = false;
    for (auto& r : server.Requests())
        queriedOther |= r.target == "/ApisList/GetAchievementValues?UserId=99";
    // Shows that the counts were asked for with the opponent's id and not with the own one.
    EXPECT_TRUE(queriedOther);
}

TEST_F(AchievementsTest, AMalformedLevelStringIsIgnored) {
    auto me = Global::MyProfile;
    // Four digits instead of eleven. The call must leave such a string as it is, even though the
    // count below would raise a level.
    me->achievements = "0000";  // what a broken reply would leave
    std::vector<int> c(12, 0);
    c[2] = 5;
    api->CheckForCompletedAchievements(c, me);
    Settle();
    EXPECT_EQ(me->achievements, "0000");
    EXPECT_TRUE(popups.shown.empty());
}

TEST_F(AchievementsTest, TheHeartbeatsCountsRaiseTheLevels) {
    // Only the heartbeat's reply carries a count of 10; the ordinary load answers zeros. A raised
    // level can therefore only have come from the heartbeat.
    server.SetHandler([](const RecordedRequest& r) -> ScriptedReply {
        if (r.Path() == "/ApisList/lastSeen")
            return {200, Upper({{"Error", false},
                                {"IsAvailable", "True"},
                                {"UserAchievementData", {0, 0, 0, 10, 0, 0, 0, 0, 0, 0, 0}}})};
        if (r.Path() == "/ApisList/GetAchievementValues")
            return {200, Upper({{"Error", false}, {"UserAchievementData", std::vector<int>(11, 0)}})};
        return {200, Upper({{"Error", false}, {"AchievementData", "00000000000"}})};
    });
    Global::Instance->StartHeartbeat();
    // Ten reaches level 1 of achievement 3, where 9 would still be level 0 with progress 0.9.
    ASSERT_TRUE(app.RunUntil([] { return Global::MyProfile->achievements == "00010000000"; }, 5));
    ASSERT_FALSE(popups.shown.empty());
    EXPECT_EQ(popups.shown[0].index, 3);
    // Ends the repeated requests, so that the wait in TearDown can see the transfers run out.
    Global::Instance->StopHeartbeat();
}

TEST_F(AchievementsTest, TheCountCallsReloadTheOwnAchievementsAndRepeatWhileTheServerRefuses) {
    size_t loadsBefore = CountPath("/ApisList/getAchievements");
    {
        // The inner block gives the lock back before the call is made; held any longer, it would
        // block the handler that has to answer.
        std::lock_guard l(mutex);
        countErrorOnce = true;
    }
    int called = 0;
    api->CallSetHomeRunValueEvent([&] { ++called; });
    Settle();
    EXPECT_EQ(CountPath("/ApisList/SetHomeRunValue"), 1u);
    EXPECT_EQ(called, 0) << "a refusal ends that call without its callback";
    // The repeat comes after a pause of about a second, so time has to pass before the next
    // request can be seen.
    app.RunFor(1.1);
    Settle();
    EXPECT_EQ(CountPath("/ApisList/SetHomeRunValue"), 2u);
    EXPECT_EQ(called, 1);
    // After the accepted call the achievements are loaded again, first the levels and then the
    // counts, so the counts are the last request.
    EXPECT_EQ(server.Last().Path(), "/ApisList/GetAchievementValues");
    EXPECT_EQ(CountPath("/ApisList/getAchievements"), loadsBefore + 1);

    // The callback may be null, and the user's id is passed in by the caller here.
    api->CallSetForcerValueEvent(nullptr, "17");
    Settle();
    bool sent = false;
    for (auto& r : server.Requests())
        sent |= r.target == "/ApisList/SetForcerValue?UserId=17";
    EXPECT_TRUE(sent);
}

TEST_F(AchievementsTest, AFailedUploadIsTriedAgainAfterAPauseUntilItGetsThrough) {
    // Atomic because the handler counts it down while the test also writes it.
    std::atomic<int> refusals{3};
    server.SetHandler([&](const RecordedRequest& r) -> ScriptedReply {
        // The counter is touched only for uploads, since the path is compared first. From 3 it
        // refuses at 3, 2 and 1 and lets the fourth upload through.
        if (r.Path() == "/ApisList/setBadges" && refusals-- > 0) return {503, "{}"};
        return {200, Upper({{"Error", false}})};
    });
    size_t before = Uploads().size();
    Global::MyProfile->achievements = "10000000000";
    api->CallUpdateAchievementsEvent();
    // The string changes while the first upload is still under way, so the last upload has to
    // carry this one and not the string from the first call.
    Global::MyProfile->achievements = "20000000000";
    api->CallUpdateAchievementsEvent();  // while the first one runs: sent after it
    ASSERT_TRUE(app.RunUntil([&] { return !api->UploadRunning(); }, 60));
    auto up = Uploads();
    // Five uploads in all, three of them refused and two accepted.
    ASSERT_EQ(up.size(), before + 5);  // three refused, the newest string, then nothing more
    EXPECT_NE(up.back().find("AchievementData=20000000000"), std::string::npos);

    // Signed out while failing: the upload stops instead of sending forever.
    refusals = 1000;
    api->CallUpdateAchievementsEvent();
    Settle();
    Global::SetIsLoggedIn(false);
    ASSERT_TRUE(app.RunUntil([&] { return !api->UploadRunning(); }, 10));
    size_t after = Uploads().size();
    // A minute is long enough for repeats to show up, so an unchanged number means that the upload
    // has really stopped.
    app.RunFor(60);
    EXPECT_EQ(Uploads().size(), after);
}

}  // namespace
