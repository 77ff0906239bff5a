#include "screens/account/EmailRule.h"

#include <regex>

namespace rv {

bool IsValidEmail(const std::string& text) {
    if (text.empty()) return false;
    // The address field holds at most a few hundred characters, so the matcher's backtracking stays small.
    static const std::regex pattern(
        R"([a-z0-9!#$%&'*+/=?^_`{|}~-]+(?:\.[a-z0-9!#$%&'*+/=?^_`{|}~-]+)*@(?:[a-z0-9](?:[a-z0-9-]*[a-z0-9])?\.)+[a-z0-9](?:[a-z0-9-]*[a-z0-9])?)");
    return std::regex_search(text, pattern);
}

}  // namespace rv
