/*
 * Keeps upgrade handlers by exact path; registering a path again replaces its entry, and Find
 * returns null for an unknown path.
 */
#include "server/http/UpgradeRegistry.h"

namespace rv::server {

void UpgradeRegistry::Register(const std::string& path, UpgradeHandler handler, bool requireUser) {
    handlers_[path] = Entry{std::move(handler), requireUser};
}

const UpgradeRegistry::Entry* UpgradeRegistry::Find(const std::string& path) const {
    auto it = handlers_.find(path);
    return it == handlers_.end() ? nullptr : &it->second;
}

}  // namespace rv::server
