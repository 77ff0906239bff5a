// The sign-in screens against a scripted server, for replies and details that the real server's tests do
// not reach: a request refused for coming too often, blanks around a typed user name, the privacy box, and
// the messages that report a finished sign-out or sign-up.
#include <gtest/gtest.h>

#include <map>
#include <mutex>

#include "client/screens/ScreensTestSupport.h"
#include "client/services/ScriptedServer.h"
#include "core/ScoreManager.h"
#include "platform/TestDriver.h"
#include "platform/http/Http.h"
#include "platform/ui/Graphic.h"
#include "platform/ui/Widgets.h"
#include "screens/GameScenes.h"
#include "screens/account/CreateNewAccountUI.h"
#include "screens/account/LoginUI.h"
#include "screens/common/UiCommon.h"
#include "screens/menu/MainMenuUI.h"
#include "screens/startup/MenuScenes.h"
#include "services/Api.h"
#include "services/ApiErrorUI.h"
#include "services/ApiList.h"
#include "services/Global.h"

using namespace rv;

namespace {

struct AccountScreens : ::testing::Test {
    std::mutex m;
    std::map<std::string, std::string> replies;  // path -> body; "{}" for the rest
    test::ScriptedServer server{[this](const test::RecordedRequest& rq) {
        std::lock_guard l(m);
        auto it = replies.find(rq.Path());
        return test::ScriptedReply{200, it == replies.end() ? "{}" : it->second};
    }};
    Application app{test::Options("account-screens")};
    TestDriver driver{app};

    void SetUp() override {
        ScoreManager::AllowShowRateUs = false;
        Global::LoadLanguage("English");
        ApiList::SetServerAddress(server.Url());
        test::LoadBlankMenuScene(app);
    }
    void TearDown() override {
        Global::SetIsLoggedIn(false);
        Global::MyProfile = std::make_shared<ProfileInfo>();
        ApiList::SetServerAddress(ApiList::DefaultServerAddress);
    }
    GameObject* UIRoot() { return app.world().FindObject("UIRoot"); }
    void Reply(const std::string& path, const std::string& body) {
        std::lock_guard l(m);
        replies[path] = body;
    }
    std::vector<test::RecordedRequest> RequestsTo(const std::string& path) {
        std::vector<test::RecordedRequest> out;
        for (auto& r : server.Requests())
            if (r.Path() == path) out.push_back(r);
        return out;
    }
    std::string PopupText() {
        return ApiErrorUI::IsShown() && ApiErrorUI::instance->messageText
                   ? ApiErrorUI::instance->messageText->text()
                   : std::string();
    }
    void Type(const std::string& path, const std::string& text) {
        ASSERT_TRUE(driver.Type(path, text)) << driver.lastError();
    }
    void Click(const std::string& path) { ASSERT_TRUE(driver.Click(path)) << driver.lastError(); }
    // Fills the new-account form (its user name field left, so that the name is checked) with the box
    // ticked or not.
    void FillNewAccount(const std::string& userName, bool tick) {
        CreateNewAccountUI::ShowUI();
        app.RunFrame();
        Type("CreateNewAccountPopUp/Panel/EmailInput", "ann@example.com");
        Type("CreateNewAccountPopUp/Panel/UserNameInput", userName);
        driver.PressKey(Key::Enter);
        Type("CreateNewAccountPopUp/Panel/PasswordInput", "a secret");
        driver.PressKey(Key::Enter);
        ASSERT_TRUE(driver.RunUntil([&] { return !RequestsTo("/v2/users").empty(); }, 5));
        if (tick) Click("CreateNewAccountPopUp/Panel/Privacy/PrivacyToggle");
    }
};

// The forms that send a user name and a password, each reached from the sign-in screen.
struct Form {
    const char* what;
    const char* path;  // of the server call
    std::function<void(AccountScreens&, const std::string& userName)> submit;
};

std::vector<Form> Forms() {
    return {
        {"sign-in", "/ApisList/signIn",
         [](AccountScreens& t, const std::string& name) {
             LoginUI::ShowUI();
             t.app.RunFrame();
             t.Type("Login/Panel/UserNameInput", name);
             t.Type("Login/Panel/PasswordInput", "a secret");
             t.Click("Login/Panel/SignIn");
         }},
        {"transfer", "/ApisList/transferAccount",
         [](AccountScreens& t, const std::string& name) {
             LoginUI::ShowUI();
             t.app.RunFrame();
             t.Click("Login/Panel/TransferOldAccount");
             t.Type("TransferOldAccountPopUp/Panel/UserNameInput", name);
             t.Type("TransferOldAccountPopUp/Panel/PasswordInput", "a secret");
             t.Click("TransferOldAccountPopUp/Panel/Buttons/Submit");
         }},
        {"sign-up", "/ApisList/signUp",
         [](AccountScreens& t, const std::string& name) {
             t.FillNewAccount(name, true);
             t.Click("CreateNewAccountPopUp/Panel/Buttons/Submit");
         }},
    };
}

TEST_F(AccountScreens, ARequestRefusedForComingTooOftenShowsTheServersReasonOnEveryForm) {
    const std::string why = "Too many attempts from your address. Please wait 4 minutes and try again.";
    struct Refusal {
        const char* what;
        std::string envelope;
        std::string shown;
    } refusals[] = {
        {"too often", R"({"Error": true, "Status": 429, "Message": ")" + why + R"("})", why},
        {"any other refusal", R"({"Error": true, "Status": 500, "Message": "database is locked"})",
         Api::ServerMessageText()},
    };
    for (const Form& f : Forms()) {
        for (const Refusal& r : refusals) {
            SCOPED_TRACE(std::string(f.what) + ", " + r.what);
            Reply(f.path, R"({"Response": )" + r.envelope + "}");
            f.submit(*this, "ann");
            ASSERT_TRUE(driver.RunUntil([&] { return !PopupText().empty(); }, 10));
            EXPECT_EQ(PopupText(), r.shown);
            EXPECT_FALSE(Global::IsLoggedIn());
            ApiErrorUI::Clean();
            for (auto& c : UIRoot()->children())
                GameObject::Destroy(c.get());
            app.RunFrame();
        }
    }
}

TEST_F(AccountScreens, AUserNameIsSentWithoutTheBlanksAroundItOnEveryPath) {
    Reply("/ApisList/signIn", R"({"Response": {"Error": false, "Status": 2}})");
    Reply("/ApisList/transferAccount", R"({"Response": {"Error": false, "Status": 2}})");
    Reply("/ApisList/signUp", R"({"Response": {"Error": false, "Status": 2}})");
    Reply("/v2/users", R"({"Response": {"Error": false, "Status": 0}})");
    for (const Form& f : Forms()) {
        SCOPED_TRACE(f.what);
        Global::MyProfile->userName.clear();
        f.submit(*this, "  ann\t ");
        // Until every request has its answer, a reply may still be on its way and would land on the next
        // form. The name kept must be this form's, not the last one's.
        ASSERT_TRUE(
            driver.RunUntil([&] { return !RequestsTo(f.path).empty() && Http::ActiveTransfers() == 0; }, 10));
        driver.Frame();
        EXPECT_EQ(test::ParseForm(RequestsTo(f.path).back().body)["Username"], "ann");
        // A refused sign-up keeps no name; every other form keeps the trimmed one.
        if (std::string(f.what) != "sign-up") {
            EXPECT_EQ(Global::MyProfile->userName, "ann");
        }
        EXPECT_NE(Global::MyProfile->userName, "  ann\t ");
        ApiErrorUI::Clean();
        for (auto& c : UIRoot()->children())
            GameObject::Destroy(c.get());
        app.RunFrame();
    }
    // The name check of the new-account form asked for the name as it is kept.
    auto checks = RequestsTo("/v2/users");
    ASSERT_FALSE(checks.empty());
    for (auto& c : checks)
        EXPECT_EQ(test::ParseForm(c.target.substr(c.target.find('?') + 1))["username"], "ann");

    // A name of blanks only is no name: the note says so and nothing is sent.
    const size_t before = server.Count();
    LoginUI::ShowUI();
    app.RunFrame();
    Type("Login/Panel/UserNameInput", "   ");
    EXPECT_EQ(driver.Text("Login/Panel/CheckUserNameText"), Global::Text("TID_UsernameEmpty"));
    Type("Login/Panel/PasswordInput", "a secret");
    Click("Login/Panel/SignIn");
    driver.Advance(1);
    EXPECT_EQ(driver.Text("Login/Panel/CheckUserNameText"), Global::Text("TID_UsernameEmpty"));
    EXPECT_EQ(server.Count(), before);
}

TEST_F(AccountScreens, CreateAccountWithThePrivacyBoxUntickedSaysItMustBeTicked) {
    Reply("/v2/users", R"({"Response": {"Error": false, "Status": 0}})");
    FillNewAccount("ann", false);
    const std::string note = "CreateNewAccountPopUp/Panel/Privacy/CheckPrivacyText";
    EXPECT_EQ(driver.Text(note), "");
    Click("CreateNewAccountPopUp/Panel/Buttons/Submit");
    driver.Advance(1);
    EXPECT_EQ(driver.Text(note), Global::Text("TID_PrivacyPolicyMustBeAccepted"));
    EXPECT_TRUE(RequestsTo("/ApisList/signUp").empty());
    // Ticked, the note goes and the form is sent.
    Click("CreateNewAccountPopUp/Panel/Privacy/PrivacyToggle");
    EXPECT_EQ(driver.Text(note), "");
    Click("CreateNewAccountPopUp/Panel/Buttons/Submit");
    EXPECT_TRUE(driver.RunUntil([&] { return !RequestsTo("/ApisList/signUp").empty(); }, 5));
}

// A message that reports something done has one button, and the back key does what it does: no way out of
// "You have signed out." leaves the player on the main menu, none of "Your account has been created."
// leaves the form up.
TEST_F(AccountScreens, TheMessagesThatReportADoneSignOutOrSignUpGoOnWhicheverWayTheyAreClosed) {
    Reply("/ApisList/logOut", R"({"Response": {"Error": false, "Status": 1}})");
    Reply("/ApisList/signUp", R"({"Response": {"Error": false, "Status": 1, "UserId": "7"}})");
    Reply("/v2/users", R"({"Response": {"Error": false, "Status": 0}})");
    for (const char* close : {"Ok", "back"}) {
        SCOPED_TRACE(close);
        auto answer = [&] {
            EXPECT_FALSE(driver.Visible("APIErrorPopUp/Panel/Buttons/Cancel"));
            if (std::string(close) == "back")
                driver.PressBack();
            else
                Click("APIErrorPopUp/Panel/Buttons/Ok");
            app.RunFrame();
        };

        Global::MyProfile->userId = "7";
        MainMenuUI::ShowUI();
        app.RunFrame();
        Click("MainMenu/LogOut");
        Click("LogOutPopUp/Panel/Buttons/Yes");
        ASSERT_TRUE(
            driver.RunUntil([&] { return PopupText() == Global::Text("TID_SuccessfullyLoggedOut"); }, 5));
        answer();
        EXPECT_FALSE(ApiErrorUI::IsShown());
        EXPECT_FALSE(driver.Visible("MainMenu"));
        EXPECT_FALSE(driver.Visible("LogOutPopUp"));
        EXPECT_TRUE(driver.Visible("Login"));
        EXPECT_TRUE(Global::MyProfile->userId.empty()) << "the ended session was not cleared";

        FillNewAccount("ann", true);
        Click("CreateNewAccountPopUp/Panel/Buttons/Submit");
        ASSERT_TRUE(
            driver.RunUntil([&] { return PopupText() == Global::Text("TID_RegisteredSuccessfully"); }, 5));
        answer();
        EXPECT_FALSE(ApiErrorUI::IsShown());
        EXPECT_FALSE(driver.Visible("CreateNewAccountPopUp"));
        EXPECT_TRUE(driver.Visible("MainMenu"));
        EXPECT_TRUE(Global::IsLoggedIn());
        Global::SetIsLoggedIn(false);
        for (auto& c : UIRoot()->children())
            GameObject::Destroy(c.get());
        app.RunFrame();
    }
}

}  // namespace
