// Four games at one table chat through the real relay: the host (this process) and three guests (this test
// program again, each running the guest test below) reach the online game scene; once all four are in the
// table's channel, each sends one message through its chat panel (the host and the first guest a text, the
// second a quick message, the third an emoji). Every game must show each message on the seat of its sender,
// its own included.
#include <filesystem>
#include <fstream>
#include <map>

#include "core/PlayerProfile.h"
#include "e2e/support/GuestGames.h"
#include "e2e/support/TablesSupport.h"
#include "online/ChatPhoton.h"
#include "online/RoomManager.h"
#include "platform/TestDriver.h"
#include "screens/chat/ChatUI.h"
#include "server/chat/ChatHub.h"
#include "services/Global.h"

namespace rv::test {
namespace {

// Sends this game's message as its seat says.
bool SendBySeat(TestDriver& driver, const std::string& seat, const std::string& user) {
    if (!driver.Click("OnlineTable/ChatButton")) return false;
    if (seat == "0" || seat == "1")
        return driver.Type("Chat/Panel/InputField", "from " + user) && driver.Click("Chat/Panel/Send");
    if (seat == "2") return driver.Click("Chat/Panel/QuickMessages/WellPlayed");
    return driver.Click("Chat/Panel/Emoji/Emoji6");
}

// Until the history holds four rows, the first bubble each seat showed ("" while none); true once it does.
bool WatchTheSeats(TestDriver& driver, std::map<int, std::string>& firstBubble) {
    for (int s = 0; s < 4; ++s) {
        GameObject* seat = driver.Find("OnlineTable/Seat" + std::to_string(s));
        auto* panel = seat ? seat->GetComponent<PlayerProfile>() : nullptr;
        if (panel && !panel->bubble().empty() && !firstBubble.count(s)) firstBubble[s] = panel->bubble();
    }
    return ChatUI::instance && ChatUI::instance->rows().size() >= 4 && firstBubble.size() == 4;
}

// "seat|the seat's user|its first bubble", one line per seat.
std::vector<std::string> SeatLines(TestDriver& driver, std::map<int, std::string>& firstBubble) {
    std::vector<std::string> lines;
    for (int s = 0; s < 4; ++s) {
        GameObject* seat = driver.Find("OnlineTable/Seat" + std::to_string(s));
        auto* panel = seat ? seat->GetComponent<PlayerProfile>() : nullptr;
        std::string user = panel && panel->profileInfo ? panel->profileInfo->userName : "?";
        lines.push_back(std::to_string(s) + "|" + user + "|" + firstBubble[s]);
    }
    return lines;
}

// A guest game: runs only when the four-games chat test starts this program with its settings.
TEST(TableChatGuestProcess, SendsItsMessageAndSeesEachOnItsSendersSeat) {
    std::string go = Env("RUVAK_GUEST_GO");
    if (!GuestGame::Wanted() || go.empty()) GTEST_SKIP() << "started by FourGamesChatTest only";
    GuestGame guest;
    ASSERT_TRUE(guest.ToTheTable());
    ASSERT_TRUE(guest.Step("in the channel",
                           [] { return ChatPhoton::instance && ChatPhoton::instance->InChannel(); }));
    ASSERT_TRUE(guest.Step(
        "all four in the channel", [&] { return std::filesystem::exists(go); }, 60));
    ASSERT_TRUE(SendBySeat(guest.driver, guest.seat, Env("RUVAK_GUEST_USER"))) << guest.driver.lastError();
    std::map<int, std::string> first;
    ASSERT_TRUE(guest.Step(
        "the four messages", [&] { return WatchTheSeats(guest.driver, first); }, 60));
    std::ofstream out(guest.result);
    for (const std::string& line : SeatLines(guest.driver, first))
        out << line << "\n";
}

class FourGamesChatTest : public TablesTest {
protected:
    void TearDown() override {
        guests_.EndAll();
        TablesTest::TearDown();
    }
    GuestGames guests_;
};

TEST_P(FourGamesChatTest, EachMessageShowsOnItsSendersSeatInEveryGame) {
    std::vector<Player> guests;
    for (const char* n : {"gustav", "greta", "gunnar"})
        guests.push_back(NewPlayer(n));
    Player host = SignedInGame("hosting");
    std::string room = TableOf(host, false, {{"public", "0"}, {"public", "0"}, {"public", "0"}});
    RoomManager::SelectedRoom->RoomID = room;
    RoomManager::Instance->LoadWaitingTable();
    ASSERT_TRUE(WaitFor("WaitingTable"));
    DeclareReady(host);

    std::string go = (dir / "go").string();
    std::vector<pid_t> pids;
    std::vector<std::string> results;
    for (int i = 0; i < 3; ++i) {
        const Player& p = guests[size_t(i)];
        std::string guestDir = (dir / ("guest-" + p.name)).string();
        std::filesystem::create_directories(guestDir);
        results.push_back((dir / ("result-" + p.name)).string());
        pids.push_back(guests_.Start(
            "TableChatGuestProcess.*",
            {"RUVAK_GUEST_SERVER=" + serverAddress(), "RUVAK_GUEST_USER=" + p.name,
             "RUVAK_GUEST_PASSWORD=pw-1", "RUVAK_GUEST_SEAT=" + std::to_string(i + 1),
             "RUVAK_GUEST_RESULT=" + results.back(), "RUVAK_GUEST_DIR=" + guestDir, "RUVAK_GUEST_GO=" + go},
            results.back() + ".out"));
    }
    ASSERT_TRUE(RunUntilReal(
        *app, [&] { return app->activeScene() == "Scene1"; }, 60))
        << "see " << results[0] << ".log";
    std::string channel = RoomManager::RealtimeRoomName;
    ASSERT_TRUE(RunUntilReal(
        *app, [&] { return relays().chat().hub().Subscribers(channel).size() == 4; }, 60))
        << "not all four games reached the table's channel; see " << results[0] << ".log";
    std::ofstream(go) << "go\n";

    ASSERT_TRUE(SendBySeat(*driver, "0", host.name)) << driver->lastError();
    std::map<int, std::string> first;
    ASSERT_TRUE(RunUntilReal(
        *app, [&] { return WatchTheSeats(*driver, first); }, 60));

    const std::vector<std::string> expected = {"0|hosting|from hosting", "1|gustav|from gustav",
                                               "2|greta|" + Global::Text("TID_WellPlayed"), "3|gunnar|6"};
    EXPECT_EQ(SeatLines(*driver, first), expected) << "in the host's game";
    for (size_t i = 0; i < pids.size(); ++i) {
        EXPECT_EQ(guests_.Wait(pids[i], 60, [this] { app->RunFrame(); }), 0)
            << guests[i].name << ": see " << results[i] << ".log and .out";
        EXPECT_EQ(Lines(results[i]), expected) << "in the game of " << guests[i].name;
    }
}

INSTANTIATE_TEST_SUITE_P(Sqlite, FourGamesChatTest, ::testing::Values("sqlite"), BackendName);

}  // namespace
}  // namespace rv::test
