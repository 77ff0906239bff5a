// Where protocol upgrades on the HTTP port are plugged in (the realtime rooms and chat use WebSockets on the
// same port). A handler is found by the request path; it receives the connection with its parsed upgrade
// request and the user that the request's session token belongs to. Only upgrade handlers include Beast
// (server/http/Upgrade.h); this header stays light.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>

namespace rv::server {

struct UpgradeContext;  // server/http/Upgrade.h

using UpgradeHandler = std::function<void(std::unique_ptr<UpgradeContext>)>;

// Register before the server starts; lookups are read-only afterwards.
class UpgradeRegistry {
public:
    // Paths match exactly ("/realtime", "/chat"). `requireUser` refuses requests without a valid session
    // token.
    void Register(const std::string& path, UpgradeHandler handler, bool requireUser = true);
    struct Entry {
        UpgradeHandler handler;
        bool requireUser = true;
    };
    const Entry* Find(const std::string& path) const;
    bool empty() const { return handlers_.empty(); }

    // Maps a bearer token to the acting user (0 = no valid session). Set by the server.
    std::function<int64_t(const std::string& token)> authenticate;

private:
    std::map<std::string, Entry> handlers_;
};

}  // namespace rv::server
