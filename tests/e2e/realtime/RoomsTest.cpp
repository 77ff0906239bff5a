// Four realtime clients in one process, each with its own connection, against the room service on a real
// listener: joining, the player list and actor numbers, remote calls, properties, the master client,
// lost connections and rejoining, table bindings and tokens.
#include <gtest/gtest.h>

#include <map>
#include <set>

#include "e2e/support/RelayHarness.h"
#include "platform/Task.h"

namespace rv::test {
namespace {

using net::NetArgs;
using net::RealtimeClient;

constexpr const char* kRoom = "table-3f9a";

class RoomsTest : public RelayTest {
protected:
    // Four users in kRoom, in order 1..4.
    std::vector<RealtimeClient*> FourInRoom() {
        // The four join one after another, so user 1 is the first in the room. The pointers refer
        // to clients that InRoom returns by reference, which spares the tests from owning them.
        std::vector<RealtimeClient*> out;
        for (int64_t u = 1; u <= 4; ++u)
            out.push_back(&InRoom(u, kRoom));
        // A join is complete for the joiner before the others have heard of it. The wait ends only
        // when each client sees 4 players and 4 objects, so the tests never start from a
        // half-filled list.
        EXPECT_TRUE(RunUntil([&] {
            for (auto* c : out)
                if (c->PlayerCount() != 4 || c->Objects().size() != 4) return false;
            return true;
        }));
        return out;
    }
};

// Returns the numbers in list order, so comparing two results checks the order of the members as
// well as who they are.
std::vector<int> Actors(const RealtimeClient& c) {
    std::vector<int> a;
    for (const auto& p : c.PlayerList())
        a.push_back(p.actorNumber);
    return a;
}

TEST_F(RoomsTest, FourJoinANamedRoomWithOneListAndDistinctActorsAndAFifthIsRefused) {
    auto four = FourInRoom();
    // The first client's list is the yardstick for the others. Putting it in a set drops repeats,
    // so a size of 4 proves the numbers distinct.
    auto reference = Actors(*four[0]);
    ASSERT_EQ(reference.size(), 4u);
    EXPECT_EQ(std::set<int>(reference.begin(), reference.end()).size(), 4u) << "actor numbers repeat";
    std::set<int> locals;
    for (auto* c : four) {
        EXPECT_EQ(Actors(*c), reference) << "every member sees the same list in the same order";
        EXPECT_EQ(c->RoomName(), kRoom);
        locals.insert(c->LocalActorNumber());
        // Each member owns exactly one object, and every object's owner is in the room.
        int mine = 0;
        for (const auto& o : c->Objects()) {
            // isMine adds 0 or 1, which makes the sum the number of objects that this client
            // regards as its own.
            mine += o.isMine;
            EXPECT_TRUE(c->Player(o.ownerActor).has_value());
        }
        EXPECT_EQ(mine, 1);
        EXPECT_EQ(c->MasterActorNumber(), reference[0]) << "the first to join is the master";
    }
    // Taken together, the clients' own numbers must be exactly the listed ones, so no client
    // believes in a number that the others do not see.
    EXPECT_EQ(locals, std::set<int>(reference.begin(), reference.end()));
    EXPECT_TRUE(four[0]->IsMasterClient());
    EXPECT_FALSE(four[1]->IsMasterClient());

    auto& fifth = Connected(5);
    // Zero stands for "no answer yet". The wait below depends on the refusal code being something
    // other than 0.
    int failedCode = 0;
    fifth.onJoinRoomFailed = [&](int code, const std::string&) { failedCode = code; };
    ASSERT_TRUE(fifth.JoinOrCreateRoom(kRoom));
    ASSERT_TRUE(RunUntil([&] { return failedCode != 0; }));
    EXPECT_EQ(failedCode, int(server::RoomError::RoomFull));
    EXPECT_TRUE(fifth.IsConnectedToMaster()) << "a refused join leaves the client on the master server";
    EXPECT_EQ(four[0]->PlayerCount(), 4);
}

TEST_F(RoomsTest, RemoteCallsReachTheThreeOthersInTheOrderSentAndNeverTheSender) {
    auto four = FourInRoom();
    // received[receiver][sender] = the sequence numbers in arrival order
    std::map<int, std::map<int, std::vector<int>>> received;
    std::map<int, std::vector<int>> targets;  // receiver -> views the calls arrived on
    for (auto* c : four) {
        // The number is copied into the callback because this variable ends with the loop pass,
        // while the callback runs during the later waits. The maps live for the whole test and are
        // captured by reference.
        int me = c->LocalActorNumber();
        c->onRpc = [&received, &targets, me](const net::NetObject& o, int from, const std::string& method,
                                             const NetArgs& args) {
            ASSERT_EQ(method, "OnDoAction");
            ASSERT_EQ(args.size(), 3u);
            // The second argument is the call's sequence number and the third repeats it as text,
            // for example 7 and "p7". Arguments that were mixed up between calls would therefore
            // show.
            received[me][from].push_back(std::get<int32_t>(args[1]));
            EXPECT_EQ(std::get<std::string>(args[2]), "p" + std::to_string(std::get<int32_t>(args[1])));
            targets[me].push_back(o.viewId);
        };
    }
    constexpr int kCalls = 25;
    for (int i = 0; i < kCalls; ++i) {
        for (auto* c : four) {
            // Most calls go on the sender's own object; every fifth on the next member's (as asks do).
            int view = *c->LocalViewId();
            // This holds for i = 4, 9, 14, 19 and 24, five of the 25 rounds. The inner loop has no
            // break, so the view used is that of the last object in the list that is not the
            // sender's own.
            if (i % 5 == 4) {
                for (const auto& o : c->Objects())
                    if (!o.isMine) view = o.viewId;
            }
            ASSERT_TRUE(c->Rpc(view, "OnDoAction", {int32_t(8), int32_t(i), "p" + std::to_string(i)}));
        }
    }
    // Counts the arrivals over all pairs of receiver and sender: 4 receivers x 3 senders x 25
    // calls = 300. A total alone could hide an echo that makes up for a lost call, so the pairs
    // are checked one by one afterwards.
    ASSERT_TRUE(RunUntil([&] {
        size_t total = 0;
        for (auto& [r, bySender] : received)
            for (auto& [s, v] : bySender)
                total += v.size();
        return total == size_t(4 * 3 * kCalls);
    }));
    std::vector<int> expected;
    for (int i = 0; i < kCalls; ++i)
        expected.push_back(i);
    // Each receiver must hold exactly three senders, each with 0 to 24 in rising order. Order is
    // promised per sender only; how the calls of different senders interleave is not checked.
    for (auto* c : four) {
        int me = c->LocalActorNumber();
        EXPECT_EQ(received[me].count(me), 0u) << "a member received its own call";
        EXPECT_EQ(received[me].size(), 3u);
        for (auto& [sender, seqs] : received[me])
            EXPECT_EQ(seqs, expected) << "from " << sender << " at " << me;
    }
    // The calls' own outstanding work (not the harness) is what remains; it ends with the acknowledgements.
    EXPECT_TRUE(app().RunUntil([&] { return !app().net().Busy(); }, 30)) << "a call was never acknowledged";
}

TEST_F(RoomsTest, PropertiesReachEveryMemberReplaceWholeValuesAndGreetALateJoiner) {
    // The elements of a braced list are evaluated from left to right, so users 1, 2 and 3 join in
    // that order.
    std::vector<RealtimeClient*> three{&InRoom(1, kRoom), &InRoom(2, kRoom), &InRoom(3, kRoom)};
    std::map<int, int> updates;
    for (auto* c : three) {
        int me = c->LocalActorNumber();
        c->onRoomPropertiesUpdate = [&updates, me](const nlohmann::json&) { ++updates[me]; };
    }
    ASSERT_TRUE(three[0]->SetRoomProperties(
        {{"RematchDataUsers", {{"1", 0}, {"2", 0}, {"3", 0}}}, {"RematchData", 0}}));
    // The map gains an entry for each member that hears of the change, so a size of 3 includes the
    // member that set the properties.
    ASSERT_TRUE(RunUntil([&] { return updates.size() == 3; }));
    // Another member replaces one key as a whole: entries it leaves out are gone, other keys stay.
    ASSERT_TRUE(three[1]->SetRoomProperties({{"RematchDataUsers", {{"2", 1}}}, {"HostId", "2"}}));
    // HostId is new in the second update and travels with the replaced RematchDataUsers. Seeing
    // the one therefore means that the other has arrived too.
    ASSERT_TRUE(RunUntil([&] {
        for (auto* c : three)
            if (!c->RoomProperties().contains("HostId")) return false;
        return true;
    }));
    // RematchDataUsers went from three entries to the single {"2": 1} of the second update,
    // without merging. RematchData was not named in that update and keeps its 0.
    nlohmann::json expected = {{"RematchDataUsers", {{"2", 1}}}, {"RematchData", 0}, {"HostId", "2"}};
    for (auto* c : three)
        EXPECT_EQ(c->RoomProperties(), expected);
    // null removes a key.
    ASSERT_TRUE(three[2]->SetRoomProperties({{"HostId", nullptr}}));
    // User 3 removes the key but user 1 is watched, so the removal is known to have passed through
    // the server before the late member joins.
    ASSERT_TRUE(RunUntil([&] { return !three[0]->RoomProperties().contains("HostId"); }));
    expected.erase("HostId");

    auto& late = InRoom(4, kRoom);
    EXPECT_EQ(late.RoomProperties(), expected) << "a late joiner gets the current values with the join";
}

TEST_F(RoomsTest, WhenTheMasterLeavesTheLongestPresentMemberTakesOver) {
    auto four = FourInRoom();
    int oldMaster = four[0]->LocalActorNumber();
    int leftActor = 0;
    std::string leftCause;
    std::vector<int> switched;
    std::set<int> destroyedViews;
    // The loop starts at 1 to leave out the member that is about to go. The three share one vector
    // and one set: the vector gets an entry from each of them, while the set folds their identical
    // view ids into one.
    for (size_t i = 1; i < 4; ++i) {
        four[i]->onMasterClientSwitched = [&switched](const net::NetPlayer& p) {
            switched.push_back(p.actorNumber);
        };
        four[i]->onObjectDestroyed = [&destroyedViews](const net::NetObject& o) {
            destroyedViews.insert(o.viewId);
        };
    }
    four[1]->onPlayerLeft = [&](const net::NetPlayer& p, const std::string& cause) {
        leftActor = p.actorNumber;
        leftCause = cause;
    };
    // Read while the member is still in the room, because its object is gone after the leave.
    int masterView = *four[0]->LocalViewId();
    bool left = false;
    std::vector<int> ownDestroyed;
    four[0]->onLeftRoom = [&] { left = true; };
    four[0]->onObjectDestroyed = [&](const net::NetObject& o) { ownDestroyed.push_back(o.viewId); };
    ASSERT_TRUE(four[0]->LeaveRoom());
    ASSERT_TRUE(RunUntil([&] { return left && switched.size() == 3; }));
    EXPECT_EQ(leftActor, oldMaster);
    EXPECT_EQ(leftCause, "left");
    EXPECT_EQ(destroyedViews, std::set<int>{masterView}) << "only the leaver's object goes";
    // The leaver loses sight of the whole room, so it reports its own object and the three of the
    // others. Those who stay report one object only.
    EXPECT_EQ(ownDestroyed.size(), 4u) << "the leaver sees every object go, its own included";
    int newMaster = four[1]->LocalActorNumber();
    // Three equal entries mean that every remaining member was told once, and that all of them
    // were told the same successor, the second to join.
    EXPECT_EQ(switched, std::vector<int>(3, newMaster));
    int masters = 0;
    for (size_t i = 1; i < 4; ++i) {
        masters += four[i]->IsMasterClient();
        EXPECT_EQ(four[i]->PlayerCount(), 3);
    }
    EXPECT_EQ(masters, 1);
    EXPECT_TRUE(four[0]->IsConnectedToMaster());
    EXPECT_EQ(four[0]->PlayerCount(), 0);
}

TEST_F(RoomsTest, ACutMemberIsReportedGoneAndRejoinsWithANewActorNumber) {
    auto four = FourInRoom();
    // The third to join is not the master, so cutting it brings no change of master into this
    // test.
    auto* cut = four[2];
    // The old number and view are kept now, since the same client object holds new ones after it
    // rejoins.
    int oldActor = cut->LocalActorNumber();
    int oldView = *cut->LocalViewId();
    std::optional<net::DisconnectCause> cause;
    bool ownObjectWent = false;
    cut->onDisconnected = [&](net::DisconnectCause c) { cause = c; };
    cut->onObjectDestroyed = [&](const net::NetObject& o) {
        // The flag is only ever raised, so the objects of the other members that go afterwards
        // cannot clear it again.
        ownObjectWent |= o.isMine;
        EXPECT_FALSE(cut->IsConnected()) << "the objects go once the client counts as disconnected";
    };
    std::map<int, std::string> leftCause;
    std::map<int, int> destroyed;
    for (auto* c : four) {
        if (c == cut) continue;
        int me = c->LocalActorNumber();
        c->onPlayerLeft = [&leftCause, me](const net::NetPlayer& p, const std::string& why) {
            // Number and cause are joined into one text, such as "3:cut" for actor 3, so a single
            // comparison checks both.
            leftCause[me] = std::to_string(p.actorNumber) + ":" + why;
        };
        c->onObjectDestroyed = [&destroyed, me](const net::NetObject& o) { destroyed[me] = o.viewId; };
    }
    // The cut is made in the server's hub. The client never asked to go, and so reports
    // ConnectionLost, while the others are given "cut" rather than the "left" of a voluntary
    // leave.
    ASSERT_TRUE(relays().realtime().hub().CutMember(kRoom, oldActor));
    ASSERT_TRUE(RunUntil([&] { return cause && leftCause.size() == 3 && destroyed.size() == 3; }));
    EXPECT_EQ(*cause, net::DisconnectCause::ConnectionLost);
    EXPECT_TRUE(ownObjectWent);
    EXPECT_EQ(cut->State(), net::ClientState::Disconnected);
    for (auto& [me, what] : leftCause)
        EXPECT_EQ(what, std::to_string(oldActor) + ":cut");
    for (auto& [me, view] : destroyed)
        EXPECT_EQ(view, oldView);

    // The same client comes back, as a reloaded game scene does.
    std::vector<int> entered;
    four[0]->onPlayerEntered = [&](const net::NetPlayer& p) { entered.push_back(p.actorNumber); };
    ASSERT_TRUE(cut->ConnectUsingSettings());
    ASSERT_TRUE(RunUntil([&] { return cut->IsConnectedToMaster(); }));
    // Three members are still inside, so the room exists and this call joins it instead of
    // creating it.
    ASSERT_TRUE(cut->JoinOrCreateRoom(kRoom, {.isVisible = false}));
    ASSERT_TRUE(
        RunUntil([&] { return cut->InRoom() && entered.size() == 1 && four[0]->Objects().size() == 4; }));
    int newActor = cut->LocalActorNumber();
    // The newcomer must have the highest number in the list; nobody present may have been given a
    // later one.
    for (int a : Actors(*four[0]))
        EXPECT_TRUE(a == newActor || a < newActor);
    // Numbers 1 to 4 were handed out to the first four. The cut member's number is free again by
    // now, yet the rejoined one has to be above 4.
    EXPECT_GT(newActor, 4) << "actor numbers are never reused";
    EXPECT_EQ(entered, std::vector<int>{newActor});
    EXPECT_NE(*cut->LocalViewId(), oldView) << "the rejoined member has a new object";
    EXPECT_EQ(four[0]->OwnerOf(*cut->LocalViewId()), newActor);
}

TEST_F(RoomsTest, ASecondConnectionOfTheSameUserTakesThePlaceOfTheFirst) {
    auto four = FourInRoom();
    std::optional<net::DisconnectCause> oldCause;
    four[3]->onDisconnected = [&](net::DisconnectCause c) { oldCause = c; };
    // User 4 again, while its first connection is still up: not a fifth member but a replacement.
    auto& again = InRoom(4, kRoom);
    // InRoom made a further client for user 4, so four[3] is still there to hear that its own
    // connection was replaced.
    ASSERT_TRUE(RunUntil([&] { return oldCause.has_value(); }));
    EXPECT_EQ(*oldCause, net::DisconnectCause::ReplacedByNewConnection);
    // Four members plus the new connection less the replaced one makes 4 again, although the room
    // was full when the second connection asked to join.
    EXPECT_EQ(again.PlayerCount(), 4);
    // The other members hear of the new actor separately from the joiner, so the first client is
    // given time to learn of it before its count is read.
    ASSERT_TRUE(RunUntil([&] { return four[0]->Player(again.LocalActorNumber()).has_value(); }));
    EXPECT_EQ(four[0]->PlayerCount(), 4);
}

TEST_F(RoomsTest, ABoundRoomAdmitsOnlyTheUsersSeatedAtItsTable) {
    // The binding is in place before anyone joins, so the very first join is already checked
    // against the list of users.
    relays().bindings().Bind(kRoom, 77, {1, 2});
    auto& seated = InRoom(1, kRoom);
    auto& other = Connected(3);
    int code = 0;
    other.onJoinRoomFailed = [&](int c, const std::string&) { code = c; };
    ASSERT_TRUE(other.JoinOrCreateRoom(kRoom));
    ASSERT_TRUE(RunUntil([&] { return code != 0; }));
    EXPECT_EQ(code, int(server::RoomError::NotSeated));
    EXPECT_EQ(seated.PlayerCount(), 1);

    // The seat changes hands: the member who lost it is made to leave.
    auto& second = InRoom(2, kRoom);
    std::optional<net::DisconnectCause> cause;
    second.onDisconnected = [&](net::DisconnectCause c) { cause = c; };
    // Binding the same room again replaces the list. User 1 is in both and stays, user 2 is
    // missing from the new one and is disconnected, and user 3 would now be allowed in.
    relays().bindings().Bind(kRoom, 77, {1, 3});
    ASSERT_TRUE(RunUntil([&] { return cause.has_value() && seated.PlayerCount() == 1; }));
    EXPECT_EQ(*cause, net::DisconnectCause::NotSeated);
}

TEST_F(RoomsTest, AWrongTokenIsRefusedBeforeAnyRoom) {
    auto settings = RealtimeFor(1);
    settings.token = "not-a-session";
    RealtimeClient c(settings);
    std::optional<net::DisconnectCause> cause;
    bool connected = false;
    c.onDisconnected = [&](net::DisconnectCause x) { cause = x; };
    // Set if the client ever reaches the master server, even briefly. The final state alone could
    // not tell that from a refusal straight away.
    c.onConnectedToMaster = [&] { connected = true; };
    ASSERT_TRUE(c.ConnectUsingSettings());
    ASSERT_TRUE(RunUntil([&] { return cause.has_value(); }));
    EXPECT_EQ(*cause, net::DisconnectCause::AuthenticationRejected);
    EXPECT_FALSE(connected);
    // The refused connection must not remain registered in the hub either.
    EXPECT_EQ(relays().realtime().hub().ConnectionCount(), 0u);
}

TEST_F(RoomsTest, JoinVariantsAndTheirFailures) {
    auto& a = Connected(1);
    auto& b = Connected(2);
    std::vector<std::string> events;
    b.onJoinRoomFailed = [&](int code, const std::string&) {
        events.push_back("join-failed:" + std::to_string(code));
    };
    b.onJoinRandomFailed = [&](int code, const std::string&) {
        events.push_back("random-failed:" + std::to_string(code));
    };
    b.onCreateRoomFailed = [&](int code, const std::string&) {
        events.push_back("create-failed:" + std::to_string(code));
    };
    // The argument is the running total of failures rather than the number of new ones. Each
    // caller passes one more than the last, which ties every event to the request just made.
    auto settle = [&](size_t n) { return RunUntil([&] { return events.size() == n; }); };

    ASSERT_TRUE(b.JoinRoom("nowhere"));
    ASSERT_TRUE(settle(1));
    ASSERT_TRUE(b.JoinRandomRoom());
    ASSERT_TRUE(settle(2));
    // The figure after the colon is the error code: 1 for joining a name that does not exist, 4
    // for a random join that finds no room.
    EXPECT_EQ(events, (std::vector<std::string>{"join-failed:1", "random-failed:4"}));

    // A hidden room is not found by a random join; a visible nameless one is.
    ASSERT_TRUE(a.CreateRoom("hidden-one", {.isVisible = false}));
    ASSERT_TRUE(RunUntil([&] { return a.InRoom(); }));
    // The hidden room is the only one on the server, so the random join has nothing to offer and
    // fails with 4 as before.
    ASSERT_TRUE(b.JoinRandomRoom());
    ASSERT_TRUE(settle(3));
    // Being hidden keeps a room out of random joins but does not free its name, so creating it a
    // second time fails with 3.
    ASSERT_TRUE(b.CreateRoom("hidden-one"));
    ASSERT_TRUE(settle(4));
    EXPECT_EQ(events[2], "random-failed:4");
    EXPECT_EQ(events[3], "create-failed:3");

    auto& c = Connected(3);
    bool created = false;
    c.onCreatedRoom = [&] { created = true; };
    ASSERT_TRUE(c.CreateRoom(std::nullopt, {.isVisible = true, .maxPlayers = 2}));
    ASSERT_TRUE(RunUntil([&] { return c.InRoom(); }));
    EXPECT_TRUE(created);
    EXPECT_FALSE(c.RoomName().empty()) << "a nameless room gets a name from the server";
    EXPECT_EQ(c.MaxPlayers(), 2);
    // The hidden room is passed over, which leaves the new visible one with its second place free
    // as the only possible result.
    ASSERT_TRUE(b.JoinRandomRoom());
    ASSERT_TRUE(RunUntil([&] { return b.InRoom(); }));
    EXPECT_EQ(b.RoomName(), c.RoomName());
    // This refusal comes at once as the return value. No failure event is involved, so there is
    // nothing to wait for.
    EXPECT_FALSE(b.JoinRoom("x")) << "one room at a time";
    // The room of two is full now.
    auto& d = Connected(4);
    int code = 0;
    d.onJoinRoomFailed = [&](int x, const std::string&) { code = x; };
    ASSERT_TRUE(d.JoinRoom(c.RoomName()));
    ASSERT_TRUE(RunUntil([&] { return code != 0; }));
    EXPECT_EQ(code, int(server::RoomError::RoomFull));
}

TEST_F(RoomsTest, ARoomDisappearsWithItsLastMember) {
    auto& a = InRoom(1, kRoom);
    auto& b = InRoom(2, kRoom);
    ASSERT_TRUE(a.SetRoomProperties({{"HostSlot", 2}}));
    ASSERT_TRUE(RunUntil([&] { return b.RoomProperties().contains("HostSlot"); }));
    a.Disconnect();
    b.Disconnect();
    // The server must have dropped the room before the next join; otherwise user 3 could still
    // enter the old one and find its properties.
    ASSERT_TRUE(RunUntil(
        [&] { return !a.IsConnected() && !b.IsConnected() && !relays().realtime().hub().FindRoom(kRoom); }));
    auto& c = InRoom(3, kRoom);
    EXPECT_TRUE(c.RoomProperties().empty()) << "a new room of the same name starts afresh";
    // The numbering belongs to the room and begins at 1 again with the new one.
    EXPECT_EQ(c.LocalActorNumber(), 1);
}

TEST_F(RoomsTest, TheRegionAndTheUserComeFromTheServer) {
    auto& a = Connected(42);
    EXPECT_EQ(a.CloudRegion(), "eu");
    EXPECT_EQ(a.UserId(), "42");
    auto settings = RealtimeFor(43);
    // The name "us" is mapped to the same test server, so the client connects under one region
    // name and is told another.
    settings.regionAddresses["us"] = address();
    RealtimeClient b(settings);
    ASSERT_TRUE(b.ConnectToRegion("us"));
    ASSERT_TRUE(RunUntil([&] { return b.IsConnectedToMaster(); }));
    EXPECT_EQ(b.CloudRegion(), "eu") << "the region served, not the one asked for";
}

// The virtual clock waits for calls on the wire: a 5 s re-ask timer, as the game keeps, must not fire
// before a call that the network delays arrives, however fast virtual time could otherwise jump. The sender's
// acknowledgements say only that the relay has queued the calls, so it is the receiver's wait for the other
// player that holds the clock back, counted as network work as the game counts it.
class DelayedRoomsTest : public RoomsTest {
protected:
    // Remote calls are held back by a varying time. The fixed seed gives the random source the
    // same starting point in every run.
    void Configure(server::RelayOptions& o) override {
        o.realtime.faults.delayMs = 150;
        o.realtime.faults.jitterMs = 100;
        o.realtime.faults.seed = 7;
    }
};

// Empty on purpose: a coroutine needs a component to run on.
class Asker : public Component {};

TEST_F(DelayedRoomsTest, DelayedCallsKeepTheirOrderAndArriveBeforeVirtualTimeOutrunsThem) {
    auto& a = InRoom(1, kRoom);
    auto& b = InRoom(2, kRoom);
    ASSERT_TRUE(RunUntil([&] { return a.PlayerCount() == 2; }));
    std::vector<int> got;
    b.onRpc = [&](const net::NetObject&, int, const std::string&, const NetArgs& args) {
        got.push_back(std::get<int32_t>(args[0]));
    };
    bool timerFired = false;
    auto* obj = GameObject::Create("asker");
    auto* asker = obj->AddComponent<Asker>();
    // The two variables are passed as parameters and not captured. Captures live in the lambda
    // object, a temporary that is gone once this statement ends, while the coroutine still has 5
    // seconds to wait. Its parameters are kept in its own frame and refer to locals of the test.
    asker->StartCoroutine([](bool& fired, std::vector<int>& got) -> Task {
        co_await WaitForSeconds(5);
        // Running out the 5 seconds is no failure in itself. The flag is raised only if some of
        // the 20 calls were still missing by then.
        fired = got.size() < 20;
    }(timerFired, got));
    for (int i = 0; i < 20; ++i)
        ASSERT_TRUE(a.Rpc(*a.LocalViewId(), "OnDoAction", {int32_t(i)}));
    double start = app().time();
    // Plain frames, no real-time hold of the harness: only the outstanding work paces the clock.
    uint64_t waiting = app().net().Begin(0.1);
    ASSERT_TRUE(app().RunUntil([&] { return got.size() == 20; }, 30));
    app().net().End(waiting);
    EXPECT_FALSE(timerFired);
    // A second check on the clock itself: virtual time must have moved less than the timer's 5
    // seconds between sending and the last arrival.
    EXPECT_LT(app().time() - start, 5.0);
    std::vector<int> expected(20);
    for (int i = 0; i < 20; ++i)
        expected[size_t(i)] = i;
    EXPECT_EQ(got, expected) << "jitter never reorders the calls of one sender";
}

class LossyRoomsTest : public RoomsTest {
protected:
    void Configure(server::RelayOptions& o) override {
        // A share of 1.0 drops every remote call, so the outcome does not depend on chance.
        o.realtime.faults.dropRpcShare = 1.0;
        o.realtime.faults.seed = 3;
    }
};

TEST_F(LossyRoomsTest, DroppedCallsNeverArriveButLeaveNoWorkOutstanding) {
    auto& a = InRoom(1, kRoom);
    auto& b = InRoom(2, kRoom);
    int calls = 0;
    b.onRpc = [&](const net::NetObject&, int, const std::string&, const NetArgs&) { ++calls; };
    for (int i = 0; i < 10; ++i)
        ASSERT_TRUE(a.Rpc(*a.LocalViewId(), "OnDoAction", {int32_t(i)}));
    // The application's own wait is used because the harness's RunUntil counts as outstanding work
    // itself, and Busy() could not turn false inside it.
    ASSERT_TRUE(app().RunUntil([&] { return !app().net().Busy(); }, 30))
        << "dropped calls are acknowledged all the same";
    // Properties are not remote calls: they still arrive, after the calls that were dropped.
    ASSERT_TRUE(a.SetRoomProperties({{"RematchData", 1}}));
    ASSERT_TRUE(RunUntil([&] { return b.RoomProperties().contains("RematchData"); }));
    EXPECT_EQ(calls, 0);
    // The faults are switched off on the running relay. The one call that now gets through shows
    // that the callback worked all along and that the zero before was due to the dropping.
    relays().realtime().faults().Configure({.dropRpcShare = 0});
    ASSERT_TRUE(a.Rpc(*a.LocalViewId(), "OnDoAction", {int32_t(99)}));
    ASSERT_TRUE(RunUntil([&] { return calls == 1; }));
}

TEST_F(RoomsTest, TheCutIntervalCutsTheChosenUserOnly) {
    auto& a = InRoom(1, kRoom);
    auto& b = InRoom(2, kRoom);
    std::optional<net::DisconnectCause> cause;
    b.onDisconnected = [&](net::DisconnectCause c) { cause = c; };
    // The cutting starts only after both users are in the room; every 50 ms would otherwise hit
    // user 2 while it is still joining.
    relays().realtime().faults().Configure({.cutEveryMs = 50, .cutUserId = 2});
    ASSERT_TRUE(RunUntil([&] { return cause.has_value() && a.PlayerCount() == 1; }));
    EXPECT_EQ(*cause, net::DisconnectCause::ConnectionLost);
    EXPECT_TRUE(a.InRoom());
}

// Keep-alive both ways: the server pings a quiet client after its idle time, and the client library pings a
// quiet server after its own interval; each side answers the other, so quiet connections stay up.
class KeepAliveTest : public RoomsTest {
protected:
    // With 150 ms the server's idle time passes about 13 times in the 2 seconds that the test
    // stays quiet.
    void Configure(server::RelayOptions& o) override { o.realtime.limits.idleTimeoutMs = 150; }
};

TEST_F(KeepAliveTest, QuietConnectionsStayUpBecauseEverySideAnswersPings) {
    auto& a = InRoom(1, kRoom);  // default timing: pings the server after 1 s of silence
    auto settings = RealtimeFor(2);
    // Built here rather than by the harness, because the two timing settings are to be in force
    // before the client connects.
    RealtimeClient quick(settings);
    quick.SetQuickResends(1);                // a ping after 100 ms of silence
    quick.SetMaxResendsBeforeDisconnect(2);  // given up after 1 s of silence
    ASSERT_TRUE(quick.ConnectUsingSettings());
    ASSERT_TRUE(RunUntil([&] { return quick.IsConnectedToMaster(); }));
    std::optional<net::DisconnectCause> cause;
    // One callback serves both clients, so a disconnect of either fails the check below. The
    // message there reads the cause only when the check fails, which is when there is one.
    a.onDisconnected = quick.onDisconnected = [&](net::DisconnectCause c) { cause = c; };
    RunFor(2.0);  // many idle periods of the server, two time-outs of the quick client
    EXPECT_FALSE(cause.has_value()) << net::ToString(*cause);
    EXPECT_TRUE(a.InRoom());
    EXPECT_TRUE(quick.IsConnectedToMaster());
    // Joining after the quiet time proves that the connection still carries requests, and not just
    // that the client believes it is up.
    ASSERT_TRUE(quick.JoinRoom(kRoom));
    ASSERT_TRUE(RunUntil([&] { return a.PlayerCount() == 2; }));
}

}  // namespace
}  // namespace rv::test
