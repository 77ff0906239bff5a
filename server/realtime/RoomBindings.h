// Which realtime rooms (and chat channels of the same name) belong to a table, and who is seated there.
// The table service writes a binding when it names a table's room and after every seat change there; the
// room and chat services read it when someone joins. Thread-safe.
#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace rv::server {

class Store;

struct RoomBinding {
    int64_t tableId = 0;
    std::vector<int64_t> seatedUserIds;
};

// Whether a room that no table has named is open to every signed-in user. The game server keeps them
// closed; relay-only harnesses without a table service open them.
enum class UnboundRooms { Closed, Open };

class RoomBindings {
public:
    explicit RoomBindings(UnboundRooms unbound = UnboundRooms::Closed) : unbound_(unbound) {}
    virtual ~RoomBindings() = default;

    // Binds `room` to a table and its seated users (replacing an earlier binding of that room).
    virtual void Bind(const std::string& room, int64_t tableId, std::vector<int64_t> seatedUserIds) = 0;
    virtual void Unbind(const std::string& room) = 0;
    virtual std::optional<RoomBinding> Find(const std::string& room) const = 0;

    // A bound room admits only the users seated at its table; an unbound one (the empty name of a room the
    // server would name included) only when unbound rooms are open.
    bool Allows(const std::string& room, int64_t userId) const;

    // Called after every Bind and Unbind with the room's name, so that the services can make users leave
    // who are no longer seated. Register before the services start.
    using Listener = std::function<void(const std::string& room)>;
    void AddListener(Listener listener);

protected:
    void Notify(const std::string& room) const;

private:
    UnboundRooms unbound_;
    std::vector<Listener> listeners_;
};

// The bindings kept in memory only.
class MemoryRoomBindings final : public RoomBindings {
public:
    using RoomBindings::RoomBindings;
    void Bind(const std::string& room, int64_t tableId, std::vector<int64_t> seatedUserIds) override;
    void Unbind(const std::string& room) override;
    std::optional<RoomBinding> Find(const std::string& room) const override;

private:
    mutable std::mutex mutex_;
    std::unordered_map<std::string, RoomBinding> bindings_;
};

// The bindings of the game server: kept in the store (a restart keeps every one), with a copy in memory
// that the relays read. The table service writes the rows inside its seat transactions and then calls
// Reload for the rooms it changed. Before Attach nothing is bound.
class StoreRoomBindings final : public RoomBindings {
public:
    // Reads every binding of the store.
    void Attach(Store& store);
    void Bind(const std::string& room, int64_t tableId, std::vector<int64_t> seatedUserIds) override;
    void Unbind(const std::string& room) override;
    std::optional<RoomBinding> Find(const std::string& room) const override;
    // Forgets the store (it is about to close); the copy in memory stays.
    void Detach();
    // Reads one room's binding again from the store (gone there = unbound) and tells the listeners.
    void Reload(const std::string& room);

private:
    Store* store_ = nullptr;
    // Held while a row is read and copied, so that the copy of the newest change is the one that stays.
    std::mutex reloadMutex_;
    mutable std::mutex mutex_;
    std::unordered_map<std::string, RoomBinding> bindings_;
};

}  // namespace rv::server
