// A message transport for the network clients: text frames over one connection, driven by a background
// I/O thread. The clients talk to it only through this interface, so that nothing outside
// WebSocketTransport.cpp includes Beast.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/net/NetTypes.h"

namespace rv::net {

struct TransportClosed {
    enum class Kind {
        Requested,       // Close() was called
        ConnectFailed,   // resolve, connect or handshake failed (`detail` says how)
        Refused,         // the server answered the handshake with an HTTP error (`httpStatus`)
        ClosedByServer,  // a close frame from the server (`code`, `reason`)
        Lost,            // the connection broke
        TimedOut,        // nothing heard within the silence time-out
        ProtocolError,   // the server sent something the transport cannot take (a binary or huge frame)
    };
    Kind kind = Kind::Lost;
    int httpStatus = 0;
    int code = 0;
    std::string reason;
    std::string detail;
};

class NetTransport {
public:
    // Called on the I/O thread, in order; never again once Detach() has returned.
    struct Sink {
        std::function<void()> opened;
        std::function<void(std::string text)> text;
        std::function<void(const TransportClosed& closed)> closed;  // the last call
    };
    using Headers = std::vector<std::pair<std::string, std::string>>;

    virtual ~NetTransport() = default;
    virtual void Open(const NetEndpoint& endpoint, const Headers& headers, const NetTiming& timing,
                      Sink sink) = 0;
    // Frames sent before the connection is open wait for it; after it ended they are dropped.
    virtual void Send(std::string text) = 0;
    // Ends the connection politely (what was sent before goes out first).
    virtual void Close() = 0;
    // No sink call starts after this returns (one in progress is waited for).
    virtual void Detach() = 0;
};

using TransportFactory = std::function<std::unique_ptr<NetTransport>()>;

// WebSocket over TCP on the process's network thread.
std::unique_ptr<NetTransport> MakeWebSocketTransport();

}  // namespace rv::net
