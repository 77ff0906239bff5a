// The start-up sequence against a real server: the first-start language choice, the settings fetch and its
// error messages, the device's sign-in check, and the change to the menu scene (which for a signed-in
// device waits for the own profile).
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "e2e/support/MenuSupport.h"
#include "platform/Prefs.h"
#include "screens/startup/SplashUI.h"
#include "services/Api.h"
#include "services/ApiList.h"
#include "services/Global.h"

using namespace rv;
using namespace rv::test;

namespace {

struct StartupTest : MenuTest {
    void ConfigureServer(server::ServerConfig& c) override { c.client.minimalBuild = 42; }
    // Runs until the scene has changed, and tells whether `path` was shown at any frame on the way.
    bool SeenOnTheWay(const std::string& path, const std::string& scene) {
        bool seen = false;
        EXPECT_TRUE(RunUntil([&] {
            seen = seen || driver->Visible(path);
            return app->activeScene() == scene;
        }));
        return seen;
    }
};

TEST_F(StartupTest, TheFirstStartOffersTheLanguageOnceAndTheSignInCheckWaitsForTheChoice) {
    StartGame("fresh");
    ASSERT_TRUE(WaitFor("SelectLanguage"));
    // Remembered at once, before anything is chosen.
    EXPECT_EQ(app->prefs().GetInt("LanguageSet"), 1);
    // The settings arrive while the choice is open; the sign-in check, and so the menu scene, wait for it.
    ASSERT_TRUE(RunUntil([] { return Global::MinimalRequirementBuild == 42; }));
    driver->Advance(5);
    EXPECT_EQ(app->activeScene(), "Start");
    EXPECT_TRUE(driver->Visible("SelectLanguage"));

    Click("SelectLanguage/Panel/Swedish");
    ASSERT_TRUE(InScene("UIs"));
    EXPECT_EQ(Global::CurrentLanguage, "Swedish");
    ASSERT_TRUE(WaitFor("Login"));
    EXPECT_EQ(driver->Text("Login/Panel/SignIn"), "Logga in");
    bool reported = false;
    for (auto& line : Events())
        reported = reported || line.find("\"Event_Lang-Swedish\"") != std::string::npos;
    EXPECT_TRUE(reported);

    // The next start keeps the language and asks nothing.
    StartGame("fresh");
    EXPECT_FALSE(SeenOnTheWay("SelectLanguage", "UIs"));
    EXPECT_EQ(Global::CurrentLanguage, "Swedish");
}

TEST_F(StartupTest, AGameClosedDuringTheLanguageChoiceDoesNotAskAgain) {
    StartGame("closed");
    ASSERT_TRUE(WaitFor("SelectLanguage"));
    StopGame();
    StartGame("closed");
    EXPECT_FALSE(SeenOnTheWay("SelectLanguage", "UIs"));
    ASSERT_TRUE(WaitFor("Login"));
    EXPECT_EQ(Global::CurrentLanguage, "English");
}

// A settings reply that fails shows its message; the message's "Ok" (or the back key, which leaves the splash
// nothing else to wait for) fetches the settings again, and only then does start-up go on.
TEST_F(StartupTest, AFailedSettingsFetchShowsItsMessageAndItsOkFetchesTheSettingsAgain) {
    const std::string good = R"({"Error": false, "Build": "7", "UrlAndroid": "https://example.com/ruvak",
        "time_setting": 30, "AutoKickTimeout": 50, "show_effects": true, "collectibles_chance": "0.25"})";
    struct Case {
        const char* what;
        FakeEndpoint::Reply bad;
        bool serverMessage;  // else the connection message
        bool backKey;
    } cases[] = {
        {"Error true", {200, R"({"Error": true})"}, true, false},
        {"an error status", {503, R"({"Error": false})"}, false, false},
        {"an empty reply", {200, ""}, false, false},
        {"Error true, closed with the back key", {200, R"({"Error": true})"}, true, true},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string device = "settings-" + std::to_string(n++);
        LanguageChosen(device);
        int served = 0;
        FakeEndpoint settings([&](const std::string& path) -> FakeEndpoint::Reply {
            EXPECT_EQ(path, "/v2/settings");
            return served++ == 0 ? c.bad : FakeEndpoint::Reply{200, good};
        });
        StartGame(device);
        ApiList::GetSettings = settings.address() + "/v2/settings";
        std::string expected = c.serverMessage ? Api::ServerMessageText() : Global::ConnectionFailedText;
        ASSERT_TRUE(RunUntil([&] { return PopupText() == expected; })) << "popup: " << PopupText();
        EXPECT_FALSE(driver->Visible("APIErrorPopUp/Panel/Buttons/Cancel"));
        EXPECT_TRUE(SplashUI::instance && SplashUI::instance->errorPop);
        // Nothing is retried, and nothing goes on, until the message is answered.
        driver->Advance(5);
        EXPECT_EQ(settings.requests(), 1);
        EXPECT_EQ(app->activeScene(), "Start");

        if (c.backKey)
            driver->PressBack();
        else
            Click("APIErrorPopUp/Panel/Buttons/Ok");
        ASSERT_TRUE(InScene("UIs"));
        EXPECT_EQ(settings.requests(), 2);
        EXPECT_EQ(Global::MinimalRequirementBuild, 7);
        EXPECT_EQ(Global::AutoKickTimeout, 50);
        EXPECT_FLOAT_EQ(Global::PercentOfGoldCard, 0.25f);
        EXPECT_EQ(Global::BuildURL, "https://example.com/ruvak");
        StopGame();
    }
}

TEST_F(StartupTest, ASignedInStartStaysOnTheSplashUntilTheOwnProfileHasLoaded) {
    LanguageChosen("mine");
    StartGame("mine");
    ASSERT_TRUE(InScene("UIs"));
    SignUpThroughScreens("splashwaiter", "secret-pw-1");
    std::string userId = Global::MyProfile->userId;
    ASSERT_FALSE(userId.empty());

    // The device stays signed in; the next start waits on the splash for the profile, however long it takes.
    FakeEndpoint profile([&](const std::string& path) -> FakeEndpoint::Reply {
        EXPECT_EQ(path, "/v2/users/" + userId);
        nlohmann::json data{{"UserId", userId},
                            {"Username", "splashwaiter"},
                            {"Name", "Splash Waiter"},
                            {"PictureIndex", 1},
                            {"Statas", 1}};
        return {200, nlohmann::json{{"Response", {{"Error", false}, {"UserData", data}}}}.dump()};
    });
    profile.Hold(true);
    StartGame("mine");
    ApiList::GetProfile = profile.address() + "/v2/users/";
    ASSERT_TRUE(RunUntil([&] { return profile.requests() == 1; })) << "the device check did not sign in";
    EXPECT_TRUE(Global::IsLoggedIn());
    driver->Advance(2);
    EXPECT_EQ(app->activeScene(), "Start");
    EXPECT_TRUE(driver->Visible("Splash"));

    profile.Hold(false);
    ASSERT_TRUE(InScene("UIs"));
    // Signed in, the menu scene goes straight on to the main menu.
    ASSERT_TRUE(WaitFor("MainMenu"));
    EXPECT_FALSE(driver->Visible("Login"));
    EXPECT_EQ(Global::MyProfile->name, "Splash Waiter");
}

}  // namespace
