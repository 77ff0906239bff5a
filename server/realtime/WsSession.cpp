#include "server/realtime/WsSession.h"

#include <array>
#include <atomic>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/websocket.hpp>
#include <cstring>
#include <deque>
#include <mutex>
#include <optional>

#include "server/http/Upgrade.h"
#include "server/realtime/UserConnections.h"
#include "server/realtime/WsFrames.h"
#include "server/util/Log.h"

// Beast answers the upgrade handshake; the frames after it are read and written here on the socket itself.
// A relay sends many small frames to each client, and Beast writes each message with its own system call;
// here every frame queued for a client goes out in one gathered write, which on a busy relay is most of the
// work saved. The frames themselves are read and made by WsFrames.h (RFC 6455: clients mask, the server does
// not; text messages may be fragmented; control frames are answered as the standard says).

namespace rv::server {

namespace net = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;
using tcp = net::ip::tcp;

namespace {

int64_t SteadyUs() {
    using namespace std::chrono;
    return duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count();
}

// Close reasons travel in a control frame (at most 123 bytes of text) and in log lines: printable ASCII only.
std::string CleanReason(std::string_view in) {
    return Printable(in, 120);
}

constexpr size_t kMaxBatch = 64;      // frames per gathered write
constexpr size_t kReadBuffer = 2048;  // the read buffer of a connection; it grows for a larger frame

class WsSession final : public Peer, public std::enable_shared_from_this<WsSession> {
public:
    WsSession(std::unique_ptr<UpgradeContext> ctx, const SessionLimits& limits,
              std::unique_ptr<SessionHandler> handler, std::string service, DelaySampler delay,
              std::shared_ptr<UserConnections> connections)
        : ws_(std::in_place, std::move(ctx->stream)),
          executor_(ws_->get_executor()),
          socket_(executor_),
          request_(std::move(ctx->request)),
          handler_(std::move(handler)),
          limits_(limits),
          bucket_(limits.framesPerSecond, limits.burst),
          reader_(limits.maxFrameBytes),
          service_(std::move(service)),
          ip_(ctx->remoteIp),
          user_(ctx->userId),
          delay_(std::move(delay)),
          delayTimer_(executor_),
          idleTimer_(executor_),
          guardTimer_(executor_),
          early_(ctx->buffer.size()),
          connections_(std::move(connections)),
          owner_{ctx->userId, std::move(ctx->session), std::move(ctx->deviceId)},
          connection_(std::move(ctx->connection)) {}

    ~WsSession() override {
        // Only when the io_context goes away under a session (no orderly shutdown): the handler still
        // hears that its connection ended.
        if (opened_ && !ended_ && handler_)
            handler_->OnEnd({EndCause::Shutdown, kCloseGoingAway, "shutdown"});
    }

    void Start() {
        if (early_ > 0) {
            // A client that speaks before the handshake has been answered is not one of ours.
            LogWarn(service_ + ": closing connection of user " + std::to_string(user_) + " (" + ip_ +
                    "): data before the handshake");
            beast::error_code ec;
            Socket().close(ec);
            return;
        }
        beast::get_lowest_layer(*ws_).expires_never();
        websocket::stream_base::timeout t{};
        t.handshake_timeout = std::chrono::milliseconds(limits_.handshakeTimeoutMs);
        t.idle_timeout = websocket::stream_base::none();
        t.keep_alive_pings = false;
        ws_->set_option(t);
        ws_->set_option(websocket::stream_base::decorator(
            [](websocket::response_type& res) { res.set(beast::http::field::server, "ruvak-server"); }));
        ws_->async_accept(request_,
                          [self = shared_from_this()](beast::error_code ec) { self->OnAccept(ec); });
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
            pendingBytes_ += frame.text->size();
            queue_.push_back({std::move(frame), due});
            overflow = pendingBytes_ > limits_.maxQueuedBytes;
            if (!flushPosted_) flushPosted_ = post = true;
        }
        if (overflow) {
            Close(kCloseSlowConsumer, "slow consumer: too much unsent data");
        } else if (post) {
            net::post(executor_, [self = shared_from_this()] { self->Flush(); });
        }
    }

    void Close(uint16_t code, std::string reason) override {
        std::deque<Queued> dropped;  // released after the lock: see TakeQueueLocked
        {
            std::lock_guard lock(queueMutex_);
            if (closed_) return;
            closed_ = true;
            closeRequested_ = true;
            if (code == kCloseSlowConsumer || code == kCloseCut) dropped = TakeQueueLocked();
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
            self->SetEnd({EndCause::ClosedByServer, kCloseGoingAway, "server shutting down"});
            self->Drop();
        });
    }

    const std::string& remoteIp() const override { return ip_; }

private:
    struct Queued {
        OutFrame frame;
        int64_t dueUs;
    };

    tcp::socket& Socket() { return ws_ ? beast::get_lowest_layer(*ws_).socket() : socket_; }

    // ---- strand only -------------------------------------------------------------------------------------

    void OnAccept(beast::error_code ec) {
        if (ec) {
            LogInfo(service_ + ": handshake failed for user " + std::to_string(user_) + " (" + ip_ +
                    "): " + ec.message());
            return;
        }
        // From here on only the socket is needed: Beast's stream state and the request go, which keeps an
        // idle connection small.
        socket_ = beast::get_lowest_layer(*ws_).release_socket();
        ws_.reset();
        request_ = {};
        opened_ = true;
        in_.resize(kReadBuffer);
        lastHeardUs_ = SteadyUs();
        handler_->OnOpen(shared_from_this());
        if (connections_)
            registration_ =
                connections_->Add(service_, std::move(owner_), shared_from_this(), limits_.maxPerUser);
        ArmIdle();
        Read();
    }

    // The first reason a connection ends is the one its handler hears.
    void SetEnd(SessionEnd end) {
        if (haveEndInfo_) return;
        endInfo_ = std::move(end);
        haveEndInfo_ = true;
    }

    // ---- reading -----------------------------------------------------------------------------------------

    void Read() {
        if (dropped_) return;
        if (in_.size() - inLen_ < kReadBuffer / 4) in_.resize(std::max(in_.size() * 2, inLen_ + kReadBuffer));
        Socket().async_read_some(
            net::buffer(in_.data() + inLen_, in_.size() - inLen_),
            [self = shared_from_this()](beast::error_code ec, size_t n) { self->OnRead(ec, n); });
    }

    void OnRead(beast::error_code ec, size_t n) {
        if (ec) return OnReadError(ec);
        inLen_ += n;
        lastHeardUs_ = SteadyUs();
        pingSent_ = false;
        size_t used = failing_ ? inLen_ : Parse();
        // Dropped while handling these frames: no read is pending any more, so the end comes from here.
        if (dropped_) return End();
        if (used) {
            std::memmove(in_.data(), in_.data() + used, inLen_ - used);
            inLen_ -= used;
        }
        // A buffer grown for one large frame shrinks again once it is empty.
        if (inLen_ == 0 && in_.size() > 4 * kReadBuffer) {
            in_.resize(kReadBuffer);
            in_.shrink_to_fit();
        }
        Read();
    }

    // Handles every complete frame in the buffer; returns the bytes used.
    size_t Parse() {
        size_t pos = 0;
        while (!dropped_ && !failing_) {
            size_t used = 0;
            WsEvent ev = reader_.Next(in_.data() + pos, inLen_ - pos, used);
            pos += used;
            if (ev.kind == WsEvent::Kind::NeedMore) {
                // Room for the whole frame, which may be larger than the buffer.
                if (pos + ev.need > in_.size()) in_.resize(pos + ev.need);
                break;
            }
            OnEvent(ev);
        }
        return failing_ ? inLen_ : pos;
    }

    void OnEvent(const WsEvent& ev) {
        using Kind = WsEvent::Kind;
        switch (ev.kind) {
            case Kind::Text:
                return Deliver(ev.text);
            case Kind::Binary:
                return Close(kCloseUnsupported, "binary frame");
            case Kind::TooBig:
                // Its payload is read and dropped; then the close goes out properly (a torn-down socket could
                // lose the close frame).
                return Close(kCloseTooBig, "frame over " + std::to_string(limits_.maxFrameBytes) + " bytes");
            case Kind::Ping:
                if (!CountFrame()) return;
                return QueuePong(ev.text);
            case Kind::Pong:
                CountFrame();
                return;
            case Kind::Close:
                return OnCloseFrame(ev.code);
            case Kind::Fail:
                return FailConnection(ev.code, ev.text);
            case Kind::NeedMore:
                return;
        }
    }

    // Every frame of the client counts against its rate limit, control frames included; false when the
    // frame is not to be handled (over the limit, or the connection is closing).
    bool CountFrame() {
        if (closeRequested_ || closing_) return false;  // after we asked to close, nothing more counts
        if (bucket_.Take(std::chrono::steady_clock::now())) return true;
        Close(kClosePolicy, "rate limit exceeded");
        return false;
    }

    void Deliver(std::string_view text) {
        if (CountFrame()) handler_->OnFrame(text);
    }

    void OnCloseFrame(uint16_t code) {
        if (code == kWsNoStatus) code = kCloseNormal;
        peerClosed_ = true;
        closing_ = true;  // nothing the client sends after its close counts
        SetEnd({EndCause::ClientClosed, code, ""});
        if (closeSent_) return Drop();  // the answer to our close: the handshake is complete
        {
            std::lock_guard lock(queueMutex_);
            closed_ = true;
        }
        // Answer with the client's code (or with our own close, if one is on its way already).
        SendCloseFrame(code, "");
    }

    void OnReadError(beast::error_code) {
        SetEnd({timedOut_ ? EndCause::TimedOut : EndCause::ConnectionLost, 0, ""});
        End();
    }

    // Broken framing: what follows cannot be read, so the close goes out and the connection ends with it.
    void FailConnection(uint16_t code, std::string_view why) {
        failing_ = true;
        Close(code, "websocket protocol violation: " + std::string(why));
    }

    // ---- writing -----------------------------------------------------------------------------------------

    void Flush() {
        {
            std::lock_guard lock(queueMutex_);
            flushPosted_ = false;
        }
        if (!writing_) WriteNext();
    }

    // At most one pong waits: a newer ping replaces the answer to an older one, as the standard allows.
    void QueuePong(std::string_view payload) {
        if (closeFrameQueued_ || dropped_) return;
        bool overflow;
        {
            std::lock_guard lock(queueMutex_);
            if (!pongPending_) pendingBytes_ += kControlBytes;
            overflow = pendingBytes_ > limits_.maxQueuedBytes;
        }
        pongPending_ = true;
        pong_.assign(payload);
        if (overflow) return Close(kCloseSlowConsumer, "slow consumer: too much unsent data");
        if (!writing_) WriteNext();
    }

    void QueuePing() {
        if (closeFrameQueued_ || dropped_ || pingPending_) return;
        pingPending_ = true;
        {
            std::lock_guard lock(queueMutex_);
            pendingBytes_ += kControlBytes;
        }
        if (!writing_) WriteNext();
    }

    void WriteNext() {
        if (ended_ || dropped_ || writing_) return;
        batch_.clear();
        heads_.clear();
        bufs_.clear();
        bool more = false;
        int64_t waitUs = 0;
        {
            std::lock_guard lock(queueMutex_);
            // Nothing goes out after a close frame.
            if (!closeFrameQueued_) {
                int64_t now = 0;
                while (!queue_.empty() && batch_.size() < kMaxBatch) {
                    int64_t due = queue_.front().dueUs;
                    if (due > 0) {
                        if (!now) now = SteadyUs();
                        if (due > now) {
                            waitUs = due - now;
                            break;
                        }
                    }
                    batch_.push_back(std::move(queue_.front().frame));
                    queue_.pop_front();
                }
                more = !queue_.empty();
            }
        }
        bool control = pongPending_ || pingPending_ || (closeFrameQueued_ && !closeInWrite_ && !closeSent_);
        if (batch_.empty() && !control) {
            if (waitUs > 0 && !timerArmed_) {
                timerArmed_ = true;
                delayTimer_.expires_after(std::chrono::microseconds(waitUs));
                delayTimer_.async_wait([self = shared_from_this()](beast::error_code ec) {
                    self->timerArmed_ = false;
                    if (!ec) self->WriteNext();
                });
            }
            // Everything queued before the close has gone: now the close itself.
            if (!more && waitUs == 0 && closing_ && !closeFrameQueued_ && closeCodeSet_)
                SendCloseFrame(closeCode_, closeReason_);
            return;
        }
        heads_.reserve(batch_.size());
        inWriteBytes_ = 0;
        for (const auto& f : batch_) {
            heads_.emplace_back(kWsText, f.text->size());
            bufs_.push_back(net::buffer(heads_.back().b.data(), heads_.back().n));
            bufs_.push_back(net::buffer(*f.text));
            inWriteBytes_ += f.text->size();
        }
        // Control frames after the data: a close frame must be the last thing written.
        writingControl_.clear();
        if (pongPending_) {
            AppendFrame(writingControl_, kWsPong, pong_);
            pongPending_ = false;
            inWriteBytes_ += kControlBytes;
        }
        if (pingPending_) {
            AppendFrame(writingControl_, kWsPing, {});
            pingPending_ = false;
            inWriteBytes_ += kControlBytes;
        }
        if (closeFrameQueued_ && !closeSent_) {
            writingControl_ += closeFrame_;
            closeInWrite_ = true;
        }
        if (!writingControl_.empty()) bufs_.push_back(net::buffer(writingControl_));
        writing_ = true;
        writeStartUs_ = SteadyUs();
        ArmStall();
        net::async_write(Socket(), bufs_,
                         [self = shared_from_this()](beast::error_code ec, size_t) { self->OnWrite(ec); });
    }

    static void AppendFrame(std::string& out, uint8_t opcode, std::string_view payload) {
        WsHeader h(opcode, payload.size());
        out.append(reinterpret_cast<const char*>(h.b.data()), h.n);
        out.append(payload);
    }

    void OnWrite(beast::error_code ec) {
        writing_ = false;
        // Releasing the frames may be the last reference to them; never under our lock.
        batch_.clear();
        {
            std::lock_guard lock(queueMutex_);
            pendingBytes_ -= std::min(pendingBytes_, inWriteBytes_);
        }
        inWriteBytes_ = 0;
        if (ec) return Drop();
        if (closeInWrite_) {
            closeInWrite_ = false;
            closeSent_ = true;
            if (peerClosed_ || failing_) return Drop();
            // Wait for the client's answer, but not for ever.
            guardTimer_.expires_after(std::chrono::milliseconds(limits_.handshakeTimeoutMs));
            guardTimer_.async_wait([self = shared_from_this()](beast::error_code e) {
                if (!e) self->Drop();
            });
            return;
        }
        WriteNext();
    }

    void BeginClose(uint16_t code, const std::string& reason) {
        if (ended_ || closing_ || dropped_) return;
        closing_ = true;
        SetEnd({EndCause::ClosedByServer, code, reason});
        if (code == kCloseCut) {
            // A cut imitates a lost network: no close handshake, nothing more goes out.
            return Drop();
        }
        if (code != kCloseGoingAway && code != kCloseNormal) LogClose(code, reason);
        closeCode_ = code;
        closeReason_ = reason;
        closeCodeSet_ = true;
        // What was queued before the close goes out first.
        if (!writing_) WriteNext();
    }

    void SendCloseFrame(uint16_t code, const std::string& reason) {
        if (closeFrameQueued_) return;
        closeFrameQueued_ = true;
        std::string body(2, '\0');
        body[0] = char(code >> 8);
        body[1] = char(code & 0xff);
        body += reason;
        closeFrame_.clear();
        AppendFrame(closeFrame_, kWsClose, body);
        if (!writing_) WriteNext();
    }

    // ---- time-outs and the end ---------------------------------------------------------------------------

    void ArmIdle() {
        if (limits_.idleTimeoutMs <= 0) return;
        int64_t due = lastHeardUs_ + limits_.idleTimeoutMs * 1000;
        idleTimer_.expires_after(std::chrono::microseconds(std::max<int64_t>(due - SteadyUs(), 1000)));
        idleTimer_.async_wait([self = shared_from_this()](beast::error_code ec) {
            if (ec || self->ended_ || self->dropped_) return;
            int64_t silent = SteadyUs() - self->lastHeardUs_;
            if (silent >= self->limits_.idleTimeoutMs * 1000) {
                if (self->pingSent_) {
                    // Pinged a whole idle period ago and still nothing.
                    self->timedOut_ = true;
                    return self->Drop();
                }
                self->pingSent_ = true;
                self->lastHeardUs_ = SteadyUs();  // the ping gets its own idle period
                self->QueuePing();
            }
            self->ArmIdle();
        });
    }

    // A client that does not read leaves our write unfinished: after the stall limit it is dropped, without
    // a close frame (there is no way to write one) and with a reset, so its unsent data goes at once.
    void ArmStall() {
        if (stallArmed_ || limits_.writeStallMs <= 0) return;
        stallArmed_ = true;
        int64_t due = writeStartUs_ + limits_.writeStallMs * 1000;
        guardTimer_.expires_after(std::chrono::microseconds(std::max<int64_t>(due - SteadyUs(), 1000)));
        guardTimer_.async_wait([self = shared_from_this()](beast::error_code ec) {
            self->stallArmed_ = false;
            if (ec || self->ended_ || self->dropped_ || !self->writing_) return;
            if (SteadyUs() - self->writeStartUs_ < self->limits_.writeStallMs * 1000) return self->ArmStall();
            self->LogClose(kCloseSlowConsumer, "writes stalled");
            self->SetEnd({EndCause::ClosedByServer, kCloseSlowConsumer, "slow consumer: writes stalled"});
            beast::error_code ignored;
            self->Socket().set_option(net::socket_base::linger(true, 0), ignored);
            self->Drop();
        });
    }

    // Closes the socket; the pending read then fails and ends the session.
    void Drop() {
        if (dropped_) return;
        dropped_ = true;
        {
            std::lock_guard lock(queueMutex_);
            closed_ = true;
        }
        beast::error_code ignored;
        Socket().shutdown(tcp::socket::shutdown_both, ignored);
        Socket().close(ignored);
        delayTimer_.cancel();
        idleTimer_.cancel();
        guardTimer_.cancel();
    }

    void End() {
        if (ended_) return;
        ended_ = true;
        Drop();
        if (registration_) connections_->Remove(registration_);
        std::deque<Queued> dropped;
        {
            std::lock_guard lock(queueMutex_);
            dropped = TakeQueueLocked();
        }
        dropped.clear();
        if (timedOut_) endInfo_.cause = EndCause::TimedOut;
        auto handler = std::move(handler_);
        if (handler) handler->OnEnd(endInfo_);
    }

    // Empties the queue into the caller's hands. The caller lets the frames go after unlocking: the last
    // reference to a shared frame is freed there, not under our lock.
    std::deque<Queued> TakeQueueLocked() {
        std::deque<Queued> out;
        out.swap(queue_);
        pendingBytes_ = 0;
        return out;
    }

    void LogClose(uint16_t code, const std::string& reason) {
        LogWarn(service_ + ": closing connection of user " + std::to_string(user_) + " (" + ip_ + ") with " +
                std::to_string(code) + ": " + reason);
    }

    // A control frame as the slow-consumer limit counts it: header and the largest payload.
    static constexpr size_t kControlBytes = 2 + 125;

    std::optional<websocket::stream<beast::tcp_stream>> ws_;  // for the handshake only
    net::any_io_executor executor_;
    tcp::socket socket_;  // the connection once the handshake is done
    beast::http::request<beast::http::string_body> request_;
    std::unique_ptr<SessionHandler> handler_;
    SessionLimits limits_;
    FrameBucket bucket_;
    WsReader reader_;
    std::string service_;
    std::string ip_;
    int64_t user_;
    DelaySampler delay_;
    net::steady_timer delayTimer_;
    net::steady_timer idleTimer_;
    // Watches a write that may stall and then, once our close is written, the wait for the client's answer:
    // never both at once, as nothing is written after the close.
    net::steady_timer guardTimer_;
    size_t early_;
    // Where the connection is registered by its user and session (the cap, the closes of ended sessions).
    std::shared_ptr<UserConnections> connections_;
    ConnectionOwner owner_;  // until it is registered
    uint64_t registration_ = 0;

    // Guarded by queueMutex_ (Send and Close come from any thread).
    std::mutex queueMutex_;
    std::deque<Queued> queue_;
    size_t pendingBytes_ = 0;  // queued, being written, and control frames waiting
    int64_t lastDueUs_ = 0;
    bool flushPosted_ = false;
    bool closed_ = false;
    std::atomic<bool> closeRequested_{false};

    // Strand only.
    std::vector<char> in_;
    size_t inLen_ = 0;
    std::vector<OutFrame> batch_;
    std::vector<WsHeader> heads_;
    std::vector<net::const_buffer> bufs_;
    size_t inWriteBytes_ = 0;
    std::string pong_;  // the payload of the pong waiting to go
    bool pongPending_ = false;
    bool pingPending_ = false;
    std::string closeFrame_, writingControl_;
    int64_t lastHeardUs_ = 0;
    int64_t writeStartUs_ = 0;
    bool pingSent_ = false;
    bool timedOut_ = false;
    bool opened_ = false;
    bool ended_ = false;
    bool dropped_ = false;
    bool writing_ = false;
    bool timerArmed_ = false;
    bool stallArmed_ = false;
    bool closing_ = false;
    bool closeFrameQueued_ = false;
    bool closeInWrite_ = false;
    bool closeCodeSet_ = false;
    bool peerClosed_ = false;
    bool failing_ = false;
    bool closeSent_ = false;
    bool haveEndInfo_ = false;
    SessionEnd endInfo_;
    uint16_t closeCode_ = kCloseNormal;
    std::string closeReason_;
    std::shared_ptr<void> connection_;  // counts this connection in the listener's caps until it closes
};

}  // namespace

void RunWebSocketSession(std::unique_ptr<UpgradeContext> ctx, const SessionLimits& limits,
                         std::unique_ptr<SessionHandler> handler, std::string service, DelaySampler delay,
                         std::shared_ptr<UserConnections> connections) {
    // The caller (the listener) runs on the connection's strand, so the handshake starts there too.
    std::make_shared<WsSession>(std::move(ctx), limits, std::move(handler), std::move(service),
                                std::move(delay), std::move(connections))
        ->Start();
}

UpgradeHandler MakeWebSocketHandler(HandlerFactory factory, SessionLimits limits, std::string service,
                                    std::shared_ptr<UserConnections> connections, DelaySampler delay) {
    return [factory = std::move(factory), limits, service = std::move(service),
            connections = std::move(connections),
            delay = std::move(delay)](std::unique_ptr<UpgradeContext> ctx) {
        auto handler = factory(ctx->userId);
        if (!handler) return;  // the service is gone; dropping the context closes the connection
        RunWebSocketSession(std::move(ctx), limits, std::move(handler), service, delay, connections);
    };
}

}  // namespace rv::server
