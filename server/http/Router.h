// Method + path patterns. A pattern is split at '/', so "/v2/users/{id}" and "/v2/users/{id}/" are different
// routes; a literal segment wins over a {placeholder} ("/v2/users/start_game" beside "/v2/users/{id}").
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "server/http/Message.h"

namespace rv::server {

// How errors of a route are written: the three reply envelopes the client reads.
enum class Envelope { Upper, Lower, Bare, Plain };

using Handler = std::function<Response(Request&)>;

struct Route {
    std::string method{};
    std::string pattern{};
    Envelope envelope = Envelope::Upper;
    Handler handler{};
    // Runs off the network threads, in the bounded queue of the password-hashing pool; the reply is written
    // when it is done. A full queue answers "busy" in the route's envelope at once.
    bool blocking = false;
    // In that queue, waits behind every job without it (sign-up behind sign-in).
    bool lowPriority = false;
    // How long to wait before the handler runs (a throttled sign-in), worked out on the network thread.
    // The wait holds no thread.
    std::function<int64_t(const Request&)> holdMs{};
    // Refusals still answer 200: the client re-sends at once on any error status.
    bool alwaysOk = false;
    // Bodies up to this size are read; 0 = the server's small default.
    size_t maxBody = 0;
    // Answers from memory (caches, configuration): always runs on the network thread, even when database
    // work is moved off it.
    bool quick = false;
    // Optional memory-only version of `handler`, tried on the network thread first when database work is
    // moved off it; none = "I need the database", and `handler` runs on the database pool.
    std::function<std::optional<Response>(Request&)> fast{};
    size_t index = 0;  // position in the router, for metrics
    std::vector<std::string> segments{};
};

struct RouteMatch {
    const Route* route = nullptr;
    bool pathKnown = false;  // some route has this path with another method
    std::vector<std::string> params;
};

class Router {
public:
    Route& Add(Route r);
    RouteMatch Match(std::string_view method, std::string_view path) const;
    const std::vector<Route>& routes() const { return routes_; }

    static constexpr size_t kMaxSegments = 16;

private:
    std::vector<Route> routes_;
};

}  // namespace rv::server
