// The chat hub without sockets: subscriptions, delivery with the sender, presence, limits and the rules
// about users and applications.
#include <gtest/gtest.h>

#include <mutex>
#include <nlohmann/json.hpp>

#include "server/chat/ChatHub.h"

namespace rv::server {
namespace {

using nlohmann::json;

// The hub is configured with this id and Hello sends it by default; a hello with another one is
// closed as unauthorized.
constexpr const char* kApp = "0c6b7a52-1f0e-4d0b-9d57-4a1f2f1d2e3c";

// Stands in for the socket side of a connection and keeps what the hub sends, parsed as JSON. The
// mutex guards frames and closed.
struct ChatRecorder : Peer {
    std::mutex m;
    std::vector<json> frames;
    std::optional<uint16_t> closed;
    void Send(OutFrame f) override {
        std::lock_guard l(m);
        // Frames sent after a close are dropped, so the record ends where the connection does.
        if (!closed) frames.push_back(json::parse(*f.text));
    }
    void Close(uint16_t code, std::string) override {
        std::lock_guard l(m);
        // The first close code is kept; a later Close or Abort cannot hide the reason a test looks
        // for.
        if (!closed) closed = code;
    }
    void Abort() override { Close(0, "aborted"); }
    const std::string& remoteIp() const override { return ip; }
    std::string ip = "127.0.0.1";
    std::vector<json> Ops(const std::string& op) {
        std::lock_guard l(m);
        std::vector<json> out;
        for (auto& f : frames)
            if (f["op"] == op) out.push_back(f);
        return out;
    }
    // The newest frame of this op, or null.
    json Last(const std::string& op) {
        // Ops takes the lock itself. Holding it here as well would deadlock, since std::mutex is
        // not recursive.
        auto v = Ops(op);
        return v.empty() ? json() : v.back();
    }
};

// One client: Send hands the JSON text straight to the hub's handler as if it had arrived as a
// frame, and the answers land in peer.
struct Conn {
    std::shared_ptr<ChatRecorder> peer = std::make_shared<ChatRecorder>();
    std::unique_ptr<SessionHandler> h;
    void Send(const json& j) { h->OnFrame(j.dump()); }
};

class ChatHubTest : public ::testing::Test {
protected:
    void SetUp() override {
        // With Open, a channel nobody has bound admits any user, so most tests can use "t" without
        // seating anyone first.
        bindings_ = std::make_shared<MemoryRoomBindings>(UnboundRooms::Open);
        hub_ = ChatHub::Create(ChatConfig{.appId = kApp, .maxChannels = 2}, bindings_);
        // The listener lives in the bindings, so it holds the hub weakly: it does not keep the hub
        // alive and does nothing once the hub is gone.
        std::weak_ptr<ChatHub> weak = hub_;
        bindings_->AddListener([weak](const std::string& ch) {
            if (auto h = weak.lock()) h->EvictUnseated(ch);
        });
    }
    void TearDown() override {
        for (auto& c : conns_)
            c->h->OnEnd({EndCause::Shutdown, 0, ""});
    }
    Conn& Hello(int64_t user, json hello = json::object()) {
        // Each Conn is allocated on its own, so the references that Hello and In return stay valid
        // when the vector grows.
        conns_.push_back(std::make_unique<Conn>());
        auto& c = *conns_.back();
        c.h = hub_->NewConnection(user);
        c.h->OnOpen(c.peer);
        json m = {
            {"op", "hello"}, {"v", 1}, {"app", kApp}, {"appVersion", "1.0"}, {"user", std::to_string(user)}};
        // The given fields replace the defaults. A null value stays in the message as null and
        // does not remove the field.
        m.update(hello);
        c.Send(m);
        return c;
    }
    Conn& In(int64_t user, const std::string& channel) {
        auto& c = Hello(user);
        c.Send({{"op", "subscribe"}, {"channel", channel}});
        EXPECT_EQ(c.peer->Ops("subscribed").size(), 1u);
        return c;
    }
    std::shared_ptr<MemoryRoomBindings> bindings_;
    std::shared_ptr<ChatHub> hub_;
    std::vector<std::unique_ptr<Conn>> conns_;
};

TEST_F(ChatHubTest, AMessageReachesEverySubscriberTheSenderIncludedAndIsAcknowledgedAfter) {
    auto& a = In(1, "t");
    auto& b = In(2, "t");
    auto& c = In(3, "u");
    a.Send({{"op", "publish"}, {"channel", "t"}, {"msg", {{"id", "x"}, {"Msg", "a:hi"}}}, {"seq", 4}});
    for (auto* r : {&a, &b}) {
        auto got = r->peer->Ops("message");
        ASSERT_EQ(got.size(), 1u);
        EXPECT_EQ(got[0]["sender"], "1");
        EXPECT_EQ(got[0]["msg"]["Msg"], "a:hi");
    }
    EXPECT_TRUE(c.peer->Ops("message").empty());
    ASSERT_EQ(a.peer->Ops("ack").size(), 1u);
    EXPECT_EQ(a.peer->Ops("ack")[0]["seq"], 4);
}

struct HelloCase {
    const char* name;
    json hello;
    uint16_t closeCode;
};

class ChatHelloTest : public ChatHubTest, public ::testing::WithParamInterface<HelloCase> {};

TEST_P(ChatHelloTest, RefusedHellosClose) {
    // The connection was made for user 1, so the "OtherUser" case, which says "2" in its hello,
    // contradicts it and is refused.
    auto& c = Hello(1, GetParam().hello);
    ASSERT_TRUE(c.peer->closed);
    EXPECT_EQ(*c.peer->closed, GetParam().closeCode);
    EXPECT_TRUE(c.peer->Ops("welcome").empty());
}

INSTANTIATE_TEST_SUITE_P(Cases, ChatHelloTest,
                         ::testing::Values(HelloCase{"OtherUser", {{"user", "2"}}, kCloseUnauthorized},
                                           HelloCase{"OtherApp",
                                                     {{"app", "11111111-2222-3333-4444-555555555555"}},
                                                     kCloseUnauthorized},
                                           HelloCase{"NoVersion", {{"appVersion", nullptr}}, kCloseProtocol},
                                           HelloCase{"FutureProtocol", {{"v", 2}}, kCloseVersion}),
                         [](const auto& i) { return std::string(i.param.name); });

TEST_F(ChatHubTest, ChannelLimitsBindingsAndPresence) {
    bindings_->Bind("bound", 9, {1});
    auto& a = In(1, "bound");
    a.Send({{"op", "subscribe"}, {"channel", "second"}});
    // "bound" and "second" already use up the configured maximum of two channels.
    a.Send({{"op", "subscribe"}, {"channel", "third"}});
    EXPECT_EQ(a.peer->Last("error")["code"], int(ChatError::TooManyChannels));
    auto& b = Hello(2);
    b.Send({{"op", "subscribe"}, {"channel", "bound"}});
    EXPECT_EQ(b.peer->Last("error")["code"], int(ChatError::NotSeated));
    b.Send({{"op", "subscribe"}, {"channel", "second"}});
    a.Send({{"op", "status"}, {"status", 2}});
    ASSERT_EQ(b.peer->Ops("presence").size(), 1u) << "told once, though sharing only one channel";
    EXPECT_EQ(b.peer->Ops("presence")[0]["status"], 2);
    // Binding the channel to user 2 alone runs the listener from SetUp, which evicts user 1. User
    // 2 may now subscribe but is not added by itself, so the channel is left empty.
    bindings_->Bind("bound", 9, {2});
    EXPECT_EQ(a.peer->Last("unsubscribed")["cause"], "evicted");
    EXPECT_EQ(hub_->Subscribers("bound"), std::vector<int64_t>{});
    a.Send({{"op", "publish"}, {"channel", "bound"}, {"msg", "x"}});
    EXPECT_EQ(a.peer->Last("error")["code"], int(ChatError::NotSubscribed));
}

TEST_F(ChatHubTest, TheNewestConnectionOfAUserWins) {
    auto& first = In(1, "t");
    auto& second = In(1, "t");
    ASSERT_TRUE(first.peer->closed);
    EXPECT_EQ(*first.peer->closed, kCloseReplaced);
    EXPECT_FALSE(second.peer->closed);
    // Before its close has gone through, the replaced connection is out of its channels, and what it
    // still sends does not bring it back.
    EXPECT_EQ(hub_->Subscribers("t"), std::vector<int64_t>{1});
    first.Send({{"op", "subscribe"}, {"channel", "t"}});
    EXPECT_EQ(hub_->Subscribers("t"), std::vector<int64_t>{1});
    auto& other = In(2, "t");
    // The replaced connection's end arrives late. It must not remove user 1 from the channel,
    // because the newer connection holds that place now.
    first.h->OnEnd({EndCause::ClosedByServer, kCloseReplaced, ""});
    EXPECT_EQ(hub_->Subscribers("t"), (std::vector<int64_t>{1, 2}));
    EXPECT_FALSE(other.peer->closed);
}

TEST_F(ChatHubTest, CuttingAUserDropsOnlyThatUsersConnection) {
    auto& a = In(1, "t");
    auto& b = In(2, "t");
    // The result is the number of connections cut, so a second call after the end has been handled
    // gives 0.
    EXPECT_EQ(hub_->CutUser(1), 1u);
    ASSERT_TRUE(a.peer->closed);
    EXPECT_EQ(*a.peer->closed, kCloseCut);
    EXPECT_FALSE(b.peer->closed);
    a.h->OnEnd({EndCause::ClosedByServer, kCloseCut, ""});
    EXPECT_EQ(hub_->Subscribers("t"), std::vector<int64_t>{2});
    EXPECT_EQ(hub_->CutUser(1), 0u) << "nothing left to cut";
}

}  // namespace
}  // namespace rv::server
