// Global against a scripted server: the presence heartbeat and its replies, pause and resume, profile
// fetches with their picture rules, profile updates, final scores, table lookups; and Singelton.
#include <gtest/gtest.h>

#include <chrono>
#include <nlohmann/json.hpp>
#include <thread>

#include "client/services/ServicesTestSupport.h"
#include "platform/Prefs.h"
#include "platform/Resources.h"
#include "services/Api.h"
#include "services/Singelton.h"

using namespace rv;
using test::RecordedRequest;
using test::ScriptedReply;

namespace {


// Tests Global from the outside: the requests it sends, and what the replies do to the profile,
// the scene, the popups and the hooks in probe. GlobalTest answers from a table of replies by
// path, which a test fills before it starts an operation and may change between steps; running the
// application then moves time on before the assertions. Signing in starts the heartbeat and the
// profile fetch by itself, so several tests call SetIsLoggedIn instead of starting them. Server
// handler and test share the table, hence the mutex. The Singelton test needs only game objects.
std::string ProfileReply(nlohmann::json userData) {
    return Upper({{"Error", false}, {"UserData", std::move(userData)}});
}

// A one-colour picture of the given size. The size matters to the callers: 8 by 8 is taken for a
// placeholder, while 40 by 30 is kept as a real picture.
std::string Png(int w, int h) {
    return ImageCodec::EncodePng(Bitmap(w, h, 0xFF2288CCu));
}

struct GlobalTest : ServicesFixture {
    // Replies by path; anything else gets an empty JSON object.
    std::map<std::string, ScriptedReply> replies;
    std::mutex repliesMutex;
    void SetUp() override {
        ServicesFixture::SetUp();
        server.SetHandler([this](const RecordedRequest& r) {
            std::lock_guard l(repliesMutex);
            auto it = replies.find(r.Path());
            return it == replies.end() ? ScriptedReply{200, "{}"} : it->second;
        });
        // Puts the own profile at /v2/users/17, with no slash at the end. Other users are fetched
        // with one, as in /v2/users/21/, so the tests can tell the two kinds of fetch apart by
        // path.
        Global::MyProfile->userId = "17";
    }
    void TearDown() override {
        // The handler reads this fixture's replies: nothing may reach it once they are gone.
        if (Global::Instance) Global::Instance->StopHeartbeat();
        // Comes after the heartbeat has been stopped, which could otherwise open a new transfer
        // during or after this wait.
        app.RunUntil([] { return Http::ActiveTransfers() == 0; }, 5);
        server.ReplyWith({});
        ServicesFixture::TearDown();
    }
    void Reply(const std::string& path, ScriptedReply r) {
        std::lock_guard l(repliesMutex);
        replies[path] = std::move(r);
    }
    // Returns copies in the order in which the server lists its requests, so tests take front as
    // the earliest and back as the latest one to this path.
    std::vector<RecordedRequest> Sent(const std::string& path) const {
        std::vector<RecordedRequest> out;
        for (auto& r : server.Requests())
            if (r.Path() == path) out.push_back(r);
        return out;
    }
    // Until the server has seen `n` requests to `path` and the client has dealt with every reply.
    bool WaitForRequests(const std::string& path, size_t n, double seconds) {
        // The result tells whether the count was reached; the second wait does not affect it. The
        // limit applies to each wait, so a call can take twice as long. The count is a running
        // total, so a test asks for 1, then 2, not for one more.
        bool seen = app.RunUntil([&] { return CountPath(path) >= n; }, seconds);
        app.RunUntil([] { return Http::ActiveTransfers() == 0; }, seconds);
        return seen;
    }
};

constexpr const char* kLastSeen = "/ApisList/lastSeen";

}  // namespace

TEST_F(GlobalTest, TheHeartbeatGoesOutAtOnceThenEveryTenSeconds) {
    Reply(kLastSeen, {200, Upper({{"Error", false}, {"IsAvailable", "True"}})});
    int hitting = 0, answered = 0;
    probe.onHittingAPI = [&] { ++hitting; };
    probe.onGotAPIResponse = [&] { ++answered; };
    double start = app.time();
    global->StartHeartbeat();
    ASSERT_TRUE(WaitForRequests(kLastSeen, 1, 1));
    EXPECT_LT(app.time() - start, 0.5);
    // Ends halfway between two sends, so small shifts in timing do not change the count.
    app.RunFor(35);
    EXPECT_EQ(CountPath(kLastSeen), 4u);  // 0, 10, 20 and 30 s
    EXPECT_EQ(hitting, 4);
    EXPECT_EQ(answered, 4);
    auto first = Sent(kLastSeen).front();
    EXPECT_EQ(first.body, "UserId=17&DeviceId=" + Global::UniqueIdentifier);

    // Only while the online game runs at a table does the heartbeat name it.
    probe.isOnlineGameRunning = [] { return true; };
    probe.selectedRoomId = [] { return std::string("room 5"); };
    // Starting again replaces the running cycle instead of adding a second one; with two cycles
    // the counts further down would grow twice as fast.
    global->StartHeartbeat();  // a restart sends at once
    ASSERT_TRUE(WaitForRequests(kLastSeen, 5, 1));
    // The blank in the room id arrives as %20, so the value is encoded for the form.
    EXPECT_EQ(Sent(kLastSeen).back().body,
              "UserId=17&DeviceId=" + Global::UniqueIdentifier + "&RoomId=room%205");
    // The online game still counts as running; an empty room id is enough to leave the field out.
    probe.selectedRoomId = [] { return std::string(); };
    global->StartHeartbeat();
    ASSERT_TRUE(WaitForRequests(kLastSeen, 6, 1));
    EXPECT_EQ(Sent(kLastSeen).back().body.find("RoomId"), std::string::npos);

    // Failures change nothing; the next cycle follows ten seconds later.
    Reply(kLastSeen, {503, "down"});
    // The sends at 10 and 20 s after the last restart take the count from 6 to 8. The hook for
    // answers stays at 6, as a 503 does not fire it.
    app.RunFor(25);
    EXPECT_EQ(CountPath(kLastSeen), 8u);
    EXPECT_EQ(answered, 6);
    Reply(kLastSeen, {200, "this is not JSON"});
    // Time since the last restart goes from 25 to 45 s, so the sends at 30 and 40 s make 10. An
    // unreadable body does not end the cycle.
    app.RunFor(20);
    EXPECT_EQ(CountPath(kLastSeen), 10u);
    EXPECT_TRUE(global->HeartbeatRunning());
}

TEST_F(GlobalTest, AnErrorReplyRestartsTheHeartbeatAtOnce) {
    // Shared with the handler by value, so the counter lives as long as the handler, which stays
    // on the server after the test body returns, until TearDown replaces it.
    auto n = std::make_shared<std::atomic<int>>(0);
    server.SetHandler([n](const RecordedRequest&) {
        // Three refusals, then calm.
        return ++*n <= 3 ? ScriptedReply{200, Upper({{"Error", true}})}
                         : ScriptedReply{200, Upper({{"Error", false}, {"IsAvailable", "True"}})};
    });
    global->StartHeartbeat();
    app.RunFor(1);
    EXPECT_EQ(CountPath(kLastSeen), 4u);
    // The three refusals and the calm answer all fell into the first second. The next send is due
    // ten seconds after the fourth, so at 9 s the count is still 4.
    app.RunFor(8);
    EXPECT_EQ(CountPath(kLastSeen), 4u);
}

TEST_F(GlobalTest, AlreadySigninSignsOutShowsTheMessageAndStopsTheHeartbeat) {
    Reply(kLastSeen, {200, Upper({{"Error", false}, {"IsAvailable", "AlreadySignin"}})});
    int pollerStopped = 0;
    probe.onStopInvitationPoller = [&] { ++pollerStopped; };
    app.LoadScene("Scene1");  // even while a game runs
    app.RunFrame();
    Global::SetIsLoggedIn(true);
    // Puts a token in place, so that the empty one below shows that the sign-out cleared it.
    ApiSession::SetToken("revoked");
    auto before = Global::MyProfile;
    ASSERT_TRUE(WaitForRequests(kLastSeen, 1, 1));
    app.RunFrame();
    EXPECT_FALSE(Global::IsLoggedIn());
    // The profile object is replaced, not emptied in place: a pointer kept from before the
    // sign-out is no longer the own profile.
    EXPECT_NE(Global::MyProfile, before);
    EXPECT_EQ(Global::MyProfile->userId, "");
    EXPECT_EQ(ApiSession::Token(), "");
    EXPECT_EQ(pollerStopped, 1);
    EXPECT_EQ(global->IsFinishLoad, 0);
    EXPECT_EQ(ErrorText(), Global::Text("TID_AlredyLogin"));
    // Three cycles pass without another request, so the heartbeat has ended and is not merely
    // waiting for its next turn.
    app.RunFor(30);
    EXPECT_EQ(CountPath(kLastSeen), 1u);
    EXPECT_FALSE(global->HeartbeatRunning());
    // The sign-out leaves the scene alone; the click on Ok is what goes back to the menu.
    EXPECT_EQ(app.activeScene(), "Scene1");
    ASSERT_TRUE(driver.Click("APIErrorPopUp/Panel/Buttons/Ok")) << driver.lastError();
    app.RunFrame();
    EXPECT_EQ(app.activeScene(), "UIs");
}

TEST_F(GlobalTest, AutoTerminateEndsTheTableOnlyInTheOnlineGameScene) {
    Reply(kLastSeen, {200, Upper({{"Error", false}, {"IsAvailable", "True"}, {"AutoTerminateTable", true}})});
    int destroyed = 0, pollerStarted = 0;
    probe.onDestroyRealtimeConnection = [&] { ++destroyed; };
    probe.onStartInvitationPoller = [&] { ++pollerStarted; };
    // In the menu scene nothing happens.
    global->StartHeartbeat();
    ASSERT_TRUE(WaitForRequests(kLastSeen, 1, 1));
    // The reply already carries AutoTerminateTable here, so the scene is what keeps it from taking
    // effect.
    app.RunFrame();
    EXPECT_FALSE(ApiUI::IsShown());
    EXPECT_EQ(destroyed, 0);

    // Without the stop, a regular send could fall between loading the scene and opening the popup,
    // and the second request would not be the one started below.
    global->StopHeartbeat();
    app.LoadScene("Scene1");
    app.RunFrame();
    Api::ShowBusy("TID_Loading");  // whatever busy popup was open goes
    global->StartHeartbeat();
    ASSERT_TRUE(WaitForRequests(kLastSeen, 2, 1));
    ASSERT_TRUE(ApiUI::IsShown());
    EXPECT_EQ(BusyText(), Global::Text("TID_AutoTerminateMsg"));
    EXPECT_FALSE(ApiUI::instance->isRemovable);
    EXPECT_FALSE(driver.Visible("APIPopUp/Panel/LoadIndicator"));
    // The connection ends when the reply arrives, before the player clicks. The click then starts
    // the invitation poller and loads the menu scene.
    EXPECT_EQ(destroyed, 1);
    ASSERT_TRUE(driver.Click("APIPopUp/Panel/ExitButton")) << driver.lastError();
    app.RunFrame();
    EXPECT_EQ(pollerStarted, 1);
    EXPECT_EQ(app.activeScene(), "UIs");
}

TEST_F(GlobalTest, AchievementCountsFillTwelveValuesOnceTheLevelsAreLoaded) {
    Reply(kLastSeen,
          {200, Upper({{"Error", false}, {"IsAvailable", "True"}, {"UserAchievementData", {"4", 5, "6"}}})});
    std::vector<std::vector<int>> seen;
    probe.onCheckForCompletedAchievements = [&](const std::vector<int>& v, const ProfilePtr& p) {
        EXPECT_EQ(p, Global::MyProfile);
        seen.push_back(v);
    };
    Global::SetIsLoggedIn(true);
    ASSERT_TRUE(WaitForRequests(kLastSeen, 1, 1));
    app.RunFrame();
    EXPECT_TRUE(seen.empty());  // the levels have not been loaded yet
    Global::MyProfile->achievementLoaded = true;
    // Needs the long limit because the next heartbeat is due ten seconds after the first.
    ASSERT_TRUE(WaitForRequests(kLastSeen, 2, 15));
    // One call, made by the second heartbeat: the counts in the first reply were passed over and
    // not kept for later.
    ASSERT_EQ(seen.size(), 1u);
    // Counts sent as text are read as numbers, and the nine places that the reply does not fill
    // become 0.
    EXPECT_EQ(seen[0], (std::vector<int>{4, 5, 6, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
}

TEST_F(GlobalTest, APauseLongerThanTheKickTimeoutLeavesTheTable) {
    Reply(kLastSeen, {200, Upper({{"Error", false}, {"IsAvailable", "True"}})});
    int left = 0;
    probe.onLeaveRoomLocally = [&] { ++left; };
    // The limit itself is still allowed: with 45, a pause of 45 s stays at the table and one of 46
    // s leaves it.
    Global::AutoKickTimeout = 45;
    struct Case {
        double pause;
        bool leaves;
    } cases[] = {{45, false}, {46, true}};
    for (auto& c : cases) {
        left = 0;
        // Loaded anew in each round, so that every case starts at the table whatever scene the
        // round before ended in.
        app.LoadScene("Scene1");
        app.RunFrame();
        global->OnApplicationPause(true);
        // Moves the clock without running a frame, so the pause shows purely as a time difference.
        // The factor turns seconds into microseconds: 46 becomes 46000000.
        app.virtualClock()->AdvanceTo(app.timeUs() + int64_t(c.pause * 1e6));
        global->OnApplicationPause(false);
        app.RunFrame();
        EXPECT_EQ(left, c.leaves ? 1 : 0) << c.pause;
        EXPECT_EQ(app.activeScene(), c.leaves ? "UIs" : "Scene1") << c.pause;
        EXPECT_NEAR(global->pauseTime, c.pause, 0.05);
    }
    // Signed in, pause and resume each restart the heartbeat at once.
    Global::SetIsLoggedIn(true);
    ASSERT_TRUE(WaitForRequests(kLastSeen, 1, 1));
    global->OnApplicationPause(true);
    global->OnApplicationPause(false);
    // A regular send would be ten seconds away, so a second request within one second comes from
    // the pause or the resume.
    ASSERT_TRUE(WaitForRequests(kLastSeen, 2, 1));
}

TEST_F(GlobalTest, AProfileUpdateSendsTheEditableFieldsAndThePictureOnlyWhenUploaded) {
    Reply("/ApisList/updateProfile", {200, Upper({{"Error", false}})});
    auto p = std::make_shared<ProfileInfo>();
    p->userId = "17";
    p->userName = "ann";
    p->finishedGamesPercentage = 87.5f;
    p->pictureIndex = 2;
    global->CallUpdateProfileEvent(p, false);
    ASSERT_TRUE(WaitForRequests("/ApisList/updateProfile", 1, 2));
    app.RunFrame();
    auto sent = Sent("/ApisList/updateProfile").back();
    // The percentage goes out times 100, so 87.5 becomes 8750. No name was set, so the user name
    // is sent as Name, and "Bio" is the text that a new ProfileInfo holds.
    EXPECT_EQ(sent.body, "UserId=17&games_finished_percent=8750&Name=ann&Bio=Bio&PictureIndex=2");
    EXPECT_EQ(ErrorText(), "Profile successfully Updated");

    // An uploaded picture goes along as a JPEG file part.
    p->name = "Ann B";
    p->bio = "Hi & bye";
    p->pictureIndex = 3;
    p->picture = std::make_shared<Sprite>("mine", std::make_shared<Bitmap>(24, 24, 0xFF00FF00u));
    global->CallUpdateProfileEvent(p, true);
    ASSERT_TRUE(WaitForRequests("/ApisList/updateProfile", 2, 2));
    sent = Sent("/ApisList/updateProfile").back();
    // Finding the text at position 0 is a starts-with check; the boundary that follows in the
    // header is left open.
    EXPECT_EQ(sent.Header("content-type").rfind("multipart/form-data", 0), 0u);
    // Multipart fields are not URL-encoded, so the ampersand is expected as it is.
    EXPECT_NE(sent.body.find("name=\"Bio\"\r\n\r\nHi & bye\r\n"), std::string::npos);
    EXPECT_NE(sent.body.find("name=\"Picture\"; filename=\"Picture.jpg\""), std::string::npos);
    EXPECT_NE(sent.body.find("\xFF\xD8\xFF"), std::string::npos);  // JPEG start

    struct Case {
        ScriptedReply reply;
        // Passed as the second argument of the update. With true a failure shows nothing; with
        // false a refusal gives a fixed text, not the server's "bad", and a failed request gives
        // the connection text.
        bool skip;
        std::string message;
    } cases[] = {
        {{200, Upper({{"Error", true}, {"Message", "bad"}})},
         false,
         Global::Text("TID_ServerErrorProfileUpdateFailed")},
        {{500, "oops"}, false, Global::ConnectionFailedText},
        {{200, Upper({{"Error", true}})}, true, ""},
        {{500, "oops"}, true, ""},
    };
    for (auto& c : cases) {
        // Closes the message of the round before, which would otherwise spoil the rows that expect
        // an empty text.
        ApiErrorUI::OnDestroyUI();
        app.RunFrame();
        Reply("/ApisList/updateProfile", c.reply);
        // The server still lists the earlier updates of this test, so the wait asks for one more
        // than there are now.
        size_t n = CountPath("/ApisList/updateProfile");
        global->CallUpdateProfileEvent(p, c.skip);
        ASSERT_TRUE(WaitForRequests("/ApisList/updateProfile", n + 1, 2));
        app.RunFrame();
        EXPECT_EQ(ErrorText(), c.message) << c.reply.body << " skip " << c.skip;
    }
}

TEST_F(GlobalTest, TheOwnProfileLoadsCountsToTwoAndAppliesThePictureRules) {
    struct Case {
        const char* what;
        nlohmann::json userData;
        int expectIndex;
        bool expectUpdateSent;
        std::string expectPicture;  // sprite name
    };
    // A FbId of "0" means no social account, so index 4 has no picture to show: the index falls
    // back to 0 and the server is told. Index 1 is a built-in avatar and needs no update.
    std::vector<Case> cases = {
        {"boy avatar", {{"UserId", "17"}, {"PictureIndex", 1}, {"FbId", "0"}}, 1, false, "BoyAvatar"},
        {"social picture without a social id goes back to the default",
         {{"UserId", "17"}, {"PictureIndex", 4}, {"FbId", "0"}},
         0,
         true,
         "DefaultPicture"},
    };
    for (auto& c : cases) {
        // The load counts this up to 2, so each round has to begin at 0 to prove that its own load
        // was completed.
        global->IsFinishLoad = 0;
        size_t updates = CountPath("/ApisList/updateProfile");
        Reply("/v2/users/17", {200, ProfileReply(c.userData)});
        std::vector<ProfilePtr> done;
        global->CallFetchProfileEvent(Global::MyProfile, [&](const ProfilePtr& p) { done.push_back(p); });
        ASSERT_TRUE(app.RunUntil([&] { return !done.empty(); }, 5)) << c.what;
        // Gives an update half a second to reach the server before the counts are compared; in the
        // first case it shows that none follows.
        app.RunFor(0.5);
        EXPECT_EQ(global->IsFinishLoad, 2) << c.what;
        EXPECT_EQ(Global::MyProfile->pictureIndex, c.expectIndex) << c.what;
        ASSERT_TRUE(Global::MyProfile->picture) << c.what;
        EXPECT_EQ(Global::MyProfile->picture->name(), c.expectPicture) << c.what;
        EXPECT_EQ(CountPath("/ApisList/updateProfile") > updates, c.expectUpdateSent) << c.what;
        EXPECT_EQ(ErrorText(), "") << c.what;  // the silent update shows nothing
    }
}

TEST_F(GlobalTest, ASocialIdSwitchesTheOwnPictureToTheSocialOneAndLoadsItFromTheGraphHost) {
    test::ScriptedServer graph{[](const RecordedRequest&) {
        return ScriptedReply{200, Png(8, 8), "image/png"};
    }};
    // The host is a static setting that outlives the test, so the last line puts the public one
    // back.
    SocialLogin::GraphHost = graph.Url();
    // Index 1 is a built-in avatar, yet a real social id overrides it: the index becomes 4 and a
    // single update reports that to the server.
    Reply("/v2/users/17", {200, ProfileReply({{"UserId", "17"}, {"PictureIndex", 1}, {"FbId", "1234"}})});
    bool rewardsActive = false;
    probe.onSetGoldCardRewardActive = [&](bool on) { rewardsActive = on; };
    std::vector<ProfilePtr> done;
    global->CallFetchProfileEvent(Global::MyProfile, [&](const ProfilePtr& p) { done.push_back(p); });
    ASSERT_TRUE(app.RunUntil([&] { return !done.empty(); }, 20));
    EXPECT_EQ(Global::MyProfile->pictureIndex, 4);
    auto update = Sent("/ApisList/updateProfile");
    ASSERT_EQ(update.size(), 1u);
    EXPECT_NE(update[0].body.find("PictureIndex=4"), std::string::npos);
    ASSERT_EQ(graph.Count(), 1u);
    EXPECT_EQ(graph.Last().target, "/1234/picture?type=large&return_ssl_resources=1");
    // The graph host is not the game's own server, so no authorization header may go there.
    EXPECT_EQ(graph.Last().Header("authorization"), "");
    // An 8-pixel picture is the network's placeholder: the default picture stands in.
    EXPECT_EQ(Global::MyProfile->picture, global->defaultPic);
    EXPECT_EQ(global->IsFinishLoad, 2);
    EXPECT_FALSE(rewardsActive);
    SocialLogin::GraphHost = "https://graph.facebook.com";
}

TEST_F(GlobalTest, OwnProfileFailuresShowTheStandardMessagesAndStillComplete) {
    struct Case {
        ScriptedReply reply;
        std::string message;
    } cases[] = {
        {{500, "x"}, Global::ConnectionFailedText},
        {{200, ""}, Global::ConnectionFailedText},
        {{200, Upper({{"Error", true}, {"Message", "nope"}})}, Api::ServerMessageText()},
        {{200, Upper({{"Error", false}})}, Api::ServerMessageText()},  // no "UserData"
    };
    // An empty body with status 200 counts as a failed connection. A readable reply that refuses,
    // or that lacks "UserData", gives the general server text, and "nope" is not shown.
    for (auto& c : cases) {
        ApiErrorUI::OnDestroyUI();
        global->IsFinishLoad = 0;
        Reply("/v2/users/17", c.reply);
        int done = 0, returned = 0;
        probe.onCallReturnFunc = [&] { ++returned; };
        // With true as the third argument the return hook fires too, once, even though the fetch
        // failed.
        global->CallFetchProfileEvent(
            Global::MyProfile, [&](const ProfilePtr&) { ++done; }, true);
        ASSERT_TRUE(app.RunUntil([&] { return done == 1; }, 5)) << c.reply.body;
        EXPECT_EQ(returned, 1);
        EXPECT_EQ(ErrorText(), c.message) << c.reply.body;
        // A failed load adds nothing to the count, so code that waits for 2 does not take the
        // profile as loaded.
        EXPECT_EQ(global->IsFinishLoad, 0);
    }
    // A reply that is not an object ends the fetch: no callback, no message.
    ApiErrorUI::OnDestroyUI();
    app.RunFrame();
    Reply("/v2/users/17", {200, "[1]"});
    int done = 0;
    global->CallFetchProfileEvent(Global::MyProfile, [&](const ProfilePtr&) { ++done; });
    // Nothing signals the end of this fetch, so the test lets a fixed time pass before it checks
    // that nothing came.
    app.RunFor(2);
    EXPECT_EQ(done, 0);
    EXPECT_EQ(ErrorText(), "");
}

TEST_F(GlobalTest, ShowRewardsIsReadAsAFlagForTheOwnProfile) {
    for (auto [value, expect] : {std::pair{nlohmann::json("TRUE"), true},
                                 {nlohmann::json(false), false},
                                 {nlohmann::json("True"), true},
                                 {nlohmann::json("false"), false}}) {
        // Optional, so that a hook that was not called at all differs from one called with false.
        std::optional<bool> active;
        probe.onSetGoldCardRewardActive = [&](bool on) { active = on; };
        Reply("/v2/users/17", {200, ProfileReply({{"UserId", "17"}, {"show_rewards", value}})});
        int done = 0;
        global->CallFetchProfileEvent(Global::MyProfile, [&](const ProfilePtr&) { ++done; });
        ASSERT_TRUE(app.RunUntil([&] { return done == 1; }, 5));
        EXPECT_EQ(active, expect) << value.dump();
    }
}

TEST_F(GlobalTest, AnOpponentFetchFailsSilentlyAndOtherwiseWaitsForTheBlacklistCheck) {
    auto other = std::make_shared<ProfileInfo>();
    other->userId = "21";
    other->bio = "unchanged";
    int returned = 0;
    std::vector<ProfilePtr> done;
    std::vector<bool> blockedWhenDone;
    probe.onCallReturnFunc = [&] { ++returned; };
    // The own id comes first and the other user's second: the question is whether user 17 has
    // blocked user 21.
    const std::string blacklist = "/v2/users/" + Global::MyProfile->userId + "/blacklist/21";
    Reply(blacklist, {200, R"({"response": {"error": false, "result": true}})"});
    Reply("/v2/users/21/", {500, "down"});
    global->CallFetchOpponentProfile(
        other, [&](const ProfilePtr& p) { done.push_back(p); }, true);
    app.RunFor(2);
    // Unlike the own profile, an opponent whose request fails runs neither the callback nor the
    // return hook, although the hook was asked for.
    EXPECT_TRUE(done.empty());
    EXPECT_EQ(returned, 0);
    EXPECT_EQ(ErrorText(), "");

    test::ScriptedServer pictures{[](const RecordedRequest&) {
        return ScriptedReply{200, Png(40, 30), "image/png"};
    }};
    Reply("/v2/users/21/", {200, ProfileReply({{"UserId", "21"},
                                               {"Username", "bob"},
                                               {"PictureIndex", 3},
                                               {"Picture", pictures.Url() + "/pictures/21/1.jpg"},
                                               {"collectibles", {{"AS", 9}}}})});
    global->CallFetchOpponentProfile(
        other,
        [&](const ProfilePtr& p) {
            done.push_back(p);
            // Taken at the moment of the callback. Reading IsBlocked after the wait would also
            // pass if the blacklist answer had come later than the callback.
            blockedWhenDone.push_back(p->IsBlocked);
        },
        true);
    ASSERT_TRUE(app.RunUntil([&] { return !done.empty(); }, 5));
    // One request in all, so the failed fetch before this one did not ask for the blacklist.
    EXPECT_EQ(CountPath(blacklist), 1u);
    EXPECT_EQ(blockedWhenDone, std::vector<bool>{true}) << "the callback waits for the blacklist check";
    EXPECT_EQ(returned, 1);
    EXPECT_EQ(other->userName, "bob");
    EXPECT_EQ(other->bio, "unchanged");
    // The reply did contain "collectibles", but those are taken over for the own profile only.
    EXPECT_FALSE(other->GoldCards);
    ASSERT_TRUE(other->picture);
    // The width of the picture served above, which shows that the address in the reply was
    // downloaded.
    EXPECT_EQ(other->picture->width(), 40);
    EXPECT_EQ(pictures.Last().Path(), "/pictures/21/1.jpg");

    // Refused by the server: the profile stays, the callback still runs.
    Reply("/v2/users/21/", {200, Upper({{"Error", true}})});
    other->userName = "kept";
    // Without this the wait below would end at once on the entry from the earlier fetch.
    done.clear();
    global->CallFetchOpponentProfile(other, [&](const ProfilePtr& p) { done.push_back(p); });
    ASSERT_TRUE(app.RunUntil([&] { return !done.empty(); }, 5));
    EXPECT_EQ(other->userName, "kept");
}

TEST_F(GlobalTest, FinalScoresAreSentAgainFromTheMessageAndRefreshTheProfilesWhenSaved) {
    Reply("/ApisList/SaveFinalScore", {502, "bad gateway"});
    global->SendFinalScore(R"({"RoomId":"5","TeamA":62})");
    ASSERT_TRUE(WaitForRequests("/ApisList/SaveFinalScore", 1, 2));
    app.RunFrame();
    EXPECT_EQ(ErrorText(), Global::Text("TID_NetWorkErrorSendFinalScore"));
    // A readable refusal has a message of its own, apart from the one for a failed request such as
    // the 502.
    Reply("/ApisList/SaveFinalScore", {200, Upper({{"Error", true}})});
    // Ok sends the score again. The test does not pass the data a second time, so the two bodies
    // must be equal.
    driver.Click("APIErrorPopUp/Panel/Buttons/Ok");
    ASSERT_TRUE(WaitForRequests("/ApisList/SaveFinalScore", 2, 2));
    app.RunFrame();
    EXPECT_EQ(ErrorText(), Global::Text("TID_ServerErrorSendFinalScore"));
    auto sent = Sent("/ApisList/SaveFinalScore");
    EXPECT_EQ(sent[0].body, sent[1].body);
    EXPECT_EQ(sent[0].body, "JsonData=" + UrlEncode(R"({"RoomId":"5","TeamA":62})"));

    // Saved: every other seated user is fetched again, then the own profile.
    auto me = Global::MyProfile;
    auto a = std::make_shared<ProfileInfo>(), b = std::make_shared<ProfileInfo>();
    a->userId = "30";
    b->userId = "31";
    // The table holds the own profile, two others and an empty seat. The hook copies the shared
    // pointers, so the profiles live as long as it does.
    probe.seatProfiles = [=] { return std::vector<ProfilePtr>{me, a, nullptr, b}; };
    // Has to be stored before the click, because the click itself sends the score.
    Reply("/ApisList/SaveFinalScore", {200, Upper({{"Error", false}})});
    driver.Click("APIErrorPopUp/Panel/Buttons/Ok");
    ASSERT_TRUE(WaitForRequests("/v2/users/17", 1, 2));
    // The own fetch comes after the others, so once it has been seen, the requests for 30 and 31
    // must be there. The last check shows that the own seat was left out of the opponent fetches.
    EXPECT_EQ(CountPath("/v2/users/30/"), 1u);
    EXPECT_EQ(CountPath("/v2/users/31/"), 1u);
    EXPECT_EQ(CountPath("/v2/users/17/"), 0u);
}

TEST_F(GlobalTest, TableLookupsFindSeatsByNumberAndUsersById) {
    std::vector<ProfilePtr> seats;
    for (int i = 0; i < 4; ++i) {
        auto p = std::make_shared<ProfileInfo>();
        // Keeps seat number and list position apart: positions 0 to 3 get seats 2, 3, 0 and 1, so
        // a lookup that mixed them up would fail.
        p->seatNo = (i + 2) % 4;
        p->userId = std::to_string(40 + i);
        seats.push_back(p);
    }
    seats[3] = nullptr;                              // an empty seat
    EXPECT_EQ(Global::GetPlayerAtSeat(0), nullptr);  // no table
    probe.seatProfiles = [&] { return seats; };
    EXPECT_EQ(Global::GetPlayerAtSeat(2), seats[0]);
    EXPECT_EQ(Global::GetPlayerAtSeat(0), seats[2]);
    EXPECT_EQ(Global::GetPlayerAtSeat(1), nullptr);
    auto players = Global::GetPlayers();
    // The result is ordered by seat: players[3] is the profile in seat 3, which stands at position
    // 1 of the table's list. The empty seat keeps its place, so the size stays 4.
    ASSERT_EQ(players.size(), 4u);
    EXPECT_EQ(players[3], seats[1]);
    // Gives the position in the table's list, not the seat: user 42 sits in seat 0 but stands at
    // position 2. The search for an unknown id has to pass over the null entry and ends with -1.
    EXPECT_EQ(Global::GetSlotIndexFromUserId("42"), 2);
    EXPECT_EQ(Global::GetSlotIndexFromUserId("99"), -1);
}

TEST_F(GlobalTest, SigningInStartsTheFetchThePollerAndTheHeartbeatAndSigningOutResets) {
    int pollerStarted = 0;
    probe.onStartInvitationPoller = [&] { ++pollerStarted; };
    Reply("/v2/users/17", {200, ProfileReply({{"UserId", "17"}, {"Username", "ann"}})});
    // The fetch, the poller and the heartbeat checked below all come from this one call.
    Global::SetIsLoggedIn(true);
    EXPECT_TRUE(app.prefs().GetInt("IsLoggedIn") == 1);
    ASSERT_TRUE(app.RunUntil([&] { return global->IsFinishLoad == 2; }, 5));
    EXPECT_EQ(pollerStarted, 1);
    EXPECT_TRUE(global->HeartbeatRunning());
    EXPECT_EQ(Global::MyProfile->userName, "ann");
    Global::LogOut();
    EXPECT_FALSE(Global::IsLoggedIn());
    EXPECT_EQ(global->IsFinishLoad, 0);
    EXPECT_FALSE(global->HeartbeatRunning());
    EXPECT_EQ(Global::MyProfile->userName, "");
    // The fallback of -1 tells a stored 0 from a key that is not there.
    EXPECT_EQ(app.prefs().GetInt("IsLoggedIn", -1), 0);
}

TEST_F(GlobalTest, SigningOutWhileTheOwnProfileLoadsShowsNoMessageWhenItsReplyComesBack) {
    // The server answers late, and by then the session has ended.
    server.SetHandler([](const RecordedRequest&) {
        // This delay is on the server's side and leaves time for the sign-out to happen while the
        // reply is still outstanding.
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
        return ScriptedReply{401, "{}"};
    });
    Global::SetIsLoggedIn(true);
    // Makes sure that a request is already on its way, so that the session ends between the
    // request and its reply.
    app.RunUntil([&] { return server.Count() >= 1; }, 5);
    Global::LogOut();
    app.RunFor(2);
    EXPECT_EQ(ErrorText(), "");
    EXPECT_EQ(global->IsFinishLoad, 0);
}

TEST_F(GlobalTest, TheDeviceIdentifierStaysTheSameAcrossStarts) {
    std::string first = Global::UniqueIdentifier;
    EXPECT_EQ(first.size(), 32u);
    GameObject::Destroy(global->gameObject());
    // The destruction takes effect with the frame; from then until a new component is added,
    // Instance is null.
    app.RunFrame();
    EXPECT_EQ(Global::Instance, nullptr);
    GameObject::Create("Global")->AddComponent<Global>();
    app.RunFrame();
    EXPECT_EQ(Global::UniqueIdentifier, first);
}

namespace {
// Passing itself as the template argument gives this class an instance pointer of its own.
class TestManager : public Singelton<TestManager> {};
}  // namespace

TEST_F(GlobalTest, SingeltonTracksTheNewestLiveObject) {
    std::vector<std::string> errors;
    auto previous = Log::SetSink([&](Log::Level level, std::string_view l) {
        if (level == Log::Level::Error) errors.emplace_back(l);
    });
    // Instance() logs an error when there is no object. The checks further down read the plain
    // pointer instead, which logs nothing.
    EXPECT_EQ(TestManager::Instance(), nullptr);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].rfind("Instance not greate yet. Fix this. type of : ", 0), 0u);
    EXPECT_NE(errors[0].find("TestManager"), std::string::npos);
    GameObject* a = GameObject::Create("A");
    auto* ma = a->AddComponent<TestManager>();
    EXPECT_EQ(TestManager::Instance(), ma);
    EXPECT_TRUE(a->persistent());
    GameObject* b = GameObject::Create("B", a);
    auto* mb = b->AddComponent<TestManager>();
    EXPECT_EQ(TestManager::Instance(), mb);
    GameObject::Destroy(b);
    app.RunFrame();
    // The pointer does not fall back to the older manager, although that one is still alive;
    // SetInstance has to name it again.
    EXPECT_EQ(TestManager::instance, nullptr);
    TestManager::SetInstance(ma);
    EXPECT_EQ(TestManager::Instance(), ma);
    GameObject::Destroy(a);
    app.RunFrame();
    EXPECT_EQ(TestManager::instance, nullptr);
    Log::SetSink(previous);
}

TEST_F(GlobalTest, AProfileIconAppearsOnceThePictureHasLoaded) {
    auto p = std::make_shared<ProfileInfo>();
    auto* image = GameObject::Create("Seat")->AddComponent<Image>();
    global->AssignProfileIcon(p, image);
    app.RunFor(1);
    EXPECT_FALSE(image->sprite);
    // The wait started above picks this up: the icon is set within 0.15 s, and then the task ends.
    p->picture = global->girlAvatar;
    app.RunFor(0.15);
    EXPECT_EQ(image->sprite, global->girlAvatar);
    EXPECT_EQ(global->RunningTaskCount(), 0u);

    // A seat that goes away first ends the wait.
    auto q = std::make_shared<ProfileInfo>();
    auto* gone = GameObject::Create("Gone")->AddComponent<Image>();
    global->AssignProfileIcon(q, gone);
    GameObject::Destroy(gone->gameObject());
    // This profile never gets a picture, so the task can end only by noticing that its image is
    // gone.
    app.RunFor(0.5);
    EXPECT_EQ(global->RunningTaskCount(), 0u);
    global->AssignProfileIcon(nullptr, image);  // no profile: nothing
    EXPECT_EQ(global->RunningTaskCount(), 0u);
}
