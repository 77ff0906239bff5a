// Reading the game server's replies: the envelopes and the value rules that every operation shares.
//
// Integers and decimals are read through their text, so 5 and "5" are equal and 55.5 is not an integer.
// "Error"/"error" and the other JSON booleans are read as JSON booleans; values that are parsed as flags
// also accept "True" and "False" in any letter case. A reply that is not a JSON object, or lacks a key that
// an operation needs, throws ReplyError: thrown inside a task it ends that operation there (the scheduler
// logs the reason), so no callback runs and no further message is shown.
#pragma once

#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <stdexcept>
#include <string>

namespace rv::Api {

using Json = nlohmann::json;

class ReplyError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The body as a JSON object; none (or ReplyError for ParseObject) when it is empty, not JSON, or not an
// object.
std::optional<Json> TryParseObject(const std::string& body);
Json ParseObject(const std::string& body);

// The member `key` of an object; ReplyError when `obj` is not an object or lacks it.
const Json& Require(const Json& obj, const char* key);
// Present and not null.
bool Has(const Json& obj, const char* key);
// The member, or none when absent or null.
const Json* Find(const Json& obj, const char* key);

// The upper-case envelope "Response" and the lower-case "response" (ReplyError when missing or not objects).
const Json& Envelope(const Json& reply);
const Json& LowerEnvelope(const Json& reply);
// Its "Error" (or "error") as a JSON boolean; ReplyError when missing or not a boolean.
bool ErrorOf(const Json& envelope);
bool LowerErrorOf(const Json& envelope);

// The value as text: strings as they are, numbers as written (a whole decimal such as 5.0 as "5"), booleans
// as "True"/"False"; none for null, objects and lists.
std::optional<std::string> TextOf(const Json& v);
// The value's text parsed as a 32-bit integer (surrounding spaces and a sign allowed); none otherwise.
std::optional<int> IntOf(const Json& v);
std::optional<int> ParseInt(const std::string& text);
// The value's text parsed as a finite decimal number; none otherwise.
std::optional<double> DecimalOf(const Json& v);
std::optional<double> ParseDecimal(const std::string& text);
// A JSON boolean, or the text "True"/"False" in any letter case; none otherwise.
std::optional<bool> FlagOf(const Json& v);
// A JSON boolean only.
std::optional<bool> BoolOf(const Json& v);

// Require + IntOf / TextOf, with ReplyError when the value does not read.
int RequireInt(const Json& obj, const char* key);
std::string RequireText(const Json& obj, const char* key);

}  // namespace rv::Api
