// The main menu and what hangs off it, signed in against a real server: the settings switches (the
// statistics switch reaches the server), the about page with the credits behind it, the back key, the
// stand-ins for parts that come later, and an offline game from the menu to its results and back.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "client/screens/TablePlayer.h"
#include "e2e/support/MenuSupport.h"
#include "platform/Browser.h"
#include "screens/gold/GoldCardsUI.h"
#include "screens/menu/MainMenuUI.h"
#include "screens/profile/MyProfileUI.h"
#include "screens/startup/NoNetwork.h"
#include "services/Api.h"
#include "services/ApiList.h"
#include "services/Global.h"

using namespace rv;
using namespace rv::test;

namespace {

struct MenuNavigation : MenuTest {
    void SetUp() override {
        MenuTest::SetUp();
        LanguageChosen("device-1");
        StartGame("device-1");
        ASSERT_TRUE(WaitFor("Login"));
        SignUpThroughScreens("navigator", "around we go");
        SkipTutorial();
        ASSERT_TRUE(WaitFor("MainMenu"));
        Browser::SetHandler([this](const std::string& url) {
            opened.push_back(url);
            return true;
        });
    }
    // The own profile as the server holds it.
    nlohmann::json ServerProfile() {
        auto j = nlohmann::json::parse(ServerRequest("/v2/users/" + Global::MyProfile->userId, {},
                                                     app->prefs().GetString("SessionToken")),
                                       nullptr, false);
        return j.is_object() && j.contains("Response") ? j["Response"].value("UserData", nlohmann::json())
                                                       : nullptr;
    }
    std::vector<std::string> opened;
};

TEST_F(MenuNavigation, TheCreditsOpenOnTheEleventhPressAndTheWayBackRetracesTheChain) {
    Click("MainMenu/Settings");
    ASSERT_TRUE(WaitFor("Settings/Switches"));
    app->RunFrame();
    EXPECT_FALSE(driver->Visible("MainMenu"));
    Click("Settings/Links/List/AboutUs");
    ASSERT_TRUE(WaitFor("AboutUs"));
    for (int press = 1; press <= 10; ++press) {
        Click("AboutUs/Logo");
        EXPECT_FALSE(driver->Visible("Credits/Panel")) << "press " << press;
    }
    Click("AboutUs/Logo");
    ASSERT_TRUE(WaitFor("Credits/Panel"));
    app->RunFrame();
    EXPECT_FALSE(driver->Visible("AboutUs"));
    EXPECT_TRUE(driver->Visible("Credits/Panel/EnglishText"));
    EXPECT_FALSE(driver->Visible("Credits/Panel/SwedishText"));

    driver->PressBack();
    ASSERT_TRUE(WaitFor("AboutUs"));
    Click("AboutUs/Back");
    ASSERT_TRUE(WaitFor("Settings/Switches"));
    driver->PressBack();
    ASSERT_TRUE(WaitFor("MainMenu"));
    EXPECT_FALSE(driver->Visible("Settings/Switches"));
}

TEST_F(MenuNavigation, TheBackKeyOnTheMainMenuAsksWhetherToQuit) {
    driver->PressBack();
    ASSERT_TRUE(WaitFor("QuitGamePopUp"));
    // The popup takes the key now: it closes, the game goes on.
    driver->PressBack();
    app->RunFrame();
    EXPECT_FALSE(driver->Visible("QuitGamePopUp"));
    EXPECT_FALSE(app->quitRequested());
    driver->PressBack();
    Click("QuitGamePopUp/Panel/Buttons/No");
    EXPECT_FALSE(app->quitRequested());
    EXPECT_TRUE(driver->Visible("MainMenu"));
    driver->PressBack();
    Click("QuitGamePopUp/Panel/Buttons/Yes");
    EXPECT_TRUE(app->quitRequested());
}

TEST_F(MenuNavigation, TheSettingsSwitchesTakeEffectAndTheStatisticsSwitchReachesTheServer) {
    Click("MainMenu/Settings");
    ASSERT_TRUE(WaitFor("Settings/Switches"));
    app->RunFrame();
    auto status = [&](const char* row, const char* prefix) {
        return driver->Text(std::string("Settings/Switches/") + row + "/" + prefix + "StatusText");
    };
    EXPECT_EQ(status("SoundRow", "Sound"), Global::Text("TID_On"));
    EXPECT_EQ(status("LanguageRow", "Language"), Global::Text("TID_Swedish"));
    ASSERT_FALSE(ServerProfile().is_null());
    bool statsBefore = ServerProfile().value("Statas", 0) == 1;
    EXPECT_EQ(status("StatsRow", "Stats"), Global::Text(statsBefore ? "TID_On" : "TID_Off"));

    Click("Settings/Switches/StatsRow/Stats");
    ASSERT_TRUE(RunUntil([&] { return (ServerProfile().value("Statas", 0) == 1) != statsBefore; }, 10))
        << "the statistics setting did not reach the server";
    EXPECT_EQ(Global::MyProfile->stats, !statsBefore);
    EXPECT_FALSE(driver->Visible("APIErrorPopUp"));

    Click("Settings/Switches/SoundRow/Sound");
    EXPECT_EQ(status("SoundRow", "Sound"), Global::Text("TID_Off"));
    EXPECT_FLOAT_EQ(app->prefs().GetFloat("SoundValue", 1), 0.f);
    EXPECT_FLOAT_EQ(Global::SoundValue, 0.f);

    // The language switch changes every status text at once.
    Click("Settings/Switches/LanguageRow/Language");
    EXPECT_EQ(Global::CurrentLanguage, "Swedish");
    EXPECT_EQ(status("LanguageRow", "Language"), "Engelska");
    EXPECT_EQ(status("SoundRow", "Sound"), "Av");
    app->RunFrame();
    EXPECT_EQ(driver->Text("Settings/Title"), "Inställningar");

    Click("Settings/Links/List/PrivacyPolicy");
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0], ApiList::PrivacyPolicy);
}

// The main menu's last part that said "not available yet" is built now: it opens its screen, and that
// screen's Back leads to the menu again.
TEST_F(MenuNavigation, TheGoldCardsButtonOpensTheCollectionAndItsBackLeadsToTheMenu) {
    Click("MainMenu/GoldCard");
    ASSERT_TRUE(RunUntil([] { return GoldCardsUI::IsShown(); }));
    EXPECT_FALSE(driver->Visible("NotAvailable"));
    // The collection is fetched under the busy popup first.
    ASSERT_TRUE(RunUntil([&] { return !driver->Visible("APIPopUp"); }));
    Click("GoldCard/Back");
    ASSERT_TRUE(WaitFor("MainMenu"));
    app->RunFrame();
    EXPECT_FALSE(GoldCardsUI::IsShown());
}

// The collection's "Profile" opens the own profile over it: the profile's Back and the back key both lead
// to the collection again, not to the main menu. Signing out there closes both, so that the next user
// finds neither.
TEST_F(MenuNavigation, TheCollectionsProfileOpensOverItAndASignOutThereClosesBoth) {
    auto settled = [&] { return RunUntil([&] { return !driver->Visible("APIPopUp"); }); };
    Click("MainMenu/GoldCard");
    ASSERT_TRUE(RunUntil([] { return GoldCardsUI::IsShown(); }));
    ASSERT_TRUE(settled());
    for (const char* way : {"Back", "the back key"}) {
        SCOPED_TRACE(way);
        Click("GoldCard/Profile");
        ASSERT_TRUE(WaitFor("MyProfile"));
        ASSERT_TRUE(settled());
        EXPECT_EQ(driver->Text("MyProfile/LeftPanel/Name"), "navigator");
        if (std::string(way) == "Back")
            Click("MyProfile/Back");
        else
            driver->PressBack();
        app->RunFrame();
        EXPECT_FALSE(MyProfileUI::IsShown());
        EXPECT_TRUE(GoldCardsUI::IsShown());
        EXPECT_FALSE(MainMenuUI::IsShown());
    }

    Click("GoldCard/Profile");
    ASSERT_TRUE(WaitFor("MyProfile"));
    ASSERT_TRUE(settled());
    Click("MyProfile/LogOut");
    Click("LogOutPopUp/Panel/Buttons/Yes");
    ASSERT_TRUE(RunUntil([&] { return PopupText() == Global::Text("TID_SuccessfullyLoggedOut"); }));
    Click("APIErrorPopUp/Panel/Buttons/Ok");
    ASSERT_TRUE(WaitFor("Login"));
    app->RunFrame();
    EXPECT_FALSE(MyProfileUI::IsShown());
    EXPECT_FALSE(GoldCardsUI::IsShown());
}

TEST_F(MenuNavigation, AnOutdatedBuildIsToldToUpdateAndOnlineStaysClosed) {
    Global::MinimalRequirementBuild = Global::Build + 1;
    Global::BuildURL = "https://example.com/store/ruvak";
    Click("MainMenu/MultiPlayer");
    ASSERT_TRUE(RunUntil([&] { return PopupText() == Global::Text("TID_ForceUpdate"); }));
    Click("APIErrorPopUp/Panel/Buttons/Ok");
    // The message stays, the menu is back behind it, and the store page opened.
    EXPECT_EQ(PopupText(), Global::Text("TID_ForceUpdate"));
    EXPECT_TRUE(driver->Visible("MainMenu"));
    EXPECT_FALSE(driver->Visible("NotAvailable"));
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0], "https://example.com/store/ruvak");
}

TEST_F(MenuNavigation, TheConnectionBannerShowsWhileAHeartbeatGoesUnansweredAndGoesWithTheAnswer) {
    FakeEndpoint presence([](const std::string&) -> FakeEndpoint::Reply {
        return {200, R"({"Response": {"Error": false, "IsAvailable": "True"}})"};
    });
    presence.Hold(true);
    ASSERT_NE(NoNetwork::instance, nullptr);
    NoNetwork::instance->timeBeforeNetworkError = 1;  // (held requests run in real time)
    ApiList::UpdateLastSeen = presence.address() + "/ApisList/lastSeen";
    ASSERT_TRUE(RunUntil([&] { return presence.requests() >= 1; }, 15)) << "no heartbeat";
    EXPECT_FALSE(driver->Visible("NoNetwork/NetworkError"));
    ASSERT_TRUE(WaitFor("NoNetwork/NetworkError", 5));
    EXPECT_EQ(driver->Text("NoNetwork/NetworkError"), Global::Text("TID_NoNetwork"));
    presence.Hold(false);
    ASSERT_TRUE(RunUntil([&] { return !driver->Visible("NoNetwork/NetworkError"); }, 5));
    // Nobody signed in: no banner, whatever the heartbeat did last.
    NoNetwork::instance->ShowHideNetworkError(true);
    Global::LogOut();
    app->RunFrame();
    EXPECT_FALSE(driver->Visible("NoNetwork/NetworkError"));
}

TEST_F(MenuNavigation, AnOfflineGameFromTheMainMenuEndsOnItsResultsAndHomeReturnsToTheMenu) {
    Click("MainMenu/SinglePlayer");
    ASSERT_TRUE(InScene("SinglePlayer"));
    TablePlayer player(*app);
    ASSERT_TRUE(WaitFor("Play"));
    Click("Play");
    ASSERT_TRUE(player.PlayToResults(4 * 3600)) << "the game did not end";
    ASSERT_TRUE(WaitFor("GameOverSinglePlayerResults"));
    Click("GameOverSinglePlayerResults/Window/Home");
    ASSERT_TRUE(InScene("UIs"));
    ASSERT_TRUE(WaitFor("MainMenu"));
    EXPECT_FALSE(driver->Visible("Login"));
    EXPECT_TRUE(Global::IsLoggedIn());
}

}  // namespace
