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
#include "server/util/Log.h"

// Beast answers the upgrade handshake; the frames after it are read and written here on the socket itself.
// A relay sends many small frames to each client, and Beast writes each message with its own system call;
// here every frame queued for a client goes out in one gathered write, which on a busy relay is most of the
// work saved. Frames follow RFC 6455: clients mask, the server does not; text frames may be fragmented;
// control frames (ping, pong, close) are answered as the standard says.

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
    std::string out;
    for (char c : in) {
        if (out.size() >= 120) break;
        out.push_back(c >= 0x20 && c < 0x7f ? c : '?');
    }
    return out;
}

enum Opcode : uint8_t { kContinuation = 0, kText = 1, kBinary = 2, kClose = 8, kPing = 9, kPong = 10 };

// A frame header as the server writes it (never masked): at most 10 bytes.
struct Header {
    std::array<uint8_t, 10> b;
    size_t n = 0;
    Header(uint8_t opcode, size_t len) {
        b[0] = uint8_t(0x80 | opcode);
        if (len < 126) {
            b[1] = uint8_t(len);
            n = 2;
        } else if (len <= 0xffff) {
            b[1] = 126;
            b[2] = uint8_t(len >> 8);
            b[3] = uint8_t(len);
            n = 4;
        } else {
            b[1] = 127;
            for (int i = 0; i < 8; ++i)
                b[2 + i] = uint8_t(uint64_t(len) >> (56 - 8 * i));
            n = 10;
        }
    }
};

constexpr size_t kMaxBatch = 64;      // frames per gathered write
constexpr size_t kReadBuffer = 2048;  // the read buffer of a connection; it grows for a larger frame

class WsSession final : public Peer, public std::enable_shared_from_this<WsSession> {
public:
    WsSession(std::unique_ptr<UpgradeContext> ctx, const SessionLimits& limits,
              std::unique_ptr<SessionHandler> handler, std::string service, DelaySampler delay)
        : ws_(std::in_place, std::move(ctx->stream)),
          executor_(ws_->get_executor()),
          socket_(executor_),
          request_(std::move(ctx->request)),
          handler_(std::move(handler)),
          limits_(limits),
          bucket_(limits.framesPerSecond, limits.burst),
          service_(std::move(service)),
          ip_(ctx->remoteIp),
          user_(ctx->userId),
          delay_(std::move(delay)),
          delayTimer_(executor_),
          idleTimer_(executor_),
          closeTimer_(executor_),
          early_(ctx->buffer.size()),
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
            if (!self->haveEndInfo_) {
                self->endInfo_ = {EndCause::ClosedByServer, kCloseGoingAway, "server shutting down"};
                self->haveEndInfo_ = true;
            }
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
        ArmIdle();
        Read();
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
        while (!dropped_) {
            if (skip_ > 0) {  // the rest of an oversized frame
                size_t k = std::min<size_t>(skip_, inLen_ - pos);
                pos += k;
                skip_ -= k;
                if (skip_ > 0) break;
                continue;
            }
            const auto* p = reinterpret_cast<const uint8_t*>(in_.data() + pos);
            size_t avail = inLen_ - pos;
            if (avail < 2) break;
            bool fin = p[0] & 0x80;
            uint8_t opcode = p[0] & 0x0f;
            bool masked = p[1] & 0x80;
            uint64_t len = p[1] & 0x7f;
            size_t hs = 2;
            if (len == 126) hs = 4;
            if (len == 127) hs = 10;
            hs += 4;
            if (avail < hs) break;
            if (len == 126) len = (uint64_t(p[2]) << 8) | p[3];
            if (len == 127) {
                len = 0;
                for (int i = 0; i < 8; ++i)
                    len = (len << 8) | p[2 + i];
            }
            if (p[0] & 0x70) return FailConnection("reserved bits set"), inLen_;
            if (!masked) return FailConnection("unmasked frame from a client"), inLen_;
            bool control = opcode >= 8;
            if (control && (!fin || len > 125)) return FailConnection("bad control frame"), inLen_;
            if (!control && len + (inMessage_ ? message_.size() : 0) > limits_.maxFrameBytes) {
                // Read the rest and drop it, then close properly: a torn-down socket could lose the close
                // frame.
                skip_ = len;
                pos += hs;
                inMessage_ = false;
                message_.clear();
                Close(kCloseTooBig, "frame over " + std::to_string(limits_.maxFrameBytes) + " bytes");
                continue;
            }
            if (avail < hs + len) {
                // Not all here yet; make room for the whole frame.
                if (hs + len > in_.size()) in_.resize(hs + len);
                break;
            }
            char* payload = in_.data() + pos + hs;
            const uint8_t* key = p + hs - 4;
            for (size_t i = 0; i < len; ++i)
                payload[i] = char(uint8_t(payload[i]) ^ key[i & 3]);
            pos += hs + len;
            OnFrame(opcode, fin, std::string_view(payload, size_t(len)));
            if (failing_) return inLen_;
        }
        return pos;
    }

    void OnFrame(uint8_t opcode, bool fin, std::string_view payload) {
        switch (opcode) {
            case kText:
                if (inMessage_) return FailConnection("text frame inside a fragmented message");
                if (fin) return Deliver(payload);
                inMessage_ = true;
                message_.assign(payload);
                return;
            case kContinuation:
                if (!inMessage_) return FailConnection("continuation without a message");
                message_.append(payload);
                if (fin) {
                    inMessage_ = false;
                    std::string m = std::move(message_);
                    message_.clear();
                    Deliver(m);
                }
                return;
            case kBinary:
                return Close(kCloseUnsupported, "binary frame");
            case kPing:
                return QueueControl(kPong, payload);
            case kPong:
                return;
            case kClose:
                return OnCloseFrame(payload);
            default:
                return FailConnection("unknown opcode");
        }
    }

    void Deliver(std::string_view text) {
        if (closeRequested_ || closing_)
            return;  // after we asked to close, nothing more of the client's counts
        if (!bucket_.Take(std::chrono::steady_clock::now()))
            return Close(kClosePolicy, "rate limit exceeded");
        handler_->OnFrame(text);
    }

    void OnCloseFrame(std::string_view payload) {
        uint16_t code = kCloseNormal;
        if (payload.size() >= 2) code = uint16_t((uint8_t(payload[0]) << 8) | uint8_t(payload[1]));
        peerClosed_ = true;
        closing_ = true;  // nothing the client sends after its close counts
        if (!haveEndInfo_) {
            endInfo_ = {EndCause::ClientClosed, code, ""};
            haveEndInfo_ = true;
        }
        if (closeSent_) return Drop();  // the answer to our close: the handshake is complete
        {
            std::lock_guard lock(queueMutex_);
            closed_ = true;
        }
        // Answer with the client's code (or with our own close, if one is on its way already).
        std::string body(2, '\0');
        body[0] = char(code >> 8);
        body[1] = char(code & 0xff);
        SendCloseFrame(body);
    }

    void OnReadError(beast::error_code) {
        if (!haveEndInfo_) {
            endInfo_ = {timedOut_ ? EndCause::TimedOut : EndCause::ConnectionLost, 0, ""};
            haveEndInfo_ = true;
        }
        End();
    }

    // Broken framing: what follows cannot be read, so the close goes out and the connection ends with it.
    void FailConnection(const std::string& reason) {
        failing_ = true;
        Close(kCloseProtocol, "websocket protocol violation: " + reason);
    }

    // ---- writing -----------------------------------------------------------------------------------------

    void Flush() {
        {
            std::lock_guard lock(queueMutex_);
            flushPosted_ = false;
        }
        if (!writing_) WriteNext();
    }

    void QueueControl(uint8_t opcode, std::string_view payload) {
        if (closeFrameQueued_ || dropped_) return;
        Header h(opcode, payload.size());
        control_.append(reinterpret_cast<const char*>(h.b.data()), h.n);
        control_.append(payload);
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
                    queuedBytes_ -= queue_.front().frame.text->size();
                    batch_.push_back(std::move(queue_.front().frame));
                    queue_.pop_front();
                }
                more = !queue_.empty();
            }
        }
        if (batch_.empty() && control_.empty()) {
            if (waitUs > 0 && !timerArmed_) {
                timerArmed_ = true;
                delayTimer_.expires_after(std::chrono::microseconds(waitUs));
                delayTimer_.async_wait([self = shared_from_this()](beast::error_code ec) {
                    self->timerArmed_ = false;
                    if (!ec) self->WriteNext();
                });
            }
            // Everything queued before the close has gone: now the close itself.
            if (!more && waitUs == 0 && closing_ && !closeFrameQueued_ && closeCodeSet_) SendOurClose();
            return;
        }
        heads_.reserve(batch_.size());
        for (const auto& f : batch_) {
            heads_.emplace_back(kText, f.text->size());
            bufs_.push_back(net::buffer(heads_.back().b.data(), heads_.back().n));
            bufs_.push_back(net::buffer(*f.text));
        }
        // Control frames after the data: a close frame must be the last thing written.
        writingControl_ = std::move(control_);
        control_.clear();
        closeInWrite_ = closeFrameQueued_ && !closeSent_;
        if (!writingControl_.empty()) bufs_.push_back(net::buffer(writingControl_));
        writing_ = true;
        net::async_write(Socket(), bufs_,
                         [self = shared_from_this()](beast::error_code ec, size_t) { self->OnWrite(ec); });
    }

    void OnWrite(beast::error_code ec) {
        writing_ = false;
        // Releasing the frames may complete other clients' acknowledgements; never under our lock.
        batch_.clear();
        writingControl_.clear();
        if (ec) return Drop();
        if (closeInWrite_) {
            closeInWrite_ = false;
            closeSent_ = true;
            if (peerClosed_ || failing_) return Drop();
            // Wait for the client's answer, but not for ever.
            closeTimer_.expires_after(std::chrono::milliseconds(limits_.handshakeTimeoutMs));
            closeTimer_.async_wait([self = shared_from_this()](beast::error_code e) {
                if (!e) self->Drop();
            });
            return;
        }
        WriteNext();
    }

    void BeginClose(uint16_t code, const std::string& reason) {
        if (ended_ || closing_ || dropped_) return;
        closing_ = true;
        if (!haveEndInfo_) {
            endInfo_ = {EndCause::ClosedByServer, code, reason};
            haveEndInfo_ = true;
        }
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

    void SendOurClose() {
        std::string body(2, '\0');
        body[0] = char(closeCode_ >> 8);
        body[1] = char(closeCode_ & 0xff);
        body += closeReason_;
        SendCloseFrame(body);
    }

    void SendCloseFrame(const std::string& body) {
        if (closeFrameQueued_) return;
        closeFrameQueued_ = true;
        Header h(kClose, body.size());
        control_.append(reinterpret_cast<const char*>(h.b.data()), h.n);
        control_.append(body);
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
                self->QueueControl(kPing, {});
            }
            self->ArmIdle();
        });
    }

    // Closes the socket; the pending read then fails and ends the session.
    void Drop() {
        if (dropped_) return;
        dropped_ = true;
        beast::error_code ignored;
        Socket().shutdown(tcp::socket::shutdown_both, ignored);
        Socket().close(ignored);
        delayTimer_.cancel();
        idleTimer_.cancel();
        closeTimer_.cancel();
    }

    void End() {
        if (ended_) return;
        ended_ = true;
        Drop();
        std::deque<Queued> dropped;
        {
            std::lock_guard lock(queueMutex_);
            closed_ = true;
            dropped = TakeQueueLocked();
        }
        dropped.clear();
        if (timedOut_) endInfo_.cause = EndCause::TimedOut;
        auto handler = std::move(handler_);
        if (handler) handler->OnEnd(endInfo_);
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

    std::optional<websocket::stream<beast::tcp_stream>> ws_;  // for the handshake only
    net::any_io_executor executor_;
    tcp::socket socket_;  // the connection once the handshake is done
    beast::http::request<beast::http::string_body> request_;
    std::unique_ptr<SessionHandler> handler_;
    SessionLimits limits_;
    FrameBucket bucket_;
    std::string service_;
    std::string ip_;
    int64_t user_;
    DelaySampler delay_;
    net::steady_timer delayTimer_;
    net::steady_timer idleTimer_;
    net::steady_timer closeTimer_;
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
    std::vector<char> in_;
    size_t inLen_ = 0;
    uint64_t skip_ = 0;
    bool inMessage_ = false;
    std::string message_;
    std::vector<OutFrame> batch_;
    std::vector<Header> heads_;
    std::vector<net::const_buffer> bufs_;
    std::string control_, writingControl_;
    int64_t lastHeardUs_ = 0;
    bool pingSent_ = false;
    bool timedOut_ = false;
    bool opened_ = false;
    bool ended_ = false;
    bool dropped_ = false;
    bool writing_ = false;
    bool timerArmed_ = false;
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
                         std::unique_ptr<SessionHandler> handler, std::string service, DelaySampler delay) {
    // The caller (the listener) runs on the connection's strand, so the handshake starts there too.
    std::make_shared<WsSession>(std::move(ctx), limits, std::move(handler), std::move(service),
                                std::move(delay))
        ->Start();
}

UpgradeHandler MakeWebSocketHandler(HandlerFactory factory, SessionLimits limits, std::string service,
                                    DelaySampler delay) {
    return [factory = std::move(factory), limits, service = std::move(service),
            delay = std::move(delay)](std::unique_ptr<UpgradeContext> ctx) {
        auto handler = factory(ctx->userId);
        if (!handler) return;  // the service is gone; dropping the context closes the connection
        RunWebSocketSession(std::move(ctx), limits, std::move(handler), service, delay);
    };
}

}  // namespace rv::server
