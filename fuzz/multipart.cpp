// Fuzz target: the multipart/form-data parser, straight and through the Content-Type header. The input's
// first line is the boundary, the rest the body.
#include <cstdint>
#include <string>
#include <string_view>

#include "server/http/Forms.h"

using namespace rv::server;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view in(reinterpret_cast<const char*>(data), size);
    size_t nl = in.find('\n');
    if (nl == std::string_view::npos) return 0;
    std::string_view boundary = in.substr(0, nl), body = in.substr(nl + 1);
    std::string error;
    ParseMultipart(boundary, body, error);
    ParseBody("multipart/form-data; boundary=" + std::string(boundary), body, error);
    ParseBody("multipart/form-data; boundary=\"" + std::string(boundary) + "\"", body, error);
    return 0;
}
