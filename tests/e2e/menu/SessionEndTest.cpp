// A session that ends away from the game (a password reset, an admin disable, the account deleted on another
// device, a sign-in on another device) never leaves the game stuck: its next heartbeat takes it to the
// sign-in screen with the message of a sign-in elsewhere, and a sign-out before that succeeds. The real game
// on a headless application in virtual time against a real server whose clock the test moves.
#include <gtest/gtest.h>

#include <curl/curl.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <thread>

#include "e2e/support/MenuSupport.h"
#include "server/Admin.h"
#include "server/api/Context.h"
#include "services/Global.h"

using namespace rv;
using namespace rv::test;
using nlohmann::json;

namespace {

class SessionEndTest : public MenuTest {
protected:
    std::shared_ptr<server::Clock> ServerClock() override { return clock; }

    // The game signed up through its screens, at the main menu, and its heartbeat just answered: the test
    // acts before the next one (10 s of the game's time away).
    void AtMainMenu(const std::string& name) {
        LanguageChosen(name);
        StartGame(name);
        ASSERT_TRUE(WaitFor("Login"));
        SignUpThroughScreens(name, kPassword);
        SkipTutorial();
        userId = Global::MyProfile->userId;
        ASSERT_FALSE(userId.empty());
        clock->Advance(1);
        int64_t id = std::stoll(userId);
        ASSERT_TRUE(RunUntil([&] {
            auto seen = srv->api().presence.Get(id);
            return seen && seen->lastSeenMs == clock->NowMs();
        })) << "no heartbeat";
        app->RunFor(0.5);  // its answer arrives
    }

    // Another device signs in to the account (once this game's heartbeat is old enough); its token.
    std::string SignInElsewhere(const std::string& name) {
        clock->Advance(srv->config().onlineWindowMs() + 1);
        json r = json::parse(
            ServerRequest("/ApisList/signIn",
                          {{"Username", name}, {"Password", kPassword}, {"DeviceId", "other-phone"}}),
            nullptr, false);
        EXPECT_EQ(r["Response"].value("Status", -1), 1) << r.dump();
        return r["Response"].value("SessionToken", "");
    }

    void ResetPassword(const std::string& name) {
        ServerRequest("/ApisList/forgotPassword?Email=" + name + "%40example.com", {});
        std::string mail;
        for (int i = 0; i < 500 && mail.empty(); ++i) {
            std::error_code ec;
            for (const auto& e : std::filesystem::directory_iterator(dir / "outbox", ec)) {
                std::ifstream in(e.path());
                std::stringstream ss;
                ss << in.rdbuf();
                if (ss.str().find("To: " + name + "@example.com") != std::string::npos) mail = ss.str();
            }
            if (mail.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        size_t at = mail.find("token=");
        ASSERT_NE(at, std::string::npos) << "no reset mail";
        std::string page = ServerRequest(
            "/reset-password",
            {{"token", mail.substr(at + 6, 64)}, {"password", "new pw"}, {"confirm", "new pw"}});
        ASSERT_NE(page.find("changed"), std::string::npos) << page;
    }

    void Disable(const std::string& name) {
        std::ostringstream out, err;
        ASSERT_EQ(server::RunAdmin(srv->store(), {"disable", name}, out, err), 0) << err.str();
        clock->Advance(srv->config().sessionCacheMs + 1);  // the admin tool is another process
    }

    void DeleteElsewhere(const std::string& name) {
        std::string token = SignInElsewhere(name);
        CURL* c = curl_easy_init();
        curl_slist* headers = curl_slist_append(nullptr, ("Authorization: Bearer " + token).c_str());
        curl_easy_setopt(c, CURLOPT_URL, (serverAddress() + "/v2/users/" + userId).c_str());
        curl_easy_setopt(c, CURLOPT_CUSTOMREQUEST, "DELETE");
        curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers);
        curl_easy_setopt(c, CURLOPT_NOBODY, 1L);
        long status = 0;
        if (curl_easy_perform(c) == CURLE_OK) curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status);
        curl_slist_free_all(headers);
        curl_easy_cleanup(c);
        ASSERT_EQ(status, 200);
        ASSERT_EQ(AccountCount(), 0);
    }

    // The next heartbeat signs the game out: the message of a sign-in elsewhere, then the sign-in screen.
    void TheHeartbeatSignsOut() {
        ASSERT_TRUE(RunUntil([&] { return PopupText() == Global::Text("TID_AlredyLogin"); }, 30))
            << "popup: '" << PopupText() << "'";
        EXPECT_FALSE(Global::IsLoggedIn());
        Click("APIErrorPopUp/Panel/Buttons/Ok");
        ASSERT_TRUE(WaitFor("Login"));
        EXPECT_FALSE(driver->Visible("MainMenu"));
    }

    // Signing out from the main menu succeeds and shows the sign-in screen.
    void ASignOutSucceeds() {
        Click("MainMenu/LogOut");
        Click("LogOutPopUp/Panel/Buttons/Yes");
        ASSERT_TRUE(RunUntil([&] { return PopupText() == Global::Text("TID_SuccessfullyLoggedOut"); }))
            << "popup: '" << PopupText() << "'";
        Click("APIErrorPopUp/Panel/Buttons/Ok");
        ASSERT_TRUE(WaitFor("Login"));
        EXPECT_FALSE(Global::IsLoggedIn());
        EXPECT_FALSE(driver->Visible("MainMenu"));
    }

    // Both ways out, each on an account of its own: the session ended by `end`.
    void BothWaysOut(const std::function<void(const std::string& name)>& end) {
        {
            SCOPED_TRACE("the heartbeat");
            AtMainMenu("waiter");
            end("waiter");
            TheHeartbeatSignsOut();
        }
        {
            SCOPED_TRACE("a sign-out");
            AtMainMenu("leaver");
            end("leaver");
            ASignOutSucceeds();
        }
    }

    static constexpr const char* kPassword = "old password";
    std::shared_ptr<server::ManualClock> clock = std::make_shared<server::ManualClock>();
    std::string userId;
};

TEST_F(SessionEndTest, APasswordResetSignsTheGameOut) {
    BothWaysOut([&](const std::string& name) { ResetPassword(name); });
}

TEST_F(SessionEndTest, AnAdminDisableSignsTheGameOut) {
    BothWaysOut([&](const std::string& name) { Disable(name); });
}

TEST_F(SessionEndTest, TheAccountDeletedOnAnotherDeviceSignsTheGameOut) {
    BothWaysOut([&](const std::string& name) { DeleteElsewhere(name); });
}

TEST_F(SessionEndTest, ASignInOnAnotherDeviceSignsTheGameOut) {
    BothWaysOut([&](const std::string& name) { SignInElsewhere(name); });
}

}  // namespace
