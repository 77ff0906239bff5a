/*
 * Builds the replies of endpoint code. The success helpers mark and wrap a payload and ErrorReply
 * picks the layout by envelope; the JSON ones all end in JsonReply, which serialises the body.
 */
#include "server/http/Reply.h"

#include <nlohmann/json.hpp>

namespace rv::server {

Response JsonReply(int status, const nlohmann::json& body) {
    Response r;
    r.status = status;
    // Compact output. Invalid UTF-8 in a string is replaced by U+FFFD; the default handler would
    // throw instead.
    r.body = body.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    return r;
}

Response UpperOk(nlohmann::json payload) {
    // Overwrites any "Error" the payload already has.
    payload["Error"] = false;
    nlohmann::json body;
    body["Response"] = std::move(payload);
    return JsonReply(200, body);
}

Response LowerOk(nlohmann::json payload) {
    payload["error"] = false;
    nlohmann::json body;
    body["response"] = std::move(payload);
    return JsonReply(200, body);
}

Response ErrorReply(Envelope env, int status, const std::string& message, int replyStatus) {
    nlohmann::json body;
    switch (env) {
        case Envelope::Upper:
            body["Response"] = {{"Error", true}, {"Message", message}};
            if (replyStatus) body["Response"]["Status"] = replyStatus;
            break;
        case Envelope::Lower:
            body["response"] = {{"error", true}, {"result", message}};
            if (replyStatus) body["response"]["status"] = replyStatus;
            break;
        case Envelope::Bare:
            body = {{"Error", true}, {"Message", message}};
            if (replyStatus) body["Status"] = replyStatus;
            break;
        // Returns here, past JsonReply, because the body is not JSON; `replyStatus` has no place
        // in it and is dropped.
        case Envelope::Plain: {
            Response r;
            r.status = status;
            r.contentType = "text/plain; charset=utf-8";
            r.body = message + "\n";
            return r;
        }
    }
    return JsonReply(status, body);
}

}  // namespace rv::server
