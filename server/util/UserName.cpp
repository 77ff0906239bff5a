// Unicode work through GNU libunistring: normalisation, case folding, character properties and scripts.
#include "server/util/UserName.h"

#include <unicase.h>
#include <unictype.h>
#include <uninorm.h>
#include <unistr.h>

#include <cstdlib>
#include <cstring>
#include <set>
#include <vector>

#include "server/util/Text.h"

namespace rv::server {
namespace {

// Turns a typed user name into its trimmed form, its comparison key, or a message saying why it is
// refused. Each public function checks IsValidUtf8 before Decode, and each has its own answer for
// broken input: ASCII trimming, the text unchanged, or a refusal. UserNameProblem measures a name
// against TrimUserName, so callers trim first. This limit counts code points, so 32 two-byte
// letters pass although they take 64 bytes.
constexpr size_t kMaxUserName = 32;

const uint8_t* Bytes(std::string_view s) {
    return reinterpret_cast<const uint8_t*>(s.data());
}

// The code points of a valid UTF-8 text, with the byte offset where each begins.
struct CodePoint {
    ucs4_t uc;
    size_t offset;
    size_t length;
};

std::vector<CodePoint> Decode(std::string_view s) {
    std::vector<CodePoint> out;
    for (size_t i = 0; i < s.size();) {
        ucs4_t uc = 0;
        int n = u8_mbtouc(&uc, Bytes(s) + i, s.size() - i);
        // Without a positive length `i` would not advance and the loop would never end.
        if (n <= 0) break;
        out.push_back({uc, i, size_t(n)});
        i += size_t(n);
    }
    return out;
}

// libunistring hands back malloc'd buffers.
std::string Adopt(uint8_t* p, size_t n) {
    // A null result from the library becomes an empty string, so callers cannot tell the two
    // apart.
    if (!p) return {};
    std::string out(reinterpret_cast<const char*>(p), n);
    std::free(p);
    return out;
}

std::string Nfkc(std::string_view s) {
    size_t n = 0;
    uint8_t* p = u8_normalize(UNINORM_NFKC, Bytes(s), s.size(), nullptr, &n);
    return Adopt(p, n);
}

// The null language keeps folding independent of locale, so Turkish dotted and dotless i get no
// special treatment. Folding may lengthen the text, as "ß" becomes "ss".
std::string CaseFoldNfkc(std::string_view s) {
    size_t n = 0;
    uint8_t* p = u8_casefold(Bytes(s), s.size(), nullptr, UNINORM_NFKC, nullptr, &n);
    return Adopt(p, n);
}

bool Hidden(ucs4_t uc) {
    constexpr uint32_t kMask = UC_CATEGORY_MASK_Cc | UC_CATEGORY_MASK_Cf | UC_CATEGORY_MASK_Cs |
                               UC_CATEGORY_MASK_Co | UC_CATEGORY_MASK_Cn | UC_CATEGORY_MASK_Zl |
                               UC_CATEGORY_MASK_Zp;
    // The property test adds characters outside these categories, such as variation selectors,
    // which count as combining marks.
    return uc_is_general_category_withtable(uc, kMask) || uc_is_property_default_ignorable_code_point(uc);
}

// Script mixes that real names are written in (the "highly restrictive" level of Unicode's security
// mechanisms): Japanese, Chinese with Bopomofo, Korean, each also with Latin.
bool AllowedMix(const std::set<std::string>& scripts) {
    if (scripts.size() <= 1) return true;
    static const std::vector<std::set<std::string>> kMixes = {
        {"Latin", "Han", "Hiragana", "Katakana"}, {"Latin", "Han", "Bopomofo"}, {"Latin", "Han", "Hangul"}};
    // All scripts must fit into one and the same mix. Han with Hiragana passes without Latin,
    // while Hiragana with Hangul fails, though each appears in some mix.
    for (const auto& mix : kMixes) {
        bool inside = true;
        for (const auto& s : scripts)
            inside = inside && mix.count(s);
        if (inside) return true;
    }
    return false;
}

}  // namespace

std::string TrimUserName(std::string_view raw) {
    if (!IsValidUtf8(raw)) return Trim(raw);
    auto cps = Decode(raw);
    size_t b = 0, e = cps.size();
    while (b < e && uc_is_property_white_space(cps[b].uc))
        ++b;
    while (e > b && uc_is_property_white_space(cps[e - 1].uc))
        --e;
    // A text of white space alone ends here; below, cps[b] would lie past the end.
    if (b == e) return {};
    size_t from = cps[b].offset, to = cps[e - 1].offset + cps[e - 1].length;
    return std::string(raw.substr(from, to - from));
}

std::string UserNameKey(std::string_view name) {
    if (!IsValidUtf8(name)) return std::string(name);
    // NFKC first, so that compatibility forms that fold differently ("㎒" is "MHz") are folded too.
    std::string folded = CaseFoldNfkc(Nfkc(name));
    std::string key;
    key.reserve(folded.size());
    bool inSpace = false;
    // Offsets index `folded`, not `name`, because folding can change byte lengths. White space at
    // the ends shrinks to one space but stays, so " Bob" and "Bob" have different keys unless
    // trimmed first.
    for (const CodePoint& cp : Decode(folded)) {
        if (uc_is_property_white_space(cp.uc)) {
            if (!inSpace) key += ' ';
            inSpace = true;
            continue;
        }
        inSpace = false;
        key.append(folded, cp.offset, cp.length);
    }
    return key;
}

std::string UserNameProblem(std::string_view name) {
    if (!IsValidUtf8(name)) return "User names must be valid UTF-8";
    auto cps = Decode(name);
    if (cps.empty()) return "The user name is empty";
    if (cps.size() > kMaxUserName) return "User names are at most 32 characters";
    // Trimming only removes bytes, so equal sizes mean nothing was cut.
    if (TrimUserName(name).size() != name.size()) return "User names cannot begin or end with a space";
    std::set<std::string> scripts;
    for (const CodePoint& cp : cps) {
        if (Hidden(cp.uc)) return "User names cannot hold invisible or direction-changing characters";
        const uc_script_t* script = uc_script(cp.uc);
        if (script && std::strcmp(script->name, "Common") != 0 && std::strcmp(script->name, "Inherited") != 0)
            scripts.insert(script->name);
    }
    if (!AllowedMix(scripts)) return "User names cannot mix letters of different alphabets";
    // NFKC turns the full-width colon U+FF1A into ':', so one search finds both forms.
    std::string compat = Nfkc(name);
    if (compat.find(':') != std::string::npos || compat.find('~') != std::string::npos)
        return "User names cannot hold ':' or '~'";
    return {};
}

}  // namespace rv::server
