/*
 * Turns reply bodies into JSON objects and reads typed values out of them. Callers usually parse
 * first, step into the envelope, then read members. The optional-returning readers report an
 * unusable value as none, while the Require family, the envelope getters and the error getters
 * throw ReplyError. Numbers go through TextOf and then a parser, so a JSON number and its quoted
 * form follow one rule. Functions that return a Json reference or pointer point into the caller's
 * object, which must outlive the result.
 */
#include "services/ApiReply.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <limits>

namespace rv::Api {

namespace {

// Returns a view into the caller's characters, not a copy. The casts matter because std::isspace
// is undefined for negative char values, which UTF-8 bytes can be.
std::string_view Trim(std::string_view s) {
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front())))
        s.remove_prefix(1);
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back())))
        s.remove_suffix(1);
    return s;
}

bool IEquals(std::string_view a, std::string_view b) {
    // Sizes are compared first because this form of std::equal takes no end for the second range
    // and would read past a shorter one.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

}  // namespace

std::optional<Json> TryParseObject(const std::string& body) {
    // The false argument turns parse exceptions off; malformed or empty text comes back as a
    // discarded value instead.
    Json j = Json::parse(body, nullptr, false);
    if (j.is_discarded() || !j.is_object()) return std::nullopt;
    return j;
}

Json ParseObject(const std::string& body) {
    auto j = TryParseObject(body);
    if (!j) throw ReplyError("the reply is not a JSON object");
    return std::move(*j);
}

// A member that is present but null passes here, whereas Find treats it as absent. The type check
// comes first because find on a JSON list or scalar would not report the problem as a ReplyError.
const Json& Require(const Json& obj, const char* key) {
    if (!obj.is_object()) throw ReplyError(std::string("the reply has no object holding \"") + key + "\"");
    auto it = obj.find(key);
    if (it == obj.end()) throw ReplyError(std::string("the reply lacks \"") + key + "\"");
    return *it;
}

const Json* Find(const Json& obj, const char* key) {
    if (!obj.is_object()) return nullptr;
    auto it = obj.find(key);
    if (it == obj.end() || it->is_null()) return nullptr;
    return &*it;
}

bool Has(const Json& obj, const char* key) {
    return Find(obj, key) != nullptr;
}

const Json& Envelope(const Json& reply) {
    const Json& e = Require(reply, "Response");
    if (!e.is_object()) throw ReplyError("\"Response\" is not an object");
    return e;
}

const Json& LowerEnvelope(const Json& reply) {
    const Json& e = Require(reply, "response");
    if (!e.is_object()) throw ReplyError("\"response\" is not an object");
    return e;
}

// Strict on purpose of the reply rules: the text "true" or the number 1 throws here, since BoolOf
// takes JSON booleans alone.
bool ErrorOf(const Json& envelope) {
    auto b = BoolOf(Require(envelope, "Error"));
    if (!b) throw ReplyError("\"Error\" is not a boolean");
    return *b;
}

bool LowerErrorOf(const Json& envelope) {
    auto b = BoolOf(Require(envelope, "error"));
    if (!b) throw ReplyError("\"error\" is not a boolean");
    return *b;
}

std::optional<std::string> TextOf(const Json& v) {
    if (v.is_string()) return v.get<std::string>();
    if (v.is_boolean()) return v.get<bool>() ? "True" : "False";
    if (v.is_number_integer()) return v.dump();
    if (v.is_number_float()) {
        // The 1e15 bound keeps the cast to int64_t in range. So 5.0 gives "5", and 55.5 falls
        // through to dump and gives "55.5".
        double d = v.get<double>();
        // A whole number sent as 5.0 reads as "5", the way a number prints in the server's own languages.
        if (std::isfinite(d) && d == std::floor(d) && std::fabs(d) < 1e15) return std::to_string(int64_t(d));
        return v.dump();
    }
    return std::nullopt;
}

std::optional<int> ParseInt(const std::string& text) {
    std::string_view s = Trim(text);
    // std::from_chars accepts a leading minus but not a plus, so the plus is removed first.
    if (!s.empty() && s.front() == '+') s.remove_prefix(1);
    if (s.empty()) return std::nullopt;
    int value = 0;
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
    // The whole text must be consumed: "55.5" stops at the dot and gives none. A value beyond int,
    // such as "2147483648", sets the error code and gives none as well.
    if (ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
    return value;
}

std::optional<double> ParseDecimal(const std::string& text) {
    std::string_view s = Trim(text);
    if (!s.empty() && s.front() == '+') s.remove_prefix(1);
    if (s.empty()) return std::nullopt;
    double value = 0;
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
    // std::from_chars also reads "inf" and "nan", hence the finite check.
    if (ec != std::errc() || end != s.data() + s.size() || !std::isfinite(value)) return std::nullopt;
    return value;
}

// A JSON 5.0 becomes "5" and reads as 5; true becomes "True", which does not parse, so a boolean
// never counts as a number.
std::optional<int> IntOf(const Json& v) {
    auto t = TextOf(v);
    return t ? ParseInt(*t) : std::nullopt;
}

std::optional<double> DecimalOf(const Json& v) {
    auto t = TextOf(v);
    return t ? ParseDecimal(*t) : std::nullopt;
}

std::optional<bool> FlagOf(const Json& v) {
    if (v.is_boolean()) return v.get<bool>();
    if (!v.is_string()) return std::nullopt;
    // The reference keeps the view on the string inside v; a temporary copy would be gone before
    // the comparisons.
    std::string_view s = Trim(v.get_ref<const std::string&>());
    if (IEquals(s, "true")) return true;
    if (IEquals(s, "false")) return false;
    return std::nullopt;
}

std::optional<bool> BoolOf(const Json& v) {
    if (v.is_boolean()) return v.get<bool>();
    return std::nullopt;
}

// Throws both for a missing key and for a value that does not read, with different messages, so
// the log tells the two apart.
int RequireInt(const Json& obj, const char* key) {
    auto v = IntOf(Require(obj, key));
    if (!v) throw ReplyError(std::string("\"") + key + "\" is not an integer");
    return *v;
}

std::string RequireText(const Json& obj, const char* key) {
    auto v = TextOf(Require(obj, key));
    if (!v) throw ReplyError(std::string("\"") + key + "\" is not a text");
    return *v;
}

}  // namespace rv::Api
