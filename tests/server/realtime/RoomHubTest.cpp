// The room hub without sockets: connections are handlers fed with frames, answering into recorders.
// These cover the rules whose every branch is hard to reach over a network: numbering, hand-over of the
// master, limits on properties, random joins, evictions and replacements.
#include <gtest/gtest.h>

#include <mutex>
#include <nlohmann/json.hpp>

#include "server/realtime/RoomHub.h"

namespace rv::server {
namespace {

using nlohmann::json;

// Records what the hub sends; frames are "written" at once, so acknowledgements follow immediately.
struct RoomRecorder : Peer {
    // Guards the frames and the close; the methods that read or write the frames take it.
    std::mutex m;
    std::vector<json> frames;
    std::optional<std::pair<uint16_t, std::string>> closed;
    void Send(OutFrame f) override {
        std::lock_guard l(m);
        // A frame sent after the close is dropped, so Ops and Last show only what came before it.
        // Parsing here also makes a frame that isn't JSON fail at once, by an exception.
        if (!closed) frames.push_back(json::parse(*f.text));
    }
    void Close(uint16_t code, std::string reason) override {
        std::lock_guard l(m);
        // The first close wins: an Abort after a Close leaves the original code to be checked.
        if (!closed) closed = std::make_pair(code, reason);
    }
    // Recorded as a close with code 0, so that a test looking at `closed` sees an abort too.
    void Abort() override { Close(0, "aborted"); }
    const std::string& remoteIp() const override { return ip; }
    std::string ip = "127.0.0.1";

    // Returns copies in the order of sending, so the caller can look at them without the lock.
    std::vector<json> Ops(const std::string& op) {
        std::lock_guard l(m);
        std::vector<json> out;
        for (auto& f : frames)
            if (f["op"] == op) out.push_back(f);
        return out;
    }
    // Null when there is no such frame. Indexing the null gives null again, so a comparison fails
    // cleanly, but value() on it throws.
    json Last(const std::string& op) {
        auto v = Ops(op);
        return v.empty() ? json() : v.back();
    }
    // Forgets the frames but not the close, so later checks see only what came after this point.
    void Clear() {
        std::lock_guard l(m);
        frames.clear();
    }
};

struct Client {
    std::shared_ptr<RoomRecorder> peer = std::make_shared<RoomRecorder>();
    std::unique_ptr<SessionHandler> handler;
    int64_t user = 0;
    // Goes straight into the handler on the test's own thread; the tests look for the answer on
    // their next line.
    void Send(const json& j) { handler->OnFrame(j.dump()); }
    // Takes the number from the latest "joined" frame, so it may be called only after a successful
    // join.
    int actor() { return peer->Last("joined").value("actor", 0); }
    // What the session does after the hub (or the client) closed the connection.
    void End(EndCause cause = EndCause::ConnectionLost) {
        uint16_t code = peer->closed ? peer->closed->first : 0;
        // If the hub closed the connection first, that outweighs the cause passed in: after an
        // eviction, End() reports ClosedByServer with kCloseEvicted. Otherwise the given cause
        // goes through with code 0.
        handler->OnEnd({peer->closed ? EndCause::ClosedByServer : cause, code, ""});
    }
};

class HubTest : public ::testing::Test {
protected:
    void SetUp() override {
        bindings_ = std::make_shared<MemoryRoomBindings>(UnboundRooms::Open);
        faults_ = std::make_shared<FaultInjector>(FaultConfig{.seed = 1});
        hub_ = RoomHub::Create(RealtimeConfig{}, bindings_, faults_);
        // The hub was given these bindings, and the bindings keep the listener. A strong pointer
        // in it could keep hub and bindings alive through each other.
        std::weak_ptr<RoomHub> weak = hub_;
        // Ties seats to the hub: a Bind that takes a seat away leads to EvictUnseated for that
        // room, which the eviction test needs.
        bindings_->AddListener([weak](const std::string& r) {
            if (auto h = weak.lock()) h->EvictUnseated(r);
        });
    }
    void TearDown() override {
        // Clients that a test has already ended are ended again here, so a handler must bear a
        // second OnEnd.
        for (auto& c : clients_)
            if (c->handler) c->handler->OnEnd({EndCause::Shutdown, 0, ""});
    }
    Client& Connect(int64_t user) {
        // Held by pointer, so the references that tests keep to earlier clients stay valid while
        // the vector grows.
        clients_.push_back(std::make_unique<Client>());
        auto& c = *clients_.back();
        c.user = user;
        c.handler = hub_->NewConnection(user);
        // The handler needs its peer before the first frame, or it would have nowhere to send the
        // welcome.
        c.handler->OnOpen(c.peer);
        c.Send({{"op", "hello"}, {"v", 1}});
        EXPECT_FALSE(c.peer->Last("welcome").is_null());
        return c;
    }
    Client& Join(int64_t user, const std::string& room, json extra = json::object()) {
        auto& c = Connect(user);
        json m = {{"op", "join_or_create"}, {"name", room}};
        // Keys in `extra` win over the two above, so a caller can add {"max", 1} or even change
        // the op.
        m.update(extra);
        c.Send(m);
        EXPECT_FALSE(c.peer->Last("joined").is_null()) << c.peer->Last("error").dump();
        return c;
    }

    std::shared_ptr<MemoryRoomBindings> bindings_;
    std::shared_ptr<FaultInjector> faults_;
    std::shared_ptr<RoomHub> hub_;
    std::vector<std::unique_ptr<Client>> clients_;
};

TEST_F(HubTest, ActorNumbersAndViewsAreNeverReusedAndTheOldestMemberBecomesMaster) {
    auto& a = Join(1, "r");
    auto& b = Join(2, "r");
    auto& c = Join(3, "r");
    EXPECT_EQ(a.actor(), 1);
    EXPECT_EQ(b.actor(), 2);
    EXPECT_EQ(c.actor(), 3);
    a.End();  // the master's connection is lost
    EXPECT_EQ(b.peer->Last("master")["actor"], 2);
    EXPECT_EQ(b.peer->Last("player_left")["cause"], "lost");
    auto& d = Join(4, "r");
    EXPECT_EQ(d.actor(), 4) << "actor 1 is not given again";
    b.Send({{"op", "leave_room"}, {"seq", 5}});
    EXPECT_EQ(b.peer->Last("left")["seq"], 5);
    EXPECT_EQ(c.peer->Last("master")["actor"], 3) << "the longest present after the leaver";
    // Actors 1 and 2 have left, so actors 3 and 4 remain, each with a view of its own.
    auto views = hub_->FindRoom("r")->members;
    ASSERT_EQ(views.size(), 2u);
    EXPECT_NE(views[0].view, views[1].view);
    auto& again = Join(2, "r");
    // User 2 was actor 2 before, but coming back counts as a new member: numbers belong to a stay
    // in the room, not to the user.
    EXPECT_EQ(again.actor(), 5);
    json objects = again.peer->Last("joined")["objects"];
    std::set<int> seen;
    for (auto& o : objects)
        seen.insert(o["view"].get<int>());
    // One object each for actors 3, 4 and 5; the list in "joined" includes the joiner's own.
    EXPECT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen.count(1001), 0u) << "the first member's object is gone for good";
}

TEST_F(HubTest, TheLastMemberTakesTheRoomWithIt) {
    auto& a = Join(1, "r");
    // Gives the room some state, to show that properties don't keep an empty room alive.
    a.Send({{"op", "set_props"}, {"props", {{"k", 1}}}});
    EXPECT_EQ(hub_->RoomCount(), 1u);
    a.End(EndCause::ClientClosed);
    EXPECT_EQ(hub_->RoomCount(), 0u);
    EXPECT_FALSE(hub_->FindRoom("r"));
}

TEST_F(HubTest, CallsGoToEveryOtherMemberWithTheTrueSenderAndAreAcknowledged) {
    auto& a = Join(1, "r");
    auto& b = Join(2, "r");
    auto& c = Join(3, "r");
    // Members are listed in order of joining, so index 1 is b.
    int bView = hub_->FindRoom("r")->members[1].view;
    // On another member's object, as the game's asks are, claiming a false sender.
    a.Send({{"op", "rpc"},
            {"view", bView},
            {"method", "OnDoAction"},
            {"args", {7, 0}},
            {"from", 3},
            {"seq", 9}});
    // The sender does not get its own call back; the acknowledgement below is all it hears.
    EXPECT_TRUE(a.peer->Ops("rpc").empty());
    for (auto* r : {&b, &c}) {
        auto call = r->peer->Last("rpc");
        // The hub puts in the actor number of the connection, 1, over the 3 that the frame
        // claimed.
        EXPECT_EQ(call["from"], 1);
        EXPECT_EQ(call["view"], bView);
        EXPECT_EQ(call["args"], json({7, 0}));
    }
    EXPECT_EQ(a.peer->Last("ack")["seq"], 9);
}

struct PropsCase {
    const char* name;
    json props;
    bool accepted;
};

class HubPropsTest : public HubTest, public ::testing::WithParamInterface<PropsCase> {};

TEST_P(HubPropsTest, AcceptedOrRefusedWithTheOldValuesKept) {
    auto& a = Join(1, "r");
    auto& b = Join(2, "r");
    a.Send({{"op", "set_props"}, {"props", {{"keep", "me"}}}});
    // Drops the frame about "keep", so that a refused change can be shown to have sent b nothing.
    b.peer->Clear();
    a.Send({{"op", "set_props"}, {"props", GetParam().props}, {"seq", 2}});
    auto info = hub_->FindRoom("r");
    json now = json::parse(info->propsJson);
    if (GetParam().accepted) {
        // The others receive the change as it was sent, not the merged result: removing a key
        // reaches them as a null value.
        EXPECT_EQ(b.peer->Last("props")["props"], GetParam().props);
        EXPECT_EQ(a.peer->Last("ack")["seq"], 2);
    } else {
        EXPECT_EQ(a.peer->Last("error")["code"], int(RoomError::PropsTooLarge));
        EXPECT_TRUE(b.peer->Ops("props").empty());
        // A refusal is all or nothing: none of the new keys got in, and the old one is still
        // there.
        EXPECT_EQ(now, json({{"keep", "me"}}));
    }
    EXPECT_FALSE(a.peer->closed);
}

// The keys are k0 to k(n-1), so none of them replaces "keep" and all n come on top of it.
json ManyKeys(int n) {
    json j = json::object();
    for (int i = 0; i < n; ++i)
        j["k" + std::to_string(i)] = i;
    return j;
}

// The room already holds "keep" when a row is applied. 31 more keys make 32 and pass; 32 more make
// 33 and are refused. The 8200-byte value is refused for its size, though it adds a single key.
INSTANTIATE_TEST_SUITE_P(
    Cases, HubPropsTest,
    ::testing::Values(PropsCase{"Small", {{"RematchData", 1}}, true},
                      PropsCase{"MapOfActors", {{"RematchDataUsers", {{"1", 0}, {"2", 1}}}}, true},
                      PropsCase{"RemoveAKey", {{"keep", nullptr}}, true},
                      PropsCase{"ThirtyOneMoreKeys", ManyKeys(31), true},
                      PropsCase{"ThirtyTwoMoreKeys", ManyKeys(32), false},
                      PropsCase{"ValueOverTheByteLimit", {{"v", std::string(8200, 'x')}}, false}),
    [](const auto& i) { return std::string(i.param.name); });

TEST_F(HubTest, ARandomJoinFindsOnlyVisibleOpenRoomsWhoseTableSeatsTheUser) {
    Join(1, "hidden", {{"visible", false}});
    Join(2, "full", {{"max", 1}});
    // Seats user 3 alone, so this room is visible and has a member but is no choice for user 9.
    bindings_->Bind("bound", 3, {3});
    Join(3, "bound");
    auto& x = Connect(9);
    x.Send({{"op", "join_random"}, {"seq", 1}});
    EXPECT_EQ(x.peer->Last("error")["code"], int(RoomError::NoOpenRoom));
    Join(4, "open");
    // The same connection asks again after its refusal. "open" is now the one room that passes
    // every condition, so the random pick has a certain result.
    x.Send({{"op", "join_random"}, {"seq", 2}});
    EXPECT_EQ(x.peer->Last("joined")["room"], "open");
}

TEST_F(HubTest, LosingTheSeatEvictsAndRejoiningReplacesTheOlderConnection) {
    bindings_->Bind("t", 1, {1, 2, 3});
    auto& a = Join(1, "t");
    auto& b = Join(2, "t");
    auto& c = Join(3, "t");
    // Binding again without user 3 runs the listener from SetUp, which evicts c before this call
    // returns.
    bindings_->Bind("t", 1, {1, 2});
    ASSERT_TRUE(c.peer->closed);
    EXPECT_EQ(c.peer->closed->first, kCloseEvicted);
    // The others are told at the eviction itself, before c's connection has ended.
    EXPECT_EQ(a.peer->Last("player_left")["cause"], "evicted");
    c.End();
    EXPECT_EQ(hub_->FindRoom("t")->members.size(), 2u);

    auto& b2 = Join(2, "t");
    ASSERT_TRUE(b.peer->closed);
    EXPECT_EQ(b.peer->closed->first, kCloseReplaced);
    EXPECT_EQ(a.peer->Last("player_left")["cause"], "replaced");
    b.End();  // the old connection's end changes nothing more
    // Had b's late end removed the member by user rather than by connection, b2 would be gone from
    // this list.
    auto members = hub_->FindRoom("t")->members;
    ASSERT_EQ(members.size(), 2u);
    EXPECT_EQ(members[1].actor, b2.actor());
}

TEST_F(HubTest, CutsCloseWithoutAHandshakeAndAreReportedAsCuts) {
    EXPECT_FALSE(hub_->CutRandomMember()) << "nobody to cut";
    auto& a = Join(1, "r");
    auto& b = Join(2, "r");
    EXPECT_TRUE(hub_->CutMember("r", b.actor()));
    EXPECT_FALSE(hub_->CutMember("r", 99));
    ASSERT_TRUE(b.peer->closed);
    EXPECT_EQ(b.peer->closed->first, kCloseCut);
    // Passes on ClosedByServer with kCloseCut, and a hears "cut" rather than the "lost" of a
    // broken connection.
    b.End();
    EXPECT_EQ(a.peer->Last("player_left")["cause"], "cut");
    // Returns how many connections were cut: user 1 has one.
    EXPECT_EQ(hub_->CutUser(1), 1u);
    EXPECT_TRUE(a.peer->closed);
}

TEST_F(HubTest, RequestsOutsideARoomAreRefusedNotFatal) {
    auto& a = Connect(1);
    for (const char* op : {"leave_room", "set_props", "rpc"}) {
        json m = {{"op", op}, {"seq", 1}};
        // The fields these two requests need are filled in, so that the refusal is about the
        // missing room and not about a malformed frame.
        if (std::string(op) == "set_props") m["props"] = json::object();
        if (std::string(op) == "rpc") m.update({{"view", 1001}, {"method", "OnDoAction"}});
        a.Send(m);
        EXPECT_EQ(a.peer->Last("error")["code"], int(RoomError::NotInRoom)) << op;
    }
    // Unlike join_or_create, join_room does not make the room, so it fails until user 2 has
    // created it.
    a.Send({{"op", "join_room"}, {"name", "r"}});
    EXPECT_EQ(a.peer->Last("error")["code"], int(RoomError::RoomNotFound));
    Join(2, "r");
    a.Send({{"op", "join_room"}, {"name", "r"}});
    // Refused although no room "s" exists: a member must leave its room before creating another.
    a.Send({{"op", "create_room"}, {"name", "s"}});
    EXPECT_EQ(a.peer->Last("error")["code"], int(RoomError::AlreadyInRoom));
    EXPECT_FALSE(a.peer->closed);
}

}  // namespace
}  // namespace rv::server
