// Building replies in the client's three envelopes, and the error that endpoint code throws to refuse.
#pragma once

#include <nlohmann/json_fwd.hpp>
#include <stdexcept>
#include <string>

#include "server/http/Message.h"
#include "server/http/Router.h"

namespace rv::server {

// A refused request: the HTTP status and the text for "Message".
class ApiError : public std::runtime_error {
public:
    ApiError(int httpStatus, const std::string& message) : std::runtime_error(message), status(httpStatus) {}
    int status;
};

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

// {"Response": {...payload, "Error": false}}; `payload` must be an object.
Response UpperOk(nlohmann::json payload);
// {"response": {...payload, "error": false}}.
Response LowerOk(nlohmann::json payload);
Response JsonReply(int status, const nlohmann::json& body);
// An error in the route's envelope: {"Response": {"Error": true, "Message": m}} and its two siblings.
Response ErrorReply(Envelope env, int status, const std::string& message);

}  // namespace rv::server
