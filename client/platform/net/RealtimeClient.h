// The realtime room client: connects to the server's room service, joins or creates rooms, keeps the
// room's players, master client, properties and network objects, and sends and receives remote calls.
// I/O runs on the network thread; every event below is called on the main thread while the application
// drains its main-thread queue (once per frame). Main thread only.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "platform/net/NetLink.h"
#include "platform/net/NetTypes.h"

namespace rv::net {

struct RealtimeSettings {
    std::string serverAddress{};  // the server's base address, as for the REST API ("http://host:port")
    std::map<std::string, std::string>
        regionAddresses{};  // per region; a region not listed uses serverAddress
    std::string path = "/realtime";
    std::string token{};           // the session token of the signed-in user
    TransportFactory transport{};  // none: WebSocket
};

enum class ClientState {
    Disconnected,
    Connecting,
    ConnectedToMaster,
    Joining,
    Joined,
    Leaving,
    Disconnecting
};
const char* ToString(ClientState state);

struct RoomOptions {
    bool isVisible = true;  // listed for random joins
    int maxPlayers = 4;
};

struct NetPlayer {
    int actorNumber = 0;
    std::string userId;
    bool isMaster = false;
    bool isLocal = false;
};

// A network object: today each member's player object, created by the service when the member joins.
struct NetObject {
    int viewId = 0;
    int ownerActor = 0;
    bool isMine = false;
};

class RealtimeClient {
public:
    explicit RealtimeClient(RealtimeSettings settings);
    ~RealtimeClient();
    RealtimeClient(const RealtimeClient&) = delete;
    RealtimeClient& operator=(const RealtimeClient&) = delete;

    // Resend settings; they set the keep-alive and time-out of the next connection (see TimingFromResends).
    void SetQuickResends(int n) { quickResends_ = n; }
    void SetMaxResendsBeforeDisconnect(int n) { maxResends_ = n; }
    NetTiming timing() const { return TimingFromResends(quickResends_, maxResends_); }

    // Connecting; false when a connection exists already or the address is unusable (then
    // onDisconnected follows with ConnectFailed on the next frame).
    bool ConnectUsingSettings();
    bool ConnectToRegion(const std::string& region);
    void Disconnect();

    ClientState State() const { return state_; }
    bool IsConnected() const {
        return state_ != ClientState::Disconnected && state_ != ClientState::Connecting;
    }
    bool IsConnectedToMaster() const { return state_ == ClientState::ConnectedToMaster; }
    bool InRoom() const { return state_ == ClientState::Joined || state_ == ClientState::Leaving; }
    // The region of the server this client is connected to (empty before the first connection).
    const std::string& CloudRegion() const { return region_; }
    const std::string& UserId() const { return userId_; }

    // Rooms; each returns false when the client is not connected to the master server (nothing is sent).
    bool JoinRoom(const std::string& name);
    bool CreateRoom(const std::optional<std::string>& name, const RoomOptions& options = {});
    bool JoinOrCreateRoom(const std::string& name, const RoomOptions& options = {});
    bool JoinRandomRoom();
    bool LeaveRoom();

    // The current room (empty values outside a room).
    const std::string& RoomName() const { return roomName_; }
    int MaxPlayers() const { return maxPlayers_; }
    std::vector<NetPlayer> PlayerList() const;  // in order of joining
    int PlayerCount() const { return int(players_.size()); }
    std::optional<NetPlayer> Player(int actorNumber) const;
    int LocalActorNumber() const { return actor_; }
    int MasterActorNumber() const { return master_; }
    bool IsMasterClient() const { return actor_ != 0 && actor_ == master_; }

    std::vector<NetObject> Objects() const;
    std::optional<int> OwnerOf(int viewId) const;
    bool IsMine(int viewId) const;
    std::optional<int> LocalViewId() const;

    // Room properties as the server last told them. Setting sends the keys; each replaces the key's whole
    // value (null removes it) and every member, this one included, hears of it through
    // onRoomPropertiesUpdate, after which RoomProperties() shows it.
    const nlohmann::json& RoomProperties() const { return props_; }
    bool SetRoomProperties(const nlohmann::json& changes);

    // Calls `method` on the object `viewId` at every other member (not here), in the order of calling.
    bool Rpc(int viewId, const std::string& method, const NetArgs& args);

    // Events (main thread).
    std::function<void()> onConnectedToMaster;
    std::function<void(DisconnectCause)> onDisconnected;
    std::function<void()> onCreatedRoom;  // before onJoinedRoom, when the join made the room
    std::function<void()> onJoinedRoom;   // followed by onObjectCreated for every object in the room
    std::function<void(int code, const std::string& message)> onJoinRoomFailed;  // join and join-or-create
    std::function<void(int code, const std::string& message)> onCreateRoomFailed;
    std::function<void(int code, const std::string& message)> onJoinRandomFailed;
    std::function<void()> onLeftRoom;
    std::function<void(const NetPlayer&)> onPlayerEntered;
    std::function<void(const NetPlayer&, const std::string& cause)> onPlayerLeft;
    std::function<void(const NetPlayer& newMaster)> onMasterClientSwitched;
    std::function<void(const nlohmann::json& changed)> onRoomPropertiesUpdate;
    std::function<void(const NetObject&)> onObjectCreated;
    // Also for every object when the room is left or the connection ends, the own object included.
    std::function<void(const NetObject&)> onObjectDestroyed;
    std::function<void(const NetObject&, int senderActor, const std::string& method, const NetArgs& args)>
        onRpc;

private:
    bool Connect(const std::string& address, const std::string& region);
    bool SendJoin(const std::string& op, nlohmann::json msg);
    void OnOpened();
    void OnMessage(const nlohmann::json& m);
    void OnClosed(DisconnectCause cause);
    void OnJoined(const nlohmann::json& m);
    void OnJoinError(const std::string& req, int code, const std::string& msg);
    void OnRpcFrame(const nlohmann::json& m);
    void ClearRoom();
    NetObject Object(int view, int owner) const { return {view, owner, owner == actor_}; }
    NetPlayer MakePlayer(int actor, const std::string& user) const {
        return {actor, user, actor == master_, actor == actor_};
    }

    RealtimeSettings settings_;
    int quickResends_ = 10;
    int maxResends_ = 20;
    std::unique_ptr<NetLink> link_;
    ClientState state_ = ClientState::Disconnected;
    std::string requestedRegion_;
    std::string region_;
    std::string userId_;
    uint64_t connectWork_ = 0;
    std::string joinOp_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);  // tells events whether the client survived

    std::string roomName_;
    int maxPlayers_ = 0;
    int actor_ = 0;
    int master_ = 0;
    std::vector<std::pair<int, std::string>> players_;  // actor, user id; in order of joining
    std::vector<std::pair<int, int>> objects_;          // view, owner
    nlohmann::json props_ = nlohmann::json::object();
};

}  // namespace rv::net
