// Which realtime rooms (and chat channels of the same name) belong to a table, and who is seated there.
// The table service writes a binding when it names a table's room; the room and chat services read it
// when someone joins. Thread-safe.
#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace rv::server {

struct RoomBinding {
    int64_t tableId = 0;
    std::vector<int64_t> seatedUserIds;
};

class RoomBindings {
public:
    virtual ~RoomBindings() = default;

    // Binds `room` to a table and its seated users (replacing an earlier binding of that room).
    virtual void Bind(const std::string& room, int64_t tableId, std::vector<int64_t> seatedUserIds) = 0;
    virtual void Unbind(const std::string& room) = 0;
    virtual std::optional<RoomBinding> Find(const std::string& room) const = 0;

    // An unbound room is open to every signed-in user; a bound one only to the users seated at its table.
    bool Allows(const std::string& room, int64_t userId) const;

    // Called after every Bind and Unbind with the room's name, so that the services can make users leave
    // who are no longer seated. Register before the services start.
    using Listener = std::function<void(const std::string& room)>;
    void AddListener(Listener listener);

protected:
    void Notify(const std::string& room) const;

private:
    std::vector<Listener> listeners_;
};

// The bindings kept in memory (the server forgets them on restart, as it forgets the rooms).
class MemoryRoomBindings final : public RoomBindings {
public:
    void Bind(const std::string& room, int64_t tableId, std::vector<int64_t> seatedUserIds) override;
    void Unbind(const std::string& room) override;
    std::optional<RoomBinding> Find(const std::string& room) const override;

private:
    mutable std::mutex mutex_;
    std::unordered_map<std::string, RoomBinding> bindings_;
};

}  // namespace rv::server
