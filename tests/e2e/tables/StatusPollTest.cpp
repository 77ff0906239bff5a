// The table service's status poll in the game against a real server: how it applies the seat list (the same
// user keeps the profile object, a new user gets a new one, an empty seat fills its own, a seat that is no
// longer listed is emptied), that a table with a seat not ready does not start, that the host names the
// room and loads "Scene1" once all four are ready, and that leaving without a table asks nothing.
#include "e2e/support/TablesSupport.h"
#include "online/RoomManager.h"
#include "platform/TestDriver.h"
#include "services/Global.h"

namespace rv::test {
namespace {

using StatusPollTest = TablesTest;

TEST_P(StatusPollTest, SeatListsAreAppliedAndTheHostStartsTheGame) {
    Player me = SignedInGame("poller");
    RoomManager& rm = *RoomManager::Instance;
    int ran = 0;
    rm.CallLeaveRoomEvent([&] { ++ran; }, false, [&] { ++ran; });
    app->RunFor(1);
    EXPECT_EQ(ran, 0) << "no table, no request, no action";

    std::string room = TableOf(me, false, {{"public", "0"}, {"public", "0"}, {"public", "0"}});
    RoomManager::SelectedRoom->RoomID = room;
    rm.LoadWaitingTable();
    ASSERT_TRUE(RunUntil([&] { return rm.PollRunning() && driver->Visible("WaitingTable"); }));
    RoomData& t = *RoomManager::SelectedRoom;
    EXPECT_EQ(t.slots[0].profile->userId, me.id);

    Player a = NewPlayer("arvid"), b = NewPlayer("berit"), c = NewPlayer("cilla");
    ProfilePtr emptyProfile = t.slots[1].profile;
    JoinSeat(a, room, 1);
    ASSERT_TRUE(RunUntil([&] { return t.slots[1].slotId == 1; }));
    EXPECT_EQ(t.slots[1].profile, emptyProfile) << "an empty seat fills its own profile";
    EXPECT_EQ(t.slots[1].profile->userName, "arvid");
    EXPECT_EQ(t.slots[1].slotType, Global::Text("TID_Public"));
    app->RunFor(30);  // several passes with the same user
    EXPECT_EQ(t.slots[1].profile, emptyProfile) << "the same user keeps the profile object";

    R("GET", "/ApisList/leaveGame", {{"RoomId", room}, {"UserId", a.id}, {"FairPlayStatus", "0"}}, a);
    JoinSeat(b, room, 1);
    ASSERT_TRUE(RunUntil([&] { return t.slots[1].profile->userName == "berit"; }));
    EXPECT_NE(t.slots[1].profile, emptyProfile) << "another user gets a new profile";

    JoinSeat(c, room, 2);
    ASSERT_TRUE(RunUntil([&] { return t.slots[2].slotId == 2; }));
    R("GET", "/ApisList/leaveGame", {{"RoomId", room}, {"UserId", c.id}, {"FairPlayStatus", "0"}}, c);
    ASSERT_TRUE(RunUntil([&] { return t.slots[2].slotId == -1; }));
    EXPECT_EQ(t.slots[2].slotStatus, 1);
    EXPECT_EQ(t.slots[2].onlineStatus, 0);
    EXPECT_TRUE(t.slots[2].profile->userId.empty());

    // Four seated, one not ready: the poll goes on and nothing starts.
    Player d = NewPlayer("dora");
    JoinSeat(c, room, 2);
    JoinSeat(d, room, 3);
    for (const Player& p : {me, b, c})
        DeclareReady(p);
    ASSERT_TRUE(RunUntil([&] { return t.slots[3].slotId == 3; }));
    app->RunFor(20);
    EXPECT_EQ(app->activeScene(), "UIs");
    EXPECT_TRUE(rm.PollRunning());
    EXPECT_TRUE(RoomManager::RealtimeRoomName.empty());

    DeclareReady(d);
    ASSERT_TRUE(RunUntil([&] { return app->activeScene() == "Scene1"; }));
    auto status = R("GET", "/v2/rooms/" + room, {}, me);
    EXPECT_EQ(RoomManager::RealtimeRoomName, status["RoomData"].value("PhotonId", "-"));
    EXPECT_EQ(RoomManager::SelectedRoom->RoomID, room) << "the table stays selected in the game";
}

INSTANTIATE_TEST_SUITE_P(Backends, StatusPollTest, ::testing::Values("sqlite", "postgres"), BackendName);

}  // namespace
}  // namespace rv::test
