// The friend calls and the blacklist operations against a scripted server: what each outcome shows, what
// the callbacks receive, and what a blacklist answer does to the profile.
#include <gtest/gtest.h>

#include <map>
#include <mutex>
#include <nlohmann/json.hpp>

#include "client/services/ServicesTestSupport.h"
#include "services/Api.h"
#include "services/FriendsHandler.h"

using namespace rv;
using test::RecordedRequest;
using test::ScriptedReply;

namespace {

// Drives FriendsHandler and the blacklist operations of Global with requests to a scripted server,
// and checks the popup text, the callbacks and what was sent. A test stores the reply for a path
// with Reply, starts a call, and lets Settle run the application until the transfer is over and
// its result has been handled. The server's handler reads the same reply table that the tests
// change between calls, so both sides take the mutex.
struct FriendsTest : ServicesFixture {
    std::map<std::string, ScriptedReply> replies;
    std::mutex repliesMutex;
    FriendsHandler* friends = nullptr;

    void SetUp() override {
        ServicesFixture::SetUp();
        // Looks at the path alone, so a PUT and a DELETE on one path get the same reply. A path
        // without an entry gets 404.
        server.SetHandler([this](const RecordedRequest& r) {
            std::lock_guard l(repliesMutex);
            auto it = replies.find(r.Path());
            return it == replies.end() ? ScriptedReply{404, "{}"} : it->second;
        });
        Global::MyProfile->userId = "17";
        friends = GameObject::Create("FriendsHandler")->AddComponent<FriendsHandler>();
    }
    void TearDown() override {
        // The handler uses this fixture, so open transfers get up to 5 s to finish and the handler
        // is replaced before the reply table is destroyed.
        app.RunUntil([] { return Http::ActiveTransfers() == 0; }, 5);
        server.ReplyWith({});
        ServicesFixture::TearDown();
    }
    void Reply(const std::string& path, ScriptedReply r) {
        std::lock_guard l(repliesMutex);
        replies[path] = std::move(r);
    }
    // The extra frame after the last transfer lets the popup catch up before a test reads it.
    void Settle() {
        app.RunUntil([] { return Http::ActiveTransfers() == 0; }, 5);
        app.RunFrame();
    }
};

const char* kBlacklist = "/v2/users/17/blacklist/21";

}  // namespace

TEST_F(FriendsTest, AddingAFriendTwiceShowsTheServersAnswerEachTime) {
    // Counts over the whole loop: it reaches 1 in the first row and must stay there, since the
    // refused and the empty replies do not run the callback.
    int called = 0;
    // The refusal with Status 429 shows the server's own message, while "nope", sent without a
    // status, gives the general text. An empty body counts as a failed connection even with HTTP
    // status 200.
    for (auto [reply, shown, calls] : std::vector<std::tuple<std::string, std::string, int>>{
             {R"({"Response": {"Error": false}})", Global::Text("TID_FriendAdded"), 1},
             {R"({"Response": {"Error": true, "Message": "nope"}})", Api::ServerMessageText(), 1},
             {R"({"Response": {"Error": true, "Status": 429, "Message": "The list is full."}})",
              std::string("The list is full."), 1},
             {"", Global::ConnectionFailedText, 1}}) {
        Reply("/ApisList/addFriend", {200, reply});
        friends->CallAddFriendEvent("21", [&] { ++called; });
        Settle();
        EXPECT_EQ(ErrorText(), shown) << reply;
        EXPECT_EQ(called, calls) << "the callback runs only after a success: " << reply;
        // Closes the popup so that the next row cannot pass on the text left by this one.
        ApiErrorUI::OnDestroyUI();
        app.RunFrame();
    }
    auto sent = server.Last();
    EXPECT_EQ(sent.body, "UserId=17&FriendId=21");

    Reply("/ApisList/removeFriend", {200, R"({"Response": {"Error": false}})"});
    // The callback is optional; without one the message still appears.
    friends->CallRemoveFriendEvent("21");
    Settle();
    EXPECT_EQ(ErrorText(), Global::Text("TID_FriendRemoved"));
}

TEST_F(FriendsTest, TheFriendListFormatReadsItsOptionalFields) {
    auto list = nlohmann::json::parse(R"([
        {"UserId": "21", "Name": "ann", "FbId": null, "OnlineStatus": 1, "PictureIndex": 2, "Picture": null},
        {"UserId": 22, "Name": "bob", "FbId": "fb9", "OnlineStatus": "0", "PictureIndex": 3,
         "Picture": "http://x/p.jpg"},
        {"UserId": "23", "Name": "cy", "OnlineStatus": 0, "PictureIndex": 0}])");
    // Null and missing both read as an empty text: the first entry has a null FbId, the third has
    // no Picture. A numeric UserId such as 22 becomes "22".
    auto friends = FriendsHandler::ReadFriendList(list);
    ASSERT_EQ(friends.size(), 3u);
    EXPECT_EQ(friends[0].fbId, "");
    EXPECT_EQ(friends[0].pictureIndex, 2);
    EXPECT_EQ(friends[1].userId, "22");
    EXPECT_EQ(friends[1].fbId, "fb9");
    EXPECT_EQ(friends[1].onlineStatus, 0);
    EXPECT_EQ(friends[1].picture, "http://x/p.jpg");
    EXPECT_EQ(friends[2].picture, "");
    // An object instead of an array, an entry without UserId, and a status of 0.5 each end the
    // whole read, so the caller gets no partial list.
    for (const char* bad :
         {R"({"UserId": "21"})", R"([{"Name": "ann", "OnlineStatus": 0, "PictureIndex": 0}])",
          R"([{"UserId": "1", "Name": "a", "OnlineStatus": 0.5, "PictureIndex": 0}])"})
        EXPECT_THROW(FriendsHandler::ReadFriendList(nlohmann::json::parse(bad)), Api::ReplyError) << bad;
}

TEST_F(FriendsTest, ABlacklistAnswerSetsIsBlockedOnlyWhenItSaysSo) {
    struct Case {
        ScriptedReply reply;
        bool before, after;
    };
    // The block state changes on status 200 with a lower-case envelope, error false and a result.
    // Otherwise the earlier value stays: the fourth row has no result and keeps true, the last has
    // a good body but status 500 and keeps false.
    for (const Case& c : std::vector<Case>{
             {{200, R"({"response": {"error": false, "result": true}})"}, false, true},
             {{200, R"({"response": {"error": false, "result": false}})"}, true, false},
             {{200, R"({"response": {"error": true, "result": true}})"}, false, false},
             {{200, R"({"response": {"error": false}})"}, true, true},
             {{200, R"({"Response": {"Error": false}})"}, true, true},
             {{200, "not json"}, false, false},
             {{500, R"({"response": {"error": false, "result": true}})"}, false, false},
         }) {
        Reply(kBlacklist, c.reply);
        auto p = std::make_shared<ProfileInfo>();
        p->userId = "21";
        p->IsBlocked = c.before;
        bool done = false;
        // The coroutine gets its values as parameters because these are kept in its frame;
        // captures would go with the temporary lambda while the coroutine is still suspended.
        global->StartCoroutine(
            [](Global* g, ProfilePtr profile, bool& flag) -> Task {
                co_await g->IsUserInBlackList(profile);
                flag = true;
            }(global, p, done),
            "check");
        ASSERT_TRUE(app.RunUntil([&] { return done; }, 5)) << c.reply.body;
        EXPECT_EQ(p->IsBlocked, c.after) << c.reply.status << " " << c.reply.body;
        EXPECT_EQ(ErrorText(), "") << "the check shows nothing";
    }
}

TEST_F(FriendsTest, BlockAndUnblockReportOnlyWhetherTheRequestWentThrough) {
    std::vector<bool> outcomes;
    auto record = [&](bool ok) { outcomes.push_back(ok); };
    Reply(kBlacklist, {200, R"({"response": {"error": false, "result": true}})"});
    global->SendBlockUser("21", record);
    Settle();
    // The same reply, with result still true, answers the DELETE. The outcome is true again
    // because it tells whether the request succeeded, not whether the user is blocked.
    global->SendUnblockUser("21", record);
    Settle();
    Reply(kBlacklist, {503, "busy"});
    global->SendBlockUser("21", record);
    Settle();
    EXPECT_EQ(outcomes, (std::vector<bool>{true, true, false}));
    EXPECT_EQ(ErrorText(), "") << "the caller shows its own message";
    auto sent = server.Requests();
    ASSERT_GE(sent.size(), 3u);
    EXPECT_EQ(sent[0].method, "PUT");
    EXPECT_EQ(sent[0].body, "block");
    EXPECT_EQ(sent[1].method, "DELETE");
}
