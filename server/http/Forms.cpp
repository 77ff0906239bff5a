/*
 * Decodes request parameters into a Form. ParseBody picks the parser by Content-Type: URL-encoded
 * text is split and percent-decoded, and multipart bodies are walked delimiter by delimiter, with
 * HeaderParam reading the boundary and the names of the parts. A failure anywhere discards the
 * whole form, so callers don't see a partial one.
 */
#include "server/http/Forms.h"

#include "server/util/Text.h"

namespace rv::server {
namespace {

int HexVal(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Value of `name` in a header such as `multipart/form-data; boundary="x"`.
std::optional<std::string> HeaderParam(std::string_view header, std::string_view name) {
    size_t pos = 0;
    // Starts at the first semicolon, so the leading media type is skipped. Keys are lowercased
    // before the comparison, so `name` must be given in lower case.
    while ((pos = header.find(';', pos)) != std::string_view::npos) {
        ++pos;
        while (pos < header.size() && header[pos] == ' ')
            ++pos;
        size_t eq = header.find('=', pos);
        if (eq == std::string_view::npos) return std::nullopt;
        std::string key = AsciiLower(Trim(header.substr(pos, eq - pos)));
        size_t vstart = eq + 1;
        std::string value;
        size_t next;
        if (vstart < header.size() && header[vstart] == '"') {
            size_t close = header.find('"', vstart + 1);
            if (close == std::string_view::npos) return std::nullopt;
            value = std::string(header.substr(vstart + 1, close - vstart - 1));
            // Going on after the closing quote keeps a semicolon inside the quotes from splitting
            // the value: name="a;b" gives a;b. Backslash escapes are not interpreted.
            next = close + 1;
        } else {
            next = header.find(';', vstart);
            value = Trim(header.substr(
                vstart, next == std::string_view::npos ? std::string_view::npos : next - vstart));
        }
        if (key == name) return value;
        if (next == std::string_view::npos) break;
        pos = next;
    }
    return std::nullopt;
}

}  // namespace

const std::string* Form::Get(const std::string& name) const {
    auto it = fields.find(name);
    return it == fields.end() ? nullptr : &it->second;
}

std::optional<std::string> UrlDecode(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    for (size_t i = 0; i < s.size(); ++i) {
        char c = s[i];
        if (c == '+') {
            out += ' ';
        } else if (c == '%') {
            // Both digits must be there: "%41" passes and gives 4 * 16 + 1 = 65, 'A', while "%4"
            // at the end is malformed.
            if (i + 2 >= s.size()) return std::nullopt;
            int hi = HexVal(s[i + 1]), lo = HexVal(s[i + 2]);
            if (hi < 0 || lo < 0) return std::nullopt;
            out += static_cast<char>(hi * 16 + lo);
            i += 2;
        } else {
            out += c;
        }
    }
    return out;
}

std::string UrlEncode(std::string_view s) {
    static const char* digits = "0123456789ABCDEF";
    std::string out;
    // Taken as unsigned so that bytes from 128 up index the digits correctly: 0xE9 becomes %E9. A
    // space becomes %20, not '+', and UrlDecode reads both.
    for (unsigned char c : s) {
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
            c == '_' || c == '.' || c == '~') {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += digits[c >> 4];
            out += digits[c & 15];
        }
    }
    return out;
}

std::optional<Form> ParseUrlEncoded(std::string_view body) {
    Form form;
    size_t pos = 0;
    // pos may equal the size after a trailing '&'; the empty pair is then skipped and the loop
    // ends.
    while (pos <= body.size()) {
        size_t amp = body.find('&', pos);
        std::string_view pair =
            body.substr(pos, amp == std::string_view::npos ? std::string_view::npos : amp - pos);
        if (!pair.empty()) {
            size_t eq = pair.find('=');
            // Splitting comes before decoding, so %26 and %3D stay part of a name or value. Only
            // the first '=' separates: "a=b=c" gives a the value "b=c", and "a" alone gives an
            // empty value.
            auto key = UrlDecode(pair.substr(0, eq));
            auto value = UrlDecode(eq == std::string_view::npos ? std::string_view() : pair.substr(eq + 1));
            if (!key || !value) return std::nullopt;
            form.fields.emplace(std::move(*key), std::move(*value));
        }
        if (amp == std::string_view::npos) break;
        pos = amp + 1;
    }
    return form;
}

std::optional<Form> ParseMultipart(std::string_view boundary, std::string_view body, std::string& error) {
    if (boundary.empty() || boundary.size() > 70) {
        error = "multipart boundary missing or too long";
        return std::nullopt;
    }
    const std::string delim = "--" + std::string(boundary);
    Form form;
    // Anything before the first delimiter is skipped, as is anything after the closing one.
    size_t pos = body.find(delim);
    if (pos == std::string_view::npos) {
        error = "multipart body has no boundary";
        return std::nullopt;
    }
    pos += delim.size();
    // At the top of each round pos is just past a delimiter: "--" ends the body, a line break
    // starts another part.
    for (;;) {
        if (body.substr(pos, 2) == "--") return form;  // closing delimiter
        if (body.substr(pos, 2) != "\r\n") {
            error = "malformed multipart delimiter";
            return std::nullopt;
        }
        pos += 2;
        size_t headersEnd = body.find("\r\n\r\n", pos);
        if (headersEnd == std::string_view::npos) {
            error = "multipart part without headers";
            return std::nullopt;
        }
        std::string name, filename, contentType = "text/plain";
        bool haveDisposition = false, isFile = false;
        std::string_view headers = body.substr(pos, headersEnd - pos);
        size_t hp = 0;
        // The header block excludes its final line break, so the last line is the one without an
        // eol. An empty block yields a line without a colon and is refused.
        while (hp <= headers.size()) {
            size_t eol = headers.find("\r\n", hp);
            std::string_view line =
                headers.substr(hp, eol == std::string_view::npos ? std::string_view::npos : eol - hp);
            size_t colon = line.find(':');
            if (colon == std::string_view::npos) {
                error = "malformed multipart header";
                return std::nullopt;
            }
            std::string hname = AsciiLower(Trim(line.substr(0, colon)));
            std::string hvalue = Trim(line.substr(colon + 1));
            if (hname == "content-disposition") {
                if (AsciiLower(hvalue).rfind("form-data", 0) != 0) {
                    error = "multipart part is not form-data";
                    return std::nullopt;
                }
                auto n = HeaderParam(hvalue, "name");
                if (!n) {
                    error = "multipart part without a name";
                    return std::nullopt;
                }
                name = *n;
                // The presence of the parameter makes the part a file, even when the filename is
                // empty.
                if (auto f = HeaderParam(hvalue, "filename")) {
                    filename = *f;
                    isFile = true;
                }
                haveDisposition = true;
            } else if (hname == "content-type") {
                contentType = hvalue;
            }
            if (eol == std::string_view::npos) break;
            hp = eol + 2;
        }
        if (!haveDisposition) {
            error = "multipart part without Content-Disposition";
            return std::nullopt;
        }
        size_t dataStart = headersEnd + 4;
        // The line break before a delimiter belongs to the delimiter, not to the data. With
        // boundary x, "hi\r\n--x--" gives "hi", and pos then moves 2 + 3 past the match to the
        // final "--".
        size_t next = body.find("\r\n" + delim, dataStart);
        if (next == std::string_view::npos) {
            error = "multipart body is not terminated";
            return std::nullopt;
        }
        std::string data(body.substr(dataStart, next - dataStart));
        if (isFile) {
            // Files and fields are kept apart, so one name may occur in both; within either, the
            // first of repeated names wins.
            form.files.emplace(name, FormFile{filename, contentType, std::move(data)});
        } else {
            form.fields.emplace(name, std::move(data));
        }
        pos = next + 2 + delim.size();
    }
}

std::optional<Form> ParseBody(std::string_view contentType, std::string_view body, std::string& error) {
    std::string type = AsciiLower(Trim(contentType.substr(0, contentType.find(';'))));
    if (type == "multipart/form-data") {
        // Reads the original header, not the lowercased type, because the boundary must match the
        // body exactly.
        auto boundary = HeaderParam(contentType, "boundary");
        if (!boundary) {
            error = "multipart body without a boundary";
            return std::nullopt;
        }
        return ParseMultipart(*boundary, body, error);
    }
    if (type == "application/x-www-form-urlencoded" ||
        (type.empty() && !body.empty() && body != std::string_view("\0", 1))) {
        auto f = ParseUrlEncoded(body);
        if (!f) error = "malformed URL-encoded form";
        return f;
    }
    // POSTs that carry everything in the URL send a single zero byte (or nothing).
    if (body.empty() || body == std::string_view("\0", 1)) return Form{};
    error = "unsupported body type";
    return std::nullopt;
}

}  // namespace rv::server
