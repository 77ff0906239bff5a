// Query strings, URL-encoded forms and multipart/form-data bodies.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

namespace rv::server {

struct FormFile {
    std::string filename;
    std::string contentType;
    std::string data;
};

struct Form {
    std::unordered_map<std::string, std::string> fields;
    std::unordered_map<std::string, FormFile> files;

    const std::string* Get(const std::string& name) const;
    bool Has(const std::string& name) const { return Get(name) != nullptr; }
};

// Percent-decoding with '+' as a space; none on a malformed escape.
std::optional<std::string> UrlDecode(std::string_view s);
std::string UrlEncode(std::string_view s);

// "a=1&b=2"; none when an escape is malformed. The first of repeated names wins.
std::optional<Form> ParseUrlEncoded(std::string_view body);
// Parses a body by its Content-Type: URL-encoded, multipart, or (for bodiless POSTs) empty.
// Sets `error` and returns none when the body does not match its declared type.
std::optional<Form> ParseBody(std::string_view contentType, std::string_view body, std::string& error);
std::optional<Form> ParseMultipart(std::string_view boundary, std::string_view body, std::string& error);

}  // namespace rv::server
