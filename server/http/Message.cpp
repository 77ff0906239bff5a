#include "server/http/Message.h"

namespace rv::server {

const std::string& Request::Header(const std::string& lowerName) const {
    static const std::string empty;
    auto it = headers.find(lowerName);
    return it == headers.end() ? empty : it->second;
}

}  // namespace rv::server
