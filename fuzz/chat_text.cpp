// Fuzz target: the chat's texts as another player's message brings them. Whatever the bytes, the cleaned text
// is well-formed UTF-8 without control characters or blanks at its ends, within its limit, and cleaning it
// again changes nothing; the text of a "Msg" is what follows its first colon.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "online/ChatText.h"

namespace {

// The number of code points of well-formed UTF-8 without controls; -1 for anything else.
long CountClean(const std::string& s) {
    long n = 0;
    for (size_t i = 0; i < s.size(); ++n) {
        unsigned char b = static_cast<unsigned char>(s[i]);
        size_t len = b < 0x80 ? 1 : b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC2 ? 2 : 0;
        if (len == 0 || i + len > s.size()) return -1;
        char32_t cp = len == 1 ? b : b & (0x7F >> len);
        for (size_t k = 1; k < len; ++k) {
            unsigned char c = static_cast<unsigned char>(s[i + k]);
            if ((c & 0xC0) != 0x80) return -1;
            cp = (cp << 6) | (c & 0x3F);
        }
        if (cp < 0x20 || (cp >= 0x7F && cp <= 0x9F) || cp == 0x2028 || cp == 0x2029) return -1;
        if ((cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF) return -1;
        i += len;
    }
    return n;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string in(reinterpret_cast<const char*>(data), size);
    for (size_t limit : {size_t(0), size_t(3), rv::chat::kMaxTextChars}) {
        std::string out = rv::chat::CleanText(in, limit);
        long chars = CountClean(out);
        if (chars < 0 || size_t(chars) > limit) std::abort();
        if (!out.empty() && (out.front() == ' ' || out.back() == ' ')) std::abort();
        if (rv::chat::CleanText(out, limit) != out) std::abort();
    }
    if (auto text = rv::chat::TextOfMsg(in)) {
        size_t colon = in.size() - text->size() - 1;
        if (text->size() >= in.size() || in.find(':') != colon ||
            in.compare(colon + 1, std::string::npos, *text))
            std::abort();
    } else if (in.find(':') != std::string::npos) {
        std::abort();
    }
    int emoji = rv::chat::EmojiOfMessage(in);
    if (emoji < 0 || emoji > rv::chat::kEmojiCount || (emoji && in != rv::chat::EmojiMessage(emoji)))
        std::abort();
    return 0;
}
