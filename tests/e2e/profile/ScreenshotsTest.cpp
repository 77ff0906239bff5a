// Pictures of the profile, statistics and achievement screens as a player sees them, signed in against a
// real server that holds other players and recorded games, in English and Swedish. With
// RUVAK_SCREENSHOT_DIR set every picture is written there (docs/screenshots is made this way); otherwise
// one is drawn, to check that drawing works, since encoding pictures is slow.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <set>

#include "client/screens/LabelChecks.h"
#include "e2e/support/MenuSupport.h"
#include "platform/Gallery.h"
#include "platform/Resources.h"
#include "platform/http/Http.h"
#include "platform/ui/Graphic.h"
#include "platform/ui/Widgets.h"
#include "screens/ScreensHooks.h"
#include "screens/common/UiCommon.h"
#include "screens/profile/AchievementPopupUI.h"
#include "screens/profile/ChoosePictureUI.h"
#include "screens/profile/CropImageUI.h"
#include "screens/profile/MyAchievementsUI.h"
#include "screens/profile/MyProfileUI.h"
#include "screens/profile/OpponentProfileUI.h"
#include "screens/profile/StatsUI.h"
#include "server/api/Results.h"
#include "server/auth/Crypto.h"
#include "server/store/Store.h"
#include "services/AchievementsAPI.h"
#include "services/Global.h"

using namespace rv;
using namespace rv::test;

namespace {

// A portrait: a face on a sky, as a stand-in for a photograph.
Bitmap Portrait(int w, int h, uint32_t shirt) {
    // Pixels are packed with alpha in the top byte, then blue, green and red, and the shirt colour
    // is read in the same order: 0xFF3C6AC8 gives red 200, green 106, blue 60.
    Bitmap b(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            float t = float(y) / float(h);
            uint32_t r = uint32_t(90 + 80 * t), g = uint32_t(150 + 60 * t), bl = 230;
            float dx = float(x - w / 2), dy = float(y - h * 2 / 5);
            // The face is a circle two fifths of the way down, with a radius of about 0.18 of the
            // height. For a 240 by 240 picture that is centre row 96 and radius about 44.
            if (dx * dx + dy * dy < float(h * h) / 30) r = 240, g = 200, bl = 170;
            float sx = float(x - w / 2), sy = float(y - h);
            // The shirt is a wide ellipse centred on the bottom edge, so just its upper half
            // shows. At height 240 it reaches about 94 rows up, to row 146, just below the face.
            if (sx * sx / 1.8f + sy * sy < float(h * h) / 6.5f) {
                r = shirt & 0xFF;
                g = (shirt >> 8) & 0xFF;
                bl = (shirt >> 16) & 0xFF;
            }
            b.at(x, y) = 0xFF000000u | (bl << 16) | (g << 8) | r;
        }
    return b;
}

// Signs one player in against a seeded server and leaves the main menu at rest. The test then
// repeats CloseAll, a ShowUI call, Settle and Take for the screens.
struct ProfileShots : MenuTest {
    std::string dir;
    bool allPictures = false;
    std::set<std::string> written;
    int64_t magnus = 0;

    void SetUp() override {
        MenuTest::SetUp();
        const char* env = std::getenv("RUVAK_SCREENSHOT_DIR");
        // A variable that is set but empty counts as unset.
        allPictures = env && *env;
        // MenuTest::dir has to be spelled out, because the fixture's own dir hides it.
        dir = allPictures ? env : (MenuTest::dir / "shots").string();
        std::filesystem::create_directories(dir);

        // The players of a server that has seen some games, and the user's own record among them.
        std::string olivia = SignUpOnServer("olivia", "a good secret", "device-1");
        int64_t me = std::stoll(olivia);
        srv->store().UpdateProfile(me, "Olivia", "Plays on the train, bids high on Fridays.", 2);
        struct Seed {
            const char* name;
            int wins, losses;
            bool hidden;
        };
        const Seed seeds[] = {{"magnus", 41, 19, false}, {"sofia", 88, 40, false}, {"erik", 23, 31, false},
                              {"ingrid", 57, 12, false}, {"lars", 12, 3, false},   {"astrid", 140, 95, false},
                              {"nils", 9, 2, false},     {"karin", 66, 70, false}, {"olof", 31, 9, false},
                              {"hidden", 300, 1, true},  {"elsa", 19, 21, false},  {"gustav", 5, 5, false}};
        for (const Seed& s : seeds) {
            int64_t id = 0;
            ASSERT_EQ(srv->store().CreateAccount(s.name, std::string(s.name) + "@example.com", "x", 0, id),
                      server::CreateResult::Created);
            // Games are recorded before the statistics are hidden, so the hidden player has a
            // record, 300 wins to 1 loss, that would stand out if it were shown.
            Games(id, s.wins, s.losses);
            if (s.hidden) srv->store().SetStatsVisible(id, false);
            if (std::string(s.name) == "magnus") magnus = id;
        }
        srv->store().UpdateProfile(magnus, "Magnus", "Never passes. Ask me about the dealer's fourteen.", 3);
        std::string jpeg = ImageCodec::EncodeJpeg(Portrait(240, 240, 0xFF3C6AC8u));
        srv->store().SetPicture(magnus, server::ContentTag(jpeg), jpeg, 0);
        // Olivia: wins in runs, and a shutout now and then.
        for (int round = 0; round < 6; ++round) {
            Games(me, 4, 0);
            server::RecordGameResults(srv->api(), {{me, {true, 63, -4}}});
            Games(me, 0, 2);
        }

        LanguageChosen("device-1");
        StartGame("device-1");
        ASSERT_TRUE(WaitFor("Login"));
        Type("Login/Panel/UserNameInput", "olivia");
        Type("Login/Panel/PasswordInput", "a good secret");
        Click("Login/Panel/SignIn");
        SkipTutorial();
        ASSERT_TRUE(WaitFor("MainMenu"));
        // The comparison with DefaultLevels below means something only once the achievements have
        // arrived from the server.
        ASSERT_TRUE(RunUntil([] { return Global::MyProfile->achievementLoaded; }));
        // The first load on this device finds every level reached so far: their popups run first.
        Settle();
        ASSERT_NE(Global::MyProfile->achievements, AchievementsAPI::DefaultLevels);
        // The limit is far above the 20 used for a single popup in the test, because a whole queue
        // of them has to finish before any picture is taken.
        ASSERT_TRUE(RunUntil([] { return !AchievementsAPI::instance->PopupSequenceRunning(); }, 600));
        Settle();
    }
    // The gallery handler and the language are global and would outlive this test, whose loop ends
    // in Swedish. Both are reset before the base class tears down.
    void TearDown() override {
        Gallery::SetHandler(nullptr);
        Global::LoadLanguage("English");
        MenuTest::TearDown();
    }
    // Records all the games in one call, wins first. A win has 62 to 70 points against 20 to 42, a
    // loss 18 to 47 against 62 to 68, so the scores always agree with the flag. The 41st win, with
    // i at 40, is 66 to 37.
    void Games(int64_t id, int wins, int losses) {
        std::vector<std::pair<int64_t, server::GameResult>> games;
        for (int i = 0; i < wins; ++i)
            games.push_back({id, {true, 62 + i % 9, 20 + i % 23}});
        for (int i = 0; i < losses; ++i)
            games.push_back({id, {false, 18 + i % 30, 62 + i % 7}});
        server::RecordGameResults(srv->api(), games);
    }
    // Waits for the loading popup and the transfers to end, then advances 1.2 more so that what
    // came in can reach the screen. An error popup is dismissed, as it would otherwise cover the
    // picture.
    void Settle() {
        RunUntil([&] { return !driver->Visible("APIPopUp") && Http::ActiveTransfers() == 0; }, 20);
        driver->Advance(1.2);
        if (driver->Visible("APIErrorPopUp")) Click("APIErrorPopUp/Panel/Buttons/Ok");
    }
    // Clears the UI so that the next screen is drawn alone. NoNetwork is kept, and the frame run
    // at the end lets the destruction take effect before anything new opens.
    void CloseAll() {
        for (auto& c : app->world().FindObject("UIRoot")->children())
            if (c->name() != "NoNetwork") GameObject::Destroy(c.get());
        app->RunFrame();
    }
    // Labels are checked on every call, in both languages, even when no picture is drawn. Layout
    // runs first because the checks need the final sizes and positions.
    void Take(const std::string& name, const std::string& lang) {
        RunLayout(app->world());
        for (auto& screen : app->world().FindObject("UIRoot")->children())
            if (screen->activeSelf() && !screen->destroyed())
                CheckLabels(screen.get(), name + " (" + lang + ")");
        // Without the environment variable, drawing stops after the first success. If the first
        // picture fails, the set is still empty and the next call tries again.
        if (!allPictures && !written.empty()) return;
        std::string file = dir + "/profile-" + name + "-" + (lang == "English" ? "en" : "sv") + ".png";
        ASSERT_TRUE(driver->Screenshot(file, 1280, 720)) << file;
        // The file is read back from disk, so the check covers what was really encoded and not
        // just what was drawn.
        auto bmp = ImageCodec::LoadFile(file);
        ASSERT_TRUE(bmp) << file;
        EXPECT_GT(DistinctColours(*bmp, 51), 50u) << file << " looks blank";
        written.insert(file);
    }
};

TEST_F(ProfileShots, EveryProfileScreenInBothLanguages) {
    // Two subfolders and three pictures of different shapes give the file list something to show.
    // The one opened later is 900 by 700, so it isn't square when it reaches the crop screen.
    auto pictures = MenuTest::dir / "Pictures";
    std::filesystem::create_directories(pictures / "Holiday");
    std::filesystem::create_directories(pictures / "Screenshots");
    ASSERT_TRUE(
        ImageCodec::SavePng(Portrait(900, 700, 0xFF2E8B57u), (pictures / "me-at-the-lake.png").string()));
    ASSERT_TRUE(ImageCodec::SavePng(Portrait(600, 600, 0xFF8040C0u), (pictures / "avatar-old.png").string()));
    ASSERT_TRUE(ImageCodec::SavePng(Portrait(400, 600, 0xFF2020A0u), (pictures / "party.png").string()));
    std::string folder = pictures.string();
    // The folder is captured by value, since the handler is stored beyond this statement.
    Gallery::SetHandler(
        [folder](const std::shared_ptr<GalleryPick>& pick) { ImageFileListUI::ShowUI(pick, folder); });

    for (std::string lang : {"English", "Swedish"}) {
        SCOPED_TRACE(lang);
        // The language is loaded before the screens are opened, so each is built with the new
        // texts.
        Global::LoadLanguage(lang);

        CloseAll();
        MyProfileUI::ShowUI();
        Settle();
        Take("own", lang);

        CloseAll();
        auto other = std::make_shared<ProfileInfo>();
        other->userId = std::to_string(magnus);
        ScreensHooks::Get().ShowOpponentProfile(other);
        Settle();
        // The profile starts with just an id, and the load fills in the same shared object. Once
        // the picture is there, SetData hands the profile to the screen again.
        ASSERT_TRUE(RunUntil([&] { return other->picture != nullptr; }));
        OpponentProfileUI::instance->SetData(other);
        Settle();
        Take("opponent", lang);

        CloseAll();
        StatsUI::ShowUI();
        Settle();
        Take("stats", lang);

        CloseAll();
        MyAchievementsUI::ShowUI(nullptr)->SetAchievementsUIValues(Global::MyProfile);
        Settle();
        Take("achievements", lang);

        // A level just reached, over the main menu.
        CloseAll();
        // CloseAll has destroyed the main menu too, so the scene is loaded again to put it behind
        // the popup.
        ui::LoadScene("UIs");
        ASSERT_TRUE(WaitFor("MainMenu"));
        Settle();
        std::string before = Global::MyProfile->achievements;
        std::string after = before;
        // Only the copy is changed, and only at index 7, so the two strings differ in one
        // achievement: a '1' there would become a '2'.
        after[7] = char(after[7] + 1);  // The Loser, one level up
        AchievementsAPI::instance->ShowAchievementPopup(before, after);
        // A short advance rather than Settle, because the popup sequence ends by itself and must
        // still be showing.
        driver->Advance(0.5);
        Take("achievement-popup", lang);
        ASSERT_TRUE(RunUntil([] { return !AchievementsAPI::instance->PopupSequenceRunning(); }, 20));

        CloseAll();
        MyProfileUI::ShowUI();
        Settle();
        // There is no CloseAll before this, so the profile screen stays behind the choice.
        ChooseProfilePicUI::ShowUI();
        driver->Advance(0.5);
        Take("picture-choice", lang);

        ChooseProfilePicUI::instance->OnButtonPressed("ChooseAvatar");
        driver->Advance(0.5);
        Take("avatar-choice", lang);
        ChooseAvatarUI::instance->OnButtonPressed("Cancel");

        // This choice goes through the gallery handler set above, which opens the file list on the
        // test folder.
        ChooseProfilePicUI::ShowUI()->OnButtonPressed("ChooseFromGallery");
        ASSERT_TRUE(WaitFor("ImageFileList"));
        driver->Advance(0.5);
        Take("file-list", lang);
        ImageFileListUI::instance->Open("me-at-the-lake.png");
        // IsShown is tested first, so the instance is used only once the crop screen is up. The
        // picture may take some frames to load.
        ASSERT_TRUE(RunUntil([] { return CropImageUI::IsShown() && CropImageUI::instance->HasPicture(); }));
        auto* crop = driver->Find("CropImagePopUp/Viewport/Picture")->GetComponent<CropImage>();
        // Three steps make up one drag: a touch at the origin, the same touch moved by -40 in y,
        // and no touches, which ends it.
        crop->Step({{0, 0}});
        crop->Step({{0, -40}});
        crop->Step({});
        driver->Advance(0.5);
        Take("crop", lang);
        CropImageUI::instance->OnButtonPressed("Cancel");
    }
    // Nine pictures in each of two languages make 18. Names go into a set, so two screens sharing
    // a file name would make the count fall short.
    EXPECT_EQ(written.size(), allPictures ? 18u : 1u);
}

}  // namespace
