// The e-mail rule of the sign-up and reminder forms: a lower-case address found anywhere in the text.
#include <gtest/gtest.h>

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

}  // namespace
