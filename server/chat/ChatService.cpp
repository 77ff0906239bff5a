/*
 * Ties a ChatHub to the server: the constructor makes seat changes in the room bindings evict chat
 * subscribers, and Register puts the hub behind a WebSocket path. Both callbacks hold the hub
 * weakly, and Shutdown, also run by the destructor, closes its connections.
 */
#include "server/chat/ChatService.h"

#include <thread>

#include "server/http/UpgradeRegistry.h"
#include "server/realtime/WsSession.h"

namespace rv::server {

ChatService::ChatService(ChatOptions options, std::shared_ptr<RoomBindings> bindings,
                         std::shared_ptr<UserConnections> connections)
    : options_(std::move(options)),
      bindings_(bindings ? std::move(bindings) : std::make_shared<MemoryRoomBindings>()),
      hub_(ChatHub::Create(options_.chat, bindings_)),
      connections_(connections ? std::move(connections) : std::make_shared<UserConnections>()) {
    std::weak_ptr<ChatHub> weak = hub_;
    // A strong reference would form a cycle, as the hub owns the bindings and the bindings would
    // own the hub through this listener.
    bindings_->AddListener([weak](const std::string& channel) {
        if (auto h = weak.lock()) h->EvictUnseated(channel);
    });
}

ChatService::~ChatService() {
    // Uses the default wait, even if Shutdown was already called.
    Shutdown();
}

void ChatService::Register(UpgradeRegistry& upgrades, const std::string& path) {
    std::weak_ptr<ChatHub> weak = hub_;
    connections_->Watch(upgrades);
    upgrades.Register(path,
                      MakeWebSocketHandler(
                          [weak](int64_t user) -> std::unique_ptr<SessionHandler> {
                              auto h = weak.lock();
                              return h ? h->NewConnection(user) : nullptr;
                          },
                          options_.limits, "chat", connections_),
                      true);
}

void ChatService::Shutdown(std::chrono::milliseconds wait) {
    CloseConnections(*hub_, wait);
}

}  // namespace rv::server
