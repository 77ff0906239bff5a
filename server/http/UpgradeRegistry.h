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
#include <vector>

namespace rv::server {

struct UpgradeContext;  // server/http/Upgrade.h

using UpgradeHandler = std::function<void(std::unique_ptr<UpgradeContext>)>;

// Who an upgrade request's session token belongs to: the user, the session's key (the server uses the
// token's hash) and the device the session was opened on. userId 0 = no valid session.
struct UpgradeUser {
    int64_t userId = 0;
    std::string session;
    std::string deviceId;
};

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

    // Maps a bearer token to the acting user. Set by the server.
    std::function<UpgradeUser(const std::string& token)> authenticate;

    // Upgraded connections outlive the request that opened them, so they hear when sessions end. The server
    // sets `sessionAlive` (is the session with this key still open?) and calls SessionsEnded when sessions
    // of `userId`, or any session on `deviceId` (when given), may have ended; handlers listen (register
    // before the server starts).
    std::function<bool(const std::string& session)> sessionAlive;
    using SessionListener = std::function<void(int64_t userId, const std::string& deviceId)>;
    void AddSessionListener(SessionListener listener) { sessionListeners_.push_back(std::move(listener)); }
    void SessionsEnded(int64_t userId, const std::string& deviceId) const {
        for (const auto& l : sessionListeners_)
            l(userId, deviceId);
    }

private:
    std::map<std::string, Entry> handlers_;
    std::vector<SessionListener> sessionListeners_;
};

}  // namespace rv::server
