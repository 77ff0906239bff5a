/*
 * Runs the handler of a matched route and turns whatever it throws into an error reply in the
 * route's envelope. DispatchFast and Dispatch share that guard.
 */
#include <nlohmann/json.hpp>

#include "server/http/HttpServer.h"
#include "server/http/Reply.h"
#include "server/store/Database.h"
#include "server/util/Log.h"

namespace rv::server {

namespace {

template <typename Fn>
auto Guarded(const Route& route, Fn&& fn) -> decltype(fn()) {
    // On an alwaysOk route the HTTP status becomes 200, so a storage failure's 503 goes out as 200
    // with the same message.
    auto refuse = [&](int status, const std::string& message, int replyStatus = 0) {
        return ErrorReply(route.envelope, route.alwaysOk ? 200 : status, message, replyStatus);
    };
    try {
        return fn();
    } catch (const ApiError& e) {
        return refuse(e.status, e.what(), e.replyStatus);
    } catch (const DbError& e) {
        LogError(route.method + " " + route.pattern + ": storage failed: " + e.what());
        return refuse(503, "The server is busy, please try again");
    } catch (const std::exception& e) {
        LogError(route.method + " " + route.pattern + ": " + e.what());
        return refuse(500, "Internal server error");
    } catch (...) {
        LogError(route.method + " " + route.pattern + ": unknown failure");
        return refuse(500, "Internal server error");
    }
}

}  // namespace

std::optional<Response> DispatchFast(Request& req, const RouteMatch& match) {
    // None means there is no fast answer; an exception in the fast handler gives an error reply
    // instead.
    if (!match.route || !match.route->fast) return std::nullopt;
    req.params = match.params;
    return Guarded(*match.route, [&]() -> std::optional<Response> { return match.route->fast(req); });
}

Response Dispatch(Request& req, const RouteMatch& match) {
    if (!match.route) {
        if (match.pathKnown) return ErrorReply(Envelope::Upper, 405, kNoSuchMethod);
        return ErrorReply(Envelope::Upper, 404, kNoSuchEndpoint);
    }
    req.params = match.params;
    return Guarded(*match.route, [&] { return match.route->handler(req); });
}

}  // namespace rv::server
