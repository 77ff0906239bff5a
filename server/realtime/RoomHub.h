// The room service's logic: rooms by name, their members with actor numbers, the master client, room
// properties, each member's network player object, and remote calls relayed to the other members.
// Transport-free: a connection is a SessionHandler fed with text frames and answering through a Peer, so the
// whole state machine runs in tests without sockets. Thread-safe: every connection calls in on its own
// strand.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "server/realtime/FaultInjector.h"
#include "server/realtime/RoomBindings.h"
#include "server/realtime/Wire.h"

namespace rv::server {

struct RoomLimits {
    int maxPlayers = 4;           // the largest room, and the size of a room created without a size
    size_t maxNameBytes = 64;     // room names
    size_t maxPropKeys = 32;      // keys in a room's properties
    size_t maxPropsBytes = 8192;  // the properties of a room as JSON text
    size_t maxKeyBytes = 64;      // one property key
    int maxValueDepth = 8;        // nesting of a property value
    size_t maxArgs = 32;          // arguments of a remote call
    size_t maxArgBytes = 1024;    // one string argument
    size_t maxMethodBytes = 32;   // the name of a remote call
};

struct RealtimeConfig {
    std::string region = "eu";  // reported to clients as the region they are connected to
    RoomLimits limits;
};

// Refusals sent in "error" frames; the connection stays open.
enum class RoomError {
    RoomNotFound = 1,
    RoomFull = 2,
    RoomExists = 3,
    NoOpenRoom = 4,
    NotSeated = 5,
    AlreadyInRoom = 6,
    NotInRoom = 7,
    NoSuchObject = 8,
    PropsTooLarge = 9,
};

class RoomHub : public std::enable_shared_from_this<RoomHub> {
public:
    static std::shared_ptr<RoomHub> Create(RealtimeConfig config, std::shared_ptr<RoomBindings> bindings,
                                           std::shared_ptr<FaultInjector> faults);
    ~RoomHub();

    // The handler for a new connection of `userId` (the user of its session token).
    std::unique_ptr<SessionHandler> NewConnection(int64_t userId);

    struct MemberInfo {
        int actor = 0;
        int64_t userId = 0;
        int view = 0;
    };
    struct RoomInfo {
        std::string name;
        bool visible = true;
        int maxPlayers = 0;
        int master = 0;
        std::vector<MemberInfo> members;
        std::string propsJson;
    };
    std::optional<RoomInfo> FindRoom(const std::string& name) const;
    size_t RoomCount() const;
    size_t ConnectionCount() const;

    // Fault injection: the connection goes at once, without a close handshake, as a lost network would.
    bool CutMember(const std::string& room, int actor);
    size_t CutUser(int64_t userId);
    bool CutRandomMember();

    // Makes members leave who are no longer seated at the table `room` is bound to.
    void EvictUnseated(const std::string& room);

    // Closes every connection (going away); frames sent afterwards are dropped.
    void Shutdown();
    // Drops every connection still open after Shutdown() had its time.
    void AbortAll();

    const RealtimeConfig& config() const { return config_; }
    uint64_t relayedCalls() const { return relayedCalls_.load(std::memory_order_relaxed); }

    struct Room;
    struct Conn;

private:
    RoomHub(RealtimeConfig config, std::shared_ptr<RoomBindings> bindings,
            std::shared_ptr<FaultInjector> faults);

    friend struct Conn;
    // All of these run with mutex_ held (and the room's own mutex where a room is named).
    std::shared_ptr<Room> CreateRoomLocked(const std::string& name, bool visible, int maxPlayers);
    void RemoveMemberLocked(Room& room, size_t index, const std::string& cause);
    void DropRoomIfEmptyLocked(const std::shared_ptr<Room>& room);
    std::string NewRoomNameLocked();

    RealtimeConfig config_;
    std::shared_ptr<RoomBindings> bindings_;
    std::shared_ptr<FaultInjector> faults_;

    mutable std::mutex mutex_;  // rooms_ and conns_; taken before any room's mutex
    std::unordered_map<std::string, std::shared_ptr<Room>> rooms_;
    std::unordered_map<Conn*, std::weak_ptr<Peer>> conns_;
    uint64_t nameCounter_ = 0;
    std::atomic<bool> stopping_{false};
    std::atomic<uint64_t> relayedCalls_{0};
};

}  // namespace rv::server
