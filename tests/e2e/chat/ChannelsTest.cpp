// Chat clients against the chat service on a real listener: channels, delivery with the sender, status,
// tokens and user ids, table bindings, and a second client of the same user.
#include <gtest/gtest.h>

#include <map>

#include "e2e/support/RelayHarness.h"

namespace rv::test {
namespace {

using net::ChatClient;

// The other cases present this id and are accepted; the AnotherApplication case differs from it in
// the first group only, so it is still well formed.
constexpr const char* kAppId = "0c6b7a52-1f0e-4d0b-9d57-4a1f2f1d2e3c";

struct Received {
    std::string channel, sender;
    nlohmann::json msg;
};

class ChatTest : public RelayTest {
protected:
    // Only starts the connection and returns before it is up, so a caller can still set handlers
    // before running the loop. An empty claimedUser means the user's own id: Chat(5, kAppId, "6")
    // uses user 5's settings but claims to be 6. Each client is held by pointer, so the returned
    // reference stays valid when chats_ grows.
    ChatClient& Chat(int64_t user, std::string appId = kAppId, std::string claimedUser = "") {
        chats_.push_back(std::make_unique<ChatClient>(ChatFor(user)));
        auto& c = *chats_.back();
        int64_t id = user;
        // Deliveries are filed under the user whose settings the client holds, so two clients of
        // one user share an inbox.
        c.onMessage = [this, id](const std::string& ch, const std::string& sender, const nlohmann::json& m) {
            inbox_[id].push_back({ch, sender, m});
        };
        EXPECT_TRUE(c.Connect(appId, "1.0", claimedUser.empty() ? std::to_string(user) : claimedUser));
        return c;
    }
    // Waits for the connection before subscribing, then for the subscription to be confirmed. The
    // count of 1 holds because the client is new and has no other channel.
    ChatClient& Subscribed(int64_t user, const std::string& channel) {
        auto& c = Chat(user);
        EXPECT_TRUE(RunUntil([&] { return c.IsConnected(); }));
        EXPECT_TRUE(c.Subscribe(channel));
        EXPECT_TRUE(RunUntil([&] { return c.SubscribedChannels().size() == 1; }));
        return c;
    }
    std::map<int64_t, std::vector<Received>> inbox_;
};

// The id is fixed so that a received message can be compared whole with a second call for the same
// text.
nlohmann::json Message(const std::string& text) {
    return {{"id", "0123456789abcdef0123456789abcdef"}, {"Msg", text}};
}

TEST_F(ChatTest, MessagesReachEverySubscriberOfTheirChannelWithTheSenderAndNoOtherChannel) {
    auto& one = Subscribed(1, "table-a");
    auto& two = Subscribed(2, "table-a");
    auto& three = Subscribed(3, "table-b");
    ASSERT_TRUE(one.PublishMessage("table-a", Message("alice:free text: with colons")));
    ASSERT_TRUE(three.PublishMessage("table-b", Message("carol:~3")));
    ASSERT_TRUE(
        RunUntil([&] { return inbox_[1].size() == 1 && inbox_[2].size() == 1 && inbox_[3].size() == 1; }));
    // User 1 published the message, so its own inbox also checks that the relay echoes to the
    // sender.
    for (int64_t u : {1, 2}) {
        EXPECT_EQ(inbox_[u][0].channel, "table-a");
        EXPECT_EQ(inbox_[u][0].sender, "1") << "the sender is the session's user";
        EXPECT_EQ(inbox_[u][0].msg, Message("alice:free text: with colons"));
    }
    EXPECT_EQ(inbox_[3][0].channel, "table-b") << "only the echo of its own message";
    EXPECT_EQ(inbox_[3][0].sender, "3");
    // The wait above ends as soon as each inbox holds one message; this extra time lets a
    // duplicate or a message from the wrong channel arrive before the counts are checked again.
    RunFor(0.05);
    EXPECT_EQ(inbox_[1].size(), 1u);
    EXPECT_EQ(inbox_[2].size(), 1u);
    EXPECT_TRUE(app().RunUntil([&] { return !app().net().Busy(); }, 30))
        << "a publish was never acknowledged";
    (void)two;
}

TEST_F(ChatTest, PublishingToAChannelNotSubscribedDeliversNothing) {
    auto& one = Subscribed(1, "table-a");
    auto& two = Subscribed(2, "table-b");
    // True here only means the message was handed over; the relay's refusal comes later and shows
    // as a missing delivery.
    ASSERT_TRUE(two.PublishMessage("table-a", Message("bob:sneaking in")));
    // Nothing is expected to arrive, so there is no condition to wait for, only a fixed time.
    RunFor(0.1);
    EXPECT_TRUE(inbox_[1].empty());
    EXPECT_TRUE(two.IsConnected()) << "a refusal, not a close";
    EXPECT_TRUE(one.Unsubscribe("table-a"));
    std::string gone;
    one.onUnsubscribed = [&](const std::string& ch) { gone = ch; };
    ASSERT_TRUE(RunUntil([&] { return gone == "table-a"; }));
    EXPECT_TRUE(one.SubscribedChannels().empty());
}

TEST_F(ChatTest, OnlineStatusReachesTheOthersInTheChannel) {
    auto& one = Subscribed(1, "table-a");
    auto& two = Subscribed(2, "table-a");
    std::map<std::string, int> seen;
    two.onStatusUpdate = [&](const std::string& user, int status) { seen[user] = status; };
    ASSERT_TRUE(one.SetOnlineStatus(2));
    // Uses count because seen["1"] would insert a 0 for a user who was not reported yet.
    ASSERT_TRUE(RunUntil([&] { return seen.count("1"); }));
    EXPECT_EQ(seen["1"], 2);
}

// The name becomes the test's suffix, so it must be unique and made of letters, digits or
// underscores.
struct RefusedHello {
    const char* name;
    std::string appId;
    std::string claimedUser;
};

class ChatRefusalTest : public ChatTest, public ::testing::WithParamInterface<RefusedHello> {};

TEST_P(ChatRefusalTest, IsRefusedAsAuthentication) {
    // Cannot go through Subscribed, which expects the connection to succeed.
    auto& c = Chat(5, GetParam().appId, GetParam().claimedUser);
    std::optional<net::DisconnectCause> cause;
    c.onDisconnected = [&](net::DisconnectCause x) { cause = x; };
    ASSERT_TRUE(RunUntil([&] { return cause.has_value(); }));
    EXPECT_EQ(*cause, net::DisconnectCause::AuthenticationRejected);
    EXPECT_FALSE(c.IsConnected());
}

INSTANTIATE_TEST_SUITE_P(Hellos, ChatRefusalTest,
                         ::testing::Values(RefusedHello{"AnotherUsersId", kAppId, "6"},
                                           RefusedHello{"AnotherApplication",
                                                        "ffffffff-1f0e-4d0b-9d57-4a1f2f1d2e3c", ""},
                                           RefusedHello{"NotAnApplicationId", "chat", ""}),
                         [](const auto& i) { return std::string(i.param.name); });

TEST_F(ChatTest, AWrongTokenIsRefused) {
    auto settings = ChatFor(1);
    settings.token = "tok-x";
    ChatClient c(settings);
    std::optional<net::DisconnectCause> cause;
    c.onDisconnected = [&](net::DisconnectCause x) { cause = x; };
    ASSERT_TRUE(c.Connect(kAppId, "1.0", "1"));
    ASSERT_TRUE(RunUntil([&] { return cause.has_value(); }));
    EXPECT_EQ(*cause, net::DisconnectCause::AuthenticationRejected);
}

TEST_F(ChatTest, ABoundChannelIsOnlyForTheSeatedAndLosingTheSeatUnsubscribes) {
    relays().bindings().Bind("table-a", 5, {1, 2});
    auto& one = Subscribed(1, "table-a");
    // Connected without Subscribed, since that helper expects the subscription to be granted and
    // this one must be turned down.
    auto& three = Chat(3);
    ASSERT_TRUE(RunUntil([&] { return three.IsConnected(); }));
    std::optional<bool> ok;
    three.onSubscribed = [&](const std::string&, bool x) { ok = x; };
    ASSERT_TRUE(three.Subscribe("table-a"));
    ASSERT_TRUE(RunUntil([&] { return ok.has_value(); }));
    EXPECT_FALSE(*ok);
    std::string gone;
    one.onUnsubscribed = [&](const std::string& ch) { gone = ch; };
    // Rebinding from {1, 2} to {2, 3} takes user 1's seat. The channel then has no subscribers: 2
    // never connected, and 3 was refused earlier and has not asked again.
    relays().bindings().Bind("table-a", 5, {2, 3});
    ASSERT_TRUE(RunUntil([&] { return gone == "table-a"; }));
    EXPECT_TRUE(relays().chat().hub().Subscribers("table-a").empty());
}

TEST_F(ChatTest, ANewClientOfTheSameUserReplacesTheOlderOne) {
    auto& first = Subscribed(1, "table-a");
    std::optional<net::DisconnectCause> cause;
    // Set before the second client exists, because the first may be closed while Subscribed runs
    // the loop.
    first.onDisconnected = [&](net::DisconnectCause x) { cause = x; };
    auto& second = Subscribed(1, "table-a");
    ASSERT_TRUE(RunUntil([&] { return cause.has_value(); }));
    EXPECT_EQ(*cause, net::DisconnectCause::ReplacedByNewConnection);
    EXPECT_TRUE(second.IsConnected());
    // One entry for user 1 shows that closing the older client did not take the newer one's
    // subscription with it.
    EXPECT_EQ(relays().chat().hub().Subscribers("table-a"), std::vector<int64_t>{1});
}

}  // namespace
}  // namespace rv::test
