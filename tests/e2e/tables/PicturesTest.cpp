// Pictures of the table screens with real tables on a real server, in English and Swedish: the lobby, the
// create popup, the table set-up, the waiting table in its Practice and League layouts, and the online game
// scene's table. With RUVAK_SCREENSHOT_DIR set they go there (docs/screenshots is made this way).
#include <cstdlib>

#include "e2e/support/TablesSupport.h"
#include "online/RoomManager.h"
#include "platform/Resources.h"
#include "platform/TestDriver.h"
#include "screens/lobby/AddMembersUI.h"
#include "services/Global.h"

namespace rv::test {
namespace {

// Takes numbered-free file names built from screen and language, such as "tables-lobby-en.png", so
// a new run into the same directory writes to the same names.
class TablePictures : public TablesTest {
protected:
    // Runs a frame first, so that the latest state is drawn. The file is then loaded again, which
    // shows that a readable picture of the right size reached the disk. A failed ASSERT leaves
    // only this function, and the remaining pictures are still tried.
    void Take(const std::string& name, const std::string& lang) {
        app->RunFrame();
        std::string file = out_ + "/" + name + "-" + lang + ".png";
        ASSERT_TRUE(driver->Screenshot(file, 1280, 720)) << file;
        auto bmp = ImageCodec::LoadFile(file);
        ASSERT_TRUE(bmp) << file;
        EXPECT_EQ(bmp->width, 1280);
        EXPECT_EQ(bmp->height, 720);
    }
    // The base set-up runs first, since the fallback directory lies under the fixture's own. An
    // empty variable counts as unset.
    void SetUp() override {
        TablesTest::SetUp();
        const char* env = std::getenv("RUVAK_SCREENSHOT_DIR");
        out_ = env && *env ? env : (dir / "pictures").string();
        std::filesystem::create_directories(out_);
    }
    std::string out_;
};

// One pass per language walks a single game through all the screens. The server lives through both
// passes, so accounts made inside the loop carry the language in their names to stay unique.
TEST_P(TablePictures, TheTableScreensInBothLanguages) {
    // Two tables in the lobby: a Practice table with a limit and a password seat, and a League table.
    Player anna = NewPlayer("Anna"), bo = NewPlayer("Bo"), cleo = NewPlayer("Cleo"), dag = NewPlayer("Dag");
    // Together with Bo in seat 1 this shows a taken seat, a locked one and one limited to 1000
    // games in a single entry.
    std::string practice = TableOf(anna, false, {{"public", "0"}, {"private", "secret"}, {"public", "1000"}});
    JoinSeat(bo, practice, 1);
    std::string league = TableOf(cleo, true, {{"public", "0"}, {"public", "100"}, {"public", "0"}});
    JoinSeat(dag, league, 1);

    for (const std::string lang : {"en", "sv"}) {
        SCOPED_TRACE(lang);
        // Must equal the name SignedInGame builds from "viewer-" and the language; otherwise the
        // preset language would belong to another device and the check below would fail.
        std::string device = "device-viewer-" + lang;
        PresetPrefs(device,
                    [&](Prefs& p) { p.SetString("CurrentLanguage", lang == "en" ? "English" : "Swedish"); });
        Player me = SignedInGame("viewer-" + lang);
        ASSERT_EQ(Global::CurrentLanguage, lang == "en" ? "English" : "Swedish");
        // A gold period runs, so that the lobby shows itself without its offer of one (pictured apart).
        ASSERT_EQ(
            Rest("POST", "/v2/users/" + me.id + "/reward", {}, me)["response"].value("show_rewards", false),
            true);

        Click("MainMenu/MultiPlayer");
        ASSERT_TRUE(RunUntil([&] {
            return driver->Visible("CreateOrJoinTable/RoomList/Scroll/Content/GameRoom/Seat3") &&
                   !driver->Visible("APIPopUp");
        }));
        app->RunFor(1.5);  // the entries' pictures
        Take("tables-lobby", lang);

        Click("CreateOrJoinTable/CreateTable");
        ASSERT_TRUE(WaitFor("CreateOrJoinTable/PopUp/Panel/Practice"));
        Take("tables-create-popup", lang);

        Click("CreateOrJoinTable/PopUp/Panel/Practice");
        ASSERT_TRUE(WaitFor("AddMembers"));
        Click("AddMembers/Slots/Slot1/Setup/MenuPopup/OpenPublic");
        Click("AddMembers/Slots/Slot1/Setup/SetLimitPopUp/NoLimit");
        ASSERT_TRUE(RunUntil([] { return AddMemberToTableUI::SlotsLeft == 2; }));
        // Opens the limit popup and leaves it open for the picture; the limit is picked only
        // afterwards.
        Click("AddMembers/Slots/Slot2/Setup/MenuPopup/OpenPublic");
        Take("tables-setup", lang);

        Click("AddMembers/Slots/Slot2/Setup/SetLimitPopUp/100GamesPlayed");
        ASSERT_TRUE(RunUntil([] { return AddMemberToTableUI::SlotsLeft == 1; }));
        Click("AddMembers/Slots/Slot3/Setup/MenuPopup/SetPassword");
        Type("AddMembers/Slots/Slot3/Setup/SetPasswordPopUp/PasswordField", "secret");
        Click("AddMembers/Slots/Slot3/Setup/SetPasswordPopUp/Submit");
        ASSERT_TRUE(WaitFor("WaitingTable"));
        Player eva = NewPlayer("Eva-" + lang);
        JoinSeat(eva, RoomManager::SelectedRoom->RoomID, 1);
        DeclareReady(eva);
        // Eva's join and readiness happen on the server, so the game shows them only after its
        // next poll.
        ASSERT_TRUE(RunUntil([&] { return driver->Text("WaitingTable/Seat1/ReadyText") == "Ready"; }));
        app->RunFor(1.5);
        Take("tables-waiting-practice", lang);

        // The Practice table is left first, and its room id must be cleared before the League
        // table is created.
        Click("WaitingTable/Back");
        Click("LeaveTableWarningPopUp/Window/Ok");
        ASSERT_TRUE(WaitFor("MainMenu"));
        ASSERT_TRUE(RunUntil([] { return RoomManager::SelectedRoom->RoomID.empty(); }));
        Click("MainMenu/MultiPlayer");
        ASSERT_TRUE(
            RunUntil([&] { return driver->Visible("CreateOrJoinTable") && !driver->Visible("APIPopUp"); }));
        Click("CreateOrJoinTable/CreateTable");
        Click("CreateOrJoinTable/PopUp/Panel/League");
        ASSERT_TRUE(WaitFor("AddMembers"));
        for (int s = 1; s <= 3; ++s) {
            std::string seat = "AddMembers/Slots/Slot" + std::to_string(s) + "/Setup/";
            Click(seat + "MenuPopup/OpenPublic");
            Click(seat + "SetLimitPopUp/NoLimit");
            // SlotsLeft goes 2, 1, 0 for seats 1, 2, 3.
            ASSERT_TRUE(RunUntil([&] { return AddMemberToTableUI::SlotsLeft == 3 - s; }));
        }
        ASSERT_TRUE(WaitFor("WaitingTableLeague"));
        std::string room = RoomManager::SelectedRoom->RoomID;
        std::vector<Player> three;
        for (const char* n : {"Fia", "Gun", "Hugo"})
            three.push_back(NewPlayer(std::string(n) + "-" + lang));
        // Only two of the three sit down for now, so the League picture still has a free seat.
        // Seat 2 is filled last, so its name appearing means that seat 1 was taken before it.
        JoinSeat(three[0], room, 1);
        JoinSeat(three[1], room, 2);
        ASSERT_TRUE(RunUntil([&] { return driver->Text("WaitingTableLeague/Seat2/Name") == three[1].name; }));
        app->RunFor(1.5);
        Take("tables-waiting-league", lang);

        // The table filled and ready: the game scene opens with the four players.
        JoinSeat(three[2], room, 3);
        for (const Player& p : three)
            DeclareReady(p);
        // The host declares ready last, through the screen; with all four ready the game scene
        // loads.
        Click("WaitingTableLeague/Seat0/ReadyButton");
        ASSERT_TRUE(RunUntil([&] { return app->activeScene() == "Scene1"; }));
        app->RunFor(1);
        Take("tables-online-table", lang);
        // Ends this language's game, as the next pass starts one on another device. After the last
        // pass TearDown calls StopGame once more.
        StopGame();
    }
}

// With "sqlite" alone, ConfigureServer returns at once and the pictures need no PostgreSQL server.
INSTANTIATE_TEST_SUITE_P(Sqlite, TablePictures, ::testing::Values("sqlite"), BackendName);

}  // namespace
}  // namespace rv::test
