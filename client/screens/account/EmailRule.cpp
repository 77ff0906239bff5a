#include "screens/account/EmailRule.h"

#include <cstring>

namespace rv {

// The rule is a search for this pattern anywhere in the text, letter case significant:
//   [a-z0-9!#$%&'*+/=?^_`{|}~-]+(?:\.[a-z0-9!#$%&'*+/=?^_`{|}~-]+)*@(?:[a-z0-9](?:[a-z0-9-]*[a-z0-9])?\.)+
//   [a-z0-9](?:[a-z0-9-]*[a-z0-9])?
// Because the match may begin and end anywhere, it exists exactly when some "@" has a local-part character
// right before it, and right after it one domain label (letters, digits and inner hyphens, beginning and
// ending with a letter or digit), a dot, and one more letter or digit. That is checked directly here: a
// regular-expression engine would cost a heavy header and a backtracking matcher for the same answer.
namespace {

bool IsLower(char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'); }

bool IsLocalChar(char c) { return IsLower(c) || (c != '\0' && std::strchr("!#$%&'*+/=?^_`{|}~-", c) != nullptr); }

bool DomainFollows(const std::string& t, size_t i) {
    if (i >= t.size() || !IsLower(t[i])) return false;
    size_t j = i;
    while (j < t.size() && (IsLower(t[j]) || t[j] == '-')) ++j;
    // The label ends at the first character outside it, which must be the dot; no dot can lie inside it.
    return j < t.size() && t[j] == '.' && IsLower(t[j - 1]) && j + 1 < t.size() && IsLower(t[j + 1]);
}

}  // namespace

bool IsValidEmail(const std::string& text) {
    for (size_t p = 1; p < text.size(); ++p)
        if (text[p] == '@' && IsLocalChar(text[p - 1]) && DomainFollows(text, p + 1)) return true;
    return false;
}

}  // namespace rv
