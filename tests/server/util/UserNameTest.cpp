// User names as every path reads them: the trim, the key that look-alike spellings share, and the names a
// new account may not take.
#include <gtest/gtest.h>

#include "server/util/UserName.h"

namespace rv::server {
namespace {

TEST(UserNameTest, LookAlikeSpellingsShareOneKey) {
    const std::pair<const char*, const char*> same[] = {
        {"Bob", "bob"},
        {"ＢＯＢ", "bob"},          // full-width letters
        {"Straße", "STRASSE"},      // full case folding, not only ASCII
        {"ﬁsh", "fish"},            // a ligature
        {"\u212Aelvin", "kelvin"},  // the Kelvin sign
        {"e\u0301te", "\u00E9te"},  // a combining accent and the precomposed letter
        {"ΣΊΣΥΦΟΣ", "σίσυφος"},     // Greek, final sigma included
        {"a\u00A0b", "a b"},        // a no-break space is a space
        {"a   b", "a b"},           // and a run of them one
        {"Ⅻ", "xii"},               // a Roman numeral character
    };
    for (auto [a, b] : same)
        EXPECT_EQ(UserNameKey(a), UserNameKey(b)) << a << " / " << b;
    EXPECT_EQ(UserNameKey("Bob"), "bob");  // ASCII names keep the key they always had
    EXPECT_NE(UserNameKey("bob"), UserNameKey("b0b"));
    EXPECT_NE(UserNameKey("ivan"), UserNameKey("іvan"));  // a Cyrillic і is not folded away: it is refused
}

TEST(UserNameTest, EveryPathTrimsTheSameWay) {
    EXPECT_EQ(TrimUserName("  bob  "), "bob");
    EXPECT_EQ(TrimUserName("\u00A0bob\u3000"), "bob");  // no-break and ideographic spaces too
    EXPECT_EQ(TrimUserName("bo b"), "bo b");
    EXPECT_EQ(TrimUserName(" \u2003 "), "");
}

TEST(UserNameTest, NamesThatCouldPassForOthersAreRefused) {
    struct Case {
        const char* name;
        bool allowed;
    };
    const Case cases[] = {
        {"bob", true},
        {"Bob Smith", true},
        {"Zoë_99", true},
        {"Иван", true},
        {"Ελένη", true},
        {"山田太郎", true},
        {"やまだ太郎", true},  // Hiragana with Han
        {"タロウ山田", true},  // Katakana with Han
        {"김민준", true},
        {"Kim김", true},      // Latin with Hangul
        {"e\u0301te", true},  // a combining mark goes with its letter
        {"o'Brien; --", true},
        {"bo\u200Bb", false},   // zero-width space
        {"bob\u200D", false},   // zero-width joiner
        {"\u202Ebob", false},   // right-to-left override
        {"bob\u2066", false},   // an isolate
        {"bo\u00ADb", false},   // soft hyphen
        {"bob\uFE0F", false},   // variation selector
        {"\u115Fbob", false},   // Hangul filler
        {"bob\uE000", false},   // private use
        {"pаypal", false},      // Cyrillic а among Latin letters
        {"Ιvan", false},        // Greek Ι with Latin
        {"ivan\u0438", false},  // Latin and Cyrillic
        {"bo:b", false},
        {"bo~b", false},
        {"bo\uFF1Ab", false},  // a full-width colon is a colon
        {" bob", false},       // untrimmed
        {"abcdefghijklmnopqrstuvwxyz123456", true},
        {"abcdefghijklmnopqrstuvwxyz1234567", false},  // 33 characters
        {"", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(UserNameProblem(c.name).empty(), c.allowed) << c.name << ": " << UserNameProblem(c.name);
}

}  // namespace
}  // namespace rv::server
