// The language files: one text resource per language, "Files/Languages/<name>", read into a table from
// text id to text.
#pragma once

#include <map>
#include <string>
#include <string_view>

namespace rv {

using LanguageTable = std::map<std::string, std::string>;

// Parses a language file. Entries are separated by line feeds; an entry is "TID~text", and whatever
// follows a second "~" is dropped. In the text "_" stands for a line break. A carriage return before the
// line feed (files saved on Windows) is not part of the text. An entry without "~" (blank lines included)
// or with an empty id is skipped. When an id occurs twice the later entry wins and the repeat is logged,
// so that a line added at the end of a file by mistake is easy to find.
LanguageTable ParseLanguageFile(std::string_view text, std::string_view fileName = {});

}  // namespace rv
