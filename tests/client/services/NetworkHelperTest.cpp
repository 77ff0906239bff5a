// Sign-out and account deletion: what each kind of reply leads to, and one task per operation.
#include <gtest/gtest.h>

#include "platform/Clock.h"

#include "client/services/ServicesTestSupport.h"
#include "platform/Log.h"
#include "platform/Prefs.h"
#include "services/Api.h"

using namespace rv;
using test::RecordedRequest;
using test::ScriptedReply;

namespace {
// Drives NetworkHelper's sign-out and user deletion against a scripted server and checks what the
// caller's callback receives, which message is open, whether the user stays signed in and whether
// the sign-in screen is asked for. A typical test scripts the replies, starts an operation with a
// callback that appends to results, and runs virtual time until the outcome is in. The probe
// counts the calls for the sign-in screen in loginShown. Deletion sends the grant that an earlier
// sign-out's reply carried.
struct NetworkHelperTest : ServicesFixture {
    std::vector<bool> results;
    int loginShown = 0;
    void SetUp() override {
        // The base creates the profile and installs the probe, so it has to run before the user id
        // is set on that profile.
        ServicesFixture::SetUp();
        Global::MyProfile->userId = "17";
        probe.onShowLoginUI = [this] { ++loginShown; };
    }
    // The callback appends rather than overwrites, so one that ran twice, or not at all, shows in
    // the length of results.
    std::function<void(bool)> Record() {
        return [this](bool ok) { results.push_back(ok); };
    }
};
}  // namespace

TEST_F(NetworkHelperTest, SignOutOutcomeFollowsTheReply) {
    struct Case {
        const char* what;
        ScriptedReply reply;
        std::vector<bool> expectResults;  // after "Ok" of a message, if one is shown
        std::string expectMessage;        // "" = none
        bool signedOut;
    };
    const std::string connection = Global::ConnectionFailedText;
    // A refusal reports false without showing the server's own Message. In the last two rows the
    // reply arrives with status 200 but never says whether Error is set: the callback is then not
    // called at all, no message opens and the user stays signed in.
    std::vector<Case> cases = {
        {"accepted", {200, R"({"Response":{"Error":false,"DeletionGrant":"g"}})"}, {true}, "", true},
        {"refused", {200, R"({"Response":{"Error":true,"Message":"no"}})"}, {false}, "", false},
        {"error status", {500, R"({"Response":{"Error":true}})"}, {false}, connection, false},
        {"unauthorised", {401, R"({"Response":{"Error":true}})"}, {false}, connection, false},
        {"dropped", {200, "", "text/plain", true}, {false}, connection, false},
        {"empty body", {200, ""}, {false}, connection, false},
        {"not an object", {200, "[true]"}, {}, "", false},
        {"no Error key", {200, R"({"Response":{"Status":1}})"}, {}, "", false},
    };
    for (auto& c : cases) {
        results.clear();
        loginShown = 0;
        Global::SetIsLoggedIn(true);  // heartbeats and the profile fetch go to the scripted server too
        // The case's reply goes to the sign-out path alone, so that an error status or a dropped
        // connection is not handed to a heartbeat as well.
        server.SetHandler([&](const RecordedRequest& r) {
            return r.Path() == "/ApisList/logOut" ? c.reply : ScriptedReply{200, "{}"};
        });
        NetworkHelper::LogOut(Record());
        app.RunUntil([&] { return !helper->LogOutRunning(); }, 10);
        // Longer than the pause of about one second between the report and the sign-in screen, so
        // loginShown has settled before it is checked.
        app.RunFor(1.5);
        EXPECT_EQ(ErrorText(), c.expectMessage) << c.what;
        if (!c.expectMessage.empty()) driver.Click("APIErrorPopUp/Panel/Buttons/Ok");
        EXPECT_EQ(results, c.expectResults) << c.what;
        EXPECT_EQ(Global::IsLoggedIn(), !c.signedOut) << c.what;
        EXPECT_EQ(loginShown, c.signedOut ? 1 : 0) << c.what;
        // The cases share one application, so a popup or busy screen left open here would be read
        // by the next case.
        ApiErrorUI::OnDestroyUI();
        ApiUI::Clean();
        app.RunFrame();
    }
    RecordedRequest logout;
    // The last sign-out wins. If none was recorded, logout stays empty and both checks below fail.
    for (auto& r : server.Requests())
        if (r.Path() == "/ApisList/logOut") logout = r;
    EXPECT_NE(logout.body.find("UserId=17"), std::string::npos);
    EXPECT_NE(logout.body.find("DeviceId=" + Global::UniqueIdentifier), std::string::npos);
}

TEST_F(NetworkHelperTest, AcceptedSignOutReportsAfterAPauseThenOpensTheSignInScreen) {
    server.ReplyWith({200, R"({"Response":{"Error":false,"DeletionGrant":"g"}})"});
    // Gives the device a token to lose; without it the final check would hold even if sign-out
    // cleared nothing.
    ApiSession::SetToken("session");
    NetworkHelper::LogOut(Record());
    // No frame has run yet, so the busy message has to open within the LogOut call itself.
    EXPECT_EQ(BusyText(), Global::Text("TID_LoggingOut"));
    // Virtual time follows real time while the request is in flight, so the request's real duration
    // (long on a loaded machine) comes on top of the pauses; measure it to bound the result from above.
    double start = app.time();
    int64_t realStart = Clock::RealNowUs();
    app.RunUntil([&] { return !results.empty(); }, 5);
    // The allowance is the measured real time in seconds plus 0.15 of slack. If the wait took 0.2
    // s of real time this is 0.35, and the report may come between 0.3 and 0.65 virtual seconds
    // after the start.
    double network = double(Clock::RealNowUs() - realStart) / 1e6 + 0.1 + 0.05;
    EXPECT_GE(app.time() - start, 0.3);
    EXPECT_LE(app.time() - start, 0.3 + network);
    EXPECT_EQ(loginShown, 0);
    double reported = app.time();
    app.RunUntil([&] { return loginShown == 1; }, 5);
    EXPECT_NEAR(app.time() - reported, 1.0, 0.05);
    // The server ended the session: its token is gone from the device.
    EXPECT_EQ(ApiSession::Token(), "");
}

TEST_F(NetworkHelperTest, ASecondSignOutStopsTheFirstWhoseCallbackNeverRuns) {
    // Holding each reply back for 30 ms keeps the first request unanswered when the second
    // sign-out starts.
    server.SetHandler([](const RecordedRequest&) {
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        return ScriptedReply{200, R"({"Response":{"Error":false}})"};
    });
    std::vector<std::string> calls;
    NetworkHelper::LogOut([&](bool) { calls.push_back("first"); });
    NetworkHelper::LogOut([&](bool) { calls.push_back("second"); });
    // Long enough for both replies and the pauses after them, so a callback of the first sign-out
    // would have shown up by now.
    app.RunFor(3);
    EXPECT_EQ(calls, std::vector<std::string>{"second"});
}

TEST_F(NetworkHelperTest, WithoutAnInstanceTheOperationsOnlyLog) {
    GameObject::Destroy(helper->gameObject());
    app.RunFrame();
    ASSERT_EQ(NetworkHelper::instance, nullptr);
    std::vector<std::string> errors;
    auto previous = Log::SetSink([&](Log::Level level, std::string_view line) {
        if (level == Log::Level::Error) errors.emplace_back(line);
    });
    NetworkHelper::LogOut(Record());
    NetworkHelper::DeleteUser("17", Record());
    // The sink writes into a local vector, so the previous one goes back before that vector is
    // gone.
    Log::SetSink(previous);
    EXPECT_EQ(errors, (std::vector<std::string>{"[NetworkHelper] Log out, INSTANCE is null",
                                                "[NetworkHelper] Delete user, INSTANCE is null"}));
    EXPECT_TRUE(results.empty());
    EXPECT_EQ(server.Count(), 0u);
}

TEST_F(NetworkHelperTest, DeletionUsesTheGrantOfTheSignOutAndSucceedsOnlyOnASuccessStatus) {
    server.SetHandler([](const RecordedRequest& r) {
        if (r.Path() == "/ApisList/logOut")
            return ScriptedReply{200, R"({"Response":{"Error":false,"DeletionGrant":"grant-1"}})"};
        // Only a DELETE that carries the grant gets 200, so a first deletion that reports true
        // proves that the grant was sent and not the session token.
        if (r.method == "DELETE")
            return ScriptedReply{r.Header("authorization") == "Bearer grant-1" ? 200 : 401, ""};
        return ScriptedReply{200, "{}"};
    });
    ApiSession::SetToken("session");
    NetworkHelper::LogOut(Record());
    app.RunUntil([&] { return !results.empty(); }, 5);
    NetworkHelper::DeleteUser("17", Record());
    EXPECT_EQ(BusyText(), Global::Text("TID_DeleteUser"));
    app.RunUntil([&] { return results.size() == 2; }, 5);
    ASSERT_EQ(results, (std::vector<bool>{true, true}));
    EXPECT_EQ(server.Last().method, "DELETE");
    EXPECT_EQ(server.Last().Path(), "/v2/users/17");
    EXPECT_EQ(server.Last().body, "");
    // The grant was good for one deletion: a second attempt goes without it and fails.
    NetworkHelper::DeleteUser("17", Record());
    app.RunUntil([&] { return results.size() == 3; }, 5);
    EXPECT_EQ(results.back(), false);
    // Header gives an empty string for a header that was not sent, so neither the used grant nor a
    // session token went along.
    EXPECT_EQ(server.Last().Header("authorization"), "");
}
