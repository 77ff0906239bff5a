#include "server/http/HttpServer.h"

#include <sys/resource.h>

#include <array>
#include <atomic>
#include <boost/asio/dispatch.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/thread_pool.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket/rfc6455.hpp>
#include <mutex>
#include <thread>
#include <unordered_map>

#include "server/http/Reply.h"
#include "server/http/Upgrade.h"
#include "server/http/WorkQueue.h"
#include "server/util/Log.h"
#include "server/util/Text.h"

namespace rv::server {

namespace net = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = net::ip::tcp;

uint64_t RaiseOpenFileLimit() {
    rlimit rl{};
    if (getrlimit(RLIMIT_NOFILE, &rl) != 0) return 0;
    if (rl.rlim_cur < rl.rlim_max) {
        rlim_t before = rl.rlim_cur;
        rl.rlim_cur = rl.rlim_max;
        if (setrlimit(RLIMIT_NOFILE, &rl) == 0)
            LogInfo("open-file limit raised from " + std::to_string(before) + " to " +
                    std::to_string(rl.rlim_cur));
        getrlimit(RLIMIT_NOFILE, &rl);
    }
    return rl.rlim_cur;
}

namespace {

class Session;

struct Shared {
    HttpOptions options;
    const Router& router;
    Metrics& metrics;
    const UpgradeRegistry& upgrades;
    WorkQueue blocking;
    std::optional<net::thread_pool> database;
    // The largest body any route takes: the parser may read a header announcing that much, and the
    // route's own limit is applied once the header names the route.
    size_t largestBody;
    std::mutex sessionsMutex;
    std::unordered_map<Session*, std::weak_ptr<Session>> sessions;
    std::atomic<int> inFlight{0};
    std::atomic<bool> stopping{false};
    std::mutex addressMutex;
    std::unordered_map<std::string, size_t> perAddress;
    size_t connections = 0;  // under addressMutex

    Shared(HttpOptions o, const Router& r, Metrics& m, const UpgradeRegistry& u)
        : options(o),
          router(r),
          metrics(m),
          upgrades(u),
          blocking(o.blockingThreads, o.blockingQueue),
          largestBody(o.defaultBodyLimit) {
        if (o.offloadDatabase) database.emplace(o.databaseThreads ? o.databaseThreads : 1);
        for (const auto& route : r.routes())
            largestBody = std::max(largestBody, route.maxBody);
    }
};

// One open client connection, from accept until its socket closes, whoever holds it then (the HTTP
// session, or the WebSocket session after an upgrade): it keeps the connection caps and the gauge true.
class ConnectionSlot {
public:
    ConnectionSlot(Shared& shared, std::string address) : shared_(shared), address_(std::move(address)) {
        shared_.metrics.ConnectionOpened();
    }
    ~ConnectionSlot() {
        shared_.metrics.ConnectionClosed();
        std::lock_guard lock(shared_.addressMutex);
        --shared_.connections;
        auto it = shared_.perAddress.find(address_);
        if (it != shared_.perAddress.end() && --it->second == 0) shared_.perAddress.erase(it);
    }
    ConnectionSlot(const ConnectionSlot&) = delete;
    ConnectionSlot& operator=(const ConnectionSlot&) = delete;

    // A slot for a new connection from `address`, or none when a cap is reached.
    static std::shared_ptr<ConnectionSlot> Take(Shared& shared, const std::string& address) {
        {
            std::lock_guard lock(shared.addressMutex);
            const HttpOptions& o = shared.options;
            size_t& mine = shared.perAddress[address];
            bool full = (o.maxConnections && shared.connections >= o.maxConnections) ||
                        (o.maxConnectionsPerAddress && mine >= o.maxConnectionsPerAddress);
            if (full) {
                if (mine == 0) shared.perAddress.erase(address);
                return nullptr;
            }
            ++mine;
            ++shared.connections;
        }
        return std::make_shared<ConnectionSlot>(shared, address);
    }

private:
    Shared& shared_;
    std::string address_;
};

std::string BearerToken(const std::string& authorization) {
    if (authorization.size() > 7 && IEquals(std::string_view(authorization).substr(0, 7), "Bearer "))
        return Trim(std::string_view(authorization).substr(7));
    return {};
}

// A request that names a transfer coding: "" when it is plain chunked (or names none), else why it is
// refused. Anything else would leave the body's end uncertain, and a body read as the next request is how
// requests are smuggled past a proxy.
std::pair<int, std::string> TransferCodingProblem(const http::request<http::string_body>& msg) {
    std::vector<std::string> codings;
    for (auto it = msg.find(http::field::transfer_encoding);
         it != msg.end() && it->name() == http::field::transfer_encoding; ++it) {
        std::string value(it->value());
        size_t pos = 0;
        while (pos <= value.size()) {
            size_t comma = value.find(',', pos);
            std::string token = Trim(std::string_view(value).substr(
                pos, comma == std::string::npos ? std::string::npos : comma - pos));
            if (!token.empty()) codings.push_back(AsciiLower(token));
            if (comma == std::string::npos) break;
            pos = comma + 1;
        }
    }
    if (msg.find(http::field::transfer_encoding) == msg.end()) return {0, ""};
    if (codings.empty() || codings.back() != "chunked")
        return {400, "Transfer-Encoding must end with chunked"};
    if (codings.size() > 1) return {501, "Only the chunked transfer coding is supported"};
    if (msg.find(http::field::content_length) != msg.end())
        return {400, "Content-Length and Transfer-Encoding together"};
    return {0, ""};
}

class Session : public std::enable_shared_from_this<Session> {
public:
    Session(tcp::socket&& socket, Shared& shared, std::shared_ptr<ConnectionSlot> slot, std::string ip)
        : stream_(std::move(socket)), shared_(shared), slot_(std::move(slot)), remoteIp_(std::move(ip)) {}

    ~Session() {
        std::lock_guard lock(shared_.sessionsMutex);
        shared_.sessions.erase(this);
    }

    void Start() {
        {
            std::lock_guard lock(shared_.sessionsMutex);
            shared_.sessions.emplace(this, weak_from_this());
        }
        net::dispatch(stream_.get_executor(),
                      beast::bind_front_handler(&Session::ReadHeader, shared_from_this()));
    }

    // Called from Stop() on any thread.
    void Close() {
        net::post(stream_.get_executor(), [self = shared_from_this()] {
            beast::error_code ec;
            if (self->hold_) self->hold_->cancel();
            self->stream_.socket().shutdown(tcp::socket::shutdown_both, ec);
            self->stream_.close();
        });
    }

private:
    void ReadHeader() {
        parser_.emplace();
        parser_->header_limit(static_cast<std::uint32_t>(shared_.options.headerLimit));
        // Beast refuses a Content-Length over this limit while it reads the header, before the route is
        // known; the route's own limit follows in OnHeader.
        parser_->body_limit(shared_.largestBody);
        match_ = RouteMatch{};
        stream_.expires_after(shared_.options.headerTimeout);
        http::async_read_header(stream_, buffer_, *parser_,
                                beast::bind_front_handler(&Session::OnHeader, shared_from_this()));
    }

    void OnHeader(beast::error_code ec, std::size_t) {
        if (ec) return FailRead(ec);
        auto& msg = parser_->get();
        std::string target(msg.target());
        std::string path = target.substr(0, target.find('?'));
        match_ = shared_.router.Match(std::string(msg.method_string()), path);
        if (auto [status, why] = TransferCodingProblem(msg); status) return WriteError(status, why, true);
        size_t limit =
            match_.route && match_.route->maxBody ? match_.route->maxBody : shared_.options.defaultBodyLimit;
        if (auto len = parser_->content_length(); len && *len > limit) {
            return WriteError(413, "Request body too large", true);
        }
        parser_->body_limit(limit);
        stream_.expires_after(shared_.options.bodyTimeout);
        if (IEquals(std::string(msg[http::field::expect]), "100-continue")) {
            auto cont =
                std::make_shared<http::response<http::empty_body>>(http::status::continue_, msg.version());
            http::async_write(stream_, *cont,
                              [self = shared_from_this(), cont](beast::error_code wec, std::size_t) {
                                  if (wec) return self->FailRead(wec);
                                  self->ReadBody();
                              });
            return;
        }
        ReadBody();
    }

    void ReadBody() {
        http::async_read(stream_, buffer_, *parser_,
                         beast::bind_front_handler(&Session::OnRead, shared_from_this()));
    }

    void FailRead(beast::error_code ec) {
        if (ec == http::error::header_limit) return WriteError(431, "Request header too large", true);
        if (ec == http::error::body_limit) return WriteError(413, "Request body too large", true);
        if (ec == http::error::end_of_stream || ec == beast::error::timeout ||
            ec == net::error::operation_aborted || ec == net::error::connection_reset ||
            ec == net::error::eof || ec == net::error::bad_descriptor)
            return CloseNow();
        if (ec.category() == http::make_error_code(http::error::bad_target).category() && !shared_.stopping)
            return WriteError(400, "Malformed HTTP request", true);
        CloseNow();
    }

    void OnRead(beast::error_code ec, std::size_t) {
        if (ec) return FailRead(ec);
        stream_.expires_never();
        start_ = std::chrono::steady_clock::now();
        auto& msg = parser_->get();
        keepAlive_ = msg.keep_alive();
        version_ = msg.version();

        if (beast::websocket::is_upgrade(msg)) return Upgrade();

        auto req = std::make_shared<Request>();
        req->method = std::string(msg.method_string());
        req->target = std::string(msg.target());
        size_t q = req->target.find('?');
        req->path = req->target.substr(0, q);
        if (q != std::string::npos) req->query = req->target.substr(q + 1);
        for (const auto& f : msg)
            req->headers[AsciiLower(std::string(f.name_string()))] = std::string(f.value());
        req->body = std::move(msg.body());
        req->remoteIp = remoteIp_;

        ++shared_.inFlight;
        int64_t hold = 0;
        if (match_.route && match_.route->holdMs) {
            try {
                hold = match_.route->holdMs(*req);
            } catch (const std::exception&) {
                hold = 0;  // the handler reports what is wrong with the request
            }
        }
        if (hold <= 0) return Run(std::move(req));
        hold_.emplace(stream_.get_executor());
        hold_->expires_after(std::chrono::milliseconds(hold));
        hold_->async_wait([self = shared_from_this(), req](beast::error_code wec) mutable {
            if (wec || self->shared_.stopping) {
                --self->shared_.inFlight;
                return self->CloseNow();
            }
            self->Run(std::move(req));
        });
    }

    void Run(std::shared_ptr<Request> req) {
        const Route* route = match_.route;
        if (route && route->blocking) {
            bool queued = shared_.blocking.Post(
                [self = shared_from_this(), req] {
                    auto res = std::make_shared<Response>(Dispatch(*req, self->match_));
                    net::post(self->stream_.get_executor(), [self, res] { self->Write(std::move(*res)); });
                },
                route->lowPriority);
            if (!queued)
                Write(ErrorReply(route->envelope, route->envelope == Envelope::Plain ? 503 : 200,
                                 "The server is busy, please try again in a moment", kStatusBusy));
            return;
        }
        if (route && !route->quick && shared_.database) {
            if (auto res = DispatchFast(*req, match_)) return Write(std::move(*res));
            net::post(*shared_.database, [self = shared_from_this(), req] {
                auto res = std::make_shared<Response>(Dispatch(*req, self->match_));
                net::post(self->stream_.get_executor(), [self, res] { self->Write(std::move(*res)); });
            });
            return;
        }
        Write(Dispatch(*req, match_));
    }

    void Upgrade() {
        auto& msg = parser_->get();
        std::string target(msg.target());
        const UpgradeRegistry::Entry* entry = shared_.upgrades.Find(target.substr(0, target.find('?')));
        if (!entry) return WriteError(404, "No upgrade handler at this path", true);
        UpgradeUser user;
        std::string token = BearerToken(std::string(msg[http::field::authorization]));
        if (!token.empty() && shared_.upgrades.authenticate) user = shared_.upgrades.authenticate(token);
        if (entry->requireUser && user.userId == 0) return WriteError(401, "Sign in first", true);
        auto ctx = std::unique_ptr<UpgradeContext>(new UpgradeContext{
            std::move(stream_), parser_->release(), std::move(buffer_), user.userId, remoteIp_,
            std::move(user.session), std::move(user.deviceId), std::move(slot_)});
        handedOver_ = true;
        entry->handler(std::move(ctx));
    }

    // Refusals of the listener itself, in the envelope of the route when the header named one.
    void WriteError(int status, const std::string& message, bool close) {
        if (close) keepAlive_ = false;
        lingering_ = close && (status == 413 || status == 400 || status == 431 || status == 501);
        ++shared_.inFlight;
        start_ = std::chrono::steady_clock::now();
        Envelope envelope = match_.route ? match_.route->envelope : Envelope::Upper;
        match_ = RouteMatch{};
        Write(ErrorReply(envelope, status, message));
    }

    void Write(Response res) {
        auto out = std::make_shared<http::response<http::string_body>>();
        out->version(version_ ? version_ : 11);
        out->result(static_cast<unsigned>(res.status));
        out->set(http::field::content_type, res.contentType);
        out->set(http::field::cache_control, "no-store");
        for (auto& [name, value] : res.headers)
            out->set(name, value);
        out->body() = std::move(res.body);
        out->keep_alive(keepAlive_ && !shared_.stopping);
        out->prepare_payload();
        double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
        shared_.metrics.Record(match_.route ? match_.route->index : shared_.metrics.unmatched(), res.status,
                               secs);
        --shared_.inFlight;
        stream_.expires_after(shared_.options.bodyTimeout);
        http::async_write(stream_, *out, [self = shared_from_this(), out](beast::error_code ec, std::size_t) {
            if (ec) return self->CloseNow();
            if (!out->keep_alive()) return self->CloseNow();
            self->ReadHeader();
        });
    }

    void CloseNow() {
        if (handedOver_) return;
        beast::error_code ec;
        stream_.socket().shutdown(tcp::socket::shutdown_send, ec);
        if (lingering_) {
            // The client may still be sending the body we refused; closing now would reset the connection and
            // lose our answer. Read and drop what comes for a short while first (never as a request).
            lingering_ = false;
            stream_.expires_after(std::chrono::seconds(2));
            return Drain();
        }
        stream_.close();
    }

    void Drain() {
        stream_.async_read_some(net::buffer(scratch_),
                                [self = shared_from_this()](beast::error_code ec, std::size_t n) {
                                    self->drained_ += n;
                                    if (ec || self->drained_ > (8u << 20)) return self->stream_.close();
                                    self->Drain();
                                });
    }

    beast::tcp_stream stream_;
    beast::flat_buffer buffer_;
    Shared& shared_;
    std::shared_ptr<ConnectionSlot> slot_;
    std::optional<http::request_parser<http::string_body>> parser_;
    std::optional<net::steady_timer> hold_;
    RouteMatch match_;
    std::string remoteIp_;
    bool keepAlive_ = true;
    bool handedOver_ = false;
    bool lingering_ = false;
    size_t drained_ = 0;
    std::array<char, 16 * 1024> scratch_{};
    unsigned version_ = 11;
    std::chrono::steady_clock::time_point start_;
};

}  // namespace

// One io_context per thread, each run by that thread alone: a connection lives on one context for its whole
// life, so its handlers never run concurrently (no strand needed) and threads do not wake each other.
struct HttpServer::Impl {
    Shared shared;
    std::vector<std::unique_ptr<net::io_context>> contexts;
    std::optional<tcp::acceptor> acceptor;
    std::vector<std::thread> threads;
    std::vector<net::executor_work_guard<net::io_context::executor_type>> guards;
    size_t next = 0;  // touched only by the acceptor's handlers, which run on contexts[0]

    // Accept failures (out of descriptors and the like): the listener pauses, longer each time the failure
    // repeats, so that it never spins, and says so in the log once per interval.
    std::optional<net::steady_timer> acceptPause;
    std::chrono::milliseconds pause{0};
    uint64_t failuresSinceLog = 0;
    std::chrono::steady_clock::time_point lastFailureLog{};
    static constexpr std::chrono::milliseconds kFirstPause{10};
    static constexpr std::chrono::milliseconds kLongestPause{1000};
    static constexpr std::chrono::seconds kFailureLogInterval{10};

    struct Periodic {
        std::chrono::milliseconds interval;
        std::function<void()> task;
        std::unique_ptr<net::steady_timer> timer;
    };
    std::vector<Periodic> periodic;  // after `contexts`: the timers go first

    Impl(HttpOptions o, const Router& r, Metrics& m, const UpgradeRegistry& u) : shared(o, r, m, u) {
        size_t n = o.threads ? o.threads : 1;
        for (size_t i = 0; i < n; ++i)
            contexts.push_back(std::make_unique<net::io_context>(1));
    }

    void Accept() {
        net::io_context& target = *contexts[next % contexts.size()];
        acceptor->async_accept(target, [this](beast::error_code ec, tcp::socket socket) {
            if (ec) return AcceptFailed(ec);
            pause = std::chrono::milliseconds(0);
            ++next;
            beast::error_code ignored;
            auto ep = socket.remote_endpoint(ignored);
            std::string ip = ignored ? std::string() : ep.address().to_string();
            auto slot = ConnectionSlot::Take(shared, ip);
            if (!slot) {
                shared.metrics.ConnectionRefused();
                socket.close(ignored);
            } else {
                socket.set_option(tcp::no_delay(true), ignored);
                std::make_shared<Session>(std::move(socket), shared, std::move(slot), std::move(ip))->Start();
            }
            Accept();
        });
    }

    void AcceptFailed(beast::error_code ec) {
        if (ec == net::error::operation_aborted || shared.stopping) return;
        // A client that gave up before we took its connection: nothing is wrong here.
        if (ec == net::error::connection_aborted) return Accept();
        shared.metrics.AcceptFailed();
        ++failuresSinceLog;
        pause = pause.count() ? std::min(pause * 2, kLongestPause) : kFirstPause;
        auto now = std::chrono::steady_clock::now();
        if (now - lastFailureLog >= kFailureLogInterval) {
            LogWarn("accept failed: " + ec.message() + " (" + std::to_string(failuresSinceLog) +
                    " time(s) since the last report); the listener pauses up to " +
                    std::to_string(kLongestPause.count()) + " ms between attempts until it clears");
            lastFailureLog = now;
            failuresSinceLog = 0;
        }
        acceptPause->expires_after(pause);
        acceptPause->async_wait([this](beast::error_code wec) {
            if (wec || shared.stopping) return;
            Accept();
        });
    }

    static void RunTask(Periodic& p) {
        try {
            p.task();
        } catch (const std::exception& e) {
            LogError(std::string("periodic task failed: ") + e.what());
        }
    }

    void Arm(Periodic& p) {
        p.timer->expires_after(p.interval);
        p.timer->async_wait([this, &p](beast::error_code ec) {
            if (ec || shared.stopping) return;
            // The task waits on the database, so it runs off the network threads: on the database pool, or
            // else in the hashing pool's low-priority lane. The timer is armed again once it is done, so it
            // never runs twice at once.
            auto run = [this, &p] {
                RunTask(p);
                net::post(*contexts[0], [this, &p] {
                    if (!shared.stopping) Arm(p);
                });
            };
            if (shared.database) return net::post(*shared.database, run);
            if (!shared.blocking.Post(run, true)) Arm(p);  // the queue is full: at the next interval
        });
    }
};

HttpServer::HttpServer(HttpOptions options, const Router& router, Metrics& metrics,
                       const UpgradeRegistry& upgrades)
    : impl_(std::make_unique<Impl>(options, router, metrics, upgrades)) {}

HttpServer::~HttpServer() {
    Stop();
}

void HttpServer::Every(std::chrono::milliseconds interval, std::function<void()> task) {
    impl_->periodic.push_back({interval, std::move(task), nullptr});
}

uint16_t HttpServer::Listen(const std::string& host, uint16_t port) {
    auto& I = *impl_;
    auto address = net::ip::make_address(host);
    tcp::endpoint ep(address, port);
    I.acceptor.emplace(*I.contexts[0]);
    I.acceptor->open(ep.protocol());
    I.acceptor->set_option(net::socket_base::reuse_address(true));
    I.acceptor->bind(ep);
    I.acceptor->listen(net::socket_base::max_listen_connections);
    I.acceptPause.emplace(*I.contexts[0]);
    uint16_t bound = I.acceptor->local_endpoint().port();
    for (auto& ctx : I.contexts)
        I.guards.push_back(net::make_work_guard(*ctx));
    I.Accept();
    for (auto& p : I.periodic) {
        p.timer = std::make_unique<net::steady_timer>(*I.contexts[0]);
        I.Arm(p);
    }
    for (auto& ctx : I.contexts)
        I.threads.emplace_back([c = ctx.get()] { c->run(); });
    return bound;
}

void HttpServer::Stop() {
    auto& I = *impl_;
    if (I.threads.empty() || I.shared.stopping.exchange(true)) return;
    net::post(*I.contexts[0], [&I] {
        beast::error_code ec;
        if (I.acceptor) I.acceptor->close(ec);
        if (I.acceptPause) I.acceptPause->cancel();
        for (auto& p : I.periodic)
            if (p.timer) p.timer->cancel();
    });
    // Requests being handled get a moment to answer.
    for (int i = 0; i < 200 && I.shared.inFlight.load() > 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    std::vector<std::shared_ptr<Session>> open;
    {
        std::lock_guard lock(I.shared.sessionsMutex);
        for (auto& [ptr, weak] : I.shared.sessions)
            if (auto s = weak.lock()) open.push_back(std::move(s));
    }
    for (auto& s : open)
        s->Close();
    open.clear();
    for (int i = 0; i < 100; ++i) {
        {
            std::lock_guard lock(I.shared.sessionsMutex);
            if (I.shared.sessions.empty()) break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    I.guards.clear();
    I.shared.blocking.Join();
    if (I.shared.database) I.shared.database->join();
    for (auto& ctx : I.contexts)
        ctx->stop();
    for (auto& t : I.threads)
        t.join();
    I.threads.clear();
}

}  // namespace rv::server
