/*
 * Runs one WebSocket connection of the load benchmark on Beast's stream: text frames read go to a
 * SessionHandler, and frames given to Send wait in a queue and leave one message per write. Send
 * and Close may come from another thread, so they change only the queue's state under the mutex
 * and post the rest to the stream's executor, where reads, writes and the ending run. WriteNext
 * empties the queue before it starts a closing handshake. A failed read is the one way into End,
 * which tells the handler the cause.
 */
#include "bench/beast_session.h"

#include <boost/asio/post.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/websocket.hpp>
#include <deque>
#include <mutex>

#include "server/http/Upgrade.h"

namespace rv::bench {

namespace net = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;
using namespace rv::server;

namespace {

class BeastSession final : public Peer, public std::enable_shared_from_this<BeastSession> {
public:
    BeastSession(std::unique_ptr<UpgradeContext> ctx, const SessionLimits& limits,
                 std::unique_ptr<SessionHandler> handler)
        : ws_(std::move(ctx->stream)),
          request_(std::move(ctx->request)),
          ip_(ctx->remoteIp),
          handler_(std::move(handler)),
          limits_(limits),
          bucket_(limits.framesPerSecond, limits.burst) {}

    // Needs a session already held by a shared_ptr, since shared_from_this is used here. If the
    // accept fails, the handler hears neither OnOpen nor OnEnd.
    void Start() {
        // The websocket stream keeps its own timeouts, set below, so the TCP stream's timer must
        // be off beside them.
        beast::get_lowest_layer(ws_).expires_never();
        websocket::stream_base::timeout t{};
        t.handshake_timeout = std::chrono::milliseconds(limits_.handshakeTimeoutMs);
        // With idleTimeoutMs at 30000, the ping goes out after 30 s of silence and the connection
        // is dropped after 60 s.
        t.idle_timeout = std::chrono::milliseconds(2 * limits_.idleTimeoutMs);
        t.keep_alive_pings = true;  // a ping after half the idle time, as our own session does
        ws_.set_option(t);
        ws_.read_message_max(limits_.maxFrameBytes);
        ws_.auto_fragment(false);
        ws_.text(true);
        ws_.async_accept(request_, [self = shared_from_this()](beast::error_code ec) {
            if (ec) return;
            self->opened_ = true;
            self->handler_->OnOpen(self);
            self->Read();
        });
    }

    void Send(OutFrame frame) override {
        bool overflow = false, post = false;
        {
            std::lock_guard lock(mutex_);
            if (closed_) return;
            queuedBytes_ += frame.text->size();
            queue_.push_back(std::move(frame));
            overflow = queuedBytes_ > limits_.maxQueuedBytes;
            // One posted Flush serves the frames queued before it runs.
            if (!flushPosted_) flushPosted_ = post = true;
        }
        // The lock is released by now because Close takes the same mutex. The frame that overflows
        // stays queued.
        if (overflow)
            Close(kCloseSlowConsumer, "slow consumer");
        else if (post)
            net::post(ws_.get_executor(), [self = shared_from_this()] { self->Flush(); });
    }

    void Close(uint16_t code, std::string reason) override {
        {
            std::lock_guard lock(mutex_);
            if (closed_) return;
            // Set on the caller's thread, so later Sends are dropped at once and the first code
            // and reason stand.
            closed_ = true;
        }
        net::post(ws_.get_executor(), [self = shared_from_this(), code, reason = std::move(reason)] {
            self->closeCode_ = code;
            // A control frame holds 125 bytes, two of them the code, so 120 bytes of reason fit.
            self->closeReason_ = reason.substr(0, 120);
            self->closePending_ = true;
            // Noted before the read fails, or End would take the client's answering close for the
            // cause.
            if (!self->end_.code) self->end_ = {EndCause::ClosedByServer, code, self->closeReason_};
            if (!self->writing_) self->WriteNext();
        });
    }

    void Abort() override {
        net::post(ws_.get_executor(), [self = shared_from_this()] {
            beast::error_code ignored;
            beast::get_lowest_layer(self->ws_).socket().close(ignored);
        });
    }

    const std::string& remoteIp() const override { return ip_; }

private:
    void Read() {
        ws_.async_read(in_, [self = shared_from_this()](beast::error_code ec, size_t) { self->OnRead(ec); });
    }

    void OnRead(beast::error_code ec) {
        if (ec) return End(ec);
        auto data = in_.data();
        std::string_view text(static_cast<const char*>(data.data()), data.size());
        if (!ws_.got_text()) {
            Close(kCloseUnsupported, "binary frame");
        } else if (!bucket_.Take(std::chrono::steady_clock::now())) {
            Close(kClosePolicy, "rate limit exceeded");
        } else if (!closePending_) {
            handler_->OnFrame(text);
        }
        // The view passed to OnFrame points into this buffer and ends here. Reading goes on after
        // a Close to take in the client's answer.
        in_.consume(in_.size());
        Read();
    }

    void Flush() {
        {
            std::lock_guard lock(mutex_);
            // Cleared before the queue is looked at: a Send from here on posts a new flush, so its
            // frame is not left waiting.
            flushPosted_ = false;
        }
        if (!writing_) WriteNext();
    }

    void WriteNext() {
        if (writing_ || ended_) return;
        {
            std::lock_guard lock(mutex_);
            if (!queue_.empty()) {
                current_ = std::move(queue_.front());
                queue_.pop_front();
                queuedBytes_ -= current_.text->size();
            }
        }
        if (current_.text) {
            writing_ = true;
            ws_.async_write(net::buffer(*current_.text),
                            [self = shared_from_this()](beast::error_code ec, size_t) {
                                self->writing_ = false;
                                // Emptied so that WriteNext, finding the queue empty, does not
                                // send the old frame again.
                                self->current_ = {};
                                if (ec) return;
                                self->WriteNext();
                            });
            return;
        }
        if (closePending_ && !closeStarted_) {
            closeStarted_ = true;
            websocket::close_reason why;
            why.code = closeCode_;
            why.reason = closeReason_;
            ws_.async_close(why, [](beast::error_code) {});
        }
    }

    void End(beast::error_code ec) {
        if (ended_) return;
        ended_ = true;
        {
            std::lock_guard lock(mutex_);
            closed_ = true;
            queue_.clear();
        }
        if (!end_.code) {
            if (ec == websocket::error::closed)
                end_ = {EndCause::ClientClosed, uint16_t(ws_.reason().code), ""};
            else
                end_ = {EndCause::ConnectionLost, 0, ""};
        }
        if (opened_) handler_->OnEnd(end_);
        // The handler was given the session in OnOpen; destroying it here also drops a reference
        // it may have kept.
        handler_.reset();
    }

    websocket::stream<beast::tcp_stream> ws_;
    beast::http::request<beast::http::string_body> request_;
    std::string ip_;
    std::unique_ptr<SessionHandler> handler_;
    SessionLimits limits_;
    FrameBucket bucket_;

    std::mutex mutex_;  // the queue: Send and Close come from any thread
    std::deque<OutFrame> queue_;
    size_t queuedBytes_ = 0;
    bool flushPosted_ = false;
    bool closed_ = false;

    // The connection's own thread only.
    beast::flat_buffer in_;
    OutFrame current_;
    bool opened_ = false, writing_ = false, ended_ = false;
    bool closePending_ = false, closeStarted_ = false;
    uint16_t closeCode_ = kCloseNormal;
    std::string closeReason_;
    SessionEnd end_;
};

}  // namespace

UpgradeHandler MakeBeastHandler(std::function<std::unique_ptr<SessionHandler>(int64_t)> factory,
                                SessionLimits limits) {
    return [factory = std::move(factory), limits](std::unique_ptr<UpgradeContext> ctx) {
        auto handler = factory(ctx->userId);
        // No owner is stored: the pending operations hold the session through their captured
        // pointers.
        std::make_shared<BeastSession>(std::move(ctx), limits, std::move(handler))->Start();
    };
}

}  // namespace rv::bench
