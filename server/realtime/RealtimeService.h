// The room service on the server's port: the "/realtime" WebSocket endpoint, its room hub, its faults.
#pragma once

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include "server/realtime/FaultInjector.h"
#include "server/realtime/RoomBindings.h"
#include "server/realtime/RoomHub.h"
#include "server/realtime/UserConnections.h"
#include "server/realtime/Wire.h"

namespace rv::server {

class UpgradeRegistry;

struct RealtimeOptions {
    RealtimeConfig rooms;
    SessionLimits limits;
    FaultConfig faults;
};

class RealtimeService {
public:
    explicit RealtimeService(RealtimeOptions options = {}, std::shared_ptr<RoomBindings> bindings = nullptr,
                             std::shared_ptr<UserConnections> connections = nullptr);
    ~RealtimeService();
    RealtimeService(const RealtimeService&) = delete;
    RealtimeService& operator=(const RealtimeService&) = delete;

    // Adds the WebSocket endpoint; connections need a valid session token and close when it ends.
    void Register(UpgradeRegistry& upgrades, const std::string& path = "/realtime");

    RoomHub& hub() { return *hub_; }
    FaultInjector& faults() { return *faults_; }
    RoomBindings& bindings() { return *bindings_; }

    // Closes every connection and waits (up to `wait`) until they have ended. Call before the listener
    // stops: the connections run on its threads.
    void Shutdown(std::chrono::milliseconds wait = std::chrono::milliseconds(2000));

private:
    void CutLoop();

    RealtimeOptions options_;
    std::shared_ptr<RoomBindings> bindings_;
    std::shared_ptr<FaultInjector> faults_;
    std::shared_ptr<RoomHub> hub_;
    std::shared_ptr<UserConnections> connections_;
    std::atomic<bool> stop_{false};
    std::thread cutter_;
};

}  // namespace rv::server
