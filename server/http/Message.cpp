#include "server/http/Message.h"

namespace rv::server {

const std::string& Request::Header(std::string_view lowerName) const {
    static const std::string empty;
    // Of repeated fields the last one counts.
    auto fields = headers();
    for (auto it = fields.rbegin(); it != fields.rend(); ++it)
        if (it->first == lowerName) return it->second;
    return empty;
}

void Request::AddHeader(std::string_view name, std::string_view value) {
    if (fieldCount_ == fields_.size()) fields_.emplace_back();
    Field& f = fields_[fieldCount_++];
    f.first.assign(name);
    for (char& c : f.first)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    f.second.assign(value);
}

void Request::Clear() {
    method.clear();
    target.clear();
    path.clear();
    query.clear();
    body.clear();
    // An uploaded picture's storage is not kept for the heartbeats that follow it.
    if (body.capacity() > 64 * 1024) std::string().swap(body);
    params.clear();
    fieldCount_ = 0;
}

}  // namespace rv::server
