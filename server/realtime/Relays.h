// The room service and the chat service together, as the server runs them: one set of table bindings,
// one registration on the listener, one shutdown. Flags for both are in RelayFlags.h.
#pragma once

#include <memory>

#include "server/chat/ChatService.h"
#include "server/realtime/RealtimeService.h"

namespace rv::server {

struct RelayOptions {
    RealtimeOptions realtime;
    ChatOptions chat;
};

class Relays {
public:
    explicit Relays(RelayOptions options = {}, std::shared_ptr<RoomBindings> bindings = nullptr);
    ~Relays();

    // "/realtime" and "/chat"; call before the listener starts.
    void Register(UpgradeRegistry& upgrades);
    // Call before the listener stops.
    void Shutdown();

    RoomBindings& bindings() { return *bindings_; }
    std::shared_ptr<RoomBindings> sharedBindings() { return bindings_; }
    UserConnections& connections() { return *connections_; }
    RealtimeService& realtime() { return *realtime_; }
    ChatService& chat() { return *chat_; }

private:
    std::shared_ptr<RoomBindings> bindings_;
    std::shared_ptr<UserConnections> connections_;
    std::unique_ptr<RealtimeService> realtime_;
    std::unique_ptr<ChatService> chat_;
};

}  // namespace rv::server
