/*
 * Drives the room protocol as a state machine over a NetLink. Public calls check state_, set the
 * next state and send a JSON request; the server's frames come back through OnMessage, which
 * changes the cached room and then calls the application's events. A room counts as entered only
 * once "joined" arrives, and as left once "left" arrives or the link closes. Handlers may destroy
 * the client or start another operation, so code that goes on after an event first checks a weak
 * pointer to alive_ and, where it matters, state_.
 */
#include "platform/net/RealtimeClient.h"

#include <algorithm>
#include <limits>

#include "platform/Log.h"

namespace rv::net {

using nlohmann::json;

// The switch has no default label, so a compiler can warn when a new state lacks a name; "Unknown"
// is left for values outside the enum.
const char* ToString(ClientState s) {
    switch (s) {
        case ClientState::Disconnected:
            return "Disconnected";
        case ClientState::Connecting:
            return "Connecting";
        case ClientState::ConnectedToMaster:
            return "ConnectedToMaster";
        case ClientState::Joining:
            return "Joining";
        case ClientState::Joined:
            return "Joined";
        case ClientState::Leaving:
            return "Leaving";
        case ClientState::Disconnecting:
            return "Disconnecting";
    }
    return "Unknown";
}

namespace {

// Missing keys and values of another type both give the fallback, so a frame with an odd field is
// read as if the field were absent.
int IntOf(const json& m, const char* key, int fallback = 0) {
    auto it = m.find(key);
    if (it == m.end() || !it->is_number_integer()) return fallback;
    return it->get<int>();
}

std::string TextOf(const json& m, const char* key) {
    auto it = m.find(key);
    if (it == m.end() || !it->is_string()) return {};
    return it->get<std::string>();
}

// Decodes remote-call arguments; false when one is neither a 32-bit integer nor a text.
bool DecodeArgs(const json& a, NetArgs& out) {
    if (!a.is_array()) return false;
    out.reserve(a.size());
    for (const auto& v : a) {
        if (v.is_number_integer()) {
            int64_t i = v.get<int64_t>();
            // The check is made in 64 bits before narrowing: 3000000000 is above 2147483647, so it
            // is refused instead of turning into a negative number. On false, out may already hold
            // earlier arguments, and the caller must drop it.
            if (i < std::numeric_limits<int32_t>::min() || i > std::numeric_limits<int32_t>::max())
                return false;
            out.emplace_back(int32_t(i));
        } else if (v.is_string()) {
            out.emplace_back(v.get<std::string>());
        } else {
            return false;
        }
    }
    return true;
}

// Types are kept as they are, so the text "7" stays a text and DecodeArgs at the receiver gives
// back the same kinds. A further alternative in NetArgs would need a branch here and there,
// because std::get throws on a mismatch.
json EncodeArgs(const NetArgs& args) {
    json a = json::array();
    for (const auto& v : args) {
        if (const int32_t* i = std::get_if<int32_t>(&v))
            a.push_back(*i);
        else
            a.push_back(std::get<std::string>(v));
    }
    return a;
}

}  // namespace

RealtimeClient::RealtimeClient(RealtimeSettings settings) : settings_(std::move(settings)) {}

// Resetting alive_ first makes the weak pointers held by methods further up the stack expire,
// which is how they learn that a handler destroyed the client.
RealtimeClient::~RealtimeClient() {
    // The link closes the connection politely; no event runs any more.
    alive_.reset();
}

bool RealtimeClient::ConnectUsingSettings() {
    return Connect(settings_.serverAddress, "");
}

bool RealtimeClient::ConnectToRegion(const std::string& region) {
    auto it = settings_.regionAddresses.find(region);
    // An unlisted region still goes out in the hello, only to the default address.
    return Connect(it != settings_.regionAddresses.end() ? it->second : settings_.serverAddress, region);
}

bool RealtimeClient::Connect(const std::string& address, const std::string& region) {
    if (state_ != ClientState::Disconnected) return false;
    auto ep = ParseServiceAddress(address, settings_.path);
    if (!ep) {
        Log::Errorf("realtime: unusable server address '", address, "'");
        return false;
    }
    link_ = std::make_unique<NetLink>("realtime", settings_.transport);
    NetLink::Events ev;
    ev.opened = [this] { OnOpened(); };
    ev.message = [this](const json& m) { OnMessage(m); };
    ev.closed = [this](DisconnectCause c, const std::string&) { OnClosed(c); };
    // timing() is evaluated here, so changed resend settings take effect with the next connection
    // and not on a running one.
    if (!link_->Open(*ep, settings_.token, timing(), std::move(ev))) {
        link_.reset();
        return false;
    }
    requestedRegion_ = region;
    state_ = ClientState::Connecting;
    // This work entry spans the time from opening to "welcome", where EndWork ends it; an open
    // socket alone does not count as connected.
    connectWork_ = link_->BeginWork();
    return true;
}

// The room data stays until OnClosed clears it, but InRoom() is false from here on, so room frames
// still arriving are ignored.
void RealtimeClient::Disconnect() {
    if (!link_ || state_ == ClientState::Disconnected || state_ == ClientState::Disconnecting) return;
    state_ = ClientState::Disconnecting;
    link_->Close();
}

// The state stays Connecting after the hello; only the server's "welcome" makes joins possible.
void RealtimeClient::OnOpened() {
    json hello = {{"op", "hello"}, {"v", 1}};
    if (!requestedRegion_.empty()) hello["region"] = requestedRegion_;
    link_->Send(hello);
}

// The shared gate for the four ways into a room. Moving to Joining before sending blocks a second
// join until "joined" or an error answers this one. msg must be a JSON object, since the operation
// is added to it as a key.
bool RealtimeClient::SendJoin(const std::string& op, json msg) {
    if (state_ != ClientState::ConnectedToMaster) return false;
    msg["op"] = op;
    joinOp_ = op;
    state_ = ClientState::Joining;
    link_->Request(std::move(msg));
    return true;
}

bool RealtimeClient::JoinRoom(const std::string& name) {
    return SendJoin("join_room", {{"name", name}});
}

bool RealtimeClient::CreateRoom(const std::optional<std::string>& name, const RoomOptions& o) {
    json m = {{"visible", o.isVisible}, {"max", o.maxPlayers}};
    // Without a name the key is left out altogether, which differs from sending an empty name.
    if (name) m["name"] = *name;
    return SendJoin("create_room", std::move(m));
}

bool RealtimeClient::JoinOrCreateRoom(const std::string& name, const RoomOptions& o) {
    return SendJoin("join_or_create", {{"name", name}, {"visible", o.isVisible}, {"max", o.maxPlayers}});
}

bool RealtimeClient::JoinRandomRoom() {
    return SendJoin("join_random", json::object());
}

bool RealtimeClient::LeaveRoom() {
    if (state_ != ClientState::Joined) return false;
    // Leaving still counts as in the room, so events go on being delivered until the server
    // answers "left", while new calls and property changes are refused.
    state_ = ClientState::Leaving;
    link_->Request({{"op", "leave_room"}});
    return true;
}

std::vector<NetPlayer> RealtimeClient::PlayerList() const {
    std::vector<NetPlayer> out;
    for (const auto& [a, u] : players_)
        out.push_back(MakePlayer(a, u));
    return out;
}

std::optional<NetPlayer> RealtimeClient::Player(int actorNumber) const {
    for (const auto& [a, u] : players_)
        if (a == actorNumber) return MakePlayer(a, u);
    return std::nullopt;
}

std::vector<NetObject> RealtimeClient::Objects() const {
    std::vector<NetObject> out;
    for (const auto& [v, o] : objects_)
        out.push_back(Object(v, o));
    return out;
}

// An empty result means the object is unknown, which keeps it apart from an owner number of 0.
// IsMine relies on this outside a room, where actor_ is 0 too.
std::optional<int> RealtimeClient::OwnerOf(int viewId) const {
    for (const auto& [v, o] : objects_)
        if (v == viewId) return o;
    return std::nullopt;
}

bool RealtimeClient::IsMine(int viewId) const {
    auto o = OwnerOf(viewId);
    return o && *o == actor_;
}

std::optional<int> RealtimeClient::LocalViewId() const {
    for (const auto& [v, o] : objects_)
        if (o == actor_) return v;
    return std::nullopt;
}

// props_ is left alone here; it changes when the server's "props" frame comes back, so all members
// apply changes as the server sends them.
bool RealtimeClient::SetRoomProperties(const json& changes) {
    if (state_ != ClientState::Joined || !changes.is_object()) return false;
    link_->Request({{"op", "set_props"}, {"props", changes}});
    return true;
}

bool RealtimeClient::Rpc(int viewId, const std::string& method, const NetArgs& args) {
    if (state_ != ClientState::Joined) return false;
    // The request stays outstanding until the server confirms that every other member has the call.
    link_->Request({{"op", "rpc"}, {"view", viewId}, {"method", method}, {"args", EncodeArgs(args)}});
    return true;
}

// ---- from the server ----------------------------------------------------------------------------------

void RealtimeClient::OnMessage(const json& m) {
    std::weak_ptr<bool> alive = alive_;
    // The frame must already be known to hold a text under "op": this access does no checking of
    // its own on a const object.
    const std::string& op = m["op"].get_ref<const std::string&>();
    // Replies carry the number of their request; whatever the reply, the request is no longer on the wire.
    if (auto seq = m.find("seq"); seq != m.end() && seq->is_number_integer())
        link_->Complete(seq->get<int64_t>());

    if (op == "rpc") return OnRpcFrame(m);
    if (op == "ack") return;
    if (op == "welcome") {
        if (state_ != ClientState::Connecting)
            return link_->Fail(DisconnectCause::ProtocolError, "unexpected welcome");
        region_ = TextOf(m, "region");
        userId_ = TextOf(m, "user");
        state_ = ClientState::ConnectedToMaster;
        link_->EndWork(connectWork_);
        if (onConnectedToMaster) onConnectedToMaster();
        return;
    }
    if (op == "joined") return OnJoined(m);
    if (op == "error") {
        std::string req = TextOf(m, "req");
        int code = IntOf(m, "code");
        std::string msg = TextOf(m, "msg");
        // rfind with position 0 tests for a prefix, so join_room, join_or_create and join_random
        // all match, while create_room needs its own test. Other refusals are only logged.
        if (req.rfind("join", 0) == 0 || req == "create_room") return OnJoinError(req, code, msg);
        Log::Errorf("realtime: ", req, " refused: ", msg, " (", code, ")");
        return;
    }
    if (!InRoom()) return;  // room events racing a leave

    if (op == "player_joined") {
        int a = IntOf(m, "actor");
        players_.emplace_back(a, TextOf(m, "user"));
        if (onPlayerEntered) onPlayerEntered(MakePlayer(a, players_.back().second));
    } else if (op == "object_created") {
        int v = IntOf(m, "view"), o = IntOf(m, "owner");
        objects_.emplace_back(v, o);
        if (onObjectCreated) onObjectCreated(Object(v, o));
    } else if (op == "object_destroyed") {
        int v = IntOf(m, "view");
        auto it = std::find_if(objects_.begin(), objects_.end(), [v](const auto& p) { return p.first == v; });
        if (it == objects_.end()) return;
        // The copy is taken before erase invalidates the iterator, and the event comes after it,
        // so a handler asking for Objects() no longer finds this one.
        NetObject gone = Object(it->first, it->second);
        objects_.erase(it);
        if (onObjectDestroyed) onObjectDestroyed(gone);
    } else if (op == "player_left") {
        int a = IntOf(m, "actor");
        auto it = std::find_if(players_.begin(), players_.end(), [a](const auto& p) { return p.first == a; });
        if (it == players_.end()) return;
        // isMaster is worked out against master_ as it stands now, so a departing master is still
        // reported as master unless a "master" frame came first.
        NetPlayer gone = MakePlayer(it->first, it->second);
        players_.erase(it);
        if (onPlayerLeft) onPlayerLeft(gone, TextOf(m, "cause"));
    } else if (op == "master") {
        // The number is stored even when no such player is listed; only the event is skipped then.
        master_ = IntOf(m, "actor");
        auto p = Player(master_);
        if (p && onMasterClientSwitched) onMasterClientSwitched(*p);
    } else if (op == "props") {
        auto it = m.find("props");
        if (it == m.end() || !it->is_object())
            return link_->Fail(DisconnectCause::ProtocolError, "bad props frame");
        // Merges one level deep: {"map":"a","mode":1} with the change {"map":"b","mode":null}
        // becomes {"map":"b"}. The event gets the change itself, nulls included, so handlers can
        // see which keys went.
        for (const auto& [k, v] : it->items()) {
            if (v.is_null())
                props_.erase(k);
            else
                props_[k] = v;
        }
        if (onRoomPropertiesUpdate) onRoomPropertiesUpdate(*it);
    } else if (op == "left") {
        // The objects go while the client already counts as out of the room.
        state_ = ClientState::ConnectedToMaster;
        ClearRoom();
        // A handler of onObjectDestroyed may have started another join or disconnected; onLeftRoom
        // would then come too late and is dropped.
        if (alive.expired() || state_ != ClientState::ConnectedToMaster) return;
        if (onLeftRoom) onLeftRoom();
    }
    // Other operations are newer than this client and ignored.
}

// Replaces the whole cached room before any event runs, so a handler of onCreatedRoom or
// onJoinedRoom can already query players, objects and properties. List entries that are not
// objects are skipped, and missing properties become an empty object.
void RealtimeClient::OnJoined(const json& m) {
    if (state_ != ClientState::Joining)
        return link_->Fail(DisconnectCause::ProtocolError, "unexpected joined");
    std::weak_ptr<bool> alive = alive_;
    roomName_ = TextOf(m, "room");
    actor_ = IntOf(m, "actor");
    master_ = IntOf(m, "master");
    maxPlayers_ = IntOf(m, "max");
    players_.clear();
    objects_.clear();
    if (auto p = m.find("players"); p != m.end() && p->is_array())
        for (const auto& e : *p)
            if (e.is_object()) players_.emplace_back(IntOf(e, "actor"), TextOf(e, "user"));
    if (auto o = m.find("objects"); o != m.end() && o->is_array())
        for (const auto& e : *o)
            if (e.is_object()) objects_.emplace_back(IntOf(e, "view"), IntOf(e, "owner"));
    auto pr = m.find("props");
    props_ = pr != m.end() && pr->is_object() ? *pr : json::object();
    state_ = ClientState::Joined;
    bool created = m.value("created", false);
    if (created && onCreatedRoom) onCreatedRoom();
    if (alive.expired() || state_ != ClientState::Joined) return;
    if (onJoinedRoom) onJoinedRoom();
    // The objects of everyone present, this member's own included, appear after the join.
    auto objects = objects_;
    for (const auto& [v, o] : objects) {
        if (alive.expired() || state_ != ClientState::Joined) return;
        if (onObjectCreated) onObjectCreated(Object(v, o));
    }
}

void RealtimeClient::OnJoinError(const std::string& req, int code, const std::string& msg) {
    if (state_ != ClientState::Joining) return;
    // The state goes back before the event, so a failure handler can try another join or create a
    // room right away.
    state_ = ClientState::ConnectedToMaster;
    Log::Infof("realtime: ", req, " failed: ", msg, " (", code, ")");
    if (req == "create_room") {
        if (onCreateRoomFailed) onCreateRoomFailed(code, msg);
    } else if (req == "join_random") {
        if (onJoinRandomFailed) onJoinRandomFailed(code, msg);
    } else if (onJoinRoomFailed) {
        onJoinRoomFailed(code, msg);
    }
}

void RealtimeClient::OnRpcFrame(const json& m) {
    if (!InRoom()) return;
    int view = IntOf(m, "view");
    auto owner = OwnerOf(view);
    NetArgs args;
    auto a = m.find("args");
    // Arguments are checked before the owner, so a malformed call ends the link even when its
    // object has gone.
    if (a == m.end() || !DecodeArgs(*a, args))
        return link_->Fail(DisconnectCause::ProtocolError, "remote call with arguments of unknown types");
    if (!owner) return;  // an object that has gone already
    if (onRpc) onRpc(Object(view, *owner), IntOf(m, "from"), TextOf(m, "method"), args);
}

// Empties the room and reports its objects as destroyed. The list is moved out first, so handlers
// already see no objects, while actor_ is reset only at the end because Object() needs it to set
// isMine.
void RealtimeClient::ClearRoom() {
    std::weak_ptr<bool> alive = alive_;
    auto objects = std::move(objects_);
    objects_.clear();
    for (const auto& [v, o] : objects) {
        if (onObjectDestroyed) onObjectDestroyed(Object(v, o));
        if (alive.expired()) return;
    }
    players_.clear();
    roomName_.clear();
    props_ = json::object();
    actor_ = master_ = maxPlayers_ = 0;
}

void RealtimeClient::OnClosed(DisconnectCause cause) {
    std::weak_ptr<bool> alive = alive_;
    // Read before state_ is overwritten, as the log line needs it. region_ and userId_ are kept,
    // so they still describe the last connection.
    bool wasConnecting = state_ == ClientState::Connecting;
    connectWork_ = 0;  // the link has ended all of its work
    state_ = ClientState::Disconnected;
    ClearRoom();
    if (alive.expired()) return;
    Log::Infof("realtime: Cause: ", ToString(cause), wasConnecting ? " (while connecting)" : "");
    if (onDisconnected) onDisconnected(cause);
}

}  // namespace rv::net
