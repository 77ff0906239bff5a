/*
 * Turns the text of a language file into a lookup table in one pass, line by line. It keeps no
 * state between calls, and the table owns copies of its strings, so the caller's buffer may go
 * afterwards.
 */
#include "services/Language.h"

#include <algorithm>

#include "platform/Log.h"

namespace rv {

LanguageTable ParseLanguageFile(std::string_view text, std::string_view fileName) {
    LanguageTable table;
    size_t start = 0;
    int lineNo = 0;
    while (start <= text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        std::string_view entry = text.substr(start, end - start);
        start = end + 1;
        ++lineNo;
        if (!entry.empty() && entry.back() == '\r') entry.remove_suffix(1);

        size_t tilde = entry.find('~');
        if (tilde == std::string_view::npos || tilde == 0) continue;
        std::string id(entry.substr(0, tilde));
        std::string_view rest = entry.substr(tilde + 1);
        if (size_t second = rest.find('~'); second != std::string_view::npos) rest = rest.substr(0, second);
        std::string value(rest);
        // For example, "T1~a_b~note" stores "a", a line break and "b" under T1.
        std::replace(value.begin(), value.end(), '_', '\n');

        // The value is passed as a copy, so it is still intact for the move below when the id
        // already exists.
        auto [it, inserted] = table.try_emplace(id, value);
        if (!inserted) {
            Log::Infof("Language ", fileName, ": ", id, " repeated on line ", lineNo,
                       "; the later text is used");
            it->second = std::move(value);
        }
        if (end == text.size()) break;
    }
    return table;
}

}  // namespace rv
