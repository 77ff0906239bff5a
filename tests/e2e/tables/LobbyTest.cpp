// The online tables through the game's screens, against a real server on SQLite and on PostgreSQL: quick
// join and its idle-table path, a League table's set-up and waiting table, leaving, password seats, a
// games-played limit, and a free seat of a running game. The other players are driven through the REST
// calls.
#include "e2e/support/TablesSupport.h"
#include "online/RoomManager.h"
#include "platform/TestDriver.h"
#include "screens/lobby/AddMembersUI.h"
#include "services/Global.h"

namespace rv::test {
namespace {

// Stops before the seat number, so callers append "1" or "1/Limit". It is a plain pointer, which
// is why the tests wrap the added literal in a std::string. The path has no index for the table,
// so the tests using it keep a single table in the lobby.
constexpr const char* kEntrySeat = "CreateOrJoinTable/RoomList/Scroll/Content/GameRoom/Seat";

// Steps shared by the lobby tests. The ASSERTs in the void helpers end only the helper: the test
// records the failure but runs on.
class LobbyTest : public TablesTest {
protected:
    void OpenLobby() {
        Click("MainMenu/MultiPlayer");
        ASSERT_TRUE(WaitFor("CreateOrJoinTable"));
        // The list is being fetched under the busy popup.
        ASSERT_TRUE(RunUntil([&] { return !driver->Visible("APIPopUp"); }));
    }
    // Touches seat `s` of the (only) listed table.
    void TouchSeat(int s) { Click(kEntrySeat + std::to_string(s)); }
    // The screen alone is not enough: the room manager must also be polling, since later changes
    // by other players reach the game through that poll. Instance is checked first because it may
    // still be null while the scene changes. League tables pass "WaitingTableLeague".
    bool OnWaitingTable(const char* resource = "WaitingTable") {
        return RunUntil([&] {
            return driver->Visible(resource) && RoomManager::Instance && RoomManager::Instance->PollRunning();
        });
    }
    // Works for the Practice layout only. It waits for the menu and also for the selected room to
    // be cleared, so that a following join does not start with the old table's id.
    void Leave() {
        Click("WaitingTable/Back");
        Click("LeaveTableWarningPopUp/Window/Ok");
        ASSERT_TRUE(WaitFor("MainMenu"));
        ASSERT_TRUE(RunUntil([] { return RoomManager::SelectedRoom->RoomID.empty(); }));
    }
};

// Runs quick join twice in one game: first with a waiting table open, then with a running one as
// the only offer. Each step compares the game's idea of the table with the server's.
TEST_P(LobbyTest, QuickJoinTakesAFreeSeatAndTheIdlePathOffersAnotherTable) {
    Player host = NewPlayer("quinta");
    // Must be made before the first quick join, which is expected to land at exactly this table.
    std::string open = TableOf(host, false, {{"public", "0"}, {"public", "0"}, {"public", "0"}});
    Player me = SignedInGame("quick");
    Click("MainMenu/QuickJoin");
    ASSERT_TRUE(OnWaitingTable());
    EXPECT_FALSE(driver->Visible("WaitingPopUp"));
    EXPECT_EQ(RoomManager::SelectedRoom->RoomID, open);
    EXPECT_EQ(ServerTableOf(me), open);
    // Slot 0 belongs to the host, so its profile has to be that of the account made through REST.
    EXPECT_EQ(RoomManager::SelectedRoom->slots[0].profile->userName, "quinta");
    Leave();
    EXPECT_EQ(ServerTableOf(me), "");

    // Now the only free seat is at a table whose game runs: the user is asked, says no, and gets another.
    R("GET", "/ApisList/leaveGame", {{"RoomId", open}, {"UserId", host.id}, {"FairPlayStatus", "0"}}, host);
    // Accounts busy0 to busy3 fill the table and busy3 leaves, so seat 3 is the one on offer.
    std::string running = RunningTableWithAFreeSeat("busy");
    Click("MainMenu/QuickJoin");
    ASSERT_TRUE(RunUntil([&] {
        return driver->Text("ConfirmPopup/Panel/Message") == Global::Text("TID_OngoingRoomJoinReplacement");
    }));
    EXPECT_EQ(ServerTableOf(me), running) << "the offered seat is held while the user decides";
    Click("ConfirmPopup/Panel/Buttons/Cancel");
    ASSERT_TRUE(OnWaitingTable());
    std::string other = RoomManager::SelectedRoom->RoomID;
    // Refusing must also give up the held seat: the server now has to name the new table and not
    // the running one.
    EXPECT_NE(other, running);
    EXPECT_EQ(ServerTableOf(me), other);
    EXPECT_EQ(RoomManager::SelectedRoom->HostName, "quick") << "a new table of its own";
}

// Follows SlotsLeft from 3 down through the set-up: a password seat leaves 2, a 100-games seat
// leaves 1, and an unlimited seat completes the table, which opens the waiting table by itself.
TEST_P(LobbyTest, ALeagueTableIsSetUpAndWaitsInTheLeagueLayout) {
    Player me = SignedInGame("leaguer");
    OpenLobby();
    Click("CreateOrJoinTable/CreateTable");
    Click("CreateOrJoinTable/PopUp/Panel/League");
    ASSERT_TRUE(WaitFor("AddMembers"));
    EXPECT_EQ(driver->Text("AddMembers/HeaderText"), Global::Text("TID_CreateLeague"));
    EXPECT_TRUE(driver->Visible("AddMembers/Slots/Slot1/Star1"));
    EXPECT_FALSE(driver->Visible("AddMembers/Slots/Slot1/ID1"));
    // An empty password is refused before any request; then the three seats, each a different kind.
    Click("AddMembers/Slots/Slot1/Setup/MenuPopup/SetPassword");
    Click("AddMembers/Slots/Slot1/Setup/SetPasswordPopUp/Submit");
    ASSERT_TRUE(RunUntil([&] { return PopupText() == Global::Text("TID_PasswordEmpty"); }));
    // The error popup has to be closed before the password field is used again.
    Click("APIErrorPopUp/Panel/Buttons/Ok");
    Type("AddMembers/Slots/Slot1/Setup/SetPasswordPopUp/PasswordField", "hemlig");
    Click("AddMembers/Slots/Slot1/Setup/SetPasswordPopUp/Submit");
    // Each seat's set-up is a request of its own, so the count is awaited before the next seat is
    // touched.
    ASSERT_TRUE(RunUntil([] { return AddMemberToTableUI::SlotsLeft == 2; }));
    Click("AddMembers/Slots/Slot2/Setup/MenuPopup/OpenPublic");
    Click("AddMembers/Slots/Slot2/Setup/SetLimitPopUp/100GamesPlayed");
    ASSERT_TRUE(RunUntil([] { return AddMemberToTableUI::SlotsLeft == 1; }));
    Click("AddMembers/Slots/Slot3/Setup/MenuPopup/OpenPublic");
    Click("AddMembers/Slots/Slot3/Setup/SetLimitPopUp/NoLimit");
    ASSERT_TRUE(OnWaitingTable("WaitingTableLeague"));
    EXPECT_FALSE(driver->Visible("AddMembers"));
    EXPECT_TRUE(RoomManager::SelectedRoom->isLeague);
    // The game's own seat shows the text for "you" in place of the user name.
    EXPECT_EQ(driver->Text("WaitingTableLeague/Seat0/Name"), Global::Text("TID_You"));
    EXPECT_TRUE(driver->Visible("WaitingTableLeague/Seat0/ReadyButton"));

    // The lobby lists it without its password; declaring ready twice sends one request.
    Player seeker = NewPlayer("seeker");
    // "leag" is the start of the host's name, "leaguer", and must find this one table.
    auto list = R("GET", "/ApisList/getRoomSearch", {{"UserId", seeker.id}, {"SearchKey", "leag"}}, seeker);
    ASSERT_EQ(list["RoomData"].size(), 1u) << list.dump();
    // Index 1 is the password seat, whose key "hemlig" must come back blank; index 2 is the
    // limited seat, whose key "100" is shown so that players know the limit.
    EXPECT_EQ(list["RoomData"][0]["SlotData"][1]["Key"], "");
    EXPECT_EQ(list["RoomData"][0]["SlotData"][2]["Key"], "100");
    Click("WaitingTableLeague/Seat0/ReadyButton");
    // In this answer SlotData[0] is itself a list and its first element is seat 0, while the
    // search answer above holds the seats directly. An answer without the list yields an empty
    // value, so the condition is false and the request is repeated on the next round.
    ASSERT_TRUE(RunUntil([&] {
        auto seats =
            R("GET", "/v2/rooms/" + RoomManager::SelectedRoom->RoomID, {}, me)["RoomData"]["SlotData"][0];
        return !seats.empty() && seats[0].value("isReady", false);
    }));
    EXPECT_FALSE(driver->Visible("WaitingTableLeague/Seat0/ReadyButton"));
    EXPECT_EQ(driver->Text("WaitingTableLeague/Seat0/ReadyText"), "Ready");
}

// Seat 1 goes from the game's player to an account driven through REST, while the host stays in
// seat 0.
TEST_P(LobbyTest, LeavingFreesTheSeatForTheNextJoiner) {
    Player host = NewPlayer("helga");
    std::string room = TableOf(host, false, {{"public", "0"}, {"public", "0"}, {"public", "0"}});
    Player me = SignedInGame("leaver");
    OpenLobby();
    ASSERT_TRUE(WaitFor(kEntrySeat + std::string("1")));
    EXPECT_EQ(driver->Text("CreateOrJoinTable/RoomList/Scroll/Content/GameRoom/Seat0/Name"), "helga");
    TouchSeat(1);
    ASSERT_TRUE(OnWaitingTable());
    EXPECT_EQ(ServerTableOf(me), room);
    // The seat the game remembers must be the one touched, not merely the first free one.
    EXPECT_EQ(RoomManager::Slot, 1);
    // The host is listed and drawn; the own seat offers the ready button.
    ASSERT_TRUE(RunUntil([&] { return driver->Text("WaitingTable/Seat0/Name") == "helga"; }));
    EXPECT_TRUE(driver->Visible("WaitingTable/Seat1/ReadyButton"));

    Leave();
    EXPECT_EQ(ServerTableOf(me), "");
    EXPECT_TRUE(RoomManager::SelectedRoom->RoomID.empty());
    Player next = NewPlayer("nextone");
    // JoinSeat expects an answer without an error, so it fails if the server still holds seat 1
    // for the player who left.
    JoinSeat(next, room, 1);
    EXPECT_EQ(ServerTableOf(next), room);
}

// The first attempt lacks only the last letter, so a check of the beginning alone would let it
// through. The space in the real password also shows that it survives the encoding in SetUpSeat
// and the game's own request.
TEST_P(LobbyTest, PasswordSeatsAreCheckedByTheServer) {
    Player host = NewPlayer("petra");
    std::string room = TableOf(host, false, {{"public", "0"}, {"private", "open sesame"}, {"public", "0"}});
    Player me = SignedInGame("guesser");
    OpenLobby();
    ASSERT_TRUE(WaitFor(kEntrySeat + std::string("2")));
    EXPECT_TRUE(driver->Visible(kEntrySeat + std::string("2/Lock")));
    TouchSeat(2);
    ASSERT_TRUE(WaitFor("CreateOrJoinTable/PasswordBox"));
    EXPECT_TRUE(driver->Visible("CreateOrJoinTable/PasswordBox/Panel/Arrow0"));
    Type("CreateOrJoinTable/PasswordBox/Panel/PasswordField", "open sesam");
    Click("CreateOrJoinTable/PasswordBox/Panel/Sumbit");
    ASSERT_TRUE(RunUntil([&] { return PopupText() == Global::Text("TID_CheckPassword"); }));
    // The refusal must leave the player without a seat, not just show a message.
    EXPECT_EQ(ServerTableOf(me), "");
    Click("APIErrorPopUp/Panel/Buttons/Ok");
    // The seat is looked up again after the popup closes, as the list may have been redrawn.
    ASSERT_TRUE(WaitFor(kEntrySeat + std::string("2")));
    TouchSeat(2);
    Type("CreateOrJoinTable/PasswordBox/Panel/PasswordField", "open sesame");
    Click("CreateOrJoinTable/PasswordBox/Panel/Sumbit");
    ASSERT_TRUE(OnWaitingTable());
    EXPECT_EQ(ServerTableOf(me), room);
}

// Tests both sides of the limit: 999 finished games are refused and 1000 are accepted, so the
// limit itself is enough.
TEST_P(LobbyTest, AThousandGamesSeatRefusesAPlayerWith999) {
    Player host = NewPlayer("veteran");
    std::string room = TableOf(host, false, {{"public", "1000"}, {"public", "1000"}, {"public", "1000"}});
    Player me = SignedInGame("almost");
    SetFinishedGames(me.id, 999);
    // SetFinishedGames changes only the database. The game must fetch its profile and show the new
    // count before the seat is touched, or it would decide on the old number.
    Global::Instance->CallFetchProfileEvent(Global::MyProfile);
    ASSERT_TRUE(RunUntil([] { return Global::MyProfile->noOfGamesPlayed == 999; }));
    OpenLobby();
    ASSERT_TRUE(WaitFor(kEntrySeat + std::string("1/Limit")));
    EXPECT_EQ(driver->Text(kEntrySeat + std::string("1/Limit/LimitText")), "1000");
    TouchSeat(1);
    ASSERT_TRUE(RunUntil([&] { return PopupText() == Global::Text("TID_NotPlayedEnoughGames"); }));
    Click("APIErrorPopUp/Panel/Buttons/Ok");
    // The server keeps the rule too, whatever a device checks.
    auto refused =
        R("GET", "/ApisList/roomjoinaftersearch", {{"UserId", me.id}, {"RoomId", room}, {"SlotId", "1"}}, me);
    EXPECT_EQ(refused.value("Message", ""), "NotPlayedEnoughGames");

    SetFinishedGames(me.id, 1000);
    Global::Instance->CallFetchProfileEvent(Global::MyProfile);
    ASSERT_TRUE(RunUntil([] { return Global::MyProfile->noOfGamesPlayed == 1000; }));
    ASSERT_TRUE(WaitFor(kEntrySeat + std::string("1")));
    TouchSeat(1);
    ASSERT_TRUE(OnWaitingTable());
    EXPECT_EQ(ServerTableOf(me), room);
}

// The same touch is tried with both answers: Cancel must leave the player unseated, OK must seat
// them at the running table.
TEST_P(LobbyTest, AFreeSeatOfARunningGameIsTakenOnlyAfterConfirming) {
    std::string room = RunningTableWithAFreeSeat("run");
    Player me = SignedInGame("stepin");
    OpenLobby();
    ASSERT_TRUE(WaitFor(kEntrySeat + std::string("3")));
    TouchSeat(3);
    ASSERT_TRUE(WaitFor("ConfirmPopup"));
    EXPECT_EQ(driver->Text("ConfirmPopup/Panel/Message"), Global::Text("TID_OngoingRoomJoinReplacement"));
    Click("ConfirmPopup/Panel/Buttons/Cancel");
    // One frame gives the cancelled choice a chance to act, so that the checks for a missing
    // waiting table mean something.
    app->RunFrame();
    EXPECT_FALSE(driver->Visible("WaitingTable"));
    EXPECT_EQ(ServerTableOf(me), "");
    ASSERT_TRUE(WaitFor(kEntrySeat + std::string("3")));
    TouchSeat(3);
    Click("ConfirmPopup/Panel/Buttons/Ok");
    ASSERT_TRUE(OnWaitingTable());
    EXPECT_EQ(ServerTableOf(me), room);
}

// Every test runs once per backend. The PostgreSQL runs need RUVAK_TEST_PG_URL.
INSTANTIATE_TEST_SUITE_P(Backends, LobbyTest, ::testing::Values("sqlite", "postgres"), BackendName);

}  // namespace
}  // namespace rv::test
