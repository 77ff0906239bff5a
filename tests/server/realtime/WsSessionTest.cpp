// The WebSocket session on real loopback sockets, driven by a client that sends broken frames, floods, or
// stops reading: close codes, the rate limit on control frames, the one pending pong, stalled writes, and
// a room whose member stops reading.
#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>

#include "server/WsClient.h"
#include "server/http/HttpServer.h"
#include "server/http/Metrics.h"
#include "server/http/Router.h"
#include "server/http/UpgradeRegistry.h"
#include "server/realtime/Relays.h"
#include "server/realtime/UserConnections.h"
#include "server/realtime/WsSession.h"
#include "server/util/Log.h"

namespace rv::server::test {
namespace {

using nlohmann::json;

// How a connection ended, as its handler heard it.
struct Ends {
    std::mutex m;
    std::condition_variable cv;
    std::vector<SessionEnd> ends;
    std::optional<SessionEnd> Wait(int ms) {
        std::unique_lock l(m);
        cv.wait_for(l, std::chrono::milliseconds(ms), [&] { return !ends.empty(); });
        return ends.empty() ? std::nullopt : std::optional(ends.front());
    }
};

// Echoes text frames; "flood N BYTES" sends N frames of BYTES bytes instead. It holds its peer weakly, so
// that a session still open when the listener stops goes with it.
struct Echo final : SessionHandler {
    explicit Echo(std::shared_ptr<Ends> e) : ends(std::move(e)) {}
    void OnOpen(const std::shared_ptr<Peer>& p) override { peer = p; }
    void OnFrame(std::string_view text) override {
        auto p = peer.lock();
        size_t n = 0, bytes = 0;
        if (std::sscanf(std::string(text).c_str(), "flood %zu %zu", &n, &bytes) == 2) {
            auto f = MakeFrame(std::string(bytes, 'f'));
            for (size_t i = 0; i < n; ++i)
                p->Send(f);
            return;
        }
        p->Send(MakeFrame(std::string(text)));
    }
    void OnEnd(const SessionEnd& end) override {
        std::lock_guard l(ends->m);
        ends->ends.push_back(end);
        ends->cv.notify_all();
    }
    std::weak_ptr<Peer> peer;
    std::shared_ptr<Ends> ends;
};

class WsSessionTest : public ::testing::Test {
protected:
    void SetUp() override {
        SetLogLevel(LogLevel::Error);
        registry_.authenticate = [](const std::string& token) -> UpgradeUser {
            if (token.rfind("tok-", 0) != 0) return {};
            return {std::stoll(token.substr(4)), token, ""};
        };
    }
    void TearDown() override {
        if (relays_) relays_->Shutdown();
        if (http_) http_->Stop();
    }
    // An echo endpoint at "/echo" with these limits.
    void StartEcho(SessionLimits limits) {
        registry_.Register(
            "/echo", MakeWebSocketHandler([e = ends_](int64_t) { return std::make_unique<Echo>(e); }, limits,
                                          "echo", std::make_shared<UserConnections>()));
        Listen();
    }
    void StartRelays(const RelayOptions& options) {
        // Rooms open to every signed-in user: these tests are of the connections, not of the seating.
        relays_ = std::make_unique<Relays>(options, std::make_shared<MemoryRoomBindings>(UnboundRooms::Open));
        relays_->Register(registry_);
        Listen();
    }
    void Listen() {
        metrics_ = std::make_unique<Metrics>(std::vector<std::string>{});
        http_ = std::make_unique<HttpServer>(HttpOptions{}, router_, *metrics_, registry_);
        port_ = http_->Listen("127.0.0.1", 0);
    }
    std::unique_ptr<WsClient> Connect(const std::string& path, int user = 1, int receiveBuffer = 0) {
        auto c = std::make_unique<WsClient>(port_, path, "tok-" + std::to_string(user), receiveBuffer);
        EXPECT_EQ(c->status(), 101);
        return c;
    }

    std::shared_ptr<Ends> ends_ = std::make_shared<Ends>();
    UpgradeRegistry registry_;
    Router router_;
    std::unique_ptr<Metrics> metrics_;
    std::unique_ptr<Relays> relays_;
    std::unique_ptr<HttpServer> http_;
    uint16_t port_ = 0;
};

struct CloseCase {
    const char* name;
    std::string frame;
    uint16_t answer;  // the server's close code
};

class WsCloseTest : public WsSessionTest, public ::testing::WithParamInterface<CloseCase> {};

TEST_P(WsCloseTest, TheServerAnswersWithTheRightCode) {
    StartEcho({});
    auto c = Connect("/echo");
    ASSERT_TRUE(c->SendRaw(GetParam().frame));
    EXPECT_EQ(c->ReadClose(), GetParam().answer);
    EXPECT_TRUE(c->EndsWithin(2000));
}

INSTANTIATE_TEST_SUITE_P(Rows, WsCloseTest,
                         ::testing::Values(CloseCase{"Normal", CloseFrame(1000, "bye"), 1000},
                                           CloseCase{"Private", CloseFrame(4321), 4321},
                                           CloseCase{"WithoutACode", ClientFrame(8, ""), 1000},
                                           CloseCase{"InvalidCode", CloseFrame(999), 1002},
                                           CloseCase{"ReservedCode", CloseFrame(1006), 1002},
                                           CloseCase{"OneBytePayload", ClientFrame(8, "x"), 1002},
                                           CloseCase{"ReasonNotUTF8", CloseFrame(1000, "\xC0\xAF"), 1007},
                                           CloseCase{"TextNotUTF8", ClientFrame(1, "\xFF\xFE"), 1007},
                                           CloseCase{"Unmasked", ClientFrame(1, "{}", true, false), 1002}),
                         [](const auto& i) { return std::string(i.param.name); });

TEST_F(WsSessionTest, PingsCountInTheRateLimit) {
    StartEcho({.framesPerSecond = 50, .burst = 100});
    auto c = Connect("/echo");
    std::string pings;
    for (int i = 0; i < 300; ++i)
        pings += ClientFrame(9, "p");
    ASSERT_TRUE(c->SendRaw(pings));
    EXPECT_EQ(c->ReadClose(), kClosePolicy);
}

// A client that does not read while it pings: its answers do not pile up, only the latest one waits.
TEST_F(WsSessionTest, AClientThatDoesNotReadHasOnePongWaitingForItsManyPings) {
    StartEcho({.framesPerSecond = 0, .maxQueuedBytes = 64 << 20, .writeStallMs = 60000});
    auto c = Connect("/echo", 1, 4096);
    ASSERT_TRUE(c->SendText("flood 1000 16000"));  // far more than the sockets hold
    std::string pings;
    for (int i = 0; i < 2000; ++i)
        pings += ClientFrame(9, std::string(125, 'p'));
    ASSERT_TRUE(c->SendRaw(pings));
    ASSERT_TRUE(c->SendText("done"));
    int pongs = 0, data = 0;
    for (;;) {
        auto f = c->Read(5000);
        ASSERT_TRUE(f) << "after " << data << " frames and " << pongs << " pongs";
        if (f->opcode == 10) ++pongs;
        if (f->opcode == 1 && f->payload == "done") break;
        if (f->opcode == 1) ++data;
    }
    EXPECT_EQ(data, 1000);
    EXPECT_GE(pongs, 1);
    EXPECT_LE(pongs, 3) << "one pong for the pings that came while the writes were held up";
}

TEST_F(WsSessionTest, AClientWhoseWritesStallIsDropped) {
    StartEcho({.framesPerSecond = 0, .maxQueuedBytes = 64 << 20, .writeStallMs = 300});
    auto c = Connect("/echo", 1, 4096);
    ASSERT_TRUE(c->SendText("flood 1000 16000"));
    auto end = ends_->Wait(3000);
    ASSERT_TRUE(end) << "still connected";
    EXPECT_EQ(end->code, kCloseSlowConsumer);
    EXPECT_TRUE(c->EndsWithin(2000));
}

TEST_F(WsSessionTest, AUserPastTheCapLosesTheOldestConnection) {
    RelayOptions o;
    o.realtime.limits.maxPerUser = 2;
    StartRelays(o);
    auto first = Connect("/realtime", 5);
    auto second = Connect("/realtime", 5);
    auto chat = Connect("/chat", 5);  // another service, counted apart
    auto third = Connect("/realtime", 5);
    EXPECT_EQ(first->ReadClose(2000), kCloseReplaced);
    for (auto* c : {second.get(), third.get()}) {
        c->SendJson({{"op", "hello"}, {"v", 1}});
        EXPECT_TRUE(c->ReadOp("welcome"));
    }
    EXPECT_EQ(relays_->connections().Count("realtime", 5), 2u);
    EXPECT_EQ(relays_->connections().Count("chat", 5), 1u);
}

// A member of a room who stops reading: the others' calls are acknowledged as soon as they are queued for
// it, long before it is dropped for its stalled writes.
TEST_F(WsSessionTest, AMemberWhoStopsReadingHoldsUpNobody) {
    RelayOptions o;
    o.realtime.limits.framesPerSecond = 0;
    o.realtime.limits.maxFrameBytes = 64 * 1024;
    o.realtime.limits.maxQueuedBytes = 64 << 20;
    o.realtime.limits.writeStallMs = 4000;
    StartRelays(o);
    auto a = Connect("/realtime", 1);
    auto stuck = Connect("/realtime", 2, 4096);
    for (auto* c : {a.get(), stuck.get()}) {
        c->SendJson({{"op", "hello"}, {"v", 1}});
        c->SendJson({{"op", "join_or_create"}, {"name", "t"}, {"seq", 1}});
        ASSERT_TRUE(c->ReadOp("joined"));
    }
    int view = relays_->realtime().hub().FindRoom("t")->members[0].view;
    json args = json::array();
    for (int i = 0; i < 32; ++i)
        args.push_back(std::string(1000, 'a'));
    constexpr int kCalls = 250;  // 8 MB: more than the sockets to the member who does not read can hold
    for (int i = 0; i < kCalls; ++i)
        ASSERT_TRUE(a->SendJson(
            {{"op", "rpc"}, {"view", view}, {"method", "OnDoAction"}, {"args", args}, {"seq", 10 + i}}));
    // Every acknowledgement comes, in order, before the member who does not read is gone.
    int acks = 0;
    bool left = false;
    while (!left) {
        auto f = a->Read(8000);
        ASSERT_TRUE(f) << "after " << acks << " acknowledgements, nothing more came";
        auto j = json::parse(f->payload, nullptr, false);
        std::string op = j.value("op", "");
        if (op == "ack") {
            EXPECT_EQ(j.value("seq", 0), 10 + acks++);
        } else if (op == "player_left") {
            EXPECT_EQ(j.value("actor", 0), 2);
            left = true;
        }
    }
    EXPECT_EQ(acks, kCalls) << "the acknowledgements waited for the member who does not read";
}

}  // namespace
}  // namespace rv::server::test
