// HTTP requests and replies as the endpoint code sees them, free of any networking library.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace rv::server {

struct Request {
    using Field = std::pair<std::string, std::string>;

    std::string method;  // "GET", "POST", ...
    std::string target;  // as sent: path and query
    std::string path;    // without the query, not decoded
    std::string query;   // after '?', not decoded
    std::string body;
    std::string remoteIp;
    std::vector<std::string> params;  // values of the route's {placeholders}, in order

    // The header fields in the order received, names in lower case.
    std::span<const Field> headers() const { return {fields_.data(), fieldCount_}; }
    // The field of that name (the last one when repeated), or "".
    const std::string& Header(std::string_view lowerName) const;
    void AddHeader(std::string_view name, std::string_view value);
    // Empties the request for the next one on its connection (the client address stays). The strings keep
    // their storage, so requests of the usual size allocate nothing.
    void Clear();

private:
    std::vector<Field> fields_;
    size_t fieldCount_ = 0;
};

struct Response {
    int status = 200;
    std::string contentType = "application/json";
    std::string body;
    std::vector<std::pair<std::string, std::string>> headers;  // extra headers
};

}  // namespace rv::server
