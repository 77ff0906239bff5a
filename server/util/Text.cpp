/*
 * Checks, converts and cleans text that is handled as bytes, mostly UTF-8. The functions share no
 * state and don't depend on the locale, as letter case is changed for ASCII only. Parsers report
 * bad input through an empty optional or false instead of throwing, so callers must look at the
 * result before using a value.
 */
#include "server/util/Text.h"

#include <charconv>
#include <cstdio>
#include <ctime>

namespace rv::server {

// The lead byte gives the length and the first bits, and each following byte adds six more. E2 82
// AC has length 3 and starts with 2; adding 02 and 2C gives U+20AC.
bool IsValidUtf8(std::string_view s) {
    size_t i = 0, n = s.size();
    while (i < n) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        if (c < 0x80) {
            ++i;
            continue;
        }
        size_t len;
        uint32_t cp;
        if ((c & 0xE0) == 0xC0) {
            len = 2;
            cp = c & 0x1F;
        } else if ((c & 0xF0) == 0xE0) {
            len = 3;
            cp = c & 0x0F;
        } else if ((c & 0xF8) == 0xF0) {
            len = 4;
            cp = c & 0x07;
        } else {
            return false;
        }
        // A sequence cut off at the end is refused before its missing bytes would be read.
        if (i + len > n) return false;
        for (size_t k = 1; k < len; ++k) {
            unsigned char cc = static_cast<unsigned char>(s[i + k]);
            if ((cc & 0xC0) != 0x80) return false;
            cp = (cp << 6) | (cc & 0x3F);
        }
        // Overlong forms, surrogates and values past U+10FFFF are not UTF-8.
        if ((len == 2 && cp < 0x80) || (len == 3 && cp < 0x800) || (len == 4 && cp < 0x10000)) return false;
        if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
        i += len;
    }
    return true;
}

// Counts the bytes that start a character, which is the number of code points when the text is
// valid UTF-8: C3 A9 counts as one.
size_t Utf8Length(std::string_view s) {
    size_t count = 0;
    for (unsigned char c : s)
        if ((c & 0xC0) != 0x80) ++count;
    return count;
}

bool HasControlChars(std::string_view s) {
    // The bytes must be unsigned here. As signed values, the bytes of non-ASCII characters would
    // be negative and pass for control characters.
    for (unsigned char c : s)
        if (c < 0x20 || c == 0x7F) return true;
    return false;
}

std::string AsciiLower(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

std::string ToHex(std::string_view bytes) {
    static const char* digits = "0123456789abcdef";
    std::string out;
    out.reserve(bytes.size() * 2);
    // Unsigned again, so that the shift gives an index from 0 to 15: byte AF becomes "af".
    for (unsigned char c : bytes) {
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

// Takes digits of either case; an odd length or any other character gives no value. "4a" becomes 4
// * 16 + 10 = 74, the letter J.
std::optional<std::string> FromHex(std::string_view hex) {
    if (hex.size() % 2) return std::nullopt;
    auto val = [](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    };
    std::string out;
    out.reserve(hex.size() / 2);
    for (size_t i = 0; i < hex.size(); i += 2) {
        int hi = val(hex[i]), lo = val(hex[i + 1]);
        if (hi < 0 || lo < 0) return std::nullopt;
        out += static_cast<char>(hi * 16 + lo);
    }
    return out;
}

std::optional<int64_t> ParseInt(std::string_view s) {
    if (s.empty()) return std::nullopt;
    int64_t v = 0;
    auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    // from_chars stops at the first character that doesn't fit, so the end is compared as well:
    // "12x" is refused. Leading spaces, a plus sign and values beyond 64 bits fail too, while "-5"
    // is accepted.
    if (ec != std::errc() || p != s.data() + s.size()) return std::nullopt;
    return v;
}

// The result points into the caller's text and must not outlive it; Trim makes a copy.
std::string_view TrimView(std::string_view s) {
    size_t b = 0, e = s.size();
    while (b < e && (s[b] == ' ' || s[b] == '\t' || s[b] == '\r' || s[b] == '\n'))
        ++b;
    while (e > b && (s[e - 1] == ' ' || s[e - 1] == '\t' || s[e - 1] == '\r' || s[e - 1] == '\n'))
        --e;
    return s.substr(b, e - b);
}

std::string Trim(std::string_view s) {
    return std::string(TrimView(s));
}

bool IEquals(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
        if (x != y) return false;
    }
    return true;
}

// Splits off the milliseconds, as strftime knows only whole seconds: 1500 gives
// 1970-01-01T00:00:01.500Z.
std::string IsoUtc(int64_t ms) {
    std::time_t t = static_cast<std::time_t>(ms / 1000);
    std::tm tm{};
    gmtime_r(&t, &tm);
    char buf[40];
    size_t n = std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%S", &tm);
    std::snprintf(buf + n, sizeof buf - n, ".%03dZ", static_cast<int>(ms % 1000));
    return buf;
}

// Works in one pass, so the ampersands it adds are not escaped again. Quotes are replaced too, so
// the result also fits inside a quoted attribute.
std::string HtmlEscape(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    for (char c : s) {
        switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '"':
                out += "&quot;";
                break;
            case '\'':
                out += "&#39;";
                break;
            default:
                out += c;
        }
    }
    return out;
}

// Decodes whole characters, because the controls from U+0080 to U+009F and the direction marks
// take more than one byte. With keepLines, line ends become a single newline and a tab becomes a
// space; otherwise both are dropped.
std::string StripControls(std::string_view s, bool keepLines) {
    std::string out;
    out.reserve(s.size());
    for (size_t i = 0; i < s.size();) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        size_t len = c < 0x80             ? 1
                     : (c & 0xE0) == 0xC0 ? 2
                     : (c & 0xF0) == 0xE0 ? 3
                     : (c & 0xF8) == 0xF0 ? 4
                                          : 1;
        if (i + len > s.size()) break;  // a cut sequence at the end
        // The mask keeps the payload bits of the lead byte: 0x1F for length 2, 0x0F for 3 and 0x07
        // for 4.
        uint32_t cp = len == 1 ? c : c & (0xFF >> (len + 1));
        for (size_t k = 1; k < len; ++k)
            cp = (cp << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
        std::string_view bytes = s.substr(i, len);
        i += len;
        if (cp == '\r' || cp == '\n') {
            if (!keepLines) continue;
            // A CR LF pair is one line end, so its second half is skipped.
            if (cp == '\r' && i < s.size() && s[i] == '\n') ++i;
            out += '\n';
            continue;
        }
        if (cp == '\t') {
            if (keepLines) out += ' ';
            continue;
        }
        bool control = cp < 0x20 || (cp >= 0x7F && cp <= 0x9F);
        // These characters are invisible but can change the order in which the text around them is
        // shown.
        bool reorders = cp == 0x061C || cp == 0x200E || cp == 0x200F || (cp >= 0x202A && cp <= 0x202E) ||
                        (cp >= 0x2066 && cp <= 0x2069);
        if (!control && !reorders) out += bytes;
    }
    return out;
}

bool ParseHostPort(std::string_view text, std::string& host, uint16_t& port) {
    // The last colon is the separator, so an IPv6 address keeps its own: "[::1]:8080" gives host
    // "::1" and port 8080.
    size_t colon = text.rfind(':');
    if (colon == std::string_view::npos || colon == 0) return false;
    auto p = ParseInt(text.substr(colon + 1));
    // The range is checked before the cast, which would turn 70000 into 4464. host and port are
    // written only on success.
    if (!p || *p < 0 || *p > 65535) return false;
    std::string_view h = text.substr(0, colon);
    if (h.size() > 2 && h.front() == '[' && h.back() == ']') h = h.substr(1, h.size() - 2);
    host = std::string(h);
    port = static_cast<uint16_t>(*p);
    return true;
}

}  // namespace rv::server
