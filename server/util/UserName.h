// User names as the server reads and compares them. Every path that takes a user name (sign-up, sign-in,
// the name check, transfer, admin) trims it with TrimUserName and looks it up by UserNameKey, so that a name
// means the same account wherever it is typed. New names are also refused when they could pass for another
// one: invisible or direction-changing characters, or letters of several scripts in one name.
#pragma once

#include <string>
#include <string_view>

namespace rv::server {

// Drops Unicode white space at both ends (not only ASCII spaces: a no-break space is just as invisible).
std::string TrimUserName(std::string_view raw);

// The form under which names are unique: NFKC, full case folding, NFKC again, and every run of white space
// as one space. "Bob", "BOB", "ＢＯＢ" and "bob" share one key, as do "Straße" and "STRASSE". Expects valid
// UTF-8; anything else is returned unchanged.
std::string UserNameKey(std::string_view name);

// Why a trimmed name cannot be a new user name, or "" when it can. The rules: 1 to 32 characters; no ':'
// or '~' (the table chat uses both as markers), also in their compatibility forms; no control, format,
// private-use, unassigned or default-ignorable characters (zero-width spaces and joiners, direction marks
// and overrides, variation selectors, soft hyphens); and letters of one script, except the mixes that
// Japanese, Chinese and Korean names are written in (Latin with Han, Hiragana, Katakana; with Han and
// Bopomofo; with Han and Hangul). Digits, punctuation and combining marks go with any script.
std::string UserNameProblem(std::string_view name);

}  // namespace rv::server
