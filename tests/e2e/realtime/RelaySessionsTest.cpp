// The relays inside the whole server: the session token that the REST sign-in hands out is what the
// realtime and chat connections present, and it alone decides who the user is.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>

#include "platform/Application.h"
#include "platform/Log.h"
#include "platform/net/ChatClient.h"
#include "platform/net/RealtimeClient.h"
#include "server/Server.h"
#include "server/api/Context.h"
#include "server/auth/Crypto.h"
#include "server/realtime/Relays.h"
#include "server/store/Store.h"
#include "server/util/Log.h"

namespace rv::test {
namespace {

constexpr const char* kRelayApp = "0c6b7a52-1f0e-4d0b-9d57-4a1f2f1d2e3c";

class RelaySessionsTest : public ::testing::Test {
protected:
    // Each test gets its own server, relays and client application. The relays are registered with
    // the server's upgrades before Start, so no connection can arrive ahead of them.
    void SetUp() override {
        server::SetLogLevel(server::LogLevel::Error);
        Log::SetQuiet(true);
        // The process id keeps test processes that run side by side apart. Tests within one
        // process share the path, which is why it is emptied here as well as in TearDown.
        dir_ = std::filesystem::path(::testing::TempDir()) / ("relay-sessions-" + std::to_string(::getpid()));
        std::filesystem::remove_all(dir_);
        AppOptions o;
        o.configDir = (dir_ / "client").string();
        app_ = std::make_unique<Application>(o);
        server::ServerConfig cfg;
        cfg.listenHost = "127.0.0.1";
        // Port 0 lets the system pick a free port, so the clients take their address from
        // publicUrl() once the server runs.
        cfg.listenPort = 0;
        cfg.dataDir = (dir_ / "server").string();
        cfg.passwordCost = server::PasswordCost::Minimum;
        cfg.threads = 2;
        server_ = std::make_unique<server::Server>(cfg);
        relays_ = std::make_unique<server::Relays>();
        relays_->Register(server_->upgrades());
        server_->Start();
    }
    // The relays shut down while the server is still up, then the server stops and the application
    // goes. The directory is deleted last, because both sides were given folders inside it.
    void TearDown() override {
        relays_->Shutdown();
        server_->Stop();
        app_.reset();
        std::filesystem::remove_all(dir_);
    }
    // An account with a signed-in session, as the REST sign-in leaves it; returns the session token.
    std::string SignedIn(const std::string& name, int64_t& id) {
        int64_t now = std::chrono::duration_cast<std::chrono::milliseconds>(
                          std::chrono::system_clock::now().time_since_epoch())
                          .count();
        EXPECT_EQ(server_->store().CreateAccount(name, name + "@example.org",
                                                 server::HashPassword("pw", server::PasswordCost::Minimum),
                                                 now, id),
                  server::CreateResult::Created);
        // The store is handed only the hash. The plain token goes back to the caller, since that
        // is what a client has to present.
        std::string token = server::NewToken();
        server_->store().StartSession(id, "device-" + name, server::TokenHash(token), now);
        return token;
    }
    // Begin and End bracket the wait, so the application counts it as outstanding network work
    // even while no client has anything pending. A condition still unmet after 5 seconds gives
    // false, and End runs in that case too.
    bool RunUntil(const std::function<bool()>& c) {
        uint64_t hold = app_->net().Begin(0);
        bool ok = app_->RunUntil(c, 5);
        app_->net().End(hold);
        return ok;
    }

    std::filesystem::path dir_;
    std::unique_ptr<Application> app_;
    std::unique_ptr<server::Server> server_;
    std::unique_ptr<server::Relays> relays_;
};

TEST_F(RelaySessionsTest, TheSessionTokenOfTheRestSignInIsTheOnlyWayIn) {
    int64_t alice = 0, bob = 0;
    std::string aliceToken = SignedIn("alice", alice);
    // Bob's token is dropped: only his id is needed, so that one attempt below can name a real
    // user who is not the token's owner.
    SignedIn("bob", bob);

    net::RealtimeClient rt({.serverAddress = server_->publicUrl(), .token = aliceToken});
    ASSERT_TRUE(rt.ConnectUsingSettings());
    ASSERT_TRUE(RunUntil([&] { return rt.IsConnectedToMaster(); }));
    EXPECT_EQ(rt.UserId(), std::to_string(alice)) << "the user comes from the token";

    net::ChatClient chat({.serverAddress = server_->publicUrl(), .token = aliceToken});
    ASSERT_TRUE(chat.Connect(kRelayApp, "1.0", std::to_string(alice)));
    ASSERT_TRUE(RunUntil([&] { return chat.IsConnected(); }));

    // Alice's token naming Bob, and tokens that are no session at all.
    struct Try {
        std::string token, user;
    } tries[] = {{aliceToken, std::to_string(bob)},
                 {server::NewToken(), std::to_string(alice)},
                 {"", std::to_string(alice)}};
    // Every pair goes through both clients. Chat names a user in Connect while realtime does not,
    // so Alice's token with Bob's id is refused by chat and accepted by realtime.
    for (const auto& t : tries) {
        net::ChatClient c({.serverAddress = server_->publicUrl(), .token = t.token});
        std::optional<net::DisconnectCause> cause;
        c.onDisconnected = [&](net::DisconnectCause x) { cause = x; };
        ASSERT_TRUE(c.Connect(kRelayApp, "1.0", t.user));
        // A true result from Connect says only that the attempt has begun; the refusal arrives
        // later through onDisconnected.
        ASSERT_TRUE(RunUntil([&] { return cause.has_value(); }));
        EXPECT_EQ(*cause, net::DisconnectCause::AuthenticationRejected) << t.user;

        net::RealtimeClient r({.serverAddress = server_->publicUrl(), .token = t.token});
        std::optional<net::DisconnectCause> rcause;
        r.onDisconnected = [&](net::DisconnectCause x) { rcause = x; };
        ASSERT_TRUE(r.ConnectUsingSettings());
        bool ownToken = t.token == aliceToken;
        // Waiting for either outcome lets a wrong one fail at the check below instead of running
        // into the time limit.
        ASSERT_TRUE(RunUntil([&] { return rcause.has_value() || r.IsConnectedToMaster(); }));
        if (ownToken)
            EXPECT_TRUE(r.IsConnectedToMaster()) << "a realtime client names no user; the token decides";
        else
            EXPECT_EQ(rcause, net::DisconnectCause::AuthenticationRejected);
    }
    EXPECT_TRUE(chat.IsConnected()) << "the refusals touched nobody else";
}

// The clients hear an ended session as a refused authentication, as if the token were refused now.
TEST_F(RelaySessionsTest, AnEndedSessionDisconnectsBothClientsAsRefused) {
    int64_t alice = 0;
    std::string token = SignedIn("alice", alice);
    net::RealtimeClient rt({.serverAddress = server_->publicUrl(), .token = token});
    net::ChatClient chat({.serverAddress = server_->publicUrl(), .token = token});
    std::optional<net::DisconnectCause> rtCause, chatCause;
    rt.onDisconnected = [&](net::DisconnectCause c) { rtCause = c; };
    chat.onDisconnected = [&](net::DisconnectCause c) { chatCause = c; };
    ASSERT_TRUE(rt.ConnectUsingSettings());
    ASSERT_TRUE(chat.Connect(kRelayApp, "1.0", std::to_string(alice)));
    // Both clients must be fully connected first. Otherwise a refusal while connecting would look
    // the same as the ended session that is tested here.
    ASSERT_TRUE(RunUntil([&] { return rt.IsConnectedToMaster() && chat.IsConnected(); }));
    // What the sign-out endpoint does: end the session, then say so.
    server_->store().SignOut(alice, server::TokenHash(token), "device-alice",
                             server::TokenHash(server::NewToken()), 1, 2);
    // The notice carries the account id rather than a token, and this one call has to reach the
    // realtime and the chat connection alike.
    server_->api().sessionEnds.Ended(alice);
    ASSERT_TRUE(RunUntil([&] { return rtCause && chatCause; }));
    EXPECT_EQ(*rtCause, net::DisconnectCause::AuthenticationRejected);
    EXPECT_EQ(*chatCause, net::DisconnectCause::AuthenticationRejected);
}

}  // namespace
}  // namespace rv::test
