/*
 * Turns clients' operations into changes to shared rooms and frames to their members. A Conn
 * parses an operation on its own strand, locks, changes the Room and queues frames on the members'
 * peers. Joining and leaving take the hub's mutex and then the room's, since they can create or
 * drop rooms; properties and remote calls need only the room's. Another connection or an eviction
 * can remove a member, so a Conn's room pointer does not prove membership, and operations look the
 * actor up again under the lock.
 */
#include "server/realtime/RoomHub.h"

#include <algorithm>
#include <limits>
#include <nlohmann/json.hpp>
#include <random>

#include "server/realtime/HubConnection.h"
#include "server/util/Log.h"

namespace rv::server {

using nlohmann::json;

namespace {

const char* ErrorText(RoomError e) {
    switch (e) {
        case RoomError::RoomNotFound:
            return "room not found";
        case RoomError::RoomFull:
            return "room is full";
        case RoomError::RoomExists:
            return "a room of this name exists";
        case RoomError::NoOpenRoom:
            return "no open room to join";
        case RoomError::NotSeated:
            return "not seated at the table of this room";
        case RoomError::AlreadyInRoom:
            return "already in a room";
        case RoomError::NotInRoom:
            return "not in a room";
        case RoomError::NoSuchObject:
            return "no such object in this room";
        case RoomError::PropsTooLarge:
            return "room properties too large";
    }
    return "refused";
}

// Letters, digits and underscores need no JSON escaping, which lets Rpc paste the name straight
// into its frame. Allowing other characters here would mean escaping them there.
bool ValidMethod(std::string_view s, size_t maxBytes) {
    if (s.empty() || s.size() > maxBytes) return false;
    for (char c : s)
        if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '_')) return false;
    return true;
}

// The result becomes the cause in player_left. Replaced and evicted members were already removed
// with their cause, so when their connection ends LeaveRoom finds no actor and announces nothing
// twice.
std::string CauseOf(const SessionEnd& end) {
    switch (end.cause) {
        case EndCause::ClientClosed:
            return "disconnected";
        case EndCause::ConnectionLost:
            return "lost";
        case EndCause::TimedOut:
            return "timeout";
        case EndCause::Shutdown:
            return "shutdown";
        case EndCause::ClosedByServer:
            switch (end.code) {
                case kCloseCut:
                    return "cut";
                case kCloseReplaced:
                    return "replaced";
                case kCloseEvicted:
                    return "evicted";
                case kCloseSessionEnded:
                    return "session_ended";
                case kCloseGoingAway:
                    return "shutdown";
                default:
                    return "error";
            }
    }
    return "lost";
}

}  // namespace

// ---- state ---------------------------------------------------------------------------------------------

struct RoomHub::Room {
    // Guards the members, counters, master and properties. Where the hub's mutex_ is needed too,
    // it is taken first; the opposite order could deadlock with a join.
    std::mutex mutex;
    std::string name;
    bool visible = true;
    int maxPlayers = 4;
    bool closed = false;  // removed from the hub; a join that still holds it must look again
    struct Member {
        int actor = 0;
        int64_t userId = 0;
        int view = 0;
        std::shared_ptr<Peer> peer;
        Conn* conn = nullptr;
    };
    std::vector<Member> members;  // in order of joining, so actor numbers ascend
    // Numbers are not reused while the room lives, so a user who comes back gets a new actor. Both
    // counters step together: the first to enter is actor 1 with view 1001, the third is actor 3
    // with view 1003.
    int nextActor = 1;
    int nextView = 1001;
    int master = 0;
    json props = json::object();

    int IndexOfActor(int actor) const {
        for (size_t i = 0; i < members.size(); ++i)
            if (members[i].actor == actor) return int(i);
        return -1;
    }
    bool HasView(int view) const {
        return std::any_of(members.begin(), members.end(), [&](const Member& m) { return m.view == view; });
    }
    // The caller holds the room's mutex, which keeps broadcasts in one order for the members.
    // Actor numbers start at 1, so the default of 0 leaves nobody out.
    void SendAll(const OutFrame& f, int exceptActor = 0) const {
        for (const auto& m : members)
            if (m.actor != exceptActor) m.peer->Send(f);
    }
};

// One connection. Everything here runs on the connection's strand; the room it is in is shared with the
// other members' strands under the room's mutex.
struct RoomHub::Conn final : HubConnection {
    Conn(std::shared_ptr<RoomHub> h, int64_t u) : HubConnection(u), hub(std::move(h)) {}
    ~Conn() override { Unregister(); }

    void OnOpen(const std::shared_ptr<Peer>& p) override {
        peer = p;
        {
            // Registering comes before the stopping_ check, while Shutdown sets the flag before it
            // collects the peers. A connection that opens during shutdown is therefore caught by
            // at least one of the two.
            std::lock_guard lock(hub->mutex_);
            hub->conns_[this] = p;
        }
        // A handshake that completed while the service was shutting down.
        if (hub->stopping_) p->Close(kCloseGoingAway, "server shutting down");
    }

    void OnEnd(const SessionEnd& end) override {
        LeaveRoom(CauseOf(end), std::nullopt, false);
        Unregister();
        peer.reset();
    }

    void Unregister() {
        std::lock_guard lock(hub->mutex_);
        hub->conns_.erase(this);
    }

    void Refuse(const std::string& req, RoomError e, const Seq& seq) {
        HubConnection::Refuse(req, int(e), ErrorText(e), seq);
    }

    // An optional name may be empty, which counts as none.
    bool ReadRoomName(const json& m, std::optional<std::string>& name, bool required) {
        if (required) {
            name.emplace();
            return ReadName(m, "name", hub->config_.limits.maxNameBytes, *name);
        }
        if (!ReadText(m, "name", name, false)) return false;
        if (name && name->empty()) name.reset();
        if (name && !ValidName(*name, hub->config_.limits.maxNameBytes)) {
            Fail(kCloseProtocol, "bad room name");
            return false;
        }
        return true;
    }
    bool ReadOptions(const json& m, bool& visible, int& maxPlayers) {
        // An absent max leaves the configured limit in place. With the default limit of 4, a
        // client may ask for 1 to 4 players.
        int64_t max = hub->config_.limits.maxPlayers;
        if (!ReadBool(m, "visible", visible)) return false;
        if (!ReadInt(m, "max", max, false, 1, hub->config_.limits.maxPlayers)) return false;
        maxPlayers = int(max);
        return true;
    }

    // ---- operations --------------------------------------------------------------------------------------

    void Hello(const json& m) override;
    bool Operation(const std::string& op, const json& m, const Seq& seq) override;
    void Join(const std::string& op, const json& m, const Seq& seq);
    void LeaveRoom(const std::string& cause, const Seq& seq, bool reply);
    void SetProps(const json& m, const Seq& seq);
    void Rpc(const json& m, const Seq& seq);
    void EnterLocked(const std::shared_ptr<Room>& room, bool created, const Seq& seq);

    std::shared_ptr<RoomHub> hub;
    // Used on this connection's strand alone. It stays set when another strand removes the member,
    // so Join still answers AlreadyInRoom until this connection leaves.
    std::shared_ptr<Room> room;
    int actor = 0;
};

// True means the operation's name was known, even if it was refused or failed; false leaves an
// unknown name to the caller.
bool RoomHub::Conn::Operation(const std::string& op, const json& m, const Seq& seq) {
    if (op == "rpc") return Rpc(m, seq), true;
    if (op == "set_props") return SetProps(m, seq), true;
    if (op == "join_room" || op == "create_room" || op == "join_or_create" || op == "join_random")
        return Join(op, m, seq), true;
    if (op == "leave_room") {
        if (!room) return Refuse(op, RoomError::NotInRoom, seq), true;
        return LeaveRoom("left", seq, true), true;
    }
    return false;
}

void RoomHub::Conn::Hello(const json& m) {
    std::optional<std::string> user, region;
    if (!ReadText(m, "user", user, false) || !ReadText(m, "region", region, false)) return;
    // The user comes from the session token; a hello may repeat it but never name someone else.
    if (user && *user != userText)
        return Fail(kCloseUnauthorized, "hello names another user than the session");
    hello = true;
    Send({{"op", "welcome"},
          {"v", kWireProtocolVersion},
          {"user", userText},
          {"region", hub->config_.region},
          {"maxPlayers", hub->config_.limits.maxPlayers}});
}

// Serves the four ways into a room. The frame is parsed before any state is looked at, and the
// binding is checked before a named room is looked up, so a user without a seat gets NotSeated
// whether or not the room exists.
void RoomHub::Conn::Join(const std::string& op, const json& m, const Seq& seq) {
    std::optional<std::string> name;
    bool visible = true;
    int maxPlayers = hub->config_.limits.maxPlayers;
    bool nameRequired = op == "join_room" || op == "join_or_create";
    if (op != "join_random" && !ReadRoomName(m, name, nameRequired)) return;
    // For join_or_create the options shape a new room only; an existing one keeps its own
    // visibility and size.
    if ((op == "create_room" || op == "join_or_create") && !ReadOptions(m, visible, maxPlayers)) return;
    if (room) return Refuse(op, RoomError::AlreadyInRoom, seq);
    // A create_room without a name asks about the empty name, which counts as unbound, so it
    // passes only where unbound rooms are open.
    if (op != "join_random" && !hub->bindings_->Allows(name.value_or(std::string()), userId))
        return Refuse(op, RoomError::NotSeated, seq);

    // Held until the join is complete. Otherwise two connections could create the same name at
    // once, or the room found could be emptied and dropped before this member enters.
    std::lock_guard hubLock(hub->mutex_);
    std::shared_ptr<Room> target;
    bool created = false;
    if (op == "join_random") {
        std::vector<std::shared_ptr<Room>> open;
        // A room is locked just while it is examined. The chosen one cannot fill up or vanish
        // before it is locked again below, because joining and leaving also need the hub's mutex.
        for (auto& [n, r] : hub->rooms_) {
            std::lock_guard l(r->mutex);
            if (r->visible && int(r->members.size()) < r->maxPlayers && hub->bindings_->Allows(n, userId))
                open.push_back(r);
        }
        if (open.empty()) return Refuse(op, RoomError::NoOpenRoom, seq);
        target = open[hub->faults_ ? hub->faults_->Pick(open.size()) : 0];
    } else {
        auto it = name ? hub->rooms_.find(*name) : hub->rooms_.end();
        bool exists = it != hub->rooms_.end();
        if (op == "join_room" && !exists) return Refuse(op, RoomError::RoomNotFound, seq);
        if (op == "create_room" && exists) return Refuse(op, RoomError::RoomExists, seq);
        if (exists) {
            target = it->second;
        } else {
            target = hub->CreateRoomLocked(name ? *name : hub->NewRoomNameLocked(), visible, maxPlayers);
            created = true;
        }
    }
    std::lock_guard roomLock(target->mutex);
    // The same user joining again (a reloaded game whose old connection has not timed out yet) takes the
    // place of the older member instead of being refused as a fifth.
    for (size_t i = 0; i < target->members.size();) {
        if (target->members[i].userId == userId && target->members[i].conn != this) {
            auto old = target->members[i].peer;
            // Removal comes before the capacity check, so a full room of 4 drops to 3 and takes
            // the user back. If the older member was alone, the master falls to 0 and EnterLocked
            // makes the newcomer master; the room is not dropped in between.
            hub->RemoveMemberLocked(*target, i, "replaced");
            old->Close(kCloseReplaced, "joined the room again from another connection");
        } else {
            ++i;
        }
    }
    if (int(target->members.size()) >= target->maxPlayers) {
        if (created) hub->DropRoomIfEmptyLocked(target);
        return Refuse(op, RoomError::RoomFull, seq);
    }
    EnterLocked(target, created, seq);
}

// Expects both mutexes held and a free place. The newcomer gets a snapshot that already includes
// itself, while the others get player_joined and then object_created.
void RoomHub::Conn::EnterLocked(const std::shared_ptr<Room>& r, bool created, const Seq& seq) {
    Room::Member me{r->nextActor++, userId, r->nextView++, peer, this};
    if (r->master == 0) r->master = me.actor;
    r->members.push_back(me);
    room = r;
    actor = me.actor;

    json players = json::array(), objects = json::array();
    for (const auto& m : r->members) {
        players.push_back({{"actor", m.actor}, {"user", std::to_string(m.userId)}});
        objects.push_back({{"view", m.view}, {"owner", m.actor}});
    }
    json joined = {{"op", "joined"},       {"room", r->name},     {"created", created},
                   {"actor", me.actor},    {"master", r->master}, {"visible", r->visible},
                   {"max", r->maxPlayers}, {"players", players},  {"objects", objects},
                   {"props", r->props}};
    if (seq) joined["seq"] = *seq;
    // Queued before the room's mutex is released, so later property changes, calls and departures
    // are queued behind the snapshot they build on.
    Send(joined);
    auto enter = MakeFrame(json{{"op", "player_joined"}, {"actor", me.actor}, {"user", userText}}.dump());
    auto object = MakeFrame(json{{"op", "object_created"}, {"view", me.view}, {"owner", me.actor}}.dump());
    r->SendAll(enter, me.actor);
    r->SendAll(object, me.actor);
}

// Serves both the client's leave_room and the end of the connection. If the member was already
// removed elsewhere, the lookup gives -1, nobody is told again, and this connection's own state is
// still cleared.
void RoomHub::Conn::LeaveRoom(const std::string& cause, const Seq& seq, bool reply) {
    if (room) {
        // This local pointer is declared before the locks and so outlives them. The map may give
        // up its reference below, and without this one the room could be destroyed with its mutex
        // still locked.
        auto r = std::move(room);
        room.reset();
        std::lock_guard hubLock(hub->mutex_);
        std::lock_guard roomLock(r->mutex);
        int i = r->IndexOfActor(actor);
        if (i >= 0) hub->RemoveMemberLocked(*r, size_t(i), cause);
        hub->DropRoomIfEmptyLocked(r);
    }
    actor = 0;
    if (reply) {
        json j = {{"op", "left"}, {"cause", cause}};
        if (seq) j["seq"] = *seq;
        Send(j);
    }
}

void RoomHub::Conn::SetProps(const json& m, const Seq& seq) {
    auto it = m.find("props");
    if (it == m.end() || !it->is_object()) return Fail(kCloseProtocol, "set_props without a props object");
    const auto& lim = hub->config_.limits;
    for (const auto& [k, v] : it->items())
        if (k.empty()) return Fail(kCloseProtocol, "empty property key");
    // Keys too long or values nested too deeply are sizes over the limits, refused like too many keys.
    bool tooLarge = it->size() > lim.maxPropKeys;
    for (const auto& [k, v] : it->items())
        tooLarge = tooLarge || k.size() > lim.maxKeyBytes || !DepthWithin(v, lim.maxValueDepth);
    if (tooLarge) return Refuse("set_props", RoomError::PropsTooLarge, seq);
    if (!room) return Refuse("set_props", RoomError::NotInRoom, seq);
    std::lock_guard lock(room->mutex);
    if (room->IndexOfActor(actor) < 0) return Refuse("set_props", RoomError::NotInRoom, seq);
    // Changes are made on a copy, so a refusal for size leaves the room untouched. Null removes a
    // key: with a=1 and b=2 stored, sending a=null and c=3 leaves b=2 and c=3.
    json next = room->props;
    for (const auto& [k, v] : it->items()) {
        if (v.is_null())
            next.erase(k);
        else
            next[k] = v;  // each key is replaced as a whole; there is no merging inside a value
    }
    // Checked again on the merged result: 20 stored keys and 20 different new ones each fit the
    // default limit of 32, but together they make 40.
    if (next.size() > lim.maxPropKeys || next.dump().size() > lim.maxPropsBytes)
        return Refuse("set_props", RoomError::PropsTooLarge, seq);
    room->props = std::move(next);
    // Members get the change with its nulls, not the whole set, so they must apply it the same
    // way. The sender gets it too, ahead of its acknowledgement. Sending under the lock keeps
    // frames in the order of the changes.
    room->SendAll(MakeFrame(json{{"op", "props"}, {"by", actor}, {"props", *it}}.dump()));
    Ack(seq);
}

void RoomHub::Conn::Rpc(const json& m, const Seq& seq) {
    const auto& lim = hub->config_.limits;
    int64_t view = 0;
    if (!ReadInt(m, "view", view, true, 1, std::numeric_limits<int32_t>::max())) return;
    std::optional<std::string> method;
    if (!ReadText(m, "method", method, true)) return;
    if (!ValidMethod(*method, lim.maxMethodBytes)) return Fail(kCloseProtocol, "bad method name");
    static const json kNoArgs = json::array();
    auto argsIt = m.find("args");
    const json& args = argsIt == m.end() ? kNoArgs : *argsIt;
    if (!args.is_array() || args.size() > lim.maxArgs)
        return Fail(kCloseProtocol, "args is not a short array");
    // Floats, booleans, null and nested arrays or objects match none of the branches and fail the
    // connection.
    for (const auto& a : args) {
        // Unsigned first: a value past the signed 64-bit range would wrap into it.
        bool ok =
            (a.is_number_unsigned() && a.get<uint64_t>() <= uint64_t(std::numeric_limits<int32_t>::max())) ||
            (a.is_number_integer() && !a.is_number_unsigned() &&
             a.get<int64_t>() >= std::numeric_limits<int32_t>::min() &&
             a.get<int64_t>() <= std::numeric_limits<int32_t>::max()) ||
            (a.is_string() && a.get_ref<const std::string&>().size() <= lim.maxArgBytes);
        if (!ok) return Fail(kCloseProtocol, "an argument is neither a 32-bit integer nor a short text");
    }
    if (!room) return Refuse("rpc", RoomError::NotInRoom, seq);

    // The sender is the connection's own actor, whatever the frame claims: receivers can trust "from".
    std::string frame = "{\"op\":\"rpc\",\"view\":" + std::to_string(view) +
                        ",\"from\":" + std::to_string(actor) + ",\"method\":\"" + *method +
                        "\",\"args\":" + args.dump() + "}";
    // Peers are copied out so that sending happens without the room's mutex. The shared pointers
    // keep them alive even if a member leaves meanwhile.
    std::vector<std::shared_ptr<Peer>> targets;
    {
        std::lock_guard lock(room->mutex);
        if (room->IndexOfActor(actor) < 0) return Refuse("rpc", RoomError::NotInRoom, seq);
        if (!room->HasView(int(view))) return Refuse("rpc", RoomError::NoSuchObject, seq);
        targets.reserve(room->members.size());
        for (const auto& mem : room->members)
            if (mem.actor != actor) targets.push_back(mem.peer);
    }
    // Queued for every other member is as far as the sender waits: a member who does not read holds up
    // nobody but itself (its session drops it once its writes stall or its queue overflows).
    auto out = MakeFrame(std::move(frame));
    for (auto& t : targets) {
        if (hub->faults_ && hub->faults_->DropRpc()) continue;
        t->Send(out);
    }
    Ack(seq);
    // Counts calls, not deliveries: a call with no other member present still adds one.
    hub->relayedCalls_.fetch_add(1, std::memory_order_relaxed);
}

// ---- hub -----------------------------------------------------------------------------------------------

std::shared_ptr<RoomHub> RoomHub::Create(RealtimeConfig config, std::shared_ptr<RoomBindings> bindings,
                                         std::shared_ptr<FaultInjector> faults) {
    // The constructor is private, so make_shared cannot reach it. Shared ownership is required
    // because NewConnection uses shared_from_this.
    return std::shared_ptr<RoomHub>(new RoomHub(std::move(config), std::move(bindings), std::move(faults)));
}

RoomHub::RoomHub(RealtimeConfig config, std::shared_ptr<RoomBindings> bindings,
                 std::shared_ptr<FaultInjector> faults)
    : config_(std::move(config)),
      bindings_(bindings ? std::move(bindings) : std::make_shared<MemoryRoomBindings>()),
      faults_(std::move(faults)) {}

RoomHub::~RoomHub() = default;

std::unique_ptr<SessionHandler> RoomHub::NewConnection(int64_t userId) {
    return std::make_unique<Conn>(shared_from_this(), userId);
}

// Callers must have made sure that the name is free, as an entry under it would be overwritten.
// The room starts empty, so the caller must add a member or drop it.
std::shared_ptr<RoomHub::Room> RoomHub::CreateRoomLocked(const std::string& name, bool visible,
                                                         int maxPlayers) {
    auto r = std::make_shared<Room>();
    r->name = name;
    r->visible = visible;
    r->maxPlayers = maxPlayers;
    rooms_[name] = r;
    return r;
}

std::string RoomHub::NewRoomNameLocked() {
    static thread_local std::mt19937_64 rng{std::random_device{}()};
    for (;;) {
        char buf[24];
        snprintf(buf, sizeof buf, "room-%016llx", static_cast<unsigned long long>(rng() ^ ++nameCounter_));
        if (!rooms_.count(buf)) return buf;
    }
}

void RoomHub::RemoveMemberLocked(Room& r, size_t index, const std::string& cause) {
    // Copied because the erase invalidates the element and the frames below still need its
    // numbers. They go out after the erase, so the removed member does not get them. Its Conn is
    // left alone, as that may belong to another strand.
    Room::Member gone = r.members[index];
    r.members.erase(r.members.begin() + long(index));
    r.SendAll(MakeFrame(json{{"op", "object_destroyed"}, {"view", gone.view}, {"owner", gone.actor}}.dump()));
    r.SendAll(MakeFrame(json{{"op", "player_left"}, {"actor", gone.actor}, {"cause", cause}}.dump()));
    // With members 1, 2 and 4, losing master 1 makes 2 the master, while losing 4 changes nothing.
    // An emptied room gets 0 and sends no master frame.
    if (r.master == gone.actor) {
        // The longest-present member takes over.
        r.master = r.members.empty() ? 0 : r.members.front().actor;
        if (r.master) r.SendAll(MakeFrame(json{{"op", "master"}, {"actor", r.master}}.dump()));
    }
}

void RoomHub::DropRoomIfEmptyLocked(const std::shared_ptr<Room>& r) {
    if (!r->members.empty() || r->closed) return;
    r->closed = true;
    auto it = rooms_.find(r->name);
    // Compared by pointer so that a newer room under the same name is not erased.
    if (it != rooms_.end() && it->second == r) rooms_.erase(it);
}

std::optional<RoomHub::RoomInfo> RoomHub::FindRoom(const std::string& name) const {
    std::lock_guard lock(mutex_);
    auto it = rooms_.find(name);
    if (it == rooms_.end()) return std::nullopt;
    std::lock_guard l(it->second->mutex);
    const Room& r = *it->second;
    RoomInfo info{r.name, r.visible, r.maxPlayers, r.master, {}, r.props.dump()};
    for (const auto& m : r.members)
        info.members.push_back({m.actor, m.userId, m.view});
    return info;
}

size_t RoomHub::RoomCount() const {
    std::lock_guard lock(mutex_);
    return rooms_.size();
}

size_t RoomHub::ConnectionCount() const {
    std::lock_guard lock(mutex_);
    return conns_.size();
}

bool RoomHub::CutMember(const std::string& room, int actor) {
    std::lock_guard lock(mutex_);
    auto it = rooms_.find(room);
    if (it == rooms_.end()) return false;
    std::lock_guard l(it->second->mutex);
    int i = it->second->IndexOfActor(actor);
    if (i < 0) return false;
    LogInfo("realtime: cutting actor " + std::to_string(actor) + " of room " + Clip(room));
    // The member is not removed here; that follows when its connection ends and OnEnd leaves the
    // room with the cause "cut".
    it->second->members[size_t(i)].peer->Close(kCloseCut, "connection cut");
    return true;
}

size_t RoomHub::CutUser(int64_t userId) {
    std::vector<std::shared_ptr<Peer>> peers;
    {
        std::lock_guard lock(mutex_);
        // A Conn erases itself under this mutex before it is destroyed, so the raw pointer is
        // valid here. Peers are held weakly, and expired ones are not counted.
        for (auto& [conn, weak] : conns_)
            if (conn->userId == userId)
                if (auto p = weak.lock()) peers.push_back(std::move(p));
    }
    for (auto& p : peers)
        p->Close(kCloseCut, "connection cut");
    if (!peers.empty()) LogInfo("realtime: cut the connections of user " + std::to_string(userId));
    return peers.size();
}

// Picks a room first and then a member in it; without a fault injector both picks take the first
// entry. False means there was no room, or nobody in the one picked.
bool RoomHub::CutRandomMember() {
    std::shared_ptr<Peer> victim;
    {
        std::lock_guard lock(mutex_);
        if (rooms_.empty()) return false;
        size_t n = faults_ ? faults_->Pick(rooms_.size()) : 0;
        auto it = std::next(rooms_.begin(), long(n));
        std::lock_guard l(it->second->mutex);
        auto& members = it->second->members;
        if (members.empty()) return false;
        auto& m = members[faults_ ? faults_->Pick(members.size()) : 0];
        LogInfo("realtime: cutting actor " + std::to_string(m.actor) + " of room " + Clip(it->first));
        victim = m.peer;
    }
    victim->Close(kCloseCut, "connection cut");
    return true;
}

// Checks the members against the current binding. With 7 and 9 seated and users 7, 8 and 9
// present, 8 is removed at index 1 and 9 moves there, which is why the index then stays. Unbinding
// a room empties and drops it where unbound rooms are closed.
void RoomHub::EvictUnseated(const std::string& room) {
    std::lock_guard lock(mutex_);
    auto it = rooms_.find(room);
    if (it == rooms_.end()) return;
    auto r = it->second;
    std::lock_guard l(r->mutex);
    for (size_t i = 0; i < r->members.size();) {
        if (!bindings_->Allows(room, r->members[i].userId)) {
            auto p = r->members[i].peer;
            RemoveMemberLocked(*r, i, "evicted");
            p->Close(kCloseEvicted, "not seated at the table of this room");
        } else {
            ++i;
        }
    }
    DropRoomIfEmptyLocked(r);
}

void RoomHub::Shutdown() {
    // The flag stays set, so connections that open later are closed as soon as they open.
    stopping_ = true;
    for (auto& p : LivePeers(mutex_, conns_))
        p->Close(kCloseGoingAway, "server shutting down");
}

// Does not set stopping_ itself, so it relies on an earlier Shutdown to turn new connections away.
void RoomHub::AbortAll() {
    for (auto& p : LivePeers(mutex_, conns_))
        p->Abort();
}

}  // namespace rv::server
