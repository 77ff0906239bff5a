// The whole server with its relays: every way a session ends closes that session's realtime and chat
// connections within a second (close code 4002), and nobody else's.
#include <gtest/gtest.h>

#include <sstream>

#include "server/Admin.h"
#include "server/TestServer.h"
#include "server/WsClient.h"
#include "server/realtime/Relays.h"
#include "server/store/Store.h"

namespace rv::server::test {
namespace {

constexpr const char* kApp = "0c6b7a52-1f0e-4d0b-9d57-4a1f2f1d2e3c";

class SessionEndsTest : public ServerTest {
protected:
    void BeforeStart(Server& s) override {
        // Rooms open to every signed-in user: what is tested here is the session, not the seating.
        relays_ = std::make_unique<Relays>(RelayOptions{},
                                           std::make_shared<MemoryRoomBindings>(UnboundRooms::Open));
        relays_->Register(s.upgrades());
    }
    void TearDown() override {
        if (relays_) relays_->Shutdown();
        ServerTest::TearDown();
    }
    // A realtime and a chat connection of the account, both past their hello.
    struct Pair {
        std::unique_ptr<WsClient> rt, chat;
    };
    Pair Connect(const Account& a) {
        Pair p{std::make_unique<WsClient>(server().port(), "/realtime", a.token),
               std::make_unique<WsClient>(server().port(), "/chat", a.token)};
        EXPECT_EQ(p.rt->status(), 101);
        EXPECT_EQ(p.chat->status(), 101);
        p.rt->SendJson({{"op", "hello"}, {"v", 1}});
        p.chat->SendJson({{"op", "hello"}, {"v", 1}, {"app", kApp}, {"appVersion", "1.0"}, {"user", a.id}});
        EXPECT_TRUE(p.rt->ReadOp("welcome"));
        EXPECT_TRUE(p.chat->ReadOp("welcome"));
        return p;
    }
    // Still served: a request gets its answer.
    bool Open(Pair& p) {
        p.rt->SendJson({{"op", "rpc"}, {"view", 1}, {"method", "Nothing"}, {"seq", 1}});  // no such object
        p.chat->SendJson({{"op", "unsubscribe"}, {"channel", "none"}, {"seq", 1}});
        return p.rt->ReadOp("error", 2000).has_value() && p.chat->ReadOp("error", 2000).has_value();
    }

    enum class End {
        SignOut,
        PasswordReset,
        Deletion,
        AdminDisable,
        SignInElsewhere,
        OtherAccountOnTheDevice
    };
    // Ends the session of `a` the way `how` says; `other` is a second account.
    void EndSession(End how, const Account& a, const Account& other) {
        switch (how) {
            case End::SignOut:
                EXPECT_EQ(http_->Post("/ApisList/logOut", {{"UserId", a.id}, {"DeviceId", a.device}}, a.token)
                              .status,
                          200);
                return;
            case End::PasswordReset: {
                http_->Get("/ApisList/forgotPassword?Email=" + Http::Encode(a.name + "@example.com"));
                std::string mail = LastMail();
                size_t p = mail.find("token=");
                ASSERT_NE(p, std::string::npos) << mail;
                std::string token = mail.substr(p + 6, 64);
                EXPECT_EQ(http_
                              ->Post("/reset-password",
                                     {{"token", token}, {"password", "new-pw"}, {"confirm", "new-pw"}})
                              .status,
                          200);
                return;
            }
            case End::Deletion:
                EXPECT_EQ(http_->Delete("/v2/users/" + a.id, a.token).status, 200);
                return;
            case End::AdminDisable: {
                // Another process, as `ruvak-server admin` is: only the database carries the news.
                Store admin(OpenDatabase(DbUrl()), 1);
                std::ostringstream out, err;
                EXPECT_EQ(RunAdmin(admin, {"disable", a.name}, out, err), 0) << err.str();
                return;
            }
            case End::SignInElsewhere:
                EXPECT_EQ(SignIn(a.name, a.password, "a-new-phone").R()["Status"], 1);
                return;
            case End::OtherAccountOnTheDevice:
                EXPECT_EQ(SignIn(other.name, other.password, a.device).R()["Status"], 1);
                return;
        }
    }

    std::unique_ptr<Relays> relays_;
};

TEST_P(SessionEndsTest, EveryWayASessionEndsClosesItsConnectionsWithinASecond) {
    const std::pair<End, const char*> kEnds[] = {
        {End::SignOut, "sign-out"},
        {End::PasswordReset, "password reset"},
        {End::Deletion, "account deletion"},
        {End::AdminDisable, "admin disable"},
        {End::SignInElsewhere, "sign-in on another device"},
        {End::OtherAccountOnTheDevice, "another account signs in on the device"},
    };
    int n = 0;
    for (const auto& [how, name] : kEnds) {
        SCOPED_TRACE(name);
        std::string k = std::to_string(++n);
        Account alice = SignUp("alice" + k);
        Account bob = SignUp("bob" + k);
        Account carol = SignUp("carol" + k);
        Pair a = Connect(alice);
        Pair bystander = Connect(carol);
        for (Pair* p : {&bystander, &a}) {
            p->rt->SendJson({{"op", "join_or_create"}, {"name", "table-" + k}, {"seq", 2}});
            ASSERT_TRUE(p->rt->ReadOp("joined"));
        }
        EndSession(how, alice, bob);
        auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(a.rt->ReadClose(1000), kCloseSessionEnded);
        EXPECT_EQ(a.chat->ReadClose(1000), kCloseSessionEnded);
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
        a.rt->SendRaw(CloseFrame(kCloseSessionEnded));  // the client's answer completes the close
        auto left = bystander.rt->ReadOp("player_left", 2000);
        ASSERT_TRUE(left);
        EXPECT_EQ(left->value("cause", ""), "session_ended");
        EXPECT_TRUE(Open(bystander)) << "a connection of another session was closed";
        // The ended session opens no new connection either.
        EXPECT_EQ(WsClient(server().port(), "/realtime", alice.token).status(), 401);
    }
}

INSTANTIATE_TEST_SUITE_P(Backends, SessionEndsTest, ::testing::ValuesIn(Backends()), BackendName);

}  // namespace
}  // namespace rv::server::test
