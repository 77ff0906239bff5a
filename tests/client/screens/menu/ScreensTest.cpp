// Every screen of the start-up and menu scenes, in English and in Swedish: each builds from its template,
// and every label's text fits its box without running into another label of the same screen, under a
// picture drawn over it or into a control. With
// RUVAK_SCREENSHOT_DIR set, a 1280x720 picture of each is written there (docs/screenshots is made this way);
// otherwise only two are drawn, to check that drawing works, since encoding pictures is slow.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <set>
#include <unordered_set>

#include "client/screens/LabelChecks.h"
#include "client/screens/ScreensTestSupport.h"
#include "platform/Resources.h"
#include "platform/TestDriver.h"
#include "platform/ui/Graphic.h"
#include "platform/ui/Widgets.h"
#include "screens/GameScenes.h"
#include "screens/account/CreateNewAccountUI.h"
#include "screens/account/DeleteUserPopup.h"
#include "screens/account/ForgotPasswordUI.h"
#include "screens/account/LogOutUI.h"
#include "screens/account/LoginUI.h"
#include "screens/account/TransferOldAccountUI.h"
#include "screens/ads/HouseAdUI.h"
#include "screens/common/ConfirmPopupUI.h"
#include "screens/common/InfoUI.h"
#include "screens/common/QuitGamePopUpUI.h"
#include "screens/common/UiCommon.h"
#include "screens/common/WaitingUI.h"
#include "screens/gold/CardSelectionUI.h"
#include "screens/gold/GoldCardNotifyPopUpUI.h"
#include "screens/menu/AboutUsUI.h"
#include "screens/menu/CreditsUI.h"
#include "screens/menu/LanguageSelectUI.h"
#include "screens/menu/MainMenuUI.h"
#include "screens/menu/NotAvailableUI.h"
#include "screens/menu/RateUsUI.h"
#include "screens/menu/SettingsUI.h"
#include "screens/menu/TutorialUI.h"
#include "screens/startup/MenuScenes.h"
#include "screens/startup/NoNetwork.h"
#include "screens/startup/SplashUI.h"
#include "services/Api.h"
#include "services/Global.h"

using namespace rv;
using rv::test::CheckLabels;
using rv::test::DistinctColours;

namespace {

// One screen to check. The name becomes part of the picture's file name and of failure messages,
// so it must be unique; show is called on an empty UIRoot, once for each language.
struct Case {
    std::string name;
    std::function<void()> show;
};

struct MenuScreens : ::testing::Test {
    Application app{test::Options("menus")};
    TestDriver driver{app};
    std::string dir;
    bool allPictures = false;

    void SetUp() override {
        const char* env = std::getenv("RUVAK_SCREENSHOT_DIR");
        // A variable that is set but empty counts as not set; the pictures then go to a temporary
        // directory.
        allPictures = env && *env;
        dir = allPictures ? env : test::TempDir("menus-out");
        std::filesystem::create_directories(dir);
        test::LoadBlankMenuScene(app);
    }
    // The test ends in Swedish, and the language is static state that would carry over to later
    // tests.
    void TearDown() override { Global::LoadLanguage("English"); }

    GameObject* UIRoot() { return app.world().FindObject("UIRoot"); }
    // Brings the scene back to empty between cases, so that a screen left from the previous case
    // cannot add labels to the next check.
    void ClearScreens() {
        for (auto& c : UIRoot()->children())
            GameObject::Destroy(c.get());
        if (NoNetwork::instance) {
            // Undoes the "no-network" case, which switches this component off and its message on;
            // otherwise both would stay that way for the cases after it.
            NoNetwork::instance->SetEnabled(true);
            NoNetwork::instance->ShowHideNetworkError(false);
        }
        app.RunFrame();
    }
};

TEST_F(MenuScreens, EveryScreenFitsItsTextsInBothLanguagesAndIsPictured) {
    // Wraps a popup's case so that the main menu is built first and lies behind it. show is
    // captured by value because the returned function outlives this call.
    auto menuUnder = [](auto show) {
        return [show] {
            MainMenuUI::ShowUI();
            show();
        };
    };
    // Reaches a page as a user would, by pressing Okay that many times: page 4 takes four presses
    // and is the case named "tutorial-5".
    auto tutorialPage = [](int page) {
        return [page] {
            TutorialUI* t = TutorialUI::ShowUI();
            for (int i = 0; i < page; ++i)
                t->OnButtonPressed("Okay");
        };
    };
    std::vector<Case> cases = {
        {"splash", [] { SplashUI::ShowUI("TID_Loading", false); }},
        {"splash-language",
         [] {
             // The splash comes first so that the language list is laid over it, as at a first
             // start.
             SplashUI::ShowUI("TID_Loading", false);
             LanguageSelectUI::ShowUI();
         }},
        {"splash-error",
         [] {
             SplashUI::ShowUI("TID_Loading", false);
             Api::ShowMessage(Api::ServerMessageText());
         }},
        {"login", [] { LoginUI::ShowUI(); }},
        {"login-notes",
         [] {
             // The notes are set directly instead of by a failed sign-in, so both are on screen at
             // once and their fit can be checked without a server.
             LoginUI* l = LoginUI::ShowUI();
             l->checkUserNameText->SetText(ui::T("TID_CheckUserName"));
             l->checkPasswordText->SetText(ui::T("TID_CheckPassword"));
         }},
        {"create-account",
         [] {
             CreateNewAccountUI* c = CreateNewAccountUI::ShowUI();
             // An address longer than its field, being typed: it scrolls inside the field.
             c->emailInputField->ActivateInputField();
             c->emailInputField->SetText("first.second.third@Example.com");
             // All four notes are filled together, the most crowded state of this form, where
             // neighbouring texts are likeliest to collide.
             c->checkEmailText->SetText(ui::T("TID_InvalidEmail"));
             c->checkUserNameText->SetText(ui::T("TID_UsernameExists"));
             c->checkpasswordText->SetText(ui::T("TID_PasswordEmpty"));
             c->checkPrivacyText->SetText(ui::T("TID_PrivacyPolicyMustBeAccepted"));
         }},
        {"forgot-password",
         [] {
             LoginUI::ShowUI();
             ForgotPasswordUI::ShowUI()->checkEmailText->SetText(ui::T("TID_EmailEmpty"));
         }},
        {"transfer-account",
         [] {
             LoginUI::ShowUI();
             TransferOldAccountUI::ShowUI();
         }},
        {"main-menu", [] { MainMenuUI::ShowUI(); }},
        {"quit", menuUnder([] { QuitGamePopUpUI::ShowUI(); })},
        {"sign-out", menuUnder([] { LogOutUI::ShowUI(); })},
        {"delete-account", menuUnder([] { DeleteUserPopup::ShowUI(); })},
        {"confirm", menuUnder([] { ConfirmPopupUI::ShowUI()->SetDetails(ui::T("TID_LogOutQuestion")); })},
        {"rate-us", menuUnder([] { RateUsUI::ShowUI(); })},
        {"no-network", menuUnder([] {
             NoNetwork::instance->SetEnabled(false);  // shown although nobody is signed in here
             NoNetwork::instance->ShowHideNetworkError(true);
         })},
        {"waiting", menuUnder([] { WaitingUI::ShowUI(); })},
        {"not-available", [] { NotAvailableUI::ShowUI("TID_MenuStats", nullptr); }},
        {"settings", [] { SettingsUI::ShowUI(); }},
        {"about", [] { AboutUsUI::ShowUI(); }},
        {"credits", [] { CreditsUI::ShowUI(); }},
        {"info", [] { InfoUI::ShowUI(); }},
        {"cards-selection", [] { CardSelectionUI::ShowUI(); }},
        {"gold-notice-offer", menuUnder([] { GoldCardNotifyPopUpUI::ShowUI()->ActivateButton(); })},
        {"gold-notice",
         menuUnder([] { GoldCardNotifyPopUpUI::ShowUI()->SetText(ui::T("TID_GoldCardNotify")); })},
        {"house-ad", [] { HouseAdUI::ShowUI(); }},
    };
    // Pages count from zero and names from one, so these eight cases are "tutorial-1" to
    // "tutorial-8".
    for (int page = 0; page < 8; ++page)
        cases.push_back({"tutorial-" + std::to_string(page + 1), menuUnder(tutorialPage(page))});

    // A set, so two cases sharing a name would leave the count at the end too low instead of
    // silently overwriting one picture.
    std::set<std::string> pictured;
    for (const char* lang : {"English", "Swedish"}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name + " (" + lang + ")");
            // Cleared before the language changes, so each screen is built in the new language
            // from the start.
            ClearScreens();
            Global::LoadLanguage(lang);
            c.show();
            driver.Advance(1.6);  // labels take the language, the loading dots move on
            // The labels are measured next, so the layout has to be up to date with the texts just
            // set.
            RunLayout(app.world());
            for (auto& screen : UIRoot()->children())
                if (screen->activeSelf() && !screen->destroyed())
                    CheckLabels(screen.get(), c.name + " (" + lang + ")");
            // Tutorial pages other than a few are checked, not pictured.
            bool picture = c.name.rfind("tutorial-", 0) != 0 || c.name == "tutorial-1" ||
                           c.name == "tutorial-2" || c.name == "tutorial-5" || c.name == "tutorial-7";
            // Without the directory only two cases are drawn, but the label checks above have
            // already run for each one.
            if (!allPictures) picture = c.name == "main-menu" || c.name == "tutorial-5";
            if (!picture) continue;
            std::string file = dir + "/menus-" + c.name + "-" + (lang[0] == 'E' ? "en" : "sv") + ".png";
            ASSERT_TRUE(driver.Screenshot(file, 1280, 720)) << file;
            auto bmp = ImageCodec::LoadFile(file);
            ASSERT_TRUE(bmp) << file;
            EXPECT_EQ(bmp->width, 1280);
            // A picture of the right size can still be empty; more than 50 different colours show
            // that something was drawn.
            EXPECT_GT(DistinctColours(*bmp, 51), 50u) << file << " looks blank";
            pictured.insert(file);
        }
    }
    // Tutorial pages 3, 4, 6 and 8 are not pictured, hence the 4 taken off: 25 screens and 8 pages
    // make 33 cases, so 2 * 29 = 58 pictures. Otherwise it is two screens in two languages, 4.
    // Adding a page to the pictured ones, or taking one away, means changing this number too.
    EXPECT_EQ(pictured.size(), allPictures ? 2 * (cases.size() - 4) : 4u);
}

}  // namespace
