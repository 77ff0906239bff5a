// What the room service and the chat service share on the wire: the protocol version, close codes, and
// the two interfaces between a WebSocket session (Beast, in WsSession.cpp) and the service logic behind it.
// Nothing here includes Beast, so the services and their tests build without it.
#pragma once

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace rv::server {

// Printable ASCII of at most `max` characters (others become '?'), for echoing client input into log lines
// and close reasons.
inline std::string Printable(std::string_view s, size_t max) {
    std::string out;
    for (char c : s) {
        if (out.size() >= max) break;
        out.push_back(c >= 0x20 && c < 0x7f ? c : '?');
    }
    return out;
}

// Sent in "hello" by the client and in "welcome" by the server; a mismatch closes the connection.
constexpr int kWireProtocolVersion = 1;

// WebSocket close codes the services use. 1000-1011 have their standard meaning; 4000-4099 are ours.
enum CloseCode : uint16_t {
    kCloseNormal = 1000,
    kCloseGoingAway = 1001,  // the server shuts down
    kCloseProtocol =
        1002,  // a frame that breaks the protocol: unknown operation, missing fields, wrong state
    kCloseUnsupported = 1003,  // a binary frame
    kCloseBadPayload = 1007,   // not JSON, or not valid UTF-8
    kClosePolicy = 1008,       // too many frames in too short a time
    kCloseTooBig = 1009,       // a frame over the size limit
    kCloseInternal = 1011,
    kCloseCut = 4000,           // cut on purpose (fault injection)
    kCloseReplaced = 4001,      // the same user connected again; the older connection goes
    kCloseSessionEnded = 4002,  // the session of the token ended (signed out, reset, deleted, disabled, ...)
    kCloseUnauthorized = 4003,  // the hello names another user than the session token
    kCloseVersion = 4004,       // unsupported protocol version
    kCloseSlowConsumer = 4005,  // the client does not read what is sent to it
    kCloseEvicted = 4006,       // no longer seated at the table the room belongs to
};

// One text frame on its way out, shared between the recipients of a fan-out.
struct OutFrame {
    std::shared_ptr<const std::string> text;
};

inline OutFrame MakeFrame(std::string text) {
    return OutFrame{std::make_shared<const std::string>(std::move(text))};
}

// A live connection as the services see it. Thread-safe; frames go out in the order Send was called.
class Peer {
public:
    virtual ~Peer() = default;
    virtual void Send(OutFrame frame) = 0;
    // Sends a close frame with the code and reason and ends the connection; later calls do nothing.
    virtual void Close(uint16_t code, std::string reason) = 0;
    // Drops the connection at once, whatever state it is in (a shutdown that cannot wait any longer).
    virtual void Abort() = 0;
    virtual const std::string& remoteIp() const = 0;
};

// How a connection ended, as its handler is told.
enum class EndCause {
    ClientClosed,    // the client sent a close frame
    ConnectionLost,  // the socket failed or reached end of file without a close frame
    TimedOut,        // nothing arrived within the idle time-out (pings unanswered)
    ClosedByServer,  // Peer::Close was called; `code` and `reason` say why
    Shutdown,        // the service stopped
};

struct SessionEnd {
    EndCause cause = EndCause::ConnectionLost;
    uint16_t code = 0;
    std::string reason;
};

// The service side of one connection. The session calls it on the connection's strand, one call at a
// time: OnOpen once, then OnFrame per text frame, then OnEnd exactly once.
class SessionHandler {
public:
    virtual ~SessionHandler() = default;
    virtual void OnOpen(const std::shared_ptr<Peer>& peer) = 0;
    virtual void OnFrame(std::string_view text) = 0;
    virtual void OnEnd(const SessionEnd& end) = 0;
};

// Per-connection limits enforced by the session itself.
struct SessionLimits {
    size_t maxFrameBytes = 16 * 1024;
    // Token bucket: `framesPerSecond` sustained, `burst` at once. 0 turns the limit off.
    double framesPerSecond = 50;
    double burst = 100;
    // Bytes waiting to be written (queued, being written, control frames) before the client counts as not
    // reading (slow consumer); and how long one write may take before the client is dropped as one.
    size_t maxQueuedBytes = 1024 * 1024;
    int64_t writeStallMs = 5000;
    // Connections one user may hold to the service; a further one closes the oldest.
    size_t maxPerUser = 4;
    int64_t handshakeTimeoutMs = 10000;
    // Silence after which the server pings; another such silence closes the connection.
    int64_t idleTimeoutMs = 20000;
};

// A delay for each frame sent to a client (fault injection); none when it returns 0.
using DelaySampler = std::function<int64_t()>;  // microseconds

// Fixed-capacity token bucket; one per connection, touched only on that connection's strand.
class FrameBucket {
public:
    FrameBucket(double perSecond, double burst) : rate_(perSecond), burst_(burst), tokens_(burst) {}
    // Takes one token; false when the bucket is empty (the frame breaks the rate limit).
    bool Take(std::chrono::steady_clock::time_point now) {
        if (rate_ <= 0) return true;
        if (started_) {
            double dt = std::chrono::duration<double>(now - last_).count();
            tokens_ = std::min(burst_, tokens_ + dt * rate_);
        }
        started_ = true;
        last_ = now;
        if (tokens_ < 1) return false;
        tokens_ -= 1;
        return true;
    }

private:
    double rate_;
    double burst_;
    double tokens_;
    bool started_ = false;
    std::chrono::steady_clock::time_point last_;
};

// The peers of a connection map (connection -> weak peer) that are still there, copied under the lock so
// that closing them happens outside it.
template <class Map>
std::vector<std::shared_ptr<Peer>> LivePeers(std::mutex& mutex, const Map& conns) {
    std::vector<std::shared_ptr<Peer>> peers;
    std::lock_guard lock(mutex);
    for (auto& entry : conns)
        if (auto p = entry.second.lock()) peers.push_back(std::move(p));
    return peers;
}

// Closes every connection of a hub politely; whoever has not answered the close within half the time is
// dropped. The hub offers Shutdown() (close politely), AbortAll() (drop) and ConnectionCount().
template <class Hub>
void CloseConnections(Hub& hub, std::chrono::milliseconds wait) {
    hub.Shutdown();
    auto waitFor = [&hub](std::chrono::milliseconds d) {
        auto until = std::chrono::steady_clock::now() + d;
        while (hub.ConnectionCount() > 0 && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    };
    waitFor(wait / 2);
    hub.AbortAll();
    waitFor(wait / 2);
}

}  // namespace rv::server
