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
    // Requests being handled, one counter per network thread so that threads never share its cache line.
    struct alignas(64) Lane {
        std::atomic<int> n{0};
    };
    std::vector<Lane> inFlight;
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
          largestBody(o.defaultBodyLimit),
          inFlight(o.threads ? o.threads : 1) {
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

std::string BearerToken(std::string_view authorization) {
    if (authorization.size() > 7 && IEquals(authorization.substr(0, 7), "Bearer "))
        return Trim(authorization.substr(7));
    return {};
}

// A request that names a transfer coding: "" when it is plain chunked (or names none), else why it is
// refused. Anything else would leave the body's end uncertain, and a body read as the next request is how
// requests are smuggled past a proxy.
std::pair<int, std::string> TransferCodingProblem(const Request& req) {
    std::vector<std::string> codings;
    bool named = false, length = false;
    for (const auto& [name, value] : req.headers()) {
        if (name == "content-length") length = true;
        if (name != "transfer-encoding") continue;
        named = true;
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
    if (!named) return {0, ""};
    if (codings.empty() || codings.back() != "chunked")
        return {400, "Transfer-Encoding must end with chunked"};
    if (codings.size() > 1) return {501, "Only the chunked transfer coding is supported"};
    if (length) return {400, "Content-Length and Transfer-Encoding together"};
    return {0, ""};
}

// Beast's HTTP/1.1 request parser, writing straight into the connection's Request: its strings keep their
// capacity from one request to the next, so a request of the usual size allocates nothing.
class RequestParser : public http::basic_parser<true> {
public:
    explicit RequestParser(Request& req) : req_(req) {}
    unsigned version() const { return version_; }

private:
    void on_request_impl(http::verb, beast::string_view method, beast::string_view target, int version,
                         beast::error_code&) override {
        req_.method.assign(method.data(), method.size());
        req_.target.assign(target.data(), target.size());
        version_ = static_cast<unsigned>(version);
    }
    void on_response_impl(int, beast::string_view, int, beast::error_code&) override {}
    void on_field_impl(http::field, beast::string_view name, beast::string_view value,
                       beast::error_code&) override {
        req_.AddHeader(std::string_view(name.data(), name.size()),
                       std::string_view(value.data(), value.size()));
    }
    void on_header_impl(beast::error_code&) override {}
    void on_body_init_impl(const boost::optional<std::uint64_t>& length, beast::error_code&) override {
        if (length) req_.body.reserve(static_cast<size_t>(*length));
    }
    size_t on_body_impl(beast::string_view s, beast::error_code&) override {
        req_.body.append(s.data(), s.size());
        return s.size();
    }
    void on_chunk_header_impl(std::uint64_t, beast::string_view, beast::error_code&) override {}
    size_t on_chunk_body_impl(std::uint64_t, beast::string_view s, beast::error_code&) override {
        req_.body.append(s.data(), s.size());
        return s.size();
    }
    void on_finish_impl(beast::error_code&) override {}

    Request& req_;
    unsigned version_ = 11;
};

// The status line and header of a reply, in the order Beast's serializer wrote them: the content type, the
// cache rule, the route's own headers (each replacing one of the same name), the connection and the length.
void WriteHead(std::string& out, unsigned version, const Response& res, bool keepAlive) {
    out.clear();
    out += version == 10 ? "HTTP/1.0 " : "HTTP/1.1 ";
    out += std::to_string(res.status);
    out += ' ';
    beast::string_view reason = http::obsolete_reason(http::int_to_status(static_cast<unsigned>(res.status)));
    out.append(reason.data(), reason.size());
    out += "\r\n";
    bool ownCacheRule = false, ownType = false;
    for (const auto& [name, value] : res.headers) {
        ownCacheRule = ownCacheRule || IEquals(name, "Cache-Control");
        ownType = ownType || IEquals(name, "Content-Type");
    }
    if (!ownType) out.append("Content-Type: ").append(res.contentType).append("\r\n");
    if (!ownCacheRule) out += "Cache-Control: no-store\r\n";
    for (const auto& [name, value] : res.headers)
        out.append(name).append(": ").append(value).append("\r\n");
    // HTTP/1.1 keeps the connection unless told; HTTP/1.0 closes it unless told.
    if (version == 10 && keepAlive) out += "Connection: keep-alive\r\n";
    if (version != 10 && !keepAlive) out += "Connection: close\r\n";
    out += "Content-Length: ";
    out += std::to_string(res.body.size());
    out += "\r\n\r\n";
}

using Socket = net::basic_stream_socket<tcp, net::io_context::executor_type>;
using Timer =
    net::basic_waitable_timer<std::chrono::steady_clock, net::wait_traits<std::chrono::steady_clock>,
                              net::io_context::executor_type>;

// One keep-alive connection. Its handlers run on the thread of its io_context alone. Requests are read
// into one buffer and parsed in place, replies are written with one gather write straight from the handler
// when the socket takes it (nearly always), and the header and body time limits are a deadline that a
// single timer checks when it fires, so a request arms no timer of its own.
class Session : public std::enable_shared_from_this<Session> {
public:
    Session(Socket&& socket, Shared& shared, std::shared_ptr<ConnectionSlot> slot, std::string ip,
            size_t lane)
        : socket_(std::move(socket)),
          timer_(socket_.get_executor()),
          shared_(shared),
          slot_(std::move(slot)),
          lane_(lane) {
        req_.remoteIp = std::move(ip);
    }

    ~Session() {
        std::lock_guard lock(shared_.sessionsMutex);
        shared_.sessions.erase(this);
    }

    void Start() {
        {
            std::lock_guard lock(shared_.sessionsMutex);
            shared_.sessions.emplace(this, weak_from_this());
        }
        net::dispatch(socket_.get_executor(), [self = shared_from_this()] {
            beast::error_code ec;
            self->socket_.non_blocking(true, ec);
            self->in_.resize(kReadChunk);
            self->ReadHeader();
        });
    }

    // Called from Stop() on any thread.
    void Close() {
        net::post(socket_.get_executor(), [self = shared_from_this()] {
            if (self->handedOver_) return;
            beast::error_code ec;
            if (self->hold_) self->hold_->cancel();
            self->socket_.shutdown(tcp::socket::shutdown_both, ec);
            self->Shut();
        });
    }

private:
    static constexpr size_t kReadChunk = 4096;

    std::atomic<int>& inFlight() { return shared_.inFlight[lane_].n; }

    // The connection's one time limit: a moment after which it is closed, checked by one timer.
    void ExpiresAfter(std::chrono::milliseconds d) {
        deadline_ = std::chrono::steady_clock::now() + d;
        if (!timerArmed_) ArmTimer();
    }
    void ExpiresNever() { deadline_ = std::chrono::steady_clock::time_point::max(); }
    void ArmTimer() {
        timerArmed_ = true;
        timer_.expires_at(deadline_);
        timer_.async_wait([self = shared_from_this()](beast::error_code ec) { self->OnTimer(ec); });
    }
    void OnTimer(beast::error_code ec) {
        timerArmed_ = false;
        if (ec || closed_ || handedOver_ || deadline_ == std::chrono::steady_clock::time_point::max()) return;
        if (std::chrono::steady_clock::now() < deadline_) return ArmTimer();
        // As a timed-out read or write: the connection goes, whatever it was doing.
        Shut();
    }

    void ReadHeader() {
        parser_.emplace(req_);
        req_.Clear();
        parser_->header_limit(static_cast<std::uint32_t>(shared_.options.headerLimit));
        // Refuses a Content-Length over this limit while it reads the header, before the route is known;
        // the route's own limit follows in OnHeader.
        parser_->body_limit(shared_.largestBody);
        headerDone_ = false;
        match_ = RouteMatch{};
        ExpiresAfter(shared_.options.headerTimeout);
        Parse();
    }

    // Feeds the parser what is buffered, and reads more when it needs more.
    void Parse() {
        for (;;) {
            if (headerDone_ && parser_->is_done()) return OnRead();
            if (begin_ == end_) break;
            beast::error_code ec;
            size_t used = parser_->put(net::const_buffer(in_.data() + begin_, end_ - begin_), ec);
            begin_ += used;
            if (ec == http::error::need_more) break;
            if (ec) return FailRead(ec);
            if (!headerDone_ && parser_->is_header_done()) {
                headerDone_ = true;
                if (!OnHeader()) return;  // answered, or waiting for "100 Continue" to go out
                continue;
            }
            if (used == 0) break;
        }
        Read();
    }

    void Read() {
        if (begin_ > 0) {
            std::memmove(in_.data(), in_.data() + begin_, end_ - begin_);
            end_ -= begin_;
            begin_ = 0;
        }
        if (in_.size() - end_ < kReadChunk / 2) in_.resize(in_.size() * 2);
        socket_.async_read_some(
            net::buffer(in_.data() + end_, in_.size() - end_),
            [self = shared_from_this()](beast::error_code ec, size_t n) { self->OnReadSome(ec, n); });
    }

    void OnReadSome(beast::error_code ec, size_t n) {
        if (closed_) return;
        if (ec == net::error::eof) {
            if (!parser_->got_some()) return FailRead(http::error::end_of_stream);
            parser_->put_eof(ec);
            if (!ec && parser_->is_done()) return OnRead();
            return FailRead(ec ? ec : beast::error_code(http::error::partial_message));
        }
        if (ec) return FailRead(ec);
        end_ += n;
        Parse();
    }

    // The header is complete: checks it against its route. False when the body is not to be read now.
    bool OnHeader() {
        std::string_view target = req_.target;
        match_ = shared_.router.Match(req_.method, target.substr(0, target.find('?')));
        if (auto [status, why] = TransferCodingProblem(req_); status) {
            WriteError(status, why, true);
            return false;
        }
        size_t limit =
            match_.route && match_.route->maxBody ? match_.route->maxBody : shared_.options.defaultBodyLimit;
        if (auto len = parser_->content_length(); len && *len > limit) {
            WriteError(413, "Request body too large", true);
            return false;
        }
        parser_->body_limit(limit);
        parser_->eager(true);
        ExpiresAfter(shared_.options.bodyTimeout);
        if (IEquals(req_.Header("expect"), "100-continue")) {
            after_ = After::Body;
            static const std::string kContinue = "HTTP/1.1 100 Continue\r\n\r\n";
            Send(net::buffer(kContinue), {});
            return false;
        }
        return true;
    }

    void FailRead(beast::error_code ec) {
        if (ec == http::error::header_limit) return WriteError(431, "Request header too large", true);
        if (ec == http::error::body_limit) return WriteError(413, "Request body too large", true);
        if (ec == http::error::end_of_stream || ec == net::error::operation_aborted ||
            ec == net::error::connection_reset || ec == net::error::eof || ec == net::error::bad_descriptor)
            return CloseNow();
        if (ec.category() == http::make_error_code(http::error::bad_target).category() && !shared_.stopping)
            return WriteError(400, "Malformed HTTP request", true);
        CloseNow();
    }

    bool IsUpgrade() const {
        return version_ >= 11 && req_.method == "GET" &&
               http::token_list(req_.Header("connection")).exists("upgrade") &&
               http::token_list(req_.Header("upgrade")).exists("websocket");
    }

    void OnRead() {
        ExpiresNever();
        start_ = std::chrono::steady_clock::now();
        keepAlive_ = parser_->keep_alive();
        version_ = parser_->version();
        if (IsUpgrade()) return Upgrade();
        size_t q = req_.target.find('?');
        req_.path.assign(req_.target, 0, q);
        if (q != std::string::npos) req_.query.assign(req_.target, q + 1);

        ++inFlight();
        int64_t hold = 0;
        if (match_.route && match_.route->holdMs) {
            try {
                hold = match_.route->holdMs(req_);
            } catch (const std::exception&) {
                hold = 0;  // the handler reports what is wrong with the request
            }
        }
        if (hold <= 0) return Run();
        hold_.emplace(socket_.get_executor());
        hold_->expires_after(std::chrono::milliseconds(hold));
        hold_->async_wait([self = shared_from_this()](beast::error_code wec) {
            if (wec || self->shared_.stopping) {
                --self->inFlight();
                return self->CloseNow();
            }
            self->Run();
        });
    }

    // The request stays in req_ while its handler runs elsewhere: nothing is read until the reply is out.
    void Run() {
        const Route* route = match_.route;
        if (route && route->blocking) {
            bool queued = shared_.blocking.Post(
                [self = shared_from_this()] {
                    auto res = std::make_shared<Response>(Dispatch(self->req_, self->match_));
                    net::post(self->socket_.get_executor(), [self, res] { self->Write(std::move(*res)); });
                },
                route->lowPriority);
            if (!queued)
                Write(ErrorReply(route->envelope, route->envelope == Envelope::Plain ? 503 : 200,
                                 "The server is busy, please try again in a moment", kStatusBusy));
            return;
        }
        if (route && !route->quick && shared_.database) {
            if (auto res = DispatchFast(req_, match_)) return Write(std::move(*res));
            net::post(*shared_.database, [self = shared_from_this()] {
                auto res = std::make_shared<Response>(Dispatch(self->req_, self->match_));
                net::post(self->socket_.get_executor(), [self, res] { self->Write(std::move(*res)); });
            });
            return;
        }
        Write(Dispatch(req_, match_));
    }

    void Upgrade() {
        std::string_view target = req_.target;
        const UpgradeRegistry::Entry* entry =
            shared_.upgrades.Find(std::string(target.substr(0, target.find('?'))));
        if (!entry) return WriteError(404, "No upgrade handler at this path", true);
        UpgradeUser user;
        std::string token = BearerToken(req_.Header("authorization"));
        if (!token.empty() && shared_.upgrades.authenticate) user = shared_.upgrades.authenticate(token);
        if (entry->requireUser && user.userId == 0) return WriteError(401, "Sign in first", true);
        http::request<http::string_body> request;
        request.method_string(req_.method);
        request.target(req_.target);
        request.version(version_);
        for (const auto& [name, value] : req_.headers())
            request.insert(name, value);
        request.body() = std::move(req_.body);
        beast::flat_buffer rest;
        if (size_t left = end_ - begin_) {
            std::memcpy(rest.prepare(left).data(), in_.data() + begin_, left);
            rest.commit(left);
        }
        handedOver_ = true;
        timer_.cancel();
        auto ctx = std::unique_ptr<UpgradeContext>(
            new UpgradeContext{beast::tcp_stream(std::move(socket_)), std::move(request), std::move(rest),
                               user.userId, req_.remoteIp, std::move(user.session), std::move(user.deviceId),
                               std::move(slot_)});
        entry->handler(std::move(ctx));
    }

    // Refusals of the listener itself, in the envelope of the route when the header named one.
    void WriteError(int status, const std::string& message, bool close) {
        if (close) keepAlive_ = false;
        lingering_ = close && (status == 413 || status == 400 || status == 431 || status == 501);
        ++inFlight();
        start_ = std::chrono::steady_clock::now();
        Envelope envelope = match_.route ? match_.route->envelope : Envelope::Upper;
        match_ = RouteMatch{};
        Write(ErrorReply(envelope, status, message));
    }

    void Write(Response res) {
        bool keep = keepAlive_ && !shared_.stopping;
        WriteHead(head_, version_ ? version_ : 11, res, keep);
        body_ = std::move(res.body);
        double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
        shared_.metrics.Record(match_.route ? match_.route->index : shared_.metrics.unmatched(), res.status,
                               secs);
        --inFlight();
        after_ = keep ? After::NextRequest : After::Close;
        ExpiresAfter(shared_.options.bodyTimeout);
        Send(net::buffer(head_), net::buffer(body_));
    }

    enum class After { Body, NextRequest, Close };

    // Writes at once when the socket takes it all, which spares the reactor a round; what is left goes
    // out asynchronously.
    void Send(net::const_buffer a, net::const_buffer b) {
        std::array<net::const_buffer, 2> bufs{a, b};
        beast::error_code ec;
        size_t n = socket_.write_some(bufs, ec);
        if (ec == net::error::would_block || ec == net::error::try_again) {
            ec = {};
            n = 0;
        }
        if (ec) return CloseNow();
        if (n == a.size() + b.size()) return Sent();
        size_t skipA = std::min(n, a.size());
        a += skipA;
        b += n - skipA;
        std::array<net::const_buffer, 2> rest{a, b};
        net::async_write(socket_, rest, [self = shared_from_this()](beast::error_code wec, size_t) {
            if (wec || self->closed_) return self->CloseNow();
            self->Sent();
        });
    }

    void Sent() {
        switch (after_) {
            case After::Body:
                return Parse();
            case After::Close:
                return CloseNow();
            case After::NextRequest:
                if (body_.capacity() > 64 * 1024)
                    std::string().swap(body_);  // a picture: not kept for the next
                return ReadHeader();
        }
    }

    void CloseNow() {
        if (handedOver_ || closed_) return;
        beast::error_code ec;
        socket_.shutdown(tcp::socket::shutdown_send, ec);
        if (lingering_) {
            // The client may still be sending the body we refused; closing now would reset the connection and
            // lose our answer. Read and drop what comes for a short while first (never as a request).
            lingering_ = false;
            ExpiresAfter(std::chrono::seconds(2));
            return Drain();
        }
        Shut();
    }

    void Shut() {
        if (handedOver_ || closed_) return;
        closed_ = true;
        beast::error_code ec;
        timer_.cancel();
        socket_.close(ec);
    }

    void Drain() {
        socket_.async_read_some(net::buffer(in_),
                                [self = shared_from_this()](beast::error_code ec, size_t n) {
                                    self->drained_ += n;
                                    if (ec || self->closed_ || self->drained_ > (8u << 20))
                                        return self->Shut();
                                    self->Drain();
                                });
    }

    Socket socket_;
    Timer timer_;
    Shared& shared_;
    std::shared_ptr<ConnectionSlot> slot_;
    size_t lane_;
    std::vector<char> in_;
    size_t begin_ = 0, end_ = 0;
    Request req_;
    std::optional<RequestParser> parser_;
    bool headerDone_ = false;
    std::string head_, body_;
    After after_ = After::NextRequest;
    std::optional<Timer> hold_;
    RouteMatch match_;
    std::chrono::steady_clock::time_point deadline_ = std::chrono::steady_clock::time_point::max();
    bool timerArmed_ = false;
    bool keepAlive_ = true;
    bool handedOver_ = false;
    bool closed_ = false;
    bool lingering_ = false;
    size_t drained_ = 0;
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
        size_t lane = next % contexts.size();
        net::io_context& target = *contexts[lane];
        acceptor->async_accept(target, [this, lane](beast::error_code ec, Socket socket) {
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
                std::make_shared<Session>(std::move(socket), shared, std::move(slot), std::move(ip), lane)
                    ->Start();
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
    auto inFlight = [&I] {
        int n = 0;
        for (const auto& lane : I.shared.inFlight)
            n += lane.n.load();
        return n;
    };
    for (int i = 0; i < 200 && inFlight() > 0; ++i)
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
