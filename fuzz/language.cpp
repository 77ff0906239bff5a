// Fuzz target: the language-file loader. Whatever the file holds, every id is a non-empty text without
// the separators, and no text keeps a "~" or a "_".
#include <cstdint>
#include <cstdlib>

#include "services/Language.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    auto table = rv::ParseLanguageFile(std::string_view(reinterpret_cast<const char*>(data), size), "fuzz");
    for (const auto& [id, text] : table) {
        if (id.empty() || id.find('~') != std::string::npos || id.find('\n') != std::string::npos)
            std::abort();
        if (text.find('~') != std::string::npos || text.find('_') != std::string::npos) std::abort();
    }
    return 0;
}
