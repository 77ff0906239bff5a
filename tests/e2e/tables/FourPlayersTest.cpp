// Four games at one Practice table, against a real server on SQLite and on PostgreSQL: the host (this
// process) creates the table and sets up three public seats through its screens; three other game processes
// (this test program again, each running the guest test below) sign in, find the table in the lobby, take a
// seat and declare ready. Every game must see the four seats online and ready and load "Scene1" with the
// same realtime room name. Each game keeps its class-wide state, so each is a process of its own.
#include <fstream>

#include "e2e/support/GuestGames.h"
#include "e2e/support/TablesSupport.h"
#include "online/RoomManager.h"
#include "platform/Log.h"
#include "platform/TestDriver.h"
#include "screens/GameScenes.h"
#include "screens/lobby/AddMembersUI.h"
#include "server/realtime/RoomBindings.h"
#include "services/ApiList.h"
#include "services/Global.h"

namespace rv::test {
namespace {

// A guest game: runs only when the four-player test starts this program with its settings.
TEST(TableGuestProcess, SignsInTakesItsSeatAndStarts) {
    if (!GuestGame::Wanted()) GTEST_SKIP() << "started by FourPlayersTest only";
    GuestGame guest;
    ASSERT_TRUE(guest.ToTheTable());
    guest.app.RunFrame();
    std::ofstream out(guest.result);
    out << RoomManager::RealtimeRoomName << "\n";
    for (int s = 0; s < 4; ++s)
        out << guest.driver.Text("OnlineTable/Seat" + std::to_string(s) + "/Name") << "\n";
}

class FourPlayersTest : public TablesTest {
protected:
    void TearDown() override {
        // Whatever happened, no guest outlives the test.
        guests_.EndAll();
        TablesTest::TearDown();
    }
    pid_t StartGuest(const Player& p, int seat, const std::string& result) {
        std::string guestDir = (dir / ("guest-" + p.name)).string();
        std::filesystem::create_directories(guestDir);
        return guests_.Start("TableGuestProcess.*",
                             {"RUVAK_GUEST_SERVER=" + serverAddress(), "RUVAK_GUEST_USER=" + p.name,
                              "RUVAK_GUEST_PASSWORD=pw-1", "RUVAK_GUEST_SEAT=" + std::to_string(seat),
                              "RUVAK_GUEST_RESULT=" + result, "RUVAK_GUEST_DIR=" + guestDir},
                             result + ".out");
    }
    // Waits for a guest to end; its exit status, or -1 when it did not end in time. The host's own game
    // goes on meanwhile.
    int WaitGuest(pid_t pid, double realSeconds) {
        return guests_.Wait(pid, realSeconds, [this] { app->RunFrame(); });
    }
    GuestGames guests_;
};

TEST_P(FourPlayersTest, ThreeJoinFromTheLobbyAndAllFourStartWithOneRoom) {
    std::vector<Player> guests;
    for (const char* n : {"gustav", "greta", "gunnar"})
        guests.push_back(NewPlayer(n));
    Player host = SignedInGame("hosting");
    Click("MainMenu/MultiPlayer");
    ASSERT_TRUE(
        RunUntil([&] { return driver->Visible("CreateOrJoinTable") && !driver->Visible("APIPopUp"); }));
    Click("CreateOrJoinTable/CreateTable");
    Click("CreateOrJoinTable/PopUp/Panel/Practice");
    ASSERT_TRUE(WaitFor("AddMembers"));
    EXPECT_EQ(driver->Text("AddMembers/HeaderText"), Global::Text("TID_CreatePractice"));
    for (int s = 1; s <= 3; ++s) {
        std::string seat = "AddMembers/Slots/Slot" + std::to_string(s) + "/Setup/";
        Click(seat + "MenuPopup/OpenPublic");
        Click(seat + "SetLimitPopUp/NoLimit");
        ASSERT_TRUE(RunUntil([&] { return AddMemberToTableUI::SlotsLeft == 3 - s; }));
    }
    ASSERT_TRUE(WaitFor("WaitingTable"));
    std::string room = RoomManager::SelectedRoom->RoomID;

    std::vector<pid_t> pids;
    std::vector<std::string> results;
    for (int i = 0; i < 3; ++i) {
        results.push_back((dir / ("result-" + guests[size_t(i)].name)).string());
        pids.push_back(StartGuest(guests[size_t(i)], i + 1, results.back()));
    }
    // The host sees the three guests arrive and come online.
    ASSERT_TRUE(RunUntilReal(
        *app,
        [&] {
            for (const SlotData& s : RoomManager::SelectedRoom->slots)
                if (s.slotId == -1 || s.onlineStatus != 1) return false;
            return true;
        },
        60))
        << "the guests did not all arrive; see " << results[0] << ".log";
    for (int s = 1; s <= 3; ++s)
        EXPECT_EQ(driver->Text("WaitingTable/Seat" + std::to_string(s) + "/Status"),
                  Global::Text("TID_Joined"));
    Click("WaitingTable/Seat0/ReadyButton");
    ASSERT_TRUE(RunUntilReal(
        *app, [&] { return app->activeScene() == "Scene1"; }, 60));
    std::string name = RoomManager::RealtimeRoomName;
    EXPECT_FALSE(name.empty());
    app->RunFrame();
    EXPECT_EQ(driver->Text("OnlineTable/Seat0/Name"), "hosting");
    EXPECT_EQ(driver->Text("OnlineTable/Seat2/Name"), "greta");

    for (size_t i = 0; i < pids.size(); ++i) {
        EXPECT_EQ(WaitGuest(pids[i], 60), 0) << guests[i].name << ": see " << results[i] << ".log and .out";
        auto lines = Lines(results[i]);
        ASSERT_EQ(lines.size(), 5u) << guests[i].name;
        EXPECT_EQ(lines[0], name) << guests[i].name << " is in another room";
        EXPECT_EQ(lines[1], "hosting");
        EXPECT_EQ(lines[2], "gustav");
        EXPECT_EQ(lines[3], "greta");
        EXPECT_EQ(lines[4], "gunnar");
    }
    // The room the four meet in is bound to exactly them.
    EXPECT_EQ(R("GET", "/v2/rooms/" + room, {}, host)["RoomData"].value("PhotonId", ""), name);
    for (const Player& p : guests)
        EXPECT_TRUE(srv->roomBindings()->Allows(name, std::stoll(p.id)));
}

INSTANTIATE_TEST_SUITE_P(Backends, FourPlayersTest, ::testing::Values("sqlite", "postgres"), BackendName);

}  // namespace
}  // namespace rv::test
