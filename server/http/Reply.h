// Building replies in the client's three envelopes, and the error that endpoint code throws to refuse.
#pragma once

#include <nlohmann/json_fwd.hpp>
#include <stdexcept>
#include <string>

#include "server/http/Message.h"
#include "server/http/Router.h"

namespace rv::server {

// A refused request: the HTTP status, the text for "Message" and, for refusals answered inside the envelope,
// the "Status" that says which kind it is.
class ApiError : public std::runtime_error {
public:
    ApiError(int httpStatus, const std::string& message, int replyStatus = 0)
        : std::runtime_error(message), status(httpStatus), replyStatus(replyStatus) {}
    int status;
    int replyStatus;
};

// The envelope "Status" of refusals that the client shows to the user as they are (HTTP 200, "Error" true,
// "Message" saying why and for how long).
constexpr int kStatusRateLimited = 429;
constexpr int kStatusBusy = 503;

// The "Message" of requests that reach no route: an unknown address (404), or a known one with another
// method (405). Endpoint code never uses these texts, so they tell a missing route from a refusal.
inline constexpr const char* kNoSuchEndpoint = "No such endpoint";
inline constexpr const char* kNoSuchMethod = "This endpoint does not take this method";

inline ApiError BadRequest(const std::string& m) {
    return ApiError(400, m);
}
inline ApiError Unauthorized(const std::string& m) {
    return ApiError(401, m);
}
inline ApiError Forbidden(const std::string& m) {
    return ApiError(403, m);
}
inline ApiError NotFound(const std::string& m) {
    return ApiError(404, m);
}
inline ApiError RateLimited(const std::string& m) {
    return ApiError(200, m, kStatusRateLimited);
}

// {"Response": {...payload, "Error": false}}; `payload` must be an object.
Response UpperOk(nlohmann::json payload);
// {"response": {...payload, "error": false}}.
Response LowerOk(nlohmann::json payload);
Response JsonReply(int status, const nlohmann::json& body);
// An error in the route's envelope: {"Response": {"Error": true, "Message": m}} and its two siblings, with
// "Status" when `replyStatus` is set.
Response ErrorReply(Envelope env, int status, const std::string& message, int replyStatus = 0);

}  // namespace rv::server
