// The reward period around the online tables, against a real server: a table's game asks the server
// again whether a period runs as it starts (the host's way in and a guest's), and the lobby offers a period
// a second after it shows, unless one runs or the classic faces are chosen. With RUVAK_SCREENSHOT_DIR set,
// the lobby's offer is pictured there in both languages.
#include <cstdlib>

#include "e2e/support/TablesSupport.h"
#include "online/RoomManager.h"
#include "platform/TestDriver.h"
#include "platform/ui/Widgets.h"
#include "screens/gold/GoldCardNotifyPopUpUI.h"
#include "screens/gold/GoldCardsUI.h"
#include "services/Global.h"

namespace rv::test {
namespace {

class TablesGoldTest : public TablesTest {
protected:
    void TearDown() override {
        TablesTest::TearDown();
        GoldCardsUI::IsRewardActive = false;
    }
    // What the window shows now, as `name`-`lang`.png, when pictures are asked for.
    void Picture(const std::string& name, const std::string& lang) {
        const char* dir = std::getenv("RUVAK_SCREENSHOT_DIR");
        if (!dir || !*dir) return;
        app->RunFrame(app->timeUs());
        std::string file = std::string(dir) + "/" + name + "-" + lang + ".png";
        ASSERT_TRUE(driver->Screenshot(file, 1280, 720)) << file;
    }
    void StartPeriodOnServer(const Player& p) {
        auto r = Rest("POST", "/v2/users/" + p.id + "/reward", {}, p);
        ASSERT_EQ(r["response"].value("show_rewards", false), true) << r.dump();
    }
};

TEST_P(TablesGoldTest, TheRewardStatusIsAskedAgainAsTheTablesGameStarts) {
    struct Case {
        const char* what;
        bool host;  // the game's user holds seat 0 and names the room; else a guest sees it named
        bool periodOnServer;
    };
    const Case cases[] = {
        {"the host, a period started elsewhere", true, true},
        {"a guest, the period over on the server", false, false},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string tag = "g" + std::to_string(n++);
        Player me = SignedInGame(tag + "me");
        std::vector<Player> others;
        for (int i = 0; i < 3; ++i)
            others.push_back(NewPlayer(tag + "p" + std::to_string(i)));
        const Player& host = c.host ? me : others[0];
        std::string room = TableOf(host, false, {{"public", "0"}, {"public", "0"}, {"public", "0"}});
        std::vector<const Player*> guests;
        for (const Player& p : others)
            if (&p != &host) guests.push_back(&p);
        if (!c.host) guests.insert(guests.begin(), &me);
        for (size_t s = 0; s < guests.size(); ++s)
            JoinSeat(*guests[s], room, int(s) + 1);
        if (c.periodOnServer) StartPeriodOnServer(me);
        // What the device believed before: the opposite of the server's word.
        GoldCardsUI::IsRewardActive = !c.periodOnServer;

        RoomManager& rm = *RoomManager::Instance;
        RoomManager::SelectedRoom->RoomID = room;
        rm.LoadWaitingTable();
        ASSERT_TRUE(RunUntil([&] { return rm.PollRunning() && driver->Visible("WaitingTable"); }));
        for (const Player* p : {&others[0], &others[1], &others[2]})
            DeclareReady(*p);
        app->RunFor(10);  // the waiting table's polls change nothing of it
        EXPECT_EQ(GoldCardsUI::IsRewardActive, !c.periodOnServer);

        DeclareReady(me);
        if (!c.host) {
            ASSERT_TRUE(RunUntil([&] {
                return R("POST", "/Challenge/setPhotonId", {{"RoomId", room}, {"PhotonId", "eu"}}, host)
                           .value("Error", true) == false;
            }));
        }
        ASSERT_TRUE(InScene("Scene1"));
        EXPECT_TRUE(RunUntil([&] { return GoldCardsUI::IsRewardActive == c.periodOnServer; }, 5));
        StopGame();
    }
}

TEST_P(TablesGoldTest, TheLobbyOffersAPeriodASecondAfterItShowsUnlessOneRunsOrTheThemeIsClassic) {
    struct Case {
        const char* what;
        bool periodOnServer;
        int theme;
        bool offered;
        const char* lang = "en";
    };
    const Case cases[] = {
        {"no period, gold cards", false, 1, true},
        {"a period runs", true, 1, false},
        {"no period, the classic faces", false, 0, false},
        {"no period, gold cards, in Swedish", false, 1, true, "sv"},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string name = "lobby" + std::to_string(n++);
        PresetPrefs("device-" + name, [&](Prefs& p) {
            p.SetString("CurrentLanguage", std::string(c.lang) == "sv" ? "Swedish" : "English");
        });
        Player me = SignedInGame(name);
        if (c.periodOnServer) StartPeriodOnServer(me);
        Global::SetCardTheme(c.theme);
        GoldCardsUI::IsRewardActive = false;  // the device has not heard of it yet

        Click("MainMenu/MultiPlayer");
        ASSERT_TRUE(WaitFor("CreateOrJoinTable"));
        driver->Advance(0.8);
        EXPECT_FALSE(GoldCardNotifyPopUpUI::IsShown()) << "before the second has passed";
        bool shown = RunUntil([] { return GoldCardNotifyPopUpUI::IsShown(); }, 3);
        EXPECT_EQ(shown, c.offered);
        if (shown) {
            EXPECT_EQ(driver->Text("GoldCardNotifyPopUp/DataText"),
                      Global::Text("TID_ActivateGoldCardsNotify"));
            EXPECT_TRUE(
                driver->Find("GoldCardNotifyPopUp/AdsButton")->GetComponent<Button>()->interactable());
            driver->Advance(1.5);  // faded in
            Picture("gold-lobby-offer", c.lang);
            // The banner lies over the lobby's search for a few seconds; only its button takes a tap.
            EXPECT_TRUE(driver->Click("CreateOrJoinTable/Search")) << driver->lastError();
            EXPECT_TRUE(driver->Visible("APIPopUp")) << "the search went out";
        }
        EXPECT_EQ(GoldCardsUI::IsRewardActive, c.periodOnServer) << "the server's word, asked by the lobby";
        StopGame();
    }
}

INSTANTIATE_TEST_SUITE_P(Sqlite, TablesGoldTest, ::testing::Values("sqlite"), BackendName);

}  // namespace
}  // namespace rv::test
