// The e-mail rule of the sign-up and reminder forms: a lower-case address found anywhere in the text.
#include <gtest/gtest.h>

#include <random>
// GCC 12 warns about its own std::function inside std::regex at -O1 (a false positive).
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#include <regex>
#pragma GCC diagnostic pop

#include "screens/account/EmailRule.h"

namespace {

TEST(EmailRule, ALowerCaseAddressAnywhereInTheTextCounts) {
    struct Case {
        const char* text;
        bool valid;
    } cases[] = {
        {"name@example.com", true},
        {"", false},
        // Capitals before the "@": the lower-case tail right before it still makes an address ...
        {"Name@example.com", true},
        {"first.Last@example.com", true},
        // ... but not when the very last character before the "@" is a capital.
        {"NAME@example.com", false},
        // A capital right after the "@", or no dot after it.
        {"name@Example.com", false},
        {"name@localhost", false},
        {"name@example.", false},
        {"name@example.COM", false},
        {"name@example.cOM", true},
        {"first.last@mail.example.se", true},
        {"a@b.c", true},
        {"user+tag@example.co.uk", true},
        {"o'brien@example.ie", true},
        {"name@-example.com", false},
        {"name@example-.com", false},
        {"name@exa_mple.com", false},
        {"name@@example.com", false},
        {"write to name@example.com today", true},
        {"name @example.com", false},
        {"@example.com", false},
        {"name@", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(rv::IsValidEmail(c.text), c.valid) << "'" << c.text << "'";
}

TEST(EmailRule, AnAddressAsLongAsTheFieldAllowsIsStillRead) {
    std::string local(200, 'a');
    std::string domain = std::string(40, 'b') + ".example.com";
    EXPECT_TRUE(rv::IsValidEmail(local + "@" + domain));
    EXPECT_FALSE(rv::IsValidEmail(local + "@" + std::string(53, 'b')));
}

// The rule is checked without a regular-expression engine; it must agree with the pattern it stands for on
// every text, so random texts made of the characters that matter are compared with a search for it.
TEST(EmailRule, AgreesWithThePatternOnRandomTexts) {
    const std::regex pattern(
        R"([a-z0-9!#$%&'*+/=?^_`{|}~-]+(?:\.[a-z0-9!#$%&'*+/=?^_`{|}~-]+)*@(?:[a-z0-9](?:[a-z0-9-]*[a-z0-9])?\.)+[a-z0-9](?:[a-z0-9-]*[a-z0-9])?)");
    const std::string alphabet = "ab9Z.@-_+ ";
    std::mt19937 rng(20261223);
    int valid = 0;
    for (int n = 0; n < 20000; ++n) {
        std::string t(size_t(rng() % 12), ' ');
        for (char& c : t) c = alphabet[rng() % alphabet.size()];
        bool expected = !t.empty() && std::regex_search(t, pattern);
        valid += expected;
        ASSERT_EQ(rv::IsValidEmail(t), expected) << "'" << t << "'";
    }
    EXPECT_GT(valid, 20);  // the random texts do reach both answers
}

}  // namespace
