// Whether a typed e-mail address is acceptable for sign-up and the password reminder.
#pragma once

#include <string>

namespace rv {

// Valid when not empty and some part of the text (the match is searched for, not anchored) is a lower-case
// address: "Name@example.com" passes on its lower-case tail "ame@example.com", "name@Example.com" and
// "name@localhost" do not.
bool IsValidEmail(const std::string& text);

}  // namespace rv
