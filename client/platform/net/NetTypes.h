// Types shared by the realtime room client and the chat client: remote-call values, disconnect causes,
// server addresses, and the keep-alive timing derived from the resend settings.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace rv::net {

// A remote-call argument: the game sends 32-bit integers and texts, and receivers rely on the types.
using NetValue = std::variant<int32_t, std::string>;
using NetArgs = std::vector<NetValue>;

// Why a connection ended (or never came up), as the client reports it.
enum class DisconnectCause {
    None,
    DisconnectByClient,       // Disconnect() was called
    ConnectFailed,            // no connection: address, refused, unreachable, handshake time-out
    AuthenticationRejected,   // the session token was refused
    VersionMismatch,          // the server speaks another protocol version
    Timeout,                  // nothing heard from the server within the time-out
    ConnectionLost,           // the connection broke without a goodbye
    ServerShutdown,           // the server is stopping
    ReplacedByNewConnection,  // the same user connected again elsewhere
    NotSeated,                // the room's table no longer seats this user
    ProtocolError,            // one side broke the protocol (the log names which)
    ClosedByServer,           // any other close by the server
};
const char* ToString(DisconnectCause cause);

// Where a service lives: "http://host:port", "ws://host:port" (plain), with an optional path prefix.
struct NetEndpoint {
    std::string host;
    std::string port;
    std::string target;  // path of the service on the server, e.g. "/realtime"
    bool tls = false;
};
// `address` is the server's base address (as for the REST API); `path` the service's path. None when the
// address cannot be read.
std::optional<NetEndpoint> ParseServiceAddress(const std::string& address, const std::string& path);

// Keep-alive and time-out of one connection.
struct NetTiming {
    int64_t connectTimeoutMs = 10000;  // connection and handshake up to the service's "welcome"
    int64_t pingIntervalMs = 1000;     // a ping goes out after this much silence from the server
    int64_t silenceTimeoutMs = 10000;  // this much silence ends the connection (Timeout)
};

// The resend settings of the room service map onto our connection: the keep-alive probe goes out after
// `quickResends` x 100 ms of silence, and the connection is given up after `maxResendsBeforeDisconnect` x
// 500 ms of silence (the defaults 10 and 20 give 1 s and 10 s). The connect time-out equals the latter.
NetTiming TimingFromResends(int quickResends, int maxResendsBeforeDisconnect);

}  // namespace rv::net
