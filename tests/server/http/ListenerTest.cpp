// The listener under pressure and in deployment: connection caps per client address that count upgraded
// (WebSocket) connections until they close, running out of descriptors without spinning, the descriptor
// limit, /metrics on an address of its own, the maintenance timer, and the public address it insists on.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <boost/asio/post.hpp>
#include <chrono>
#include <mutex>
#include <optional>
#include <thread>

#include "server/TestServer.h"
#include "server/http/HttpServer.h"
#include "server/http/Metrics.h"
#include "server/http/Upgrade.h"
#include "server/store/Store.h"

namespace rv::server::test {
namespace {

// What arrives on `fd` within `ms`, or until the peer closes (then `closed` is set).
std::string Read(int fd, int ms, bool* closed = nullptr, const std::string& until = "") {
    std::string got;
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (until.empty() || got.find(until) == std::string::npos) {
        int left =
            int(std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now())
                    .count());
        if (left <= 0) break;
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, left) <= 0) break;
        char buf[4096];
        ssize_t n = ::recv(fd, buf, sizeof buf, 0);
        if (n <= 0) {
            if (closed) *closed = true;
            break;
        }
        got.append(buf, size_t(n));
    }
    return got;
}

std::string Send(int fd, const std::string& request, const std::string& until) {
    ::send(fd, request.data(), request.size(), MSG_NOSIGNAL);
    return Read(fd, 5000, nullptr, until);
}

const std::string kSettings = "GET /v2/settings HTTP/1.1\r\nHost: x\r\n\r\n";

class ListenerTest : public ServerTest {
protected:
    void Configure(ServerConfig& c) override {
        c.maxConnectionsPerAddress = 3;
        c.metricsListen = "127.0.0.1:0";
    }
    void BeforeStart(Server& s) override {
        // Stands in for a WebSocket service: it keeps the upgraded connection as a relay would.
        s.upgrades().Register(
            "/hold",
            [this](std::unique_ptr<UpgradeContext> ctx) {
                std::lock_guard lock(mutex_);
                held_.push_back(std::move(ctx));
            },
            false);
    }
    void TearDown() override {
        Release();
        ServerTest::TearDown();
    }
    void Release() {
        std::vector<std::unique_ptr<UpgradeContext>> gone;
        {
            std::lock_guard lock(mutex_);
            gone.swap(held_);
        }
        // Closed on their own threads, as a relay closes its connections.
        std::atomic<size_t> left{gone.size()};
        for (auto& ctx : gone) {
            auto* raw = ctx.release();
            auto ex = raw->stream.get_executor();
            boost::asio::post(ex, [raw, &left] {
                delete raw;
                --left;
            });
        }
        for (int i = 0; i < 500 && left > 0; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    size_t Held() {
        std::lock_guard lock(mutex_);
        return held_.size();
    }
    // Waits until the open-connections gauge shows `n` (the listener notices closes on its own threads).
    bool OpenConnectionsReach(int64_t n) {
        for (int i = 0; i < 300; ++i) {
            if (server().metrics().openConnections() == n) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }

    std::mutex mutex_;
    std::vector<std::unique_ptr<UpgradeContext>> held_;
};

TEST_P(ListenerTest, ConnectionsFromOneAddressAreCappedAndUpgradedOnesCountUntilTheyClose) {
    ASSERT_TRUE(OpenConnectionsReach(0));
    std::vector<int> mine;
    for (int i = 0; i < 3; ++i)
        mine.push_back(ConnectFrom(server().port(), "127.0.0.5"));
    for (int fd : mine)
        EXPECT_NE(Send(fd, kSettings, "collectibles_chance").find("HTTP/1.1 200"), std::string::npos);
    ASSERT_TRUE(OpenConnectionsReach(3));
    // The fourth from that address is closed at once; another address is served.
    int fourth = ConnectFrom(server().port(), "127.0.0.5");
    bool closed = false;
    Read(fourth, 3000, &closed);
    EXPECT_TRUE(closed);
    ::close(fourth);
    int other = ConnectFrom(server().port(), "127.0.0.6");
    EXPECT_NE(Send(other, kSettings, "collectibles_chance").find("HTTP/1.1 200"), std::string::npos);
    ::close(other);
    for (int fd : mine)
        ::close(fd);
    ASSERT_TRUE(OpenConnectionsReach(0));

    // Upgraded connections hold their place for as long as they are open.
    const std::string upgrade =
        "GET /hold HTTP/1.1\r\nHost: x\r\nConnection: Upgrade\r\nUpgrade: websocket\r\n"
        "Sec-WebSocket-Version: 13\r\nSec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n\r\n";
    std::vector<int> upgraded;
    for (int i = 0; i < 3; ++i) {
        upgraded.push_back(ConnectFrom(server().port(), "127.0.0.5"));
        ::send(upgraded.back(), upgrade.data(), upgrade.size(), MSG_NOSIGNAL);
    }
    for (int i = 0; i < 300 && Held() < 3; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_EQ(Held(), 3u);
    EXPECT_EQ(server().metrics().openConnections(), 3);
    int refused = ConnectFrom(server().port(), "127.0.0.5");
    closed = false;
    Read(refused, 3000, &closed);
    EXPECT_TRUE(closed) << "upgraded connections are not counted";
    ::close(refused);
    Release();
    ASSERT_TRUE(OpenConnectionsReach(0));
    int again = ConnectFrom(server().port(), "127.0.0.5");
    EXPECT_NE(Send(again, kSettings, "collectibles_chance").find("HTTP/1.1 200"), std::string::npos);
    ::close(again);
    for (int fd : upgraded)
        ::close(fd);
    EXPECT_GE(server().metrics().refusedConnections(), 2u);
}

// Out of descriptors, the listener pauses between attempts instead of retrying at once, and serves the
// waiting connection as soon as descriptors are free again.
TEST_P(ListenerTest, RunningOutOfDescriptorsPausesTheListenerAndItRecovers) {
    int client = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(client, 0);
    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &saved), 0);
    rlimit low = saved;
    low.rlim_cur = 512;
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &low), 0);
    std::vector<int> fillers;
    for (int fd; (fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC)) >= 0;)
        fillers.push_back(fd);
    ASSERT_EQ(errno, EMFILE);
    uint64_t before = server().metrics().acceptFailures();
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(server().port());
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // The kernel completes the handshake; the server cannot take the connection.
    ASSERT_EQ(::connect(client, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(600));
    uint64_t failures = server().metrics().acceptFailures() - before;
    for (int fd : fillers)
        ::close(fd);
    setrlimit(RLIMIT_NOFILE, &saved);
    EXPECT_GE(failures, 1u);
    EXPECT_LE(failures, 20u) << "the listener retried without pausing";
    EXPECT_NE(Send(client, kSettings, "collectibles_chance").find("HTTP/1.1 200"), std::string::npos);
    ::close(client);
}

TEST_P(ListenerTest, TheSoftDescriptorLimitIsRaisedToTheHardOne) {
    rlimit rl{};
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &rl), 0);
    if (rl.rlim_max < 1024) GTEST_SKIP() << "hard limit too low to lower";
    rlimit low = rl;
    low.rlim_cur = rl.rlim_max / 2;
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &low), 0);
    EXPECT_EQ(RaiseOpenFileLimit(), rl.rlim_max);
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &rl), 0);
    EXPECT_EQ(rl.rlim_cur, rl.rlim_max);
}

TEST_P(ListenerTest, MetricsAreServedOnTheirOwnAddressOnly) {
    EXPECT_EQ(http_->Get("/metrics").status, 404);
    ASSERT_NE(server().metricsPort(), 0);
    Http metrics("http://127.0.0.1:" + std::to_string(server().metricsPort()));
    http_->Get("/v2/settings");
    auto m = metrics.Get("/metrics");
    ASSERT_EQ(m.status, 200);
    EXPECT_NE(m.body.find("ruvak_http_requests_total{endpoint=\"GET /v2/settings\",status=\"200\"} 1"),
              std::string::npos)
        << m.body;
    EXPECT_NE(m.body.find("ruvak_http_accept_failures_total"), std::string::npos);
    EXPECT_EQ(metrics.Get("/v2/settings").status, 404);  // and nothing else is served there
}

// The maintenance work (last-seen times to the database) runs on the listener's timer. (Not in the fixture
// above: its test that runs out of descriptors wants nothing else to run meanwhile.)
class MaintenanceTest : public ServerTest {
protected:
    void Configure(ServerConfig& c) override { c.presenceFlushMs = 50; }
};

TEST_P(MaintenanceTest, PresenceIsWrittenOnTheListenersTimer) {
    Account a = SignUp("ticker");
    ASSERT_EQ(Heartbeat(a).R()["IsAvailable"], "True");
    std::optional<int64_t> seen;
    for (int i = 0; i < 300 && !seen; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        seen = server().store().UserById(std::stoll(a.id))->lastSeenAt;
    }
    EXPECT_EQ(seen, clock_->NowMs());
}

// Reset links and picture addresses are made from the public address; on every interface without one
// they would point at this machine's loopback address.
TEST_P(ListenerTest, ListeningOnEveryInterfaceNeedsAPublicAddress) {
    ServerConfig c;
    c.listenHost = "0.0.0.0";
    c.listenPort = 0;
    c.db = DbUrl();
    c.dataDir = (dir_ / "second").string();
    c.threads = 1;
    c.passwordCost = PasswordCost::Minimum;
    Server refused(c, clock_);
    EXPECT_THROW(refused.Start(), std::runtime_error);
    c.publicUrl = "https://cards.example.org/";
    Server accepted(c, clock_);
    accepted.Start();
    EXPECT_EQ(accepted.publicUrl(), "https://cards.example.org");
    accepted.Stop();
}

INSTANTIATE_TEST_SUITE_P(Sqlite, ListenerTest, ::testing::Values("sqlite"), BackendName);
INSTANTIATE_TEST_SUITE_P(Sqlite, MaintenanceTest, ::testing::Values("sqlite"), BackendName);

}  // namespace
}  // namespace rv::server::test
