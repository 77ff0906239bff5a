// HTTP requests and replies as the endpoint code sees them, free of any networking library.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace rv::server {

struct Request {
    std::string method;                          // "GET", "POST", ...
    std::string target;                          // as sent: path and query
    std::string path;                            // without the query, not decoded
    std::string query;                           // after '?', not decoded
    std::map<std::string, std::string> headers;  // lower-case names
    std::string body;
    std::string remoteIp;
    std::vector<std::string> params;  // values of the route's {placeholders}, in order

    const std::string& Header(const std::string& lowerName) const;
};

struct Response {
    int status = 200;
    std::string contentType = "application/json";
    std::string body;
    std::vector<std::pair<std::string, std::string>> headers;  // extra headers
};

}  // namespace rv::server
