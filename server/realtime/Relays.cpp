/*
 * Builds the room and chat services over one shared set of bindings and user connections, and
 * passes registration and shutdown on to both, rooms first.
 */
#include "server/realtime/Relays.h"

namespace rv::server {

Relays::Relays(RelayOptions options, std::shared_ptr<RoomBindings> bindings)
    : bindings_(bindings ? std::move(bindings) : std::make_shared<MemoryRoomBindings>()),
      connections_(std::make_shared<UserConnections>()),
      realtime_(std::make_unique<RealtimeService>(std::move(options.realtime), bindings_, connections_)),
      chat_(std::make_unique<ChatService>(std::move(options.chat), bindings_, connections_)) {}

Relays::~Relays() {
    // Runs even after an explicit Shutdown, so both services must accept a second call.
    Shutdown();
}

void Relays::Register(UpgradeRegistry& upgrades) {
    realtime_->Register(upgrades);
    chat_->Register(upgrades);
}

void Relays::Shutdown() {
    realtime_->Shutdown();
    chat_->Shutdown();
}

}  // namespace rv::server
