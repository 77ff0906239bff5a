// The relays' open connections by user and session, shared by the room and chat services. It keeps each
// user's connections to one service within a cap (the oldest goes when a new one would pass it), and closes
// the connections whose session has ended: a connection checks its session token only when it opens, so a
// sign-out, a password reset, a deletion, a disable or a sign-in elsewhere must reach it here.
// Thread-safe.
#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "server/realtime/Wire.h"

namespace rv::server {

class UpgradeRegistry;

// Who a connection belongs to, as its upgrade request's session token said.
struct ConnectionOwner {
    int64_t userId = 0;
    std::string session;
    std::string deviceId;
};

class UserConnections : public std::enable_shared_from_this<UserConnections> {
public:
    using SessionAlive = std::function<bool(const std::string& session)>;

    // Listens to the registry's session ends and checks sessions with its `sessionAlive` (as it is when an
    // end comes). Once per registry, however many services call it.
    void Watch(UpgradeRegistry& upgrades);

    // A connection of `service` opened; returns its id for Remove. When the owner has `maxPerUser`
    // connections to the service already, the oldest of them is closed (kCloseReplaced).
    uint64_t Add(const std::string& service, ConnectionOwner owner, const std::shared_ptr<Peer>& peer,
                 size_t maxPerUser);
    void Remove(uint64_t id);

    // Sessions of `userId`, or any session on `deviceId` when it is given, may have ended: closes those of
    // their connections whose session `alive` says is over (kCloseSessionEnded).
    void SessionsEnded(int64_t userId, const std::string& deviceId, const SessionAlive& alive);

    size_t Count(const std::string& service, int64_t userId) const;

private:
    struct Entry {
        std::string service;
        ConnectionOwner owner;
        std::weak_ptr<Peer> peer;
    };
    struct RecentEnd {
        std::chrono::steady_clock::time_point at;
        int64_t userId;
        std::string deviceId;
    };
    // The ids of the connections of `userId` and, when given, of those on `deviceId` (with mutex_ held).
    std::vector<uint64_t> IdsLocked(int64_t userId, const std::string& deviceId) const;
    void PruneLocked();  // forgets the ends older than a handshake could be
    void RemoveLocked(uint64_t id);

    mutable std::mutex mutex_;
    std::unordered_map<uint64_t, Entry> entries_;
    std::unordered_map<int64_t, std::vector<uint64_t>> byUser_;  // in order of opening: ids only grow
    std::unordered_map<std::string, std::vector<uint64_t>> byDevice_;
    uint64_t nextId_ = 1;
    // Ends of the last few seconds: a connection that was let in just before its session ended, and only
    // registers after the news went round, is checked against them.
    std::deque<RecentEnd> recent_;
    SessionAlive alive_;  // the check of the last end, for the late ones
    const UpgradeRegistry* watching_ = nullptr;
};

}  // namespace rv::server
