// The HTTP/1.1 listener: keep-alive connections on a small thread pool, size and time limits, routing,
// and the hand-over of upgrade requests. The only file that includes Boost.Beast besides upgrade handlers.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "server/http/Metrics.h"
#include "server/http/Router.h"
#include "server/http/UpgradeRegistry.h"

namespace rv::server {

struct HttpOptions {
    size_t threads = 2;
    // The password-hashing pool: its threads, and how many jobs of each priority may wait for one.
    size_t blockingThreads = 2;
    size_t blockingQueue = 64;
    // Runs every route that is not `quick` on a pool of its own. For databases reached over the network
    // (PostgreSQL), where a handler mostly waits: the network threads keep serving meanwhile.
    bool offloadDatabase = false;
    size_t databaseThreads = 8;
    size_t headerLimit = 16 * 1024;
    size_t defaultBodyLimit = 64 * 1024;
    // A connection without a complete request header for this long is closed (idle keep-alive and slow
    // senders alike).
    std::chrono::milliseconds headerTimeout{30000};
    std::chrono::milliseconds bodyTimeout{60000};
    // Connections open at once, in all and from one client address (0 = no cap); WebSocket connections
    // count until they close. Beyond a cap a new connection is closed at once.
    size_t maxConnections = 20000;
    size_t maxConnectionsPerAddress = 256;
};

class HttpServer {
public:
    HttpServer(HttpOptions options, const Router& router, Metrics& metrics, const UpgradeRegistry& upgrades);
    ~HttpServer();

    // Binds and starts the threads; returns the bound port (useful with port 0).
    uint16_t Listen(const std::string& host, uint16_t port);
    // Stops accepting, lets requests in progress finish for a moment, closes every connection and joins.
    void Stop();
    // Runs `task` every `interval` from Listen() until Stop(), off the network threads: on the database
    // pool when database work is moved there, else in the hashing pool's low-priority lane (a full queue
    // skips a turn). Call before Listen().
    void Every(std::chrono::milliseconds interval, std::function<void()> task);

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// Raises the soft limit of open descriptors to the hard limit (a server holds a socket per client); returns
// the limit now in force.
uint64_t RaiseOpenFileLimit();

// Runs the matched route's handler and turns refusals and failures into the route's error envelope.
Response Dispatch(Request& req, const RouteMatch& match);
// The same for the route's memory-only version; none when it needs the full handler.
std::optional<Response> DispatchFast(Request& req, const RouteMatch& match);

}  // namespace rv::server
