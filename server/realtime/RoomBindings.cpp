/*
 * Decides whether a user may enter a room and keeps the in-memory bindings behind that answer;
 * changes are stored first and then announced to the listeners.
 */
#include "server/realtime/RoomBindings.h"

#include <algorithm>

namespace rv::server {

bool RoomBindings::Allows(const std::string& room, int64_t userId) const {
    // An empty name is not looked up and counts as unbound.
    auto b = room.empty() ? std::nullopt : Find(room);
    if (!b) return unbound_ == UnboundRooms::Open;
    return std::find(b->seatedUserIds.begin(), b->seatedUserIds.end(), userId) != b->seatedUserIds.end();
}

void RoomBindings::AddListener(Listener listener) {
    listeners_.push_back(std::move(listener));
}

void RoomBindings::Notify(const std::string& room) const {
    for (const auto& l : listeners_)
        l(room);
}

void MemoryRoomBindings::Bind(const std::string& room, int64_t tableId, std::vector<int64_t> seatedUserIds) {
    {
        std::lock_guard lock(mutex_);
        bindings_[room] = RoomBinding{tableId, std::move(seatedUserIds)};
    }
    // Called after the lock is released, because a listener may call Find or Allows, which take
    // the same non-recursive mutex.
    Notify(room);
}

void MemoryRoomBindings::Unbind(const std::string& room) {
    {
        std::lock_guard lock(mutex_);
        bindings_.erase(room);
    }
    Notify(room);
}

std::optional<RoomBinding> MemoryRoomBindings::Find(const std::string& room) const {
    std::lock_guard lock(mutex_);
    auto it = bindings_.find(room);
    if (it == bindings_.end()) return std::nullopt;
    return it->second;
}

}  // namespace rv::server
