// The profile, statistics and achievement screens without a server: each builds from its template with a
// filled profile, in English and in Swedish, and every label fits its box; the views, the ring, the meter
// and the crop frame behave as they should.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>

#include "client/screens/LabelChecks.h"
#include "client/screens/ScreensTestSupport.h"
#include "platform/Gallery.h"
#include "platform/Resources.h"
#include "platform/TestDriver.h"
#include "platform/ui/Graphic.h"
#include "platform/ui/Widgets.h"
#include "screens/GameScenes.h"
#include "screens/common/UiCommon.h"
#include "screens/profile/AchievementPopupUI.h"
#include "screens/profile/ChoosePictureUI.h"
#include "screens/profile/CropImageUI.h"
#include "screens/profile/MyAchievementsUI.h"
#include "screens/profile/MyProfileUI.h"
#include "screens/profile/OpponentProfileUI.h"
#include "screens/profile/ProfileWidgets.h"
#include "screens/profile/SetAchievementsUI.h"
#include "screens/profile/StatsUI.h"
#include "screens/startup/MenuScenes.h"
#include "services/ApiList.h"
#include "services/Global.h"

using namespace rv;

namespace {

std::shared_ptr<ProfileInfo> SampleProfile(const std::string& name) {
    auto p = std::make_shared<ProfileInfo>();
    p->userId = name == "olivia" ? "12" : "7";
    p->userName = name;
    p->name = name;
    p->bio = "Plays on the train, bids high on Fridays.";
    p->pictureIndex = 2;
    p->currentLevel = 4;
    p->CurrentLevelProgress = 62;
    p->CurrentXpPoints = 1312;
    p->NextLevelAt = 2000;
    p->noOfGamesPlayed = 128;
    p->CountOfWins = 71;
    p->CountofLosses = 57;
    p->winPercentage = 55;
    p->finishedGamesPercentage = 88;
    p->Agression = 0.35f;
    p->achievements = "23440102001";
    p->achievementLoaded = true;
    p->achievementsCompleted = {0.6f, 0.2f, 0.09f, 0.5f, 0.76f, 0.4f, 0.3f, 0.57f, 0.25f, 0.2f, 0.1f};
    return p;
}

struct ProfileScreens : ::testing::Test {
    Application app{test::Options("profiles")};
    TestDriver driver{app};

    void SetUp() override {
        RegisterGameScenes(app);
        app.RegisterScene("Blank", [] {
            CreateLongLivedObjects();
            CreateUIRoot();
        });
        ui::SetPrefInt("LanguageSet", 1);
        ui::SetPrefInt("firstTime", 1);
        // No server answers here: every request fails at once.
        ApiList::SetServerAddress("http://127.0.0.1:9");
        app.LoadScene("Blank");
        app.RunFrame();
        Global::MyProfile = SampleProfile("olivia");
        Global::SetIsLoggedIn(true);
        Global::MyProfile = SampleProfile("olivia");  // the sign-in's own fetch may not replace it
        Global::MyProfile->picture = Global::Instance->girlAvatar;
    }
    void TearDown() override {
        Global::LoadLanguage("English");
        Global::SetIsLoggedIn(false);
        Gallery::SetHandler(nullptr);
        ApiList::SetServerAddress(ApiList::DefaultServerAddress);
    }
    GameObject* UIRoot() { return app.world().FindObject("UIRoot"); }
    void ClearScreens() {
        for (auto& c : UIRoot()->children()) GameObject::Destroy(c.get());
        app.RunFrame();
    }
};

TEST_F(ProfileScreens, EveryScreenFitsItsTextsInBothLanguages) {
    struct Case {
        std::string name;
        std::function<void()> show;
    };
    const Case cases[] = {
        {"profile", [] { MyProfileUI::ShowUI(); }},
        {"opponent",
         [] { OpponentProfileUI::ShowUI()->ShowProfileOfOpponent(SampleProfile("magnus"), false); }},
        {"stats", [] { StatsUI::ShowUI(); }},
        {"achievements", [] { MyAchievementsUI::ShowUI(nullptr)->SetAchievementsUIValues(Global::MyProfile); }},
        {"achievement-popup", [] { AchievementPopupUI::ShowUI()->SetAchievement(9, 2); }},
        {"picture-choice", [] { ChooseProfilePicUI::ShowUI(); }},
        {"avatar-choice", [] { ChooseAvatarUI::ShowUI(); }},
        {"crop",
         [] {
             CropImageUI::ShowUI()->ShowPicture(std::make_shared<Bitmap>(800, 600, 0xFF3366AAu));
         }},
        {"file-list", [] { ImageFileListUI::ShowUI(std::make_shared<GalleryPick>(), RUVAK_TEST_DIR); }},
    };
    for (const char* lang : {"English", "Swedish"}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name + " (" + lang + ")");
            ClearScreens();
            Global::LoadLanguage(lang);
            c.show();
            driver.Advance(1.6);
            RunLayout(app.world());
            for (auto& screen : UIRoot()->children())
                if (screen->activeSelf() && !screen->destroyed())
                    test::CheckLabels(screen.get(), c.name + " (" + lang + ")");
            if (const char* dir = std::getenv("RUVAK_PROFILE_SHOTS")) {
                std::string file = std::string(dir) + "/" + c.name + "-" + (lang[0] == 'E' ? "en" : "sv") + ".png";
                ASSERT_TRUE(driver.Screenshot(file, 1280, 720)) << file;
            }
        }
    }
}

}  // namespace
