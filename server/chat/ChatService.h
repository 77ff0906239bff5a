// The chat service on the server's port: the "/chat" WebSocket endpoint and its hub.
#pragma once

#include <chrono>
#include <memory>
#include <string>

#include "server/chat/ChatHub.h"
#include "server/realtime/RoomBindings.h"
#include "server/realtime/UserConnections.h"
#include "server/realtime/Wire.h"

namespace rv::server {

class UpgradeRegistry;

struct ChatOptions {
    ChatConfig chat;
    // Designated initializers must follow the order of the fields in SessionLimits; fields not
    // named here keep their defaults.
    SessionLimits limits{.maxFrameBytes = 8 * 1024, .framesPerSecond = 20, .burst = 40};
};

class ChatService {
public:
    // A null argument gets a private object. For table channels to follow the seats, pass the same
    // RoomBindings that records them.
    explicit ChatService(ChatOptions options = {}, std::shared_ptr<RoomBindings> bindings = nullptr,
                         std::shared_ptr<UserConnections> connections = nullptr);
    ~ChatService();
    ChatService(const ChatService&) = delete;
    ChatService& operator=(const ChatService&) = delete;

    void Register(UpgradeRegistry& upgrades, const std::string& path = "/chat");
    ChatHub& hub() { return *hub_; }
    // As RealtimeService::Shutdown.
    void Shutdown(std::chrono::milliseconds wait = std::chrono::milliseconds(2000));

private:
    // The order of the members matters: hub_ is built from options_ and bindings_, so both must be
    // declared before it.
    ChatOptions options_;
    std::shared_ptr<RoomBindings> bindings_;
    std::shared_ptr<ChatHub> hub_;
    std::shared_ptr<UserConnections> connections_;
};

}  // namespace rv::server
