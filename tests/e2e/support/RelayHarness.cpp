/*
 * Runs the relays behind an HTTP server in the test process and connects clients to them. SetUp
 * fills registry_ before the HTTP server is built on it, and port_ keeps what Listen returns.
 * Connected and InRoom then make clients from a user id alone: TokenOf turns the id into a token,
 * and the authenticate rule turns it back. Clients make progress while RunUntil or RunFor runs the
 * application.
 */
#include "e2e/support/RelayHarness.h"

#include "platform/Log.h"
#include "server/util/Log.h"

namespace rv::test {

std::string TokenOf(int64_t userId) {
    return "tok-" + std::to_string(userId);
}

void RelayTest::SetUp() {
    server::SetLogLevel(server::LogLevel::Error);
    Log::SetQuiet(true);
    AppOptions o;
    o.headless = true;
    o.virtualTime = true;
    o.configDir = ::testing::TempDir();
    app_ = std::make_unique<Application>(o);

    // The session lookup of the REST layer, stood in for by a fixed rule: the listener calls it exactly
    // as it calls the real one.
    registry_.authenticate = [](const std::string& token) -> server::UpgradeUser {
        // "tok-42" signs in user 42. A missing prefix, or a rest that stoll rejects as no number
        // or out of range, yields a default UpgradeUser.
        if (token.rfind("tok-", 0) != 0) return {};
        try {
            return {std::stoll(token.substr(4)), token, ""};
        } catch (...) {
            return {};
        }
    };
    server::RelayOptions options;
    options.chat.chat.appId = "0c6b7a52-1f0e-4d0b-9d57-4a1f2f1d2e3c";
    // Called before the relays are built, since they take the options in their constructor.
    Configure(options);
    // No table service here: rooms the tests do not bind themselves stay open.
    relays_ = std::make_unique<server::Relays>(
        options, std::make_shared<server::MemoryRoomBindings>(server::UnboundRooms::Open));
    relays_->Register(registry_);
    metrics_ = std::make_unique<server::Metrics>(std::vector<std::string>{});
    server::HttpOptions ho;
    ho.threads = 2;
    http_ = std::make_unique<server::HttpServer>(ho, router_, *metrics_, registry_);
    port_ = http_->Listen("127.0.0.1", 0);
}

void RelayTest::TearDown() {
    // Clients are destroyed first, while the relays and the HTTP server they are connected to
    // still exist.
    clients_.clear();
    chats_.clear();
    relays_->Shutdown();
    http_->Stop();
    app_.reset();
}

net::RealtimeSettings RelayTest::RealtimeFor(int64_t userId) const {
    net::RealtimeSettings s;
    s.serverAddress = address();
    s.token = TokenOf(userId);
    return s;
}

net::ChatSettings RelayTest::ChatFor(int64_t userId) const {
    net::ChatSettings s;
    s.serverAddress = address();
    s.token = TokenOf(userId);
    return s;
}

net::RealtimeClient& RelayTest::Connected(int64_t userId) {
    // The vector holds pointers, so references returned earlier stay valid as it grows, until
    // TearDown clears it.
    clients_.push_back(std::make_unique<net::RealtimeClient>(RealtimeFor(userId)));
    auto& c = *clients_.back();
    EXPECT_TRUE(c.ConnectUsingSettings());
    // ASSERT macros can't be used in a function that returns a value, so the client is returned
    // even when connecting failed.
    EXPECT_TRUE(RunUntil([&] { return c.IsConnectedToMaster(); })) << "user " << userId << " did not connect";
    return c;
}

net::RealtimeClient& RelayTest::InRoom(int64_t userId, const std::string& room) {
    auto& c = Connected(userId);
    EXPECT_TRUE(c.JoinOrCreateRoom(room, {.isVisible = false, .maxPlayers = 4}));
    EXPECT_TRUE(RunUntil([&] { return c.InRoom(); })) << "user " << userId << " did not join " << room;
    return c;
}

bool RelayTest::RunUntil(const std::function<bool()>& condition, double seconds) {
    uint64_t hold = app_->net().Begin(0);
    // The result is stored so that End gets its id back before returning, also when the condition
    // wasn't met.
    bool ok = app_->RunUntil(condition, seconds);
    app_->net().End(hold);
    return ok;
}

void RelayTest::RunFor(double seconds) {
    uint64_t hold = app_->net().Begin(0);
    app_->RunFor(seconds);
    app_->net().End(hold);
}

}  // namespace rv::test
