// The HTTP layer itself: keep-alive, limits, slow clients, 100-continue, health, metrics and the upgrade
// hook.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <future>

#include "server/TestServer.h"
#include "server/http/Metrics.h"
#include "server/http/Upgrade.h"

namespace rv::server::test {
namespace {

// A plain TCP client for what libcurl will not send.
class RawClient {
public:
    // A failed connect leaves a negative descriptor, which connected() reports as false.
    explicit RawClient(uint16_t port) : fd_(ConnectFrom(port)), connected_(fd_ >= 0) {}
    ~RawClient() { ::close(fd_); }
    bool connected() const { return connected_; }
    // Loops because send may take only part of the data. MSG_NOSIGNAL turns a write to a closed
    // connection into an error instead of a SIGPIPE that would end the test program. An error just
    // stops sending, since the server may refuse a request before it has all arrived, and the
    // tests judge by the answer.
    void Send(const std::string& s) {
        size_t off = 0;
        while (off < s.size()) {
            ssize_t n = ::send(fd_, s.data() + off, s.size() - off, MSG_NOSIGNAL);
            if (n <= 0) return;
            off += static_cast<size_t>(n);
        }
    }
    // Reads until `until` appears, the peer closes, or `timeoutMs` passes.
    std::string ReadUntil(const std::string& until, int timeoutMs = 5000) {
        std::string got;
        while (got.find(until) == std::string::npos) {
            pollfd p{fd_, POLLIN, 0};
            // The full timeout starts again for each chunk, so it limits the silence between
            // chunks and not the total time.
            if (::poll(&p, 1, timeoutMs) <= 0) break;
            char buf[4096];
            ssize_t n = ::recv(fd_, buf, sizeof buf, 0);
            // Zero is an orderly close and a negative result an error such as a reset; both count
            // as closed.
            if (n <= 0) {
                closed_ = true;
                break;
            }
            got.append(buf, static_cast<size_t>(n));
        }
        // What arrived is returned even when the marker did not, so callers have to search the
        // result themselves.
        return got;
    }
    // True when the server closed the connection within `timeoutMs`.
    bool ClosedWithin(int timeoutMs) {
        // The marker is text the server's answers do not contain, so the read ends only at a close
        // or after silence. Whatever is read on the way is dropped.
        ReadUntil("\x01\x02never", timeoutMs);
        return closed_;
    }

private:
    // Must stay declared before connected_: members are initialised in declaration order, and
    // connected_ is computed from this one.
    int fd_ = -1;
    bool connected_ = false;
    bool closed_ = false;
};

// Runs the server with a header limit of 300 ms, short enough for the slow-client test to wait
// out, and with one upgrade path, /echo, registered before the server starts. The handler passes
// the user id from a server thread to the test through the promise.
class TransportTest : public ServerTest {
protected:
    void Configure(ServerConfig& c) override { c.headerTimeoutMs = 300; }
    void BeforeStart(Server& s) override {
        s.upgrades().Register("/echo", [this](std::unique_ptr<UpgradeContext> ctx) {
            // A promise takes a value only once and a second set_value throws, so a single test
            // may let only one upgrade reach this handler.
            upgradedUser_.set_value(ctx->userId);
            // The handler owns the stream now; dropping it closes the connection.
        });
    }
    std::promise<int64_t> upgradedUser_;
};

// Each line in extra must end with its own CRLF, because the one added here is the blank line that
// ends the header.
std::string Get(const std::string& path, const std::string& extra = "") {
    return "GET " + path + " HTTP/1.1\r\nHost: x\r\n" + extra + "\r\n";
}

// The first wait is for text from the second answer, so both answers are in hand when they are
// checked. Each later read starts from an empty string, so a 200 found there belongs to the new
// request. The last request asks for a close, which the server must both announce in its header
// and carry out.
TEST_P(TransportTest, KeepAliveServesSeveralRequestsOnOneConnection) {
    RawClient c(server().port());
    ASSERT_TRUE(c.connected());
    // Two requests sent back to back are answered in order on the same connection.
    c.Send(Get("/v2/settings") + Get("/health"));
    std::string both = c.ReadUntil("\"status\":\"ok\"");
    EXPECT_NE(both.find("collectibles_chance"), std::string::npos);
    EXPECT_NE(both.find("\"status\":\"ok\""), std::string::npos);
    c.Send(Get("/v2/settings"));
    EXPECT_NE(c.ReadUntil("collectibles_chance").find("HTTP/1.1 200"), std::string::npos);
    c.Send(Get("/v2/settings", "Connection: close\r\n"));
    EXPECT_NE(c.ReadUntil("collectibles_chance").find("Connection: close"), std::string::npos);
    EXPECT_TRUE(c.ClosedWithin(2000));
}

TEST_P(TransportTest, MalformedAndOversizedRequestsAreAnsweredAndClosed) {
    struct Case {
        const char* name;
        std::string request;
        const char* statusLine;
    };
    // The declared body is never sent: the 413 has to come from the Content-Length alone.
    const Case cases[] = {
        {"garbage request line", "HELLO THERE\r\n\r\n", "HTTP/1.1 400"},
        {"header too large",
         "GET /v2/settings HTTP/1.1\r\nHost: x\r\nX-Big: " + std::string(20000, 'a') + "\r\n\r\n",
         "HTTP/1.1 431"},
        {"declared body too large",
         "POST /ApisList/lastSeen HTTP/1.1\r\nHost: x\r\nContent-Length: 999999999\r\n\r\n", "HTTP/1.1 413"},
        {"bad content length", "POST /ApisList/lastSeen HTTP/1.1\r\nHost: x\r\nContent-Length: abc\r\n\r\n",
         "HTTP/1.1 400"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RawClient raw(server().port());
        raw.Send(c.request);
        std::string got = raw.ReadUntil("\r\n\r\n");
        // Searching backwards from position 0 can match only at the start, so this checks that the
        // answer begins with the status line.
        EXPECT_EQ(got.rfind(c.statusLine, 0), 0u) << got;
        EXPECT_TRUE(raw.ClosedWithin(3000));
        // A request on another connection shows that the refusal ended only the one it concerned.
        EXPECT_EQ(http_->Get("/v2/settings").status, 200);
    }
}

// A transfer coding other than chunked would leave the body's end unknown, and a body read as the next
// request is how requests get smuggled past a proxy: such a request is refused and its connection closed,
// and nothing after it runs.
TEST_P(TransportTest, TransferCodingsOtherThanChunkedAreRefusedAndClosed) {
    const std::string smuggled = "GET /v2/settings HTTP/1.1\r\nHost: x\r\n\r\n";
    struct Case {
        const char* codings;
        const char* statusLine;
    };
    // When chunked comes last the body's end can be found, but gzip is not supported, hence 501.
    // When it is missing or not last the end is unknown, hence 400. Two header lines count as one
    // list, so gzip followed by chunked on separate lines is also 501. Chunked together with a
    // Content-Length gives two conflicting lengths and is 400.
    const Case cases[] = {
        {"Transfer-Encoding: gzip\r\n", "HTTP/1.1 400"},
        {"Transfer-Encoding: identity\r\n", "HTTP/1.1 400"},
        {"Transfer-Encoding: chunked, gzip\r\n", "HTTP/1.1 400"},
        {"Transfer-Encoding: gzip, chunked\r\n", "HTTP/1.1 501"},
        {"Transfer-Encoding: gzip\r\nTransfer-Encoding: chunked\r\n", "HTTP/1.1 501"},
        {"Transfer-Encoding: chunked\r\nContent-Length: 5\r\n", "HTTP/1.1 400"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.codings);
        RawClient raw(server().port());
        // The "0" chunk is a complete empty chunked body, so a server that read it as one and kept
        // the connection would go on to answer the request behind it.
        raw.Send("POST /ApisList/lastSeen HTTP/1.1\r\nHost: x\r\n" + std::string(c.codings) + "\r\n" +
                 "0\r\n\r\n" + smuggled);
        // Reads until the close rather than to a marker, so a second answer would also end up in
        // the text checked below.
        std::string got = raw.ReadUntil("\x01\x02never", 3000);
        EXPECT_EQ(got.rfind(c.statusLine, 0), 0u) << got;
        EXPECT_NE(got.find("\"Response\""), std::string::npos) << got;  // in the route's envelope
        EXPECT_EQ(got.find("collectibles_chance"), std::string::npos) << "the smuggled request ran";
        // The search starts at 1 to pass over the first answer's own status line at 0.
        EXPECT_EQ(got.find("HTTP/1.1", 1), std::string::npos) << "a second answer";
        EXPECT_TRUE(raw.ClosedWithin(3000));
    }
    // Plain chunked bodies still work, and the next request on the connection runs as its own.
    Account a = SignUp("chunky");
    std::string body = "UserId=" + a.id + "&DeviceId=" + a.device;
    char size[16];
    // Chunk sizes are written in hexadecimal: a body of 50 bytes is announced as "32".
    std::snprintf(size, sizeof size, "%zx", body.size());
    RawClient raw(server().port());
    // Coding names ignore case, so "Chunked" must work like "chunked".
    raw.Send("POST /ApisList/lastSeen HTTP/1.1\r\nHost: x\r\nAuthorization: Bearer " + a.token +
             "\r\nContent-Type: application/x-www-form-urlencoded\r\nTransfer-Encoding: Chunked\r\n\r\n" +
             size + "\r\n" + body + "\r\n0\r\n\r\n" + smuggled);
    std::string got = raw.ReadUntil("collectibles_chance");
    EXPECT_NE(got.find("\"IsAvailable\":\"True\""), std::string::npos) << got;
    EXPECT_NE(got.find("collectibles_chance"), std::string::npos) << got;
}

// The listener's own refusals come in the envelope of the route the header named (the client reads no
// other), or the upper-case one when none was named yet.
TEST_P(TransportTest, ListenerRefusalsComeInTheRoutesEnvelope) {
    struct Case {
        const char* what;
        std::string request;
        const char* statusLine;
        const char* envelope;  // a text the body starts with
    };
    // The first three rows announce a body without sending it and differ in the route, which
    // decides the form of the error.
    const Case cases[] = {
        {"a body over the heartbeat's limit",
         "POST /ApisList/lastSeen HTTP/1.1\r\nHost: x\r\nContent-Length: 999999\r\n\r\n", "HTTP/1.1 413",
         "{\"Response\":{\"Error\":true"},
        {"a body over the settings' limit (bare envelope)",
         "GET /v2/settings HTTP/1.1\r\nHost: x\r\nContent-Length: 999999\r\n\r\n", "HTTP/1.1 413",
         "{\"Error\":true"},
        {"a body over the feedback page's limit (a page: plain text)",
         "POST /feedback HTTP/1.1\r\nHost: x\r\nContent-Length: 999999\r\n\r\n", "HTTP/1.1 413",
         "Request body too large"},
        {"a header over 16 KiB",
         "GET /v2/settings HTTP/1.1\r\nHost: x\r\nX-Big: " + std::string(20000, 'a') + "\r\n\r\n",
         "HTTP/1.1 431", "{\"Response\":{\"Error\":true"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        RawClient raw(server().port());
        raw.Send(c.request);
        std::string got = raw.ReadUntil("\x01\x02never", 3000);
        EXPECT_EQ(got.rfind(c.statusLine, 0), 0u) << got;
        // The position must be checked before use: npos + 4 wraps around to 3 and would compare
        // the wrong text.
        size_t body = got.find("\r\n\r\n");
        ASSERT_NE(body, std::string::npos) << got;
        EXPECT_EQ(got.compare(body + 4, std::strlen(c.envelope), c.envelope), 0) << got;
    }
}

// Covers a client that sends nothing and one that stops partway through its header. The wait of
// 5000 ms is far above the fixture's 300 ms limit, which leaves room for a slow machine.
TEST_P(TransportTest, SlowClientsAreCutOff) {
    RawClient idle(server().port());
    EXPECT_TRUE(idle.ClosedWithin(5000));  // connected, never sent anything
    RawClient dribble(server().port());
    dribble.Send("GET /v2/settings HTTP/1.1\r\nHost:");  // never finishes its header
    EXPECT_TRUE(dribble.ClosedWithin(5000));
    EXPECT_EQ(http_->Get("/v2/settings").status, 200);
}

TEST_P(TransportTest, ExpectContinueGetsAnInterimAnswer) {
    RawClient c(server().port());
    std::string body = "Username=a&Password=b&DeviceId=c";
    // Only the header goes out here. The body is held back until the interim answer arrives, so a
    // server that waited silently for it would fail the next check.
    c.Send(
        "POST /ApisList/signIn HTTP/1.1\r\nHost: x\r\nContent-Type: application/x-www-form-urlencoded\r\n"
        "Expect: 100-continue\r\nContent-Length: " +
        std::to_string(body.size()) + "\r\n\r\n");
    EXPECT_EQ(c.ReadUntil("\r\n\r\n").rfind("HTTP/1.1 100", 0), 0u);
    c.Send(body);
    EXPECT_NE(c.ReadUntil("\"Status\":2").find("\"Status\":2"), std::string::npos);
}

// The exact counts of 1 hold because each endpoint is requested once before the metrics are read;
// another request to either one here would break them. The label carries the route's pattern and
// not the path, so /v2/users/1 is counted under {id}. This fixture sets no separate metrics
// address, so /metrics is answered on the main port.
TEST_P(TransportTest, HealthAndMetrics) {
    auto h = http_->Get("/health");
    EXPECT_EQ(h.status, 200);
    EXPECT_EQ(h.j["database"], true);
    http_->Get("/v2/settings");
    http_->Get("/v2/users/1");  // 401
    auto m = http_->Get("/metrics");
    ASSERT_EQ(m.status, 200);
    EXPECT_NE(m.contentType.find("text/plain"), std::string::npos);
    EXPECT_NE(m.body.find("ruvak_http_requests_total{endpoint=\"GET /v2/settings\",status=\"200\"} 1"),
              std::string::npos)
        << m.body;
    EXPECT_NE(m.body.find("ruvak_http_requests_total{endpoint=\"GET /v2/users/{id}\",status=\"401\"} 1"),
              std::string::npos);
    // The +Inf bucket takes in every duration, so it equals the number of requests however long
    // they took.
    EXPECT_NE(m.body.find(
                  "ruvak_http_request_duration_seconds_bucket{endpoint=\"GET /v2/settings\",le=\"+Inf\"} 1"),
              std::string::npos);
    EXPECT_NE(m.body.find("ruvak_http_open_connections "), std::string::npos);
}

// The two refused attempts come first and must not reach the handler: one has no session token,
// the other has one but names a path nobody registered. Each uses its own client in a block, so
// its connection is closed before the next begins.
TEST_P(TransportTest, UpgradeRequestsReachTheirHandlerWithTheSignedInUser) {
    Account a = SignUp("uma");
    std::string upgrade =
        "Connection: Upgrade\r\nUpgrade: websocket\r\nSec-WebSocket-Version: 13\r\n"
        "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n";
    {
        RawClient c(server().port());
        c.Send(Get("/echo", upgrade));
        EXPECT_EQ(c.ReadUntil("\r\n\r\n").rfind("HTTP/1.1 401", 0), 0u);  // no session token
    }
    {
        RawClient c(server().port());
        c.Send(Get("/nowhere", upgrade + "Authorization: Bearer " + a.token + "\r\n"));
        EXPECT_EQ(c.ReadUntil("\r\n\r\n").rfind("HTTP/1.1 404", 0), 0u);
    }
    RawClient c(server().port());
    c.Send(Get("/echo", upgrade + "Authorization: Bearer " + a.token + "\r\n"));
    // Asking for the future after sending loses nothing, since the promise keeps a value that was
    // set earlier.
    auto fut = upgradedUser_.get_future();
    // The limited wait makes a handler that never ran a failure; calling get() straight away would
    // block forever.
    ASSERT_EQ(fut.wait_for(std::chrono::seconds(5)), std::future_status::ready);
    EXPECT_EQ(fut.get(), std::stoll(a.id));
}

// The HTTP layer does not depend on the storage backend.
INSTANTIATE_TEST_SUITE_P(Sqlite, TransportTest, ::testing::Values("sqlite"), BackendName);

}  // namespace
}  // namespace rv::server::test
