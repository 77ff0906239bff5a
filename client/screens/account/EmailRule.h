// Whether a typed e-mail address is acceptable for sign-up and the password reminder. Main thread only
// (the pattern is compiled once, on first use).
#pragma once

#include <string>

namespace rv {

// Valid when not empty and some part of the text (the match is searched for, not anchored) is a lower-case
// address: "Name@example.com" passes on its lower-case tail "ame@example.com", "name@Example.com" and
// "name@localhost" do not.
bool IsValidEmail(const std::string& text);

}  // namespace rv
