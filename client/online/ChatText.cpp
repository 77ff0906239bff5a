/*
 * Converts chat text between the form that travels and the form that is shown, in plain functions
 * whose only lasting state is a random generator per thread. CleanText walks its input one code
 * point at a time through Decode and drops what IsControl picks out. An emoji has two forms, the
 * bare digit and the digit behind a tilde; EmojiOfMessage takes the tilde off and leaves the range
 * check to EmojiNumber.
 */
#include "online/ChatText.h"

#include <random>

namespace rv::chat {

namespace {

// The code point at `i` and the length of its encoding; a length of 0 for bytes that are not well-formed
// UTF-8 (overlong forms, surrogates and values beyond U+10FFFF included).
std::pair<char32_t, size_t> Decode(std::string_view s, size_t i) {
    auto byte = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
    unsigned char b = byte(i);
    if (b < 0x80) return {b, 1};
    // The lead byte gives the length: E2 means 3, while 80 to BF, a continuation byte in lead
    // position, means 0. The size check must come before the loop, which reads up to s[i + n - 1].
    size_t n = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC0 ? 2 : 0;
    if (n == 0 || b > 0xF4 || i + n > s.size()) return {0, 0};
    // Keeps the payload bits of the lead byte. For n = 3 the mask is 0x0F, so E2 82 AC starts as 2
    // and ends as 0x20AC.
    char32_t cp = b & (0x7F >> n);
    for (size_t k = 1; k < n; ++k) {
        if ((byte(i + k) & 0xC0) != 0x80) return {0, 0};
        cp = (cp << 6) | (byte(i + k) & 0x3F);
    }
    static constexpr char32_t kLeast[] = {0, 0, 0x80, 0x800, 0x10000};
    if (cp < kLeast[n] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return {0, 0};
    return {cp, n};
}

bool IsControl(char32_t cp) {
    return cp < 0x20 || (cp >= 0x7F && cp <= 0x9F) || cp == 0x2028 || cp == 0x2029;
}

}  // namespace

std::string CleanText(std::string_view text, size_t maxChars) {
    std::string out;
    size_t chars = 0;
    for (size_t i = 0; i < text.size() && chars < maxChars;) {
        auto [cp, n] = Decode(text, i);
        if (n == 0) {
            // Decode gives no length here, so the loop moves on by a single byte and finds the
            // next lead byte by itself.
            ++i;
            continue;
        }
        if (!IsControl(cp) && !(cp == ' ' && out.empty())) {
            out.append(text.substr(i, n));
            ++chars;
        }
        i += n;
    }
    // Runs after the cut, so the result can be shorter than maxChars: "ab cd" cut to 3 is "ab ",
    // which becomes "ab".
    while (!out.empty() && out.back() == ' ')
        out.pop_back();
    return out;
}

bool IsBlank(std::string_view text) {
    return text.find_first_not_of(" \t\r\n") == std::string_view::npos;
}

std::string MakeMsg(const std::string& userName, const std::string& text) {
    return userName + ":" + text;
}

std::optional<std::string> TextOfMsg(const std::string& msg) {
    size_t colon = msg.find(':');
    if (colon == std::string::npos) return std::nullopt;
    return msg.substr(colon + 1);
}

int EmojiNumber(const std::string& text) {
    // With eight emoji the upper bound is '9', exclusive, so "0" and "9" both give 0.
    return text.size() == 1 && text[0] >= '1' && text[0] < '1' + kEmojiCount ? text[0] - '0' : 0;
}

int EmojiOfMessage(const std::string& text) {
    return text.size() == 2 && text[0] == '~' ? EmojiNumber(text.substr(1)) : 0;
}

std::string EmojiMessage(int number) {
    return "~" + std::to_string(number);
}

const char* QuickMessageTid(const std::string& key) {
    static constexpr std::pair<const char*, const char*> kQuick[] = {
        {"_Hi", "TID_Hi"},
        {"_Nice Hand", "TID_NiceHand"},
        {"_Well Played", "TID_WellPlayed"},
        {"_Mistake", "TID_MyMistake"},
        {"_Come On", "TID_ComeOn"},
        {"_Tack", "TID_Tack"},
        {"_Zzz", "TID_Zzz"},
        {"_Unlucky", "TID_Unlucky"},
        {"_GoodTry", "TID_GoodTry"},
        {"_PlayAgain", "TID_PlayAgain"},
        {"ReceiveCard", "TID_ReceiveCard"},
    };
    for (const auto& [k, tid] : kQuick)
        if (key == k) return tid;
    return nullptr;
}

std::string NewMessageId() {
    // Ids only have to differ: a generator of its own leaves the game's seeded one alone.
    thread_local std::mt19937_64 gen{std::random_device{}()};
    static constexpr char kHex[] = "0123456789abcdef";
    std::string id;
    for (int part = 0; part < 2; ++part) {
        uint64_t v = gen();
        // Sixteen digits of four bits use up the 64-bit value, lowest bits first; two values make
        // the 32 digits.
        for (int k = 0; k < 16; ++k, v >>= 4)
            id += kHex[v & 0xF];
    }
    return id;
}

}  // namespace rv::chat
