// Small text helpers: UTF-8 checks, ASCII case folding, hex and number parsing.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace rv::server {

bool IsValidUtf8(std::string_view s);
// Number of code points of a valid UTF-8 text.
size_t Utf8Length(std::string_view s);
// True when the text holds a C0 control character or DEL (tabs and newlines included).
bool HasControlChars(std::string_view s);
std::string AsciiLower(std::string_view s);
std::string ToHex(std::string_view bytes);
std::optional<std::string> FromHex(std::string_view hex);
// Whole-text decimal integer (optional leading '-'); nothing else accepted.
std::optional<int64_t> ParseInt(std::string_view s);
std::string Trim(std::string_view s);
// The same without a copy: a view into `s`.
std::string_view TrimView(std::string_view s);
bool IEquals(std::string_view a, std::string_view b);
// Milliseconds since the epoch as ISO 8601 UTC with milliseconds ("2024-05-01T12:00:00.123Z").
std::string IsoUtc(int64_t ms);
// Escapes text for HTML element content and attribute values.
std::string HtmlEscape(std::string_view s);
// Valid UTF-8 without control characters (C0, DEL, C1) and without the characters that reorder text on
// screen (bidirectional embeddings, overrides, isolates and marks). With `keepLines`, line breaks stay (as
// "\n", a "\r\n" or lone "\r" becoming one) and tabs become spaces.
std::string StripControls(std::string_view s, bool keepLines);
// "HOST:PORT" or "[V6]:PORT" into its parts; false when it is neither.
bool ParseHostPort(std::string_view text, std::string& host, uint16_t& port);

}  // namespace rv::server
