// The bindings kept in the store, apart from the rest so that code reading bindings needs no database.
#include <algorithm>

#include "server/realtime/RoomBindings.h"
#include "server/store/Store.h"

namespace rv::server {

// Builds the whole map aside and moves it in under mutex_ at the end, so Find is not held up by
// the store read. reloadMutex_ is taken before mutex_, the same order as in Reload.
void StoreRoomBindings::Attach(Store& store) {
    std::lock_guard reload(reloadMutex_);
    std::unordered_map<std::string, RoomBinding> all;
    for (auto& row : store.Bindings())
        all[row.room] = RoomBinding{row.tableId, std::move(row.users)};
    std::lock_guard lock(mutex_);
    store_ = &store;
    bindings_ = std::move(all);
}

// The bindings read so far stay, and Find goes on answering from them; Reload does nothing until a
// store is attached again.
void StoreRoomBindings::Detach() {
    std::lock_guard reload(reloadMutex_);
    store_ = nullptr;
}

void StoreRoomBindings::Bind(const std::string& room, int64_t tableId, std::vector<int64_t> seatedUserIds) {
    {
        std::lock_guard reload(reloadMutex_);
        if (store_) store_->PutBinding({room, tableId, seatedUserIds});
    }
    // Reload takes reloadMutex_ itself, so the block above has to give it back first.
    Reload(room);
}

void StoreRoomBindings::Unbind(const std::string& room) {
    {
        std::lock_guard reload(reloadMutex_);
        if (store_) store_->DeleteBinding(room);
    }
    Reload(room);
}

std::optional<RoomBinding> StoreRoomBindings::Find(const std::string& room) const {
    std::lock_guard lock(mutex_);
    auto it = bindings_.find(room);
    if (it == bindings_.end()) return std::nullopt;
    return it->second;
}

void StoreRoomBindings::Reload(const std::string& room) {
    {
        std::lock_guard reload(reloadMutex_);
        if (!store_) return;
        // Reading the row and storing it happen under one hold of reloadMutex_; otherwise a slower
        // reload could put an older row over a newer one.
        auto row = store_->Binding(room);
        std::lock_guard lock(mutex_);
        if (row)
            bindings_[room] = RoomBinding{row->tableId, std::move(row->users)};
        else
            bindings_.erase(room);
    }
    Notify(room);
}

}  // namespace rv::server
