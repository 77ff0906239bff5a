// The social-network and Apple sign-in from the sign-in screen against a real server and two local
// identity providers, with the system browser replaced by a scripted one that signs in on the provider's
// page: a new social user chooses a user name, a returning one signs in directly, a new Apple user gives a
// nickname and the check runs again; refused tokens get their message; no token reaches either log.
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>

#include <curl/curl.h>

#include <mutex>
#include <nlohmann/json.hpp>
#include <thread>

#include "e2e/support/MenuSupport.h"
#include "platform/Browser.h"
#include "platform/Log.h"
#include "screens/account/FBLogIn.h"
#include "server/auth/IdTokenVerifier.h"
#include "server/store/Store.h"
#include "server/util/Log.h"
#include "services/Global.h"
#include "services/SocialLogin.h"
#include "tools/oidc/LocalIssuer.h"

// Plays the social and Apple sign-in through the game's own screens and checks the result in the
// game, in the server's store and in both logs. The fixture owns the two issuers, and its browser
// and log handlers feed its fields. A test calls AtSignIn and BrowserUser, then clicks; the game
// asks for a URL to be opened, OpenScriptedBrowser starts the script with the chosen user in its
// environment, and the test runs the game until a screen or popup tells the outcome. BrowserUser
// has to come before the click, because the environment is read when the browser starts.
extern char** environ;

using namespace rv;
using namespace rv::test;
using json = nlohmann::json;

namespace {

constexpr const char* kClient = "ruvak-desktop";

// Shared by all the sign-in tests. The chosen browser user and the count of opened browsers live
// here and not in the game, so they survive StopGame, and a second device signs in as the same
// person without another BrowserUser call.
struct SocialSignInTest : MenuTest {
    void SetUp() override {
        // Both issuers must exist before the server is configured, since ConfigureServer
        // dereferences them for their addresses.
        social = std::make_unique<oidc::LocalIssuer>(oidc::IssuerOptions{.clients = {kClient}});
        apple = std::make_unique<oidc::LocalIssuer>(oidc::IssuerOptions{.clients = {kClient}});
        MenuTest::SetUp();
        Browser::SetHandler([this](const std::string& url) { return OpenScriptedBrowser(url); });
        // The sink replaces the game's log output for the whole test. The lock pairs with the one
        // in GameLog, so a line logged on another thread cannot change the string while a test
        // copies it.
        previousSink = Log::SetSink([this](Log::Level, std::string_view line) {
            std::lock_guard lock(logMutex);
            gameLog += std::string(line) + "\n";
        });
    }
    // The base teardown runs first, so lines logged during it still reach gameLog. The sink
    // captures this fixture and has to be taken out before the fixture is destroyed.
    void TearDown() override {
        MenuTest::TearDown();
        Log::SetSink(previousSink);
        // Every browser that was started has ended (each is bounded by curl's time limits).
        for (pid_t pid : browsers)
            waitpid(pid, nullptr, 0);
    }
    // Only the social provider's audience is variable. A derived fixture can set serverAudience in
    // its constructor, which runs before SetUp, and so make the server expect another client than
    // the one the game uses.
    void ConfigureServer(server::ServerConfig& cfg) override {
        cfg.socialProvider = {social->issuer(), serverAudience};
        cfg.appleProvider = {apple->issuer(), kClient};
    }

    // The game on `device` at the sign-in screen, with both providers in its settings.
    void AtSignIn(const std::string& device = "device-1") {
        // The settings are written before StartGame, so the game finds the providers already there
        // when it starts.
        PresetPrefs(device, [&](Prefs& p) {
            p.SetInt("LanguageSet", 1);
            p.SetString("SocialIssuer", social->issuer());
            p.SetString("SocialClientId", kClient);
            p.SetString("AppleIssuer", apple->issuer());
            p.SetString("AppleClientId", kClient);
        });
        StartGame(device);
        ASSERT_TRUE(WaitFor("Login"));
    }

    // The person at the browser signs in as this user (or presses "Cancel").
    void BrowserUser(const std::string& sub, const std::string& name, const std::string& email,
                     const std::string& action = "signin") {
        // Replaces the whole list, so nothing of an earlier user stays behind.
        browserEnv = {"SCRIPTED_BROWSER_SUB=" + sub, "SCRIPTED_BROWSER_NAME=" + name,
                      "SCRIPTED_BROWSER_EMAIL=" + email, "SCRIPTED_BROWSER_ACTION=" + action};
    }

    // Starts the script and returns without waiting for it, because waiting would hold up the game
    // that called and that still has to receive the browser's answer. The process id is kept so
    // TearDown can collect the process.
    bool OpenScriptedBrowser(const std::string& url) {
        std::string script = std::string(RUVAK_TEST_DIR) + "/e2e/support/scripted-browser.sh";
        std::vector<std::string> env;
        // posix_spawn gets an explicit environment, which replaces the inherited one, so the
        // current variables are copied first and the scripted user's are added after them.
        for (char** e = environ; *e; ++e)
            env.emplace_back(*e);
        for (auto& e : browserEnv)
            env.push_back(e);
        std::vector<char*> envp;
        // The pointers lead into the strings held by env, so env must not grow or change from here
        // until the spawn. The list has to end with a null pointer.
        for (auto& e : env)
            envp.push_back(e.data());
        envp.push_back(nullptr);
        std::vector<char*> argv{script.data(), const_cast<char*>(url.c_str()), nullptr};
        pid_t pid = 0;
        // posix_spawn returns an error number directly and 0 on success. On failure nothing is
        // counted or stored, and false goes back to the caller.
        if (posix_spawn(&pid, script.c_str(), nullptr, nullptr, argv.data(), envp.data()) != 0) return false;
        browsers.push_back(pid);
        ++opened;
        return true;
    }

    // A plain GET of any address (what a browser does with a redirect), its body.
    static std::string ServerRequestTo(const std::string& url) {
        CURL* c = curl_easy_init();
        std::string body;
        curl_easy_setopt(c, CURLOPT_URL, url.c_str());
        // Bounds the request to ten seconds, so a test that joins the thread making it cannot hang
        // there.
        curl_easy_setopt(c, CURLOPT_TIMEOUT, 10L);
        // This request runs on a second thread, where curl must not use signals for its timeouts.
        curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
        // The plus sign turns the lambda into a plain function pointer. curl_easy_setopt takes
        // variable arguments and could not convert the lambda itself.
        curl_easy_setopt(
            c, CURLOPT_WRITEFUNCTION, +[](char* p, size_t size, size_t n, void* out) {
                static_cast<std::string*>(out)->append(p, size * n);
                // curl treats any other count than the one it passed in as a write error and ends
                // the transfer.
                return size * n;
            });
        curl_easy_setopt(c, CURLOPT_WRITEDATA, &body);
        // The result is not looked at: a request that fails gives back whatever body had arrived,
        // possibly none.
        curl_easy_perform(c);
        curl_easy_cleanup(c);
        return body;
    }

    // Returns a copy made under the lock, so a test can search it while the game goes on logging.
    std::string GameLog() {
        std::lock_guard lock(logMutex);
        return gameLog;
    }

    // Sends the device check straight to the server, past the game, so a test can pair any user id
    // with any token.
    std::string ServerCheck(const std::string& fbId, const std::string& token) {
        return ServerRequest("/ApisList/checkdevice",
                             {{"FbId", fbId}, {"DeviceId", "attacker"}, {"IdToken", token}});
    }

    std::unique_ptr<oidc::LocalIssuer> social, apple;
    std::string serverAudience = kClient;
    std::vector<std::string> browserEnv;
    std::vector<pid_t> browsers;
    // Grows only in OpenScriptedBrowser after a successful start, so it counts browsers and not
    // clicks.
    int opened = 0;
    Log::Sink previousSink;
    std::mutex logMutex;
    std::string gameLog;
};

// One account goes through three runs of the game: sign-up on device-1, a refusal on device-2
// while the first session still counts as online, and a direct sign-in back on device-1.
// BrowserUser is called once, so all three browsers sign in as fb-1001.
TEST_F(SocialSignInTest, ANewSocialUserChoosesAUserNameAndLandsOnTheMainMenuAndNextTimeSignsInDirectly) {
    // This account makes the name "Taken" collide further down, which also shows that the
    // comparison ignores case.
    SignUpOnServer("taken", "pw-1", "other-device");
    AtSignIn();
    BrowserUser("fb-1001", "Robin Social", "robin@example.com");
    Click("Login/ConnectWithFacebook");
    ASSERT_TRUE(WaitFor("UserNamePopUp", 60)) << "popup: " << PopupText();
    EXPECT_EQ(opened, 1);
    EXPECT_EQ(Global::MyProfile->fbId, "fb-1001");
    // Only the first word of "Robin Social" becomes the name.
    EXPECT_EQ(Global::MyProfile->name, "Robin");
    EXPECT_EQ(Global::MyProfile->emailId, "robin@example.com");
    EXPECT_EQ(Global::MyProfile->pictureIndex, 4);
    ASSERT_TRUE(Global::MyProfile->picture);
    EXPECT_GT(Global::MyProfile->picture->width(), 8);

    // An empty name only shows the note; a taken one keeps the screen open with "choose another".
    Click("UserNamePopUp/Panel/Buttons/Submit");
    EXPECT_EQ(driver->Text("UserNamePopUp/Panel/CheckUserNameText"), Global::Text("TID_UsernameEmpty"));
    Type("UserNamePopUp/Panel/UserNameInput", "Taken");
    Click("UserNamePopUp/Panel/Buttons/Submit");
    // The empty name raised no popup, so the first text to appear here is the answer to "Taken".
    ASSERT_TRUE(RunUntil([&] { return !PopupText().empty(); }));
    EXPECT_EQ(PopupText(), Global::Text("TID_UserNameAlredyTaken") + "\n" + Global::Text("TID_ChooseA"));
    EXPECT_EQ(driver->Text("UserNamePopUp/Panel/CheckUserNameText"), Global::Text("TID_ChooseA"));
    Click("APIErrorPopUp/Panel/Buttons/Ok");
    EXPECT_TRUE(driver->Visible("UserNamePopUp"));

    Type("UserNamePopUp/Panel/UserNameInput", "robin");
    Click("UserNamePopUp/Panel/Buttons/Submit");
    ASSERT_TRUE(WaitFor("MainMenu", 60)) << "popup: " << PopupText();
    EXPECT_FALSE(driver->Visible("UserNamePopUp"));
    EXPECT_FALSE(driver->Visible("Login"));
    EXPECT_TRUE(Global::IsLoggedIn());
    EXPECT_EQ(Global::MyProfile->userName, "robin");
    ASSERT_TRUE(WaitFor("Tutorial")) << "a new account's first main menu shows the tutorial";
    SkipTutorial();
    // Instance is tested before it is used because the condition may run before it exists.
    ASSERT_TRUE(RunUntil([] { return Global::Instance && Global::Instance->IsFinishLoad >= 2; }));
    // The own-profile fetch took this run's social picture instead of downloading it again.
    ASSERT_TRUE(FBLogIn::instance && FBLogIn::instance->fbData);
    // Compares the picture objects and not their pixels: a second download would give another
    // object, even with the same image.
    EXPECT_EQ(Global::MyProfile->picture, FBLogIn::instance->fbData->picture);
    EXPECT_EQ(Global::MyProfile->pictureIndex, 4);
    EXPECT_FALSE(app->prefs().GetString("facebooktoken").empty());
    auto account = srv->store().UserByFbId("fb-1001");
    ASSERT_TRUE(account);
    EXPECT_EQ(account->username, "robin");
    EXPECT_EQ(account->email, "robin@example.com");

    // On another device while this one is online, the account is active elsewhere.
    std::string idToken = SocialLogin::IdToken();
    StopGame();
    AtSignIn("device-2");
    Click("Login/ConnectWithFacebook");
    ASSERT_TRUE(RunUntil([&] { return PopupText() == Global::Text("TID_AlredyActive"); }, 60))
        << "popup: " << PopupText();
    Click("APIErrorPopUp/Panel/Buttons/Ok");
    // Closing the message has also dropped the social sign-in, so this device does not stay half
    // signed in.
    EXPECT_FALSE(SocialLogin::IsLoggedIn());
    StopGame();

    // Back on the first device, signed out: the account is found and the user signed in directly.
    LanguageChosen("device-1");
    StartGame("device-1");
    // Device-1 still has its session from the first run, so the main menu comes up without a
    // browser. The sign-out below is what leads back to the sign-in screen.
    ASSERT_TRUE(WaitFor("MainMenu", 60));
    ASSERT_TRUE(RunUntil([] { return Global::Instance && Global::Instance->IsFinishLoad >= 2; }));
    Click("MainMenu/LogOut");
    Click("LogOutPopUp/Panel/Buttons/Yes");
    ASSERT_TRUE(RunUntil([&] { return PopupText() == Global::Text("TID_SuccessfullyLoggedOut"); }));
    Click("APIErrorPopUp/Panel/Buttons/Ok");
    ASSERT_TRUE(WaitFor("Login"));
    Click("Login/ConnectWithFacebook");
    // A known user gets this message where a new one got the user name screen, and the main menu
    // follows only after its "Ok".
    ASSERT_TRUE(RunUntil([&] { return PopupText() == Global::Text("TID_DataReceived"); }, 60))
        << "popup: " << PopupText();
    EXPECT_FALSE(driver->Visible("UserNamePopUp"));
    EXPECT_EQ(Global::MyProfile->userName, "robin");
    Click("APIErrorPopUp/Panel/Buttons/Ok");
    ASSERT_TRUE(WaitFor("MainMenu"));
    EXPECT_TRUE(Global::IsLoggedIn());
    EXPECT_EQ(opened, 3) << "one browser per sign-in";
    // These are "taken" and "robin": the later sign-ins found the account and made no new one.
    EXPECT_EQ(AccountCount(), 2);

    // The first run's token, sent again by someone else, is refused: its sign-in is done.
    json replay = json::parse(ServerCheck("fb-1001", idToken));
    // The user id matches the token's, so the refusal must be the one for a used sign-in and not
    // the one for another user's token.
    EXPECT_EQ(replay["Response"]["Error"], true);
    EXPECT_EQ(replay["Response"]["Message"], "This sign-in has already been used. Please sign in again.");
}

// The browser does answer here, but with a refusal, and the game must tell that apart from a
// failed sign-in, which has a message of its own. No account may come of it.
TEST_F(SocialSignInTest, CancellingOnTheProvidersPageShowsTheCancelMessage) {
    AtSignIn();
    BrowserUser("fb-2", "Kim", "kim@example.com", "cancel");
    Click("Login/ConnectWithFacebook");
    ASSERT_TRUE(RunUntil([&] { return !PopupText().empty(); }, 60));
    EXPECT_EQ(PopupText(), Global::Text("TID_LoginCanceled"));
    EXPECT_FALSE(SocialLogin::IsLoggedIn());
    EXPECT_EQ(AccountCount(), 0);
}

TEST_F(SocialSignInTest, ANewAppleUserGivesANicknameAndTheCheckRunsAgain) {
    AtSignIn();
    ASSERT_TRUE(driver->Visible("Login/AppleSignIn")) << "a configured provider shows the Apple button";
    BrowserUser("apple-000123", "Noa Apple", "noa@relay.example");
    Click("Login/AppleSignIn");
    ASSERT_TRUE(WaitFor("Login/AppleUserNamePopup", 60)) << "popup: " << PopupText();
    EXPECT_FALSE(driver->Visible("APIPopUp")) << "the busy popup closes for the nickname";
    // The Apple user id is stored before the nickname is given, while there is no account yet.
    EXPECT_EQ(app->prefs().GetString("AppleUserId"), "apple-000123");

    // An empty nickname shows the note and leaves the popup open, so the same popup takes the real
    // one next.
    Click("Login/AppleUserNamePopup/NicknamePanel/Buttons/Submit");
    EXPECT_EQ(driver->Text("Login/AppleUserNamePopup/NicknamePanel/CheckNicknameText"),
              Global::Text("TID_UsernameEmpty"));
    Type("Login/AppleUserNamePopup/NicknamePanel/NicknameInput", "noa");
    Click("Login/AppleUserNamePopup/NicknamePanel/Buttons/Submit");
    ASSERT_TRUE(WaitFor("MainMenu", 60)) << "popup: " << PopupText();
    EXPECT_TRUE(Global::IsLoggedIn());
    EXPECT_EQ(opened, 1) << "the second check used the same token";
    ASSERT_TRUE(RunUntil([] { return Global::Instance && Global::Instance->IsFinishLoad >= 2; }));
    EXPECT_EQ(Global::MyProfile->userName, "noa");
    EXPECT_EQ(srv->store().UserByAppleSubject("apple-000123")->username, "noa");
    // The two log lines belong to the two checks: the first found no user name, and the second,
    // with the nickname, completed.
    std::string log = GameLog();
    EXPECT_NE(log.find("Apple Sign in UserNameMissing"), std::string::npos);
    EXPECT_NE(log.find("Apple Sign in Complete"), std::string::npos);
}

TEST_F(SocialSignInTest, WithoutAnAppleProviderTheButtonStaysHidden) {
    // AtSignIn is not used because it would set both issuers. The server still knows its
    // providers; only the game's settings lack them.
    PresetPrefs("device-1", [&](Prefs& p) { p.SetInt("LanguageSet", 1); });
    StartGame("device-1");
    ASSERT_TRUE(WaitFor("Login"));
    EXPECT_FALSE(driver->Visible("Login/AppleSignIn"));
    // And the route itself answers at once as a platform without it does.
    Click("Login/ConnectWithFacebook");
    ASSERT_TRUE(RunUntil([&] { return !PopupText().empty(); }));
    EXPECT_EQ(PopupText(), Global::Text("TID_LoginFailed"));
    // The failure comes before any browser is opened.
    EXPECT_EQ(opened, 0);
}

TEST_F(SocialSignInTest, AnAnswerOnTheLoopbackPortWithAnotherStateIsNotTaken) {
    AtSignIn();
    // Someone else's page sends the browser to the game's port with a code of its own.
    std::thread forger;
    // Takes the place of the fixture's handler, so the script never runs. Returning true makes the
    // game believe a browser is open and wait for its answer.
    Browser::SetHandler([&](const std::string& url) {
        // The 13 is the length of "redirect_uri=". The value then ends at the next "&", or at the
        // end of the URL if none follows.
        std::string redirect = url.substr(url.find("redirect_uri=") + 13);
        redirect = redirect.substr(0, redirect.find('&'));
        for (size_t at; (at = redirect.find("%3A")) != std::string::npos;)
            redirect.replace(at, 3, ":");
        for (size_t at; (at = redirect.find("%2F")) != std::string::npos;)
            redirect.replace(at, 3, "/");
        // The request needs its own thread, since the game can only answer after this handler has
        // returned. The address is captured by copy because the local string is gone by then.
        forger =
            std::thread([this, redirect] { ServerRequestTo(redirect + "?code=forged&state=not-the-games"); });
        return true;
    });
    Click("Login/ConnectWithFacebook");
    ASSERT_TRUE(RunUntil([&] { return !PopupText().empty(); }, 60));
    // A std::thread must be joined before it is destroyed, or the program terminates.
    forger.join();
    EXPECT_EQ(PopupText(), Global::Text("TID_LoginFailed"));
    EXPECT_FALSE(SocialLogin::IsLoggedIn());
    EXPECT_TRUE(social->Issued().empty()) << "no code was exchanged";
}

// The issuer still mints tokens for kClient while the server expects "another-game", so the
// signature and the user are right and the audience alone is wrong.
struct WrongAudienceTest : SocialSignInTest {
    WrongAudienceTest() { serverAudience = "another-game"; }
};

TEST_F(WrongAudienceTest, TokensTheServerRefusesShowTheServerMessageAndLogTheReason) {
    AtSignIn();
    BrowserUser("fb-3", "Lee", "lee@example.com");
    Click("Login/ConnectWithFacebook");
    ASSERT_TRUE(RunUntil([&] { return !PopupText().empty(); }, 60));
    // The player sees only the general error; the reason is looked for in the game's log.
    EXPECT_EQ(PopupText(), Global::Text("TID_ServerError") + "\n" + Global::Text("TID_PleaseTryAgain"));
    EXPECT_NE(GameLog().find(server::TokenFaultMessage(server::TokenFault::WrongAudience)),
              std::string::npos);
    // Its "Ok" signs out of the social network and shows the sign-in screen.
    Click("APIErrorPopUp/Panel/Buttons/Ok");
    EXPECT_FALSE(SocialLogin::IsLoggedIn());
    EXPECT_TRUE(driver->Visible("Login"));
    EXPECT_EQ(AccountCount(), 0);
}

TEST_F(SocialSignInTest, RefusedTokensGetTheDocumentedMessageAndNoTokenReachesTheLogs) {
    // The sign-up line is expected in the server's log below, so the level is set to Info first.
    // The capture starts before the game does and so covers the whole sign-in.
    server::SetLogLevel(server::LogLevel::Info);
    testing::internal::CaptureStderr();
    AtSignIn();
    BrowserUser("fb-4", "Ari", "ari@example.com");
    Click("Login/ConnectWithFacebook");
    ASSERT_TRUE(WaitFor("UserNamePopUp", 60)) << "popup: " << PopupText();
    Type("UserNamePopUp/Panel/UserNameInput", "ari");
    Click("UserNamePopUp/Panel/Buttons/Submit");
    ASSERT_TRUE(WaitFor("MainMenu", 60)) << "popup: " << PopupText();
    std::string gameToken = SocialLogin::IdToken();
    std::string accessToken = SocialLogin::CurrentAccessToken().value_or("");
    ASSERT_FALSE(gameToken.empty());

    // These claims are right for fb-4 and the nonce has not been used, so each refusal below has
    // one cause, the change made to the copy.
    oidc::TokenClaims fresh;
    fresh.subject = "fb-4";
    fresh.nonce = "e2e-fresh";
    fresh.audience = kClient;
    // Works on a copy of fresh, so the change for one case does not carry over to the next. The
    // copies share a nonce, and the last case still expects the message about the user: refused
    // tokens must not use the nonce up.
    auto variant = [&](auto change) {
        oidc::TokenClaims t = fresh;
        change(t);
        return social->MintIdToken(t);
    };
    // The expiry is in milliseconds since the epoch. The expired case takes off 3600'000, which is
    // one hour.
    int64_t now = std::chrono::duration_cast<std::chrono::milliseconds>(
                      std::chrono::system_clock::now().time_since_epoch())
                      .count();
    struct Case {
        const char* what;
        std::string fbId, token, message;
    };
    std::vector<Case> cases = {
        {"bad signature", "fb-4", variant([](oidc::TokenClaims& t) { t.strayKey = true; }),
         server::TokenFaultMessage(server::TokenFault::BadSignature)},
        {"another audience", "fb-4", variant([](oidc::TokenClaims& t) { t.audience = "another-game"; }),
         server::TokenFaultMessage(server::TokenFault::WrongAudience)},
        {"expired", "fb-4", variant([&](oidc::TokenClaims& t) { t.expiresAtMs = now - 3600'000; }),
         server::TokenFaultMessage(server::TokenFault::Expired)},
        {"replayed nonce", "fb-4", gameToken, "This sign-in has already been used. Please sign in again."},
        {"another user id", "fb-5", variant([](oidc::TokenClaims&) {}),
         "The sign-in token belongs to another user."},
    };
    // The check bypasses the game, so these tokens can only show up in the server's log.
    for (const auto& c : cases) {
        json r = json::parse(ServerCheck(c.fbId, c.token));
        EXPECT_EQ(r["Response"]["Error"], true) << c.what;
        EXPECT_EQ(r["Response"]["Message"], c.message) << c.what;
        EXPECT_FALSE(r["Response"].contains("SessionToken")) << c.what;
    }
    // Read after the cases, so the lines written while refusing them are searched too.
    std::string serverLog = testing::internal::GetCapturedStderr();
    server::SetLogLevel(server::LogLevel::Warn);
    std::string gameLog = GameLog();
    // These two lines show that both logs really recorded the sign-in. Without them the searches
    // below would also pass on empty logs.
    ASSERT_NE(gameLog.find("[SocialLogin] signed in"), std::string::npos);
    ASSERT_NE(serverLog.find("signed up through the social network"), std::string::npos);
    for (const std::string& secret : {gameToken, accessToken, app->prefs().GetString("facebooktoken")}) {
        // An empty string is found in every text, so a missing token has to stop the test here and
        // not look like a leak.
        ASSERT_FALSE(secret.empty());
        EXPECT_EQ(gameLog.find(secret), std::string::npos) << "game log holds a token";
        EXPECT_EQ(serverLog.find(secret), std::string::npos) << "server log holds a token";
    }
    for (const auto& c : cases)
        EXPECT_EQ(serverLog.find(c.token), std::string::npos) << c.what;
}

}  // namespace
