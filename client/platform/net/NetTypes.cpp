/*
 * Turns settings into what a connection needs: a base address becomes host, port, TLS flag and
 * target, and resend counts become times in milliseconds. It also names disconnect causes for the
 * log. The functions share no state and depend only on their arguments.
 */
#include "platform/net/NetTypes.h"

#include <algorithm>

namespace rv::net {

// The switch has no default, so compilers can warn when a new cause lacks a name.
const char* ToString(DisconnectCause cause) {
    switch (cause) {
        case DisconnectCause::None:
            return "None";
        case DisconnectCause::DisconnectByClient:
            return "DisconnectByClient";
        case DisconnectCause::ConnectFailed:
            return "ConnectFailed";
        case DisconnectCause::AuthenticationRejected:
            return "AuthenticationRejected";
        case DisconnectCause::VersionMismatch:
            return "VersionMismatch";
        case DisconnectCause::Timeout:
            return "Timeout";
        case DisconnectCause::ConnectionLost:
            return "ConnectionLost";
        case DisconnectCause::ServerShutdown:
            return "ServerShutdown";
        case DisconnectCause::ReplacedByNewConnection:
            return "ReplacedByNewConnection";
        case DisconnectCause::NotSeated:
            return "NotSeated";
        case DisconnectCause::ProtocolError:
            return "ProtocolError";
        case DisconnectCause::ClosedByServer:
            return "ClosedByServer";
    }
    return "Unknown";
}

// After the scheme, "host:8080/api/" with path "/chat" gives host "host", port "8080" and target
// "/api/chat".
std::optional<NetEndpoint> ParseServiceAddress(const std::string& address, const std::string& path) {
    NetEndpoint ep;
    std::string rest;
    // Matches the scheme exactly, lower case only, and sets the default port, which an explicit
    // port replaces later.
    auto take = [&](const char* scheme, bool tls, const char* port) {
        size_t n = std::char_traits<char>::length(scheme);
        if (address.compare(0, n, scheme) != 0) return false;
        rest = address.substr(n);
        ep.tls = tls;
        ep.port = port;
        return true;
    };
    if (!take("http://", false, "80") && !take("ws://", false, "80") && !take("https://", true, "443") &&
        !take("wss://", true, "443"))
        return std::nullopt;
    size_t slash = rest.find('/');
    std::string hostPort = rest.substr(0, slash);
    std::string prefix = slash == std::string::npos ? "" : rest.substr(slash);
    // Trailing slashes go, so that joining with the path does not give a double slash.
    while (!prefix.empty() && prefix.back() == '/')
        prefix.pop_back();
    if (hostPort.empty()) return std::nullopt;
    // An IPv6 address contains colons itself, so the brackets, not the last colon, mark where the
    // port begins.
    if (hostPort.front() == '[') {  // [v6]:port
        size_t close = hostPort.find(']');
        if (close == std::string::npos) return std::nullopt;
        ep.host = hostPort.substr(1, close - 1);
        if (close + 1 < hostPort.size()) {
            if (hostPort[close + 1] != ':') return std::nullopt;
            ep.port = hostPort.substr(close + 2);
        }
    } else {
        size_t colon = hostPort.rfind(':');
        ep.host = hostPort.substr(0, colon);
        if (colon != std::string::npos) ep.port = hostPort.substr(colon + 1);
    }
    // A colon with nothing after it leaves the port empty and is refused here.
    if (ep.host.empty() || ep.port.empty() ||
        !std::all_of(ep.port.begin(), ep.port.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    // A path without a leading slash gets one: "chat" becomes "/chat", and an empty path becomes
    // "/".
    ep.target = prefix + (path.empty() || path.front() != '/' ? "/" : "") + path;
    return ep;
}

// Counts are raised to at least 1 and 2, so zeros give a ping after 100 ms and a time-out of 1000
// ms. With 30 and 4, the ping would be 3000 ms against a time-out of 2000 ms, so it is cut to 1000
// ms.
NetTiming TimingFromResends(int quickResends, int maxResendsBeforeDisconnect) {
    NetTiming t;
    t.pingIntervalMs = int64_t(std::max(1, quickResends)) * 100;
    t.silenceTimeoutMs = int64_t(std::max(2, maxResendsBeforeDisconnect)) * 500;
    // A probe must have a chance to be answered before the connection is given up.
    t.pingIntervalMs = std::min(t.pingIntervalMs, t.silenceTimeoutMs / 2);
    t.connectTimeoutMs = t.silenceTimeoutMs;
    return t;
}

}  // namespace rv::net
