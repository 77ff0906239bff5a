#include "server/http/HttpServer.h"

#include <array>
#include <atomic>
#include <boost/asio/dispatch.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/thread_pool.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket/rfc6455.hpp>
#include <mutex>
#include <thread>
#include <unordered_map>

#include "server/http/Reply.h"
#include "server/http/Upgrade.h"
#include "server/util/Log.h"
#include "server/util/Text.h"

namespace rv::server {

namespace net = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = net::ip::tcp;

namespace {

class Session;

struct Shared {
    HttpOptions options;
    const Router& router;
    Metrics& metrics;
    const UpgradeRegistry& upgrades;
    net::thread_pool blocking;
    std::optional<net::thread_pool> database;
    std::mutex sessionsMutex;
    std::unordered_map<Session*, std::weak_ptr<Session>> sessions;
    std::atomic<int> inFlight{0};
    std::atomic<bool> stopping{false};

    Shared(HttpOptions o, const Router& r, Metrics& m, const UpgradeRegistry& u)
        : options(o),
          router(r),
          metrics(m),
          upgrades(u),
          blocking(o.blockingThreads ? o.blockingThreads : 1) {
        if (o.offloadDatabase) database.emplace(o.databaseThreads ? o.databaseThreads : 1);
    }
};

std::string BearerToken(const std::string& authorization) {
    if (authorization.size() > 7 && IEquals(std::string_view(authorization).substr(0, 7), "Bearer "))
        return Trim(std::string_view(authorization).substr(7));
    return {};
}

class Session : public std::enable_shared_from_this<Session> {
public:
    Session(tcp::socket&& socket, Shared& shared) : stream_(std::move(socket)), shared_(shared) {
        beast::error_code ec;
        auto ep = stream_.socket().remote_endpoint(ec);
        if (!ec) remoteIp_ = ep.address().to_string();
        shared_.metrics.ConnectionOpened();
    }

    ~Session() {
        shared_.metrics.ConnectionClosed();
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
            self->stream_.socket().shutdown(tcp::socket::shutdown_both, ec);
            self->stream_.close();
        });
    }

private:
    void ReadHeader() {
        parser_.emplace();
        parser_->header_limit(static_cast<std::uint32_t>(shared_.options.headerLimit));
        parser_->body_limit(shared_.options.defaultBodyLimit);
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
        net::thread_pool* pool = nullptr;
        if (match_.route && match_.route->blocking) {
            pool = &shared_.blocking;
        } else if (match_.route && !match_.route->quick && shared_.database) {
            if (auto res = DispatchFast(*req, match_)) return Write(std::move(*res));
            pool = &*shared_.database;
        }
        if (pool) {
            net::post(*pool, [self = shared_from_this(), req] {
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
        auto ctx = std::unique_ptr<UpgradeContext>(
            new UpgradeContext{std::move(stream_), parser_->release(), std::move(buffer_), user.userId,
                               remoteIp_, std::move(user.session), std::move(user.deviceId)});
        handedOver_ = true;
        entry->handler(std::move(ctx));
    }

    void WriteError(int status, const std::string& message, bool close) {
        if (close) keepAlive_ = false;
        lingering_ = close && (status == 413 || status == 400 || status == 431);
        ++shared_.inFlight;
        start_ = std::chrono::steady_clock::now();
        match_ = RouteMatch{};
        Write(ErrorReply(Envelope::Bare, status, message));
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
            // lose our answer. Read and drop what comes for a short while first.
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
    std::optional<http::request_parser<http::string_body>> parser_;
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

    Impl(HttpOptions o, const Router& r, Metrics& m, const UpgradeRegistry& u) : shared(o, r, m, u) {
        size_t n = o.threads ? o.threads : 1;
        for (size_t i = 0; i < n; ++i)
            contexts.push_back(std::make_unique<net::io_context>(1));
    }

    void Accept() {
        net::io_context& target = *contexts[next++ % contexts.size()];
        acceptor->async_accept(target, [this](beast::error_code ec, tcp::socket socket) {
            if (ec) {
                if (ec == net::error::operation_aborted || shared.stopping) return;
                // Out of descriptors and the like: keep accepting, the condition may clear.
                LogWarn(std::string("accept failed: ") + ec.message());
                return Accept();
            }
            if (static_cast<size_t>(shared.metrics.openConnections()) >= shared.options.maxConnections) {
                beast::error_code ignored;
                socket.close(ignored);
            } else {
                socket.set_option(tcp::no_delay(true), ec);
                std::make_shared<Session>(std::move(socket), shared)->Start();
            }
            Accept();
        });
    }
};

HttpServer::HttpServer(HttpOptions options, const Router& router, Metrics& metrics,
                       const UpgradeRegistry& upgrades)
    : impl_(std::make_unique<Impl>(options, router, metrics, upgrades)) {}

HttpServer::~HttpServer() {
    Stop();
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
    uint16_t bound = I.acceptor->local_endpoint().port();
    for (auto& ctx : I.contexts)
        I.guards.push_back(net::make_work_guard(*ctx));
    I.Accept();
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
    I.shared.blocking.join();
    if (I.shared.database) I.shared.database->join();
    for (auto& ctx : I.contexts)
        ctx->stop();
    for (auto& t : I.threads)
        t.join();
    I.threads.clear();
}

}  // namespace rv::server
