// The WebSocket transport of the network clients, on one network thread shared by every connection of the
// process. The only client file that includes Beast and Asio.

// The same Beast and Asio configuration as the server library, so that a program linking both (the
// end-to-end tests) sees one definition of every inline function.
#ifndef BOOST_ASIO_NO_DEPRECATED
#define BOOST_ASIO_NO_DEPRECATED
#endif
#ifndef BOOST_BEAST_USE_STD_STRING_VIEW
#define BOOST_BEAST_USE_STD_STRING_VIEW
#endif

#include <boost/asio/connect.hpp>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/websocket.hpp>
#include <deque>
#include <mutex>
#include <thread>

#include "platform/Log.h"
#include "platform/net/Transport.h"

namespace rv::net {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;

namespace {

// The network thread. It lives as long as the process: connections of every client share it, and the last
// one to go may well be released on this very thread, which could then not join itself.
class NetThread {
public:
    // The first call starts the thread, and initialization of a local static is thread-safe. The
    // object is deliberately not deleted: destroying a std::thread that is still joinable
    // terminates the process.
    static NetThread& Get() {
        static NetThread* t = new NetThread();
        return *t;
    }
    asio::io_context& io() { return io_; }

private:
    // The work guard keeps run() from returning while no connection has anything pending; without
    // it the thread would end before the first post.
    NetThread() : guard_(asio::make_work_guard(io_)) {
        thread_ = std::thread([this] {
            for (;;) {
                try {
                    io_.run();
                    return;
                } catch (const std::exception& e) {
                    // An exception thrown by a handler leaves run(), and calling it again carries
                    // on with the remaining handlers, so one failure does not stop the other
                    // connections.
                    Log::Errorf("Network thread: ", e.what());
                }
            }
        });
    }
    asio::io_context io_;
    asio::executor_work_guard<asio::io_context::executor_type> guard_;
    std::thread thread_;
};

using Clock = std::chrono::steady_clock;

// Everything below runs on the network thread, except the sink lock shared with Detach().
class Connection : public std::enable_shared_from_this<Connection> {
public:
    // Only stores its arguments, on the caller's thread. I/O has to wait for Start(), because
    // shared_from_this() needs a shared_ptr that already owns the object.
    Connection(NetEndpoint ep, NetTransport::Headers headers, NetTiming timing, NetTransport::Sink sink)
        : io_(NetThread::Get().io()),
          resolver_(io_),
          ws_(io_),
          keepAlive_(io_),
          ep_(std::move(ep)),
          headers_(std::move(headers)),
          timing_(timing),
          sink_(std::move(sink)) {}

    void Start() {
        if (ep_.tls) {
            // A TLS endpoint fails outright and does not fall back to a plain connection, which
            // would send the headers unencrypted.
            return Finish(
                {TransportClosed::Kind::ConnectFailed, 0, 0, {}, "secure connections are not available"});
        }
        // The deadline is set once and lifted after the handshake, so time spent resolving is
        // taken from what connect and handshake have left.
        beast::get_lowest_layer(ws_).expires_after(std::chrono::milliseconds(timing_.connectTimeoutMs));
        resolver_.async_resolve(
            ep_.host, ep_.port,
            [self = shared_from_this()](beast::error_code ec, tcp::resolver::results_type r) {
                self->OnResolve(ec, std::move(r));
            });
    }

    // Text queued before the handshake is sent from OnHandshake. Afterwards a write starts only
    // when none is running, as Beast allows one at a time; OnWrite picks up the rest.
    void Send(std::string text) {
        if (done_ || closing_) return;
        out_.push_back(std::move(text));
        if (open_ && !writing_) WriteNext();
    }

    // With a write under way nothing more happens here: OnWrite empties the queue and then starts
    // the close. After Send A, Send B, Close, the wire carries A, B and then the close frame.
    void Close() {
        if (done_ || closing_) return;
        closing_ = true;
        if (!open_) {
            // Still connecting: give up at once.
            Abort();
            return Finish({TransportClosed::Kind::Requested, 0, 0, {}, {}});
        }
        if (!writing_) StartClose();
    }

    // May run on any thread. Taking the lock waits for a sink call in progress, so it must not be
    // called from inside one: the mutex is not recursive and Emit holds it. Clearing the sink also
    // releases what its functions captured.
    void Detach() {
        std::lock_guard lock(sinkMutex_);
        sink_ = {};
    }

private:
    void OnResolve(beast::error_code ec, tcp::resolver::results_type results) {
        // Finish may have run while this completion was already queued, so the handlers of the
        // connecting steps test done_ first.
        if (done_) return;
        if (ec) return Finish({TransportClosed::Kind::ConnectFailed, 0, 0, {}, "resolve: " + ec.message()});
        beast::get_lowest_layer(ws_).async_connect(
            results,
            [self = shared_from_this()](beast::error_code ec, const tcp::endpoint&) { self->OnConnect(ec); });
    }

    void OnConnect(beast::error_code ec) {
        if (done_) return;
        if (ec) return Finish({TransportClosed::Kind::ConnectFailed, 0, 0, {}, "connect: " + ec.message()});
        beast::error_code ignored;
        // Sends small frames at once instead of letting TCP gather them; a failure costs only
        // latency and is ignored.
        beast::get_lowest_layer(ws_).socket().set_option(tcp::no_delay(true), ignored);
        // The headers are copied into the decorator, which the stream keeps and calls when it
        // builds the request. set() replaces a field of the same name, so a caller's header can
        // override the user agent.
        ws_.set_option(websocket::stream_base::decorator([headers = headers_](websocket::request_type& req) {
            req.set(beast::http::field::user_agent, "ruvak");
            for (const auto& [name, value] : headers)
                req.set(name, value);
        }));
        // An IPv6 literal needs brackets to keep its colons apart from the port: "::1" with port
        // 8080 becomes "[::1]:8080".
        std::string host = ep_.host.find(':') != std::string::npos ? "[" + ep_.host + "]" : ep_.host;
        ws_.async_handshake(response_, host + ":" + ep_.port, ep_.target,
                            [self = shared_from_this()](beast::error_code ec) { self->OnHandshake(ec); });
    }

    void OnHandshake(beast::error_code ec) {
        if (done_) return;
        // Here the server did answer, only not with an upgrade, so response_ holds its HTTP
        // status, for example 401, and the caller can tell a refusal from an unreachable server.
        if (ec == websocket::error::upgrade_declined)
            return Finish(
                {TransportClosed::Kind::Refused, int(response_.result_int()), 0, {}, "handshake refused"});
        if (ec) return Finish({TransportClosed::Kind::ConnectFailed, 0, 0, {}, "handshake: " + ec.message()});
        // The connecting deadline has to be lifted, or it would cut off the working connection
        // when it ran out.
        beast::get_lowest_layer(ws_).expires_never();
        // Our own keep-alive below watches the silence; Beast's only bounds the closing handshake.
        websocket::stream_base::timeout t{};
        t.handshake_timeout = std::chrono::milliseconds(timing_.connectTimeoutMs);
        t.idle_timeout = websocket::stream_base::none();
        t.keep_alive_pings = false;
        ws_.set_option(t);
        // A message above 1 MiB fails the read with message_too_big, which OnReadError reports as
        // a protocol error.
        ws_.read_message_max(1024 * 1024);
        ws_.auto_fragment(false);
        // Captures a bare this because the callback is stored in ws_, a member; a shared_ptr here
        // would keep the connection alive for good. Control frames count as signs of life too.
        ws_.control_callback([this](websocket::frame_type kind, beast::string_view) {
            lastHeard_ = Clock::now();
            if (kind == websocket::frame_type::pong) pingOut_ = false;
        });
        open_ = true;
        // Must be set before Tick(), which would otherwise measure the silence from the clock's
        // epoch and could time out at once.
        lastHeard_ = Clock::now();
        Emit([](NetTransport::Sink& s) {
            if (s.opened) s.opened();
        });
        Tick();
        Read();
        if (closing_) {
            if (!writing_) StartClose();
        } else if (!out_.empty()) {
            WriteNext();
        }
    }

    // A read is kept pending while the connection is open even if no text is expected, because
    // Beast handles pings, pongs and close frames only during a read.
    void Read() {
        ws_.async_read(buffer_,
                       [self = shared_from_this()](beast::error_code ec, std::size_t) { self->OnRead(ec); });
    }

    void OnRead(beast::error_code ec) {
        if (ec) return OnReadError(ec);
        lastHeard_ = Clock::now();
        if (!ws_.got_text()) {
            protocolError_ = "binary frame from the server";
            Abort();
            return;
        }
        std::string text = beast::buffers_to_string(buffer_.data());
        // async_read appends to the buffer, so without this the next message would start with the
        // text of this one.
        buffer_.consume(buffer_.size());
        Emit([&text](NetTransport::Sink& s) {
            if (s.text) s.text(std::move(text));
        });
        Read();
    }

    // Settles why an open connection ended. Our own flags are tested before the error code,
    // because Abort() makes the pending read fail with a general error: a silence time-out would
    // otherwise be reported as Lost.
    void OnReadError(beast::error_code ec) {
        TransportClosed c;
        if (!protocolError_.empty()) {
            c.kind = TransportClosed::Kind::ProtocolError;
            c.detail = protocolError_;
        } else if (timedOut_) {
            c.kind = TransportClosed::Kind::TimedOut;
        } else if (ec == websocket::error::closed) {
            c.code = ws_.reason().code;
            c.reason = std::string(ws_.reason().reason);
            // When we asked to close, the server's close frame merely answers ours.
            c.kind = closeStarted_ ? TransportClosed::Kind::Requested : TransportClosed::Kind::ClosedByServer;
        } else if (ec == websocket::error::message_too_big) {
            c.kind = TransportClosed::Kind::ProtocolError;
            c.detail = "frame from the server too large";
        } else if (closeStarted_) {
            c.kind = TransportClosed::Kind::Requested;
        } else {
            c.kind = TransportClosed::Kind::Lost;
            c.detail = ec.message();
        }
        Finish(c);
    }

    void WriteNext() {
        writing_ = true;
        ws_.text(true);
        ws_.async_write(
            asio::buffer(out_.front()),
            [self = shared_from_this()](beast::error_code ec, std::size_t) { self->OnWrite(ec); });
    }

    void OnWrite(beast::error_code ec) {
        writing_ = false;
        out_.pop_front();
        if (done_) return;
        if (ec) return Abort();  // the read side reports the loss
        if (!out_.empty()) return WriteNext();
        if (closing_ && !closeStarted_) StartClose();
    }

    // Reached once the queue is empty. Success needs no action here, since the pending read ends
    // as well and reports the close; on failure Abort() makes that read end.
    void StartClose() {
        if (pingOp_) return;  // the ping's completion starts the close
        closeStarted_ = true;
        ws_.async_close(websocket::close_code::normal, [self = shared_from_this()](beast::error_code ec) {
            if (ec) self->Abort();
        });
    }

    // The keep-alive timer: it pings after pingIntervalMs of silence and gives up after
    // silenceTimeoutMs. Once the close has started the silence check is off, and the
    // handshake_timeout set in OnHandshake bounds the wait.
    void Tick() {
        if (done_) return;
        auto now = Clock::now();
        auto silence = std::chrono::duration_cast<std::chrono::milliseconds>(now - lastHeard_).count();
        if (silence >= timing_.silenceTimeoutMs && !closeStarted_) {
            // The flag must be set before the abort, as OnReadError uses it to name the cause. The
            // timer is not set again on this path.
            timedOut_ = true;
            return Abort();
        }
        if (silence >= timing_.pingIntervalMs && !pingOut_ && !closing_) {
            pingOut_ = true;
            pingOp_ = true;
            ws_.async_ping({}, [self = shared_from_this()](beast::error_code) {
                self->pingOp_ = false;
                // A close asked for while the ping was on its way waited for it (Beast allows one at a time).
                if (self->closing_ && !self->closeStarted_ && !self->writing_ && !self->done_)
                    self->StartClose();
            });
        }
        keepAlive_.expires_after(
            std::chrono::milliseconds(std::clamp<int64_t>(timing_.pingIntervalMs / 4, 20, 250)));
        keepAlive_.async_wait([self = shared_from_this()](beast::error_code ec) {
            if (!ec) self->Tick();
        });
    }

    // Closes the socket without telling the sink. Pending operations then complete with errors,
    // and their handlers do the reporting. Errors are ignored because the socket may not be open,
    // and a repeated call does no harm.
    void Abort() {
        beast::error_code ignored;
        resolver_.cancel();
        beast::get_lowest_layer(ws_).socket().shutdown(tcp::socket::shutdown_both, ignored);
        beast::get_lowest_layer(ws_).socket().close(ignored);
    }

    // Every reported end passes through here, and done_ lets only the first one reach the sink.
    // Detach() can follow because Emit has released the lock by then.
    void Finish(const TransportClosed& c) {
        if (done_) return;
        done_ = true;
        keepAlive_.cancel();
        Abort();
        Emit([&c](NetTransport::Sink& s) {
            if (s.closed) s.closed(c);
        });
        Detach();
    }

    // The lock is held during the call itself, which is what lets Detach() promise that no sink
    // call is running once it returns. After Detach() the functions are empty, hence the tests in
    // the callers.
    template <class F>
    void Emit(F&& f) {
        std::lock_guard lock(sinkMutex_);
        f(sink_);
    }

    asio::io_context& io_;
    tcp::resolver resolver_;
    websocket::stream<beast::tcp_stream> ws_;
    asio::steady_timer keepAlive_;
    beast::flat_buffer buffer_;
    websocket::response_type response_;
    NetEndpoint ep_;
    NetTransport::Headers headers_;
    NetTiming timing_;
    std::deque<std::string> out_;
    Clock::time_point lastHeard_;
    std::string protocolError_;
    bool open_ = false;
    bool writing_ = false;
    bool closing_ = false;
    bool closeStarted_ = false;
    bool pingOut_ = false;  // a ping is unanswered
    bool pingOp_ = false;   // a ping is being written
    bool timedOut_ = false;
    bool done_ = false;

    // Guards sink_ alone; the other changing members belong to the network thread and need no
    // lock.
    std::mutex sinkMutex_;
    NetTransport::Sink sink_;
};

class WebSocketTransport final : public NetTransport {
public:
    // Detaching first means the owner hears nothing more once it is gone. The posted lambda shares
    // ownership, so the connection outlives this object until its last pending operation is done.
    ~WebSocketTransport() override {
        if (!conn_) return;
        conn_->Detach();
        // Leave politely; the connection finishes on the network thread on its own.
        asio::post(NetThread::Get().io(), [c = conn_] { c->Close(); });
    }

    void Open(const NetEndpoint& endpoint, const Headers& headers, const NetTiming& timing,
              Sink sink) override {
        conn_ = std::make_shared<Connection>(endpoint, headers, timing, std::move(sink));
        // Posts from one thread run in order on the single network thread, so a Send or Close
        // right after Open is handled after Start().
        asio::post(NetThread::Get().io(), [c = conn_] { c->Start(); });
    }

    void Send(std::string text) override {
        if (conn_)
            asio::post(NetThread::Get().io(),
                       [c = conn_, t = std::move(text)]() mutable { c->Send(std::move(t)); });
    }

    void Close() override {
        if (conn_) asio::post(NetThread::Get().io(), [c = conn_] { c->Close(); });
    }

    // Called directly and not posted, because the caller relies on the sink being silent when this
    // returns.
    void Detach() override {
        if (conn_) conn_->Detach();
    }

private:
    std::shared_ptr<Connection> conn_;
};

}  // namespace

// Nothing is connected yet; the connection, and with the first one the network thread, comes with
// Open().
std::unique_ptr<NetTransport> MakeWebSocketTransport() {
    return std::make_unique<WebSocketTransport>();
}

}  // namespace rv::net
