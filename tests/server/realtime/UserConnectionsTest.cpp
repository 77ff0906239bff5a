// The relays' register of open connections without sockets: the cap per user and service, and which
// connections a session end closes.
#include <gtest/gtest.h>

#include <mutex>
#include <set>

#include "server/http/UpgradeRegistry.h"
#include "server/realtime/UserConnections.h"

namespace rv::server {
namespace {

struct ClosePeer : Peer {
    std::mutex m;
    std::optional<uint16_t> closed;
    void Send(OutFrame) override {}
    void Close(uint16_t code, std::string) override {
        std::lock_guard l(m);
        // Keeps the first code, so a later close can't hide why the connection was closed.
        if (!closed) closed = code;
    }
    void Abort() override {}
    const std::string& remoteIp() const override { return ip; }
    std::string ip = "127.0.0.1";
};

class UserConnectionsTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A session counts as alive until a test puts its name in dead_. That must happen before
        // SessionsEnded, which closes only connections whose session is no longer alive.
        registry_.sessionAlive = [this](const std::string& s) { return !dead_.count(s); };
        conns_->Watch(registry_);
        conns_->Watch(registry_);  // the second service of the same registry changes nothing
    }
    std::shared_ptr<ClosePeer> Open(const std::string& service, int64_t user, std::string session,
                                    std::string device = "") {
        auto p = std::make_shared<ClosePeer>();
        // Keeps the peer alive until the test is over, even where a test uses the returned pointer
        // for a single check.
        peers_.push_back(p);
        // The cap is 4 per user and service. Add may close a connection, the new one included,
        // before it returns.
        conns_->Add(service, {user, std::move(session), std::move(device)}, p, 4);
        return p;
    }

    UpgradeRegistry registry_;
    std::set<std::string> dead_;
    std::shared_ptr<UserConnections> conns_ = std::make_shared<UserConnections>();
    std::vector<std::shared_ptr<ClosePeer>> peers_;
};

TEST_F(UserConnectionsTest, AFifthConnectionToAServiceClosesTheUsersOldest) {
    std::vector<std::shared_ptr<ClosePeer>> rt;
    for (int i = 0; i < 5; ++i)
        rt.push_back(Open("realtime", 1, "s"));
    auto chat = Open("chat", 1, "s");
    auto other = Open("realtime", 2, "t");
    EXPECT_EQ(rt[0]->closed, kCloseReplaced);
    for (int i = 1; i < 5; ++i)
        EXPECT_FALSE(rt[size_t(i)]->closed) << i;
    EXPECT_FALSE(chat->closed);
    EXPECT_FALSE(other->closed);
    // The replaced connection is no longer counted, though nothing here called Remove for it.
    EXPECT_EQ(conns_->Count("realtime", 1), 4u);
    EXPECT_EQ(conns_->Count("chat", 1), 1u);
}

TEST_F(UserConnectionsTest, ASessionEndClosesTheConnectionsOfEndedSessionsOnly) {
    auto ended = Open("realtime", 1, "s1");
    auto endedChat = Open("chat", 1, "s1");
    auto alive = Open("realtime", 1, "s2");  // a newer session of the same user (a sign-in elsewhere)
    auto onDevice = Open("chat", 2, "s3", "dev");
    auto elsewhere = Open("chat", 3, "s4", "other");
    dead_ = {"s1", "s3", "s4"};
    // Two conditions must hold: the user is 1 or the device is "dev", and the session is dead. s1
    // matches by user and s3 by device; s2 matches by user but is alive; s4 is dead but matches
    // neither.
    registry_.SessionsEnded(1, "dev");
    EXPECT_EQ(ended->closed, kCloseSessionEnded);
    EXPECT_EQ(endedChat->closed, kCloseSessionEnded);
    EXPECT_FALSE(alive->closed);
    EXPECT_EQ(onDevice->closed, kCloseSessionEnded) << "another account's session on the signed-in device";
    EXPECT_FALSE(elsewhere->closed) << "neither the user nor the device of the end";
}

TEST_F(UserConnectionsTest, AConnectionThatRegistersAfterItsSessionEndedIsClosedAtOnce) {
    dead_ = {"late"};
    // The end is told while user 7 has no connection, so the register must remember it for those
    // that arrive later.
    registry_.SessionsEnded(7, "");
    EXPECT_EQ(Open("realtime", 7, "late")->closed, kCloseSessionEnded);
    EXPECT_FALSE(Open("realtime", 7, "fresh")->closed);
    EXPECT_FALSE(Open("realtime", 8, "late")->closed) << "no end was told for this user";
}

TEST_F(UserConnectionsTest, ARemovedConnectionIsNeitherCountedNorClosed) {
    auto p = std::make_shared<ClosePeer>();
    // Calls Add directly because Open throws away the id that Remove needs.
    uint64_t id = conns_->Add("realtime", {1, "s", ""}, p, 4);
    conns_->Remove(id);
    dead_ = {"s"};
    registry_.SessionsEnded(1, "");
    EXPECT_FALSE(p->closed);
    EXPECT_EQ(conns_->Count("realtime", 1), 0u);
}

}  // namespace
}  // namespace rv::server
