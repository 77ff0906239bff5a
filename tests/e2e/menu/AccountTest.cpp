// The sign-in screens against a real server: a new account (only with the privacy policy accepted), the
// tutorial that the first main menu shows, sign-out and sign-in again, the field notes of a sign-in, the
// password reminder, an account moved from another device, and the deletion of an account.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "e2e/support/MenuSupport.h"
#include "online/RoomManager.h"
#include "platform/ui/EventSystem.h"
#include "platform/ui/Widgets.h"
#include "screens/account/DeleteUserPopup.h"
#include "screens/account/LoginUI.h"
#include "screens/startup/SplashUI.h"
#include "services/ApiList.h"
#include "services/Global.h"

using namespace rv;
using namespace rv::test;

namespace {

struct AccountTest : MenuTest {
    // The game on a device whose language is chosen, at the sign-in screen.
    void AtSignIn(const std::string& device = "device-1") {
        LanguageChosen(device);
        StartGame(device);
        ASSERT_TRUE(WaitFor("Login"));
    }
    void SignIn(const std::string& name, const std::string& password) {
        if (!name.empty()) Type("Login/Panel/UserNameInput", name);
        if (!password.empty()) Type("Login/Panel/PasswordInput", password);
        Click("Login/Panel/SignIn");
    }
    std::string Note(const std::string& path) { return driver->Text(path); }
    bool Reported(const std::string& name) {
        for (auto& line : Events())
            if (line.find("\"" + name + "\"") != std::string::npos) return true;
        return false;
    }
};

TEST_F(AccountTest, ANewAccountNeedsThePrivacyPolicyAndTheFirstMenuShowsTheTutorialOnce) {
    AtSignIn();
    Click("Login/Panel/CreateNewAccount");
    EXPECT_TRUE(Reported("Event_NewAccount"));
    EXPECT_TRUE(Reported("NewAccount:Create"));
    Type("CreateNewAccountPopUp/Panel/EmailInput", "First.Timer@example.com");
    Type("CreateNewAccountPopUp/Panel/UserNameInput", "firsttimer");
    Type("CreateNewAccountPopUp/Panel/PasswordInput", "a good secret");

    // Not accepted: "Submit" sends nothing, and the note at the box says why.
    Click("CreateNewAccountPopUp/Panel/Buttons/Submit");
    driver->Advance(3);
    EXPECT_EQ(Note("CreateNewAccountPopUp/Panel/Privacy/CheckPrivacyText"),
              Global::Text("TID_PrivacyPolicyMustBeAccepted"));
    EXPECT_FALSE(driver->Visible("APIPopUp"));
    EXPECT_FALSE(driver->Visible("APIErrorPopUp"));
    EXPECT_TRUE(driver->Visible("CreateNewAccountPopUp"));
    EXPECT_EQ(AccountCount(), 0);

    Click("CreateNewAccountPopUp/Panel/Privacy/PrivacyToggle");
    Click("CreateNewAccountPopUp/Panel/Buttons/Submit");
    ASSERT_TRUE(RunUntil([&] { return PopupText() == Global::Text("TID_RegisteredSuccessfully"); }))
        << "popup: " << PopupText();
    EXPECT_EQ(AccountCount(), 1);
    Click("APIErrorPopUp/Panel/Buttons/Ok");
    ASSERT_TRUE(WaitFor("MainMenu"));
    EXPECT_TRUE(Global::IsLoggedIn());
    ASSERT_TRUE(WaitFor("Tutorial")) << "a new account's first main menu shows the tutorial";
    EXPECT_EQ(app->prefs().GetInt("firstTime"), 1);
    SkipTutorial();
    EXPECT_FALSE(driver->Visible("Tutorial"));
    ASSERT_TRUE(RunUntil([] { return Global::Instance && Global::Instance->IsFinishLoad >= 2; }));

    // Signing out ...
    Click("MainMenu/LogOut");
    Click("LogOutPopUp/Panel/Buttons/Yes");
    ASSERT_TRUE(RunUntil([&] { return PopupText() == Global::Text("TID_SuccessfullyLoggedOut"); }))
        << "popup: " << PopupText();
    Click("APIErrorPopUp/Panel/Buttons/Ok");
    ASSERT_TRUE(WaitFor("Login"));
    EXPECT_FALSE(driver->Visible("MainMenu"));
    EXPECT_FALSE(Global::IsLoggedIn());
    // ... and in again: the main menu, without the tutorial this time.
    SignIn("firsttimer", "a good secret");
    ASSERT_TRUE(WaitFor("MainMenu"));
    EXPECT_FALSE(driver->Visible("Login"));
    driver->Advance(1);
    EXPECT_FALSE(driver->Visible("Tutorial"));
    EXPECT_EQ(Global::MyProfile->userName, "firsttimer");
}

TEST_F(AccountTest, TheSignInNotesSayWhatIsWrong) {
    SignUpOnServer("noted", "right password", "elsewhere");
    AtSignIn();
    struct Case {
        const char* what;
        std::string name, password;
        const char* userNameNote;  // text ids; "" for no note
        const char* passwordNote;
    } cases[] = {
        {"both fields empty", "", "", "TID_UsernameEmpty", ""},
        {"no password", "noted", "", "", "TID_PasswordEmpty"},
        {"a wrong password", "noted", "wrong password", "TID_CheckUserName", "TID_CheckPassword"},
        {"an unknown user", "nobody", "right password", "TID_CheckUserName", "TID_CheckPassword"},
    };
    auto text = [](const char* tid) { return *tid ? Global::Text(tid) : std::string(); };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        StartGame("device-1");
        ASSERT_TRUE(WaitFor("Login"));
        SignIn(c.name, c.password);
        ASSERT_TRUE(RunUntil(
            [&] {
                return Note("Login/Panel/CheckUserNameText") == text(c.userNameNote) &&
                       Note("Login/Panel/CheckPasswordText") == text(c.passwordNote);
            },
            10))
            << "notes: '" << Note("Login/Panel/CheckUserNameText") << "' / '"
            << Note("Login/Panel/CheckPasswordText") << "'";
        EXPECT_FALSE(Global::IsLoggedIn());
        EXPECT_FALSE(driver->Visible("MainMenu"));
    }
}

TEST_F(AccountTest, TabMovesBetweenTheFieldsAndEnterInThePasswordSignsIn) {
    SignUpOnServer("keyboarder", "typed fast", "elsewhere");
    AtSignIn();
    Type("Login/Panel/UserNameInput", "keyboarder");
    driver->PressKey(Key::Tab);
    auto* password = driver->Find("Login/Panel/PasswordInput")->GetComponent<InputField>();
    ASSERT_TRUE(password->isFocused());
    InputEvent text;
    text.type = InputEvent::Type::Text;
    text.text = "typed fast";
    app->events().Inject(text);
    app->RunFrame();
    EXPECT_EQ(password->text(), "typed fast");
    driver->PressKey(Key::Enter);
    ASSERT_TRUE(WaitFor("MainMenu"));
    EXPECT_EQ(Global::MyProfile->userName, "keyboarder");
}

TEST_F(AccountTest, ThePasswordReminderChecksTheAddressAndMailsALink) {
    SignUpOnServer("forgetful", "lost it", "elsewhere");
    AtSignIn();
    Click("Login/Panel/ForgotPassword");
    EXPECT_TRUE(Reported("Account:ForgetPassword"));
    Type("ForgotPasswordPopUp/Panel/EmailInput", "forgetful@Example.com");
    Click("ForgotPasswordPopUp/Panel/Buttons/GetPassword");
    EXPECT_EQ(Note("ForgotPasswordPopUp/Panel/CheckEmailText"), Global::Text("TID_InvalidEmail"));
    EXPECT_FALSE(driver->Visible("APIPopUp"));

    Type("ForgotPasswordPopUp/Panel/EmailInput", "forgetful@example.com");
    Click("ForgotPasswordPopUp/Panel/Buttons/GetPassword");
    EXPECT_EQ(Note("ForgotPasswordPopUp/Panel/CheckEmailText"), "");
    ASSERT_TRUE(RunUntil([&] { return !PopupText().empty(); }));
    Click("APIErrorPopUp/Panel/Buttons/Ok");
    app->RunFrame();
    EXPECT_FALSE(driver->Visible("ForgotPasswordPopUp"));
    EXPECT_TRUE(driver->Visible("Login"));
    // The server writes mail on a worker thread of its own: wait for the file rather than race it.
    auto mails = [&] {
        size_t n = 0;
        std::error_code ec;
        for (auto& e : std::filesystem::directory_iterator(dir / "outbox", ec)) n += e.is_regular_file();
        return n;
    };
    for (int i = 0; i < 500 && mails() < 1; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(mails(), 1u);
}

TEST_F(AccountTest, AnAccountMovedFromAnotherDeviceOpensTheMainMenu) {
    SignUpOnServer("mover", "moving pw", "old-phone");
    AtSignIn("new-phone");
    Click("Login/Panel/TransferOldAccount");
    Type("TransferOldAccountPopUp/Panel/UserNameInput", "mover");
    Type("TransferOldAccountPopUp/Panel/PasswordInput", "moving pw");
    Click("TransferOldAccountPopUp/Panel/Buttons/Submit");
    ASSERT_TRUE(WaitFor("MainMenu"));
    EXPECT_FALSE(driver->Visible("Login"));
    EXPECT_FALSE(driver->Visible("TransferOldAccountPopUp"));
    EXPECT_FALSE(Global::MyProfile->userId.empty());
    // The device now holds the account: the next start goes straight to the main menu.
    StartGame("new-phone");
    ASSERT_TRUE(RunUntil([&] { return app->activeScene() == "UIs" && driver->Visible("MainMenu"); }));
}

TEST_F(AccountTest, DeletingTheAccountSignsOutFirstAndRemovesIt) {
    AtSignIn();
    SignUpThroughScreens("shortlived", "bye bye");
    SkipTutorial();
    ASSERT_EQ(AccountCount(), 1);
    // The own profile screen opens this popup; it comes with the profile screens.
    DeleteUserPopup::ShowUI();
    Click("DeleteUserPopUp/Panel/Buttons/Yes");
    ASSERT_TRUE(RunUntil([&] { return PopupText() == Global::Text("TID_SuccessfullyDeleteUser"); }))
        << "popup: " << PopupText();
    Click("APIErrorPopUp/Panel/Buttons/Ok");
    app->RunFrame();
    EXPECT_FALSE(driver->Visible("DeleteUserPopUp"));
    EXPECT_TRUE(driver->Visible("Login"));
    EXPECT_FALSE(driver->Visible("MainMenu"));
    EXPECT_FALSE(Global::IsLoggedIn());
    EXPECT_EQ(AccountCount(), 0);
}

}  // namespace

namespace {

// A sign-in that reports a running table goes to the rejoin, which signs the session in itself and hands the
// table to the table service: its waiting table opens for that table (the sign-in is faked here, so the
// table's own answers are not looked at).
TEST_F(AccountTest, ASignInAtARunningTableGoesToTheRejoin) {
    FakeEndpoint fake([](const std::string& path) -> FakeEndpoint::Reply {
        if (path.rfind("/ApisList/signIn", 0) == 0)
            return {200, R"({"Response": {"Error": false, "Status": 1, "UserId": "7", "RoomId": "55"}})"};
        return {200,
                R"({"Response": {"Error": false, "UserData": {"UserId": "7", "Username": "rejoiner"}}})"};
    });
    AtSignIn();
    ApiList::SignIn = fake.address() + "/ApisList/signIn";
    ApiList::GetProfile = fake.address() + "/v2/users/";
    SignIn("rejoiner", "any password");
    ASSERT_TRUE(RunUntil([&] { return driver->Visible("WaitingTable"); }));
    EXPECT_EQ(RoomManager::SelectedRoom->RoomID, "55");
    EXPECT_TRUE(Global::IsLoggedIn());
    EXPECT_EQ(Global::MyProfile->userId, "7");
    EXPECT_FALSE(driver->Visible("Splash"));
    EXPECT_FALSE(driver->Visible("Login"));
}

}  // namespace
