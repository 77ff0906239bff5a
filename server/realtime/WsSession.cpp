#include "server/realtime/WsSession.h"

#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/websocket.hpp>
#include <atomic>
#include <deque>
#include <mutex>

#include "server/http/Upgrade.h"
#include "server/util/Log.h"

namespace rv::server {

namespace net = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;

namespace {

int64_t SteadyUs() {
    using namespace std::chrono;
    return duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count();
}

// Close reasons travel in a control frame (at most 123 bytes of text) and in log lines: printable ASCII only.
std::string CleanReason(std::string_view in) {
    std::string out;
    for (char c : in) {
        if (out.size() >= 120) break;
        out.push_back(c >= 0x20 && c < 0x7f ? c : '?');
    }
    return out;
}

class WsSession final : public Peer, public std::enable_shared_from_this<WsSession> {
public:
    WsSession(std::unique_ptr<UpgradeContext> ctx, const SessionLimits& limits, std::unique_ptr<SessionHandler> handler,
              std::string service, DelaySampler delay)
        : ws_(std::move(ctx->stream)),
          executor_(ws_.get_executor()),
          request_(std::move(ctx->request)),
          handler_(std::move(handler)),
          limits_(limits),
          bucket_(limits.framesPerSecond, limits.burst),
          service_(std::move(service)),
          ip_(ctx->remoteIp),
          user_(ctx->userId),
          delay_(std::move(delay)),
          timer_(executor_),
          early_(ctx->buffer.size()) {}

    ~WsSession() override {
        // Only when the io_context goes away under a session (no orderly shutdown): the handler still
        // hears that its connection ended.
        if (opened_ && !ended_ && handler_) handler_->OnEnd({EndCause::Shutdown, kCloseGoingAway, "shutdown"});
    }

    void Start() {
        if (early_ > 0) {
            // A client that speaks before the handshake has been answered is not one of ours.
            LogWarn(service_ + ": closing connection of user " + std::to_string(user_) + " (" + ip_ +
                    "): data before the handshake");
            beast::error_code ec;
            beast::get_lowest_layer(ws_).socket().close(ec);
            return;
        }
        beast::get_lowest_layer(ws_).expires_never();
        websocket::stream_base::timeout t{};
        t.handshake_timeout = std::chrono::milliseconds(limits_.handshakeTimeoutMs);
        t.idle_timeout = std::chrono::milliseconds(limits_.idleTimeoutMs);
        t.keep_alive_pings = true;
        ws_.set_option(t);
        // Frames over the limit are refused by OnRead; this only bounds what Beast itself buffers.
        ws_.read_message_max(std::max<size_t>(limits_.maxFrameBytes * 64, 1 << 20));
        ws_.auto_fragment(false);
        ws_.set_option(websocket::stream_base::decorator(
            [](websocket::response_type& res) { res.set(beast::http::field::server, "ruvak-server"); }));
        ws_.async_accept(request_, [self = shared_from_this()](beast::error_code ec) { self->OnAccept(ec); });
    }

    // ---- Peer (any thread) ------------------------------------------------------------------------------

    void Send(OutFrame frame) override {
        bool post = false;
        bool overflow = false;
        {
            std::lock_guard lock(queueMutex_);
            if (closed_) return;
            int64_t due = 0;
            int64_t d = delay_ ? delay_() : 0;
            if (d > 0 || lastDueUs_ > 0) {
                due = std::max(SteadyUs() + std::max<int64_t>(d, 0), lastDueUs_);
                lastDueUs_ = due;
            }
            queuedBytes_ += frame.text->size();
            queue_.push_back({std::move(frame), due});
            overflow = queuedBytes_ > limits_.maxQueuedBytes;
            if (!flushPosted_) flushPosted_ = post = true;
        }
        if (overflow) return Close(kCloseSlowConsumer, "slow consumer: too much unsent data");
        if (post) net::post(executor_, [self = shared_from_this()] { self->Flush(); });
    }

    void Close(uint16_t code, std::string reason) override {
        std::deque<Queued> dropped;  // released after the lock: see TakeQueueLocked
        {
            std::lock_guard lock(queueMutex_);
            if (closed_) return;
            closed_ = true;
            closeRequested_ = true;
            if (code == kCloseSlowConsumer) dropped = TakeQueueLocked();
        }
        net::post(executor_, [self = shared_from_this(), code, reason = CleanReason(reason)] {
            self->BeginClose(code, reason);
        });
    }

    void Abort() override {
        {
            std::lock_guard lock(queueMutex_);
            closed_ = true;
            closeRequested_ = true;
        }
        net::post(executor_, [self = shared_from_this()] {
            if (self->ended_) return;
            if (!self->closeStarted_) {
                self->closeStarted_ = true;
                self->closeCode_ = kCloseGoingAway;
                self->closeReason_ = "server shutting down";
            }
            beast::error_code ignored;
            beast::get_lowest_layer(self->ws_).socket().close(ignored);
        });
    }

    const std::string& remoteIp() const override { return ip_; }

private:
    struct Queued {
        OutFrame frame;
        int64_t dueUs;
    };

    // ---- strand only -------------------------------------------------------------------------------------

    void OnAccept(beast::error_code ec) {
        if (ec) {
            LogInfo(service_ + ": handshake failed for user " + std::to_string(user_) + " (" + ip_ + "): " + ec.message());
            return;
        }
        opened_ = true;
        handler_->OnOpen(shared_from_this());
        Read();
    }

    // Reads frame by frame in pieces, so that an oversized frame is refused with a proper close handshake
    // (its rest is read and dropped) instead of a torn-down socket that could lose the close frame.
    void Read() {
        auto mb = buffer_.prepare(discarding_ ? 4096 : std::min<size_t>(limits_.maxFrameBytes + 1 - buffer_.size(), 4096));
        ws_.async_read_some(mb, [self = shared_from_this()](beast::error_code ec, std::size_t n) { self->OnRead(ec, n); });
    }

    void OnRead(beast::error_code ec, std::size_t n) {
        if (ec) return OnReadError(ec);
        buffer_.commit(n);
        bool done = ws_.is_message_done();
        if (discarding_ || closing_ || closeRequested_) {
            // After we asked to close, nothing more of the client's counts; read on until its close frame.
            buffer_.consume(buffer_.size());
            if (done) discarding_ = false;
            return Read();
        }
        if (buffer_.size() > limits_.maxFrameBytes) {
            buffer_.consume(buffer_.size());
            discarding_ = !done;
            Close(kCloseTooBig, "frame over " + std::to_string(limits_.maxFrameBytes) + " bytes");
            return Read();
        }
        if (!done) return Read();
        if (!ws_.got_text()) {
            buffer_.consume(buffer_.size());
            Close(kCloseUnsupported, "binary frame");
            return Read();
        }
        if (!bucket_.Take(std::chrono::steady_clock::now())) {
            buffer_.consume(buffer_.size());
            Close(kClosePolicy, "rate limit exceeded");
            return Read();
        }
        auto data = buffer_.data();
        handler_->OnFrame(std::string_view(static_cast<const char*>(data.data()), data.size()));
        buffer_.consume(buffer_.size());
        Read();
    }

    void OnReadError(beast::error_code ec) {
        SessionEnd end;
        if (closeStarted_) {
            end = {EndCause::ClosedByServer, closeCode_, closeReason_};
        } else if (ec == websocket::error::closed) {
            end.cause = EndCause::ClientClosed;
            end.code = ws_.reason().code;
        } else if (ec == beast::error::timeout) {
            end.cause = EndCause::TimedOut;
        } else if (ec == websocket::error::message_too_big) {
            // Beast has sent the close frame (1009) already.
            end = {EndCause::ClosedByServer, kCloseTooBig, "frame over " + std::to_string(limits_.maxFrameBytes) + " bytes"};
            LogClose(end.code, end.reason);
        } else if (ec.category() == beast::error_code(websocket::error::closed).category()) {
            // Bad framing, bad UTF-8 in a text frame and the like: Beast has failed the connection with the
            // matching close code.
            end = {EndCause::ClosedByServer, kCloseProtocol, "websocket protocol violation: " + ec.message()};
            LogClose(end.code, end.reason);
        } else {
            end.cause = EndCause::ConnectionLost;
        }
        End(end);
    }

    void End(const SessionEnd& end) {
        if (ended_) return;
        ended_ = true;
        std::deque<Queued> dropped;
        {
            std::lock_guard lock(queueMutex_);
            closed_ = true;
            dropped = TakeQueueLocked();
        }
        dropped.clear();
        timer_.cancel();
        // A write still in flight keeps its frame (current_) until it completes.
        auto handler = std::move(handler_);
        if (handler) handler->OnEnd(end);
    }

    void Flush() {
        {
            std::lock_guard lock(queueMutex_);
            flushPosted_ = false;
        }
        if (!writing_ && !timerArmed_) WriteNext();
    }

    void WriteNext() {
        if (ended_) return;
        {
            std::lock_guard lock(queueMutex_);
            if (queue_.empty()) {
                if (closing_ && !closeStarted_) StartCloseLocked();
                return;
            }
            int64_t due = queue_.front().dueUs;
            if (due > 0) {
                int64_t wait = due - SteadyUs();
                if (wait > 0) {
                    timerArmed_ = true;
                    timer_.expires_after(std::chrono::microseconds(wait));
                    timer_.async_wait([self = shared_from_this()](beast::error_code ec) {
                        self->timerArmed_ = false;
                        if (!ec) self->WriteNext();
                    });
                    return;
                }
            }
            current_ = std::move(queue_.front().frame);
            queuedBytes_ -= current_.text->size();
            queue_.pop_front();
        }
        writing_ = true;
        ws_.text(true);
        ws_.async_write(net::buffer(*current_.text), [self = shared_from_this()](beast::error_code ec, std::size_t) {
            self->OnWrite(ec);
        });
    }

    void OnWrite(beast::error_code ec) {
        writing_ = false;
        // Releasing the frame may complete another client's acknowledgement; never under our lock.
        current_ = {};
        if (ec) {
            beast::error_code ignored;
            beast::get_lowest_layer(ws_).socket().close(ignored);
            return;
        }
        WriteNext();
    }

    void BeginClose(uint16_t code, const std::string& reason) {
        if (ended_ || closing_) return;
        closing_ = true;
        closeCode_ = code;
        closeReason_ = reason;
        if (code == kCloseCut) {
            // A cut imitates a lost network: no close handshake, nothing more goes out.
            closeStarted_ = true;
            std::deque<Queued> dropped;
            {
                std::lock_guard lock(queueMutex_);
                dropped = TakeQueueLocked();
            }
            dropped.clear();
            beast::error_code ignored;
            beast::get_lowest_layer(ws_).socket().shutdown(net::socket_base::shutdown_both, ignored);
            beast::get_lowest_layer(ws_).socket().close(ignored);
            return;
        }
        if (code != kCloseGoingAway && code != kCloseNormal) LogClose(code, reason);
        if (!writing_ && !timerArmed_) WriteNext();
    }

    // Called with the queue lock held once everything queued before Close has gone out.
    void StartCloseLocked() {
        closeStarted_ = true;
        ws_.async_close(websocket::close_reason(static_cast<websocket::close_code>(closeCode_), closeReason_), [self = shared_from_this()](beast::error_code ec) {
            if (ec) {
                beast::error_code ignored;
                beast::get_lowest_layer(self->ws_).socket().close(ignored);
            }
        });
    }

    // Empties the queue into the caller's hands. The caller lets the frames go after unlocking: a released
    // frame may complete an acknowledgement, which sends to another session and takes that session's lock.
    std::deque<Queued> TakeQueueLocked() {
        std::deque<Queued> out;
        out.swap(queue_);
        queuedBytes_ = 0;
        return out;
    }

    void LogClose(uint16_t code, const std::string& reason) {
        LogWarn(service_ + ": closing connection of user " + std::to_string(user_) + " (" + ip_ + ") with " +
                std::to_string(code) + ": " + reason);
    }

    websocket::stream<beast::tcp_stream> ws_;
    net::any_io_executor executor_;
    beast::http::request<beast::http::string_body> request_;
    beast::flat_buffer buffer_;
    std::unique_ptr<SessionHandler> handler_;
    SessionLimits limits_;
    FrameBucket bucket_;
    std::string service_;
    std::string ip_;
    int64_t user_;
    DelaySampler delay_;
    net::steady_timer timer_;
    size_t early_;

    // Guarded by queueMutex_ (Send and Close come from any thread).
    std::mutex queueMutex_;
    std::deque<Queued> queue_;
    size_t queuedBytes_ = 0;
    int64_t lastDueUs_ = 0;
    bool flushPosted_ = false;
    bool closed_ = false;
    std::atomic<bool> closeRequested_{false};

    // Strand only.
    OutFrame current_;
    bool opened_ = false;
    bool discarding_ = false;  // the rest of an oversized frame is being read and dropped
    bool ended_ = false;
    bool writing_ = false;
    bool timerArmed_ = false;
    bool closing_ = false;
    bool closeStarted_ = false;
    uint16_t closeCode_ = kCloseNormal;
    std::string closeReason_;
};

}  // namespace

void RunWebSocketSession(std::unique_ptr<UpgradeContext> ctx, const SessionLimits& limits,
                         std::unique_ptr<SessionHandler> handler, std::string service, DelaySampler delay) {
    // The caller (the listener) runs on the connection's strand, so the handshake starts there too.
    std::make_shared<WsSession>(std::move(ctx), limits, std::move(handler), std::move(service), std::move(delay))->Start();
}

UpgradeHandler MakeWebSocketHandler(HandlerFactory factory, SessionLimits limits, std::string service, DelaySampler delay) {
    return [factory = std::move(factory), limits, service = std::move(service),
            delay = std::move(delay)](std::unique_ptr<UpgradeContext> ctx) {
        auto handler = factory(ctx->userId);
        if (!handler) return;  // the service is gone; dropping the context closes the connection
        RunWebSocketSession(std::move(ctx), limits, std::move(handler), service, delay);
    };
}

}  // namespace rv::server
