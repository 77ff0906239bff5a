// The friend screens against a scripted server: the invitations-left text, the friends filter, the
// invitation poller around the online game scene and an unanswered popup, the answers the popup sends,
// the report's reason, and the results screen's share.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>

#include "client/screens/ScreensTestSupport.h"
#include "client/services/ScriptedServer.h"
#include "platform/Resources.h"
#include "platform/ShareChooser.h"
#include "platform/TestDriver.h"
#include "platform/http/Http.h"
#include "platform/ui/Widgets.h"
#include "screens/GameOverResultsUI.h"
#include "screens/friends/InvitationFetchUI.h"
#include "screens/friends/InviteFriendsUI.h"
#include "screens/friends/InvitePopupUI.h"
#include "screens/friends/ReportAbuseUI.h"
#include "screens/friends/ShareFB.h"
#include "services/Api.h"
#include "services/ApiErrorUI.h"
#include "services/ApiList.h"
#include "services/Global.h"

using namespace rv;
using test::RecordedRequest;
using test::ScriptedReply;

namespace {

// Runs the friend screens against a local HTTP server whose answers come from a table of path and
// reply. A test fills in the replies, opens a screen or starts the invitation poller, and lets
// time pass until the effect shows. It then checks the texts on screen and the requests that the
// server recorded. A reply can be exchanged in mid-test, and it has to be in place before the
// request it is meant for. The address, the profile and the poller are shared by the whole
// process, so each test is set up and wound down in a fixed order.
const char* kInbox = "/Challenge/fetchInbox";
const char* kAnswer = "/ApisList/InviteResponse";

std::string Invitation(const std::string& room, const std::string& slot, const std::string& host) {
    // A braced pair that starts with a string becomes an object member, so this gives {"Response":
    // {"Error": false, "InvitationData": {...}}} with the three strings inside.
    return nlohmann::json{
        {"Response",
         {{"Error", false}, {"InvitationData", {{"RoomId", room}, {"SlotId", slot}, {"HostName", host}}}}}}
        .dump();
}

struct FriendScreensTest : ::testing::Test {
    std::map<std::string, ScriptedReply> replies;
    std::mutex repliesMutex;
    // The handler uses the table and the mutex, so both are declared before the server and
    // destroyed after it. The lock is needed because a request can come in while the test is
    // changing a reply.
    test::ScriptedServer server{[this](const RecordedRequest& r) {
        std::lock_guard l(repliesMutex);
        auto it = replies.find(r.Path());
        // A path without a scripted reply gets status 200 with "Error": true, so an unexpected
        // request is refused by the answer and not by the connection.
        return it == replies.end() ? ScriptedReply{200, R"({"Response": {"Error": true}})"} : it->second;
    }};
    Application app{test::Options("friends")};
    TestDriver driver{app};

    void SetUp() override {
        // The address is set before any scene is loaded, so that nothing the scene starts can go
        // to another server.
        ApiList::SetServerAddress(server.Url());
        test::LoadBlankMenuScene(app);
        // Gives the online game's scene name a scene with only the common objects and the UI root,
        // so a test can be "in the game" without a table.
        app.RegisterScene("Scene1", [] {
            CreateLongLivedObjects();
            CreateUIRoot();
        });
        // This id comes back in the paths, queries and bodies that the tests expect.
        Global::MyProfile->userId = "17";
    }
    // The order matters: the poller is stopped first so that no new request starts, and running
    // transfers get up to 5 seconds to end. Only then is the handler, which refers to this
    // fixture, replaced.
    void TearDown() override {
        if (auto* p = InvitationFetchUI::GetInstance()) p->StopGetInvite();
        app.RunUntil([] { return Http::ActiveTransfers() == 0; }, 5);
        server.ReplyWith({});
        ApiList::Configure();
    }
    // Replaces an earlier reply for the same path and holds for every later request until it is
    // changed again.
    void Reply(const std::string& path, ScriptedReply r) {
        std::lock_guard l(repliesMutex);
        replies[path] = std::move(r);
    }
    // Compares the path without its query, so answers with different parameters are counted
    // together. Sent() selects in the same way and keeps the order of the requests.
    size_t Count(const std::string& path) const {
        size_t n = 0;
        for (auto& r : server.Requests())
            n += r.Path() == path;
        return n;
    }
    std::vector<RecordedRequest> Sent(const std::string& path) const {
        std::vector<RecordedRequest> out;
        for (auto& r : server.Requests())
            if (r.Path() == path) out.push_back(r);
        return out;
    }
    // Dereferences without a check, so it may be used only once the poller exists.
    InvitationFetchUI& Poller() { return *InvitationFetchUI::GetInstance(); }
};

}  // namespace

TEST_F(FriendScreensTest, TheInvitationsLeftTextAndTheCaseInsensitiveFriendsFilter) {
    Reply("/v2/users/17/friends", {200, R"({"Response": {"Error": false, "CustomFriendData": [
              {"UserId": "1", "Name": "Magnus", "OnlineStatus": 1, "PictureIndex": 1},
              {"UserId": "2", "Name": "maja", "OnlineStatus": 0, "PictureIndex": 2},
              {"UserId": "3", "Name": "Erik", "OnlineStatus": 0, "PictureIndex": 0}]}})"});
    Reply("/v2/users/17/search", {200, R"({"Response": {"Error": false, "UserData": []}})"});
    InviteFriendsUI* screen = InviteFriendsUI::ShowUI();
    // A single invitation has a text of its own without a number; from two on, the number is put
    // before a shared text.
    for (auto [left, text] : {std::pair{1, Global::Text("TID_InviteLeft")},
                              {2, "2 " + Global::Text("TID_InvitationsLeft")},
                              {3, "3 " + Global::Text("TID_InvitationsLeft")}}) {
        screen->SetInvitationsLeftText(left, nullptr);
        EXPECT_EQ(driver.Text("InviteFriends/InvitationsLeft"), text) << left;
    }
    // The friends arrive with the server's reply some frames later, and filtering before that
    // would search an empty list.
    ASSERT_TRUE(app.RunUntil([&] { return screen->customFriendData.size() == 3; }, 5));
    // The filter hides rows without removing them, so the result is read from which elements are
    // active, in the order the server sent them.
    auto shown = [&] {
        std::vector<std::string> out;
        for (auto& f : screen->customFriendData)
            if (f.element->gameObject()->activeSelf()) out.push_back(f.userName);
        return out;
    };
    // "MA" matches Magnus and maja whatever the case, "rIk" matches in the middle of Erik, "zz"
    // matches nobody, and an empty filter brings all three back.
    for (auto [filter, expected] : std::vector<std::pair<std::string, std::vector<std::string>>>{
             {"MA", {"Magnus", "maja"}}, {"rIk", {"Erik"}}, {"zz", {}}, {"", {"Magnus", "maja", "Erik"}}}) {
        ASSERT_TRUE(driver.Type("InviteFriends/CustomPanel/customInputField", filter)) << driver.lastError();
        ASSERT_TRUE(driver.Click("InviteFriends/CustomPanel/CustomSearchButton")) << driver.lastError();
        EXPECT_EQ(shown(), expected) << filter;
        EXPECT_EQ(driver.Visible("InviteFriends/CustomPanel/noResultFoundCustom"), expected.empty())
            << filter;
        EXPECT_EQ(driver.Text("InviteFriends/CustomPanel/customInputField/Text"), "") << "emptied";
    }
}

TEST_F(FriendScreensTest, NoPopupInTheOnlineGameAndNoPollWhileOneWaitsForItsAnswer) {
    app.LoadScene("Scene1");
    app.RunFrame();
    // An invitation is waiting from the start, so a single poll during the game would be enough to
    // bring up the popup and fail the test.
    Reply(kInbox, {200, Invitation("5", "2", "hana")});
    Poller().CallGetInvite();
    driver.Advance(10);
    EXPECT_EQ(Count(kInbox), 0u) << "the poller asks nothing during the game";
    EXPECT_FALSE(InvitePopupUI::IsShown());

    // Leaving the game is enough to get the poller going again; CallGetInvite() is not called a
    // second time. The 4 seconds allow for one interval of 3.
    app.LoadScene("Blank");
    ASSERT_TRUE(app.RunUntil([] { return InvitePopupUI::IsShown(); }, 4));
    EXPECT_EQ(driver.Text("InvitationPopUp/Window/Message"), Global::Text("TID_YouHaveNewInvite") + " hana");
    size_t asked = Count(kInbox);
    // At one poll every 3 seconds, 12 seconds would add about four requests if the popup did not
    // hold them back.
    driver.Advance(12);
    EXPECT_EQ(Count(kInbox), asked) << "an unanswered popup stops the polling";

    // The back key declines: "0" goes out and the polling starts again.
    Reply(kInbox, {200, R"({"Response": {"Error": true, "Message": "No invitation"}})"});
    Reply(kAnswer, {200, R"({"Response": {"Error": false}})"});
    driver.PressBack();
    ASSERT_TRUE(app.RunUntil([&] { return Count(kAnswer) == 1; }, 3));
    EXPECT_EQ(Sent(kAnswer)[0].target, std::string(kAnswer) + "?RoomId=5&SlotId=2&Status=0&UserId=17");
    driver.Advance(7);
    // Polls 3 seconds apart fall at least twice into the 7 seconds, hence the two extra requests.
    EXPECT_GE(Count(kInbox), asked + 2) << "polling again every 3 s";
    EXPECT_FALSE(InvitePopupUI::IsShown());

    // A reply that does not read is one failed poll.
    Reply(kInbox, {200, R"({"Response": {"Error": false}})"});
    size_t before = Count(kInbox);
    driver.Advance(7);
    EXPECT_GE(Count(kInbox), before + 2);
}

TEST_F(FriendScreensTest, ARefusedAnswerShowsTheServerMessageAndPollingGoesOn) {
    Reply(kInbox, {200, Invitation("8", "1", "ivo")});
    Poller().CallGetInvite();
    ASSERT_TRUE(app.RunUntil([] { return InvitePopupUI::IsShown(); }, 4));
    // As above, the inbox is changed before the answer goes out, so that no second popup follows.
    Reply(kInbox, {200, R"({"Response": {"Error": true}})"});
    Reply(kAnswer, {200, R"({"Response": {"Error": true, "Message": "This invitation is no longer open"}})"});
    driver.Click("InvitationPopUp/Window/Ok");
    ASSERT_TRUE(app.RunUntil([] { return ApiErrorUI::IsShown(); }, 3));
    EXPECT_EQ(driver.Text("APIErrorPopUp/Panel/MessageText"), Api::ServerMessageText());
    EXPECT_TRUE(Poller().Polling());
    // Accepting sends Status=1 where declining sent 0; the room and slot are those of the
    // invitation.
    EXPECT_EQ(Sent(kAnswer).at(0).target, std::string(kAnswer) + "?RoomId=8&SlotId=1&Status=1&UserId=17");
}

TEST_F(FriendScreensTest, TheReportSendsThePositionOfTheChosenReason) {
    Reply("/v2/reports", {200, R"({"Response": {"Error": false}})"});
    ReportAbuseUI* report = ReportAbuseUI::ShowUI();
    report->oponentId = 42;
    // The second call returns the same object, so the id set just before is still there when the
    // report is sent.
    EXPECT_EQ(ReportAbuseUI::ShowUI(), report) << "an open report screen is kept";
    driver.Click("ReportUser/Window/SelectionGroup/Reason2");
    driver.Click("ReportUser/Window/Submit");
    ASSERT_TRUE(app.RunUntil([] { return ApiErrorUI::IsShown(); }, 3));
    // The number at the end of the chosen toggle's name, Reason2, is what goes out as the reason.
    EXPECT_EQ(Sent("/v2/reports").at(0).body, "reported_user_id=42&reported_by_user_id=17&reason=2");
    EXPECT_EQ(driver.Text("APIErrorPopUp/Panel/MessageText"), Global::Text("TID_ThanksForRuvak"));
    driver.Click("APIErrorPopUp/Panel/Buttons/Ok");
    app.RunFrame();
    EXPECT_FALSE(ReportAbuseUI::IsShown());

    // A report that does not get through leaves the screen open and says nothing.
    Reply("/v2/reports", {500, "down"});
    ReportAbuseUI::ShowUI()->oponentId = 42;
    driver.Click("ReportUser/Window/SelectionGroup/Reason0");
    driver.Click("ReportUser/Window/Submit");
    // The count is 2 because the first report of this test is included. The server can record a
    // request before the client has its reply, so the wait also covers the end of the transfer.
    ASSERT_TRUE(app.RunUntil([&] { return Count("/v2/reports") == 2 && Http::ActiveTransfers() == 0; }, 3));
    app.RunFrame();
    EXPECT_TRUE(ReportAbuseUI::IsShown());
    EXPECT_FALSE(ApiErrorUI::IsShown());
}

TEST_F(FriendScreensTest, TheShareWritesAPictureOfTheResultsScreenAndSaysWhereItWent) {
    std::string pictures = test::TempDir("pictures");
    // Sends the picture to a temporary directory instead of the user's own pictures.
    setenv("XDG_PICTURES_DIR", pictures.c_str(), 1);
    std::vector<std::string> opened;
    // The viewer only records the path and reports success, so no program is started.
    ShareChooser::SetViewer([&](const std::string& path) {
        opened.push_back(path);
        return true;
    });
    // At the end of an offline game: the results over the table.
    app.LoadScene("SinglePlayer");
    driver.Advance(1);
    GameOverResultsUI* results = GameOverResultsUI::ShowUI();
    results->SetData(62, 40, false);
    results->EnableScreen();
    driver.Advance(1);
    // The reference is taken before the click, because the notice covers the results afterwards.
    std::string reference = test::TempDir("share-ref") + "/frame.png";
    ASSERT_TRUE(driver.Screenshot(reference));

    driver.Click("GameOverSinglePlayerResults/Window/Share");
    ASSERT_TRUE(app.RunUntil([] { return ApiErrorUI::IsShown(); }, 3));
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0], ShareFB::LastShared);
    EXPECT_EQ(std::filesystem::path(opened[0]).parent_path(), std::filesystem::path(pictures));
    std::string notice = Global::Text("TID_ShareSaved");
    // The three characters of "{0}" give way to the path. The text must contain them, since
    // replace() throws when find() comes back without a position.
    notice.replace(notice.find("{0}"), 3, opened[0]);
    EXPECT_EQ(driver.Text("APIErrorPopUp/Panel/MessageText"), notice);
    EXPECT_TRUE(GameOverResultsUI::IsShown()) << "the results stay behind the notice";

    // The shared picture is the results screen as it was on screen.
    auto shared = ImageCodec::LoadFile(opened[0]);
    auto frame = ImageCodec::LoadFile(reference);
    ASSERT_TRUE(shared && frame);
    ASSERT_EQ(shared->width, 1280);
    ASSERT_EQ(shared->height, 720);
    // Every fourth pixel in both directions is compared, which makes 320 * 180 = 57600 samples.
    // Fewer than 1152 of them, 2 percent, may differ.
    size_t same = 0, all = 0;
    for (int y = 0; y < 720; y += 4)
        for (int x = 0; x < 1280; x += 4, ++all)
            same += shared->at(x, y) == frame->at(x, y);
    EXPECT_GT(double(same) / double(all), 0.98) << "pixels that match the screen: " << same << " of " << all;
    EXPECT_TRUE(std::filesystem::exists(ShareFB::SharePath()));

    // The viewer holds a reference to the local list opened, so it must be removed before this
    // test returns.
    ShareChooser::SetViewer(nullptr);
    unsetenv("XDG_PICTURES_DIR");
}
