// Fuzz target: the URL-encoded form parser. What it accepts must come out the same after being encoded
// again and parsed once more.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "server/http/Forms.h"

using namespace rv::server;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view in(reinterpret_cast<const char*>(data), size);
    UrlDecode(in);
    auto form = ParseUrlEncoded(in);
    if (!form) return 0;
    std::string again;
    for (const auto& [name, value] : form->fields)
        again += (again.empty() ? "" : "&") + UrlEncode(name) + "=" + UrlEncode(value);
    auto back = ParseUrlEncoded(again);
    if (!back || back->fields != form->fields) std::abort();
    return 0;
}
