// The profile, statistics and achievement screens without a server: each builds from its template with a
// filled profile, in English and in Swedish, and every label fits its box; the views, the ring, the meter
// and the crop frame behave as they should.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "client/screens/LabelChecks.h"
#include "client/screens/ScreensTestSupport.h"
#include "client/services/ScriptedServer.h"
#include "platform/Gallery.h"
#include "platform/Resources.h"
#include "platform/TestDriver.h"
#include "platform/http/Http.h"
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
#include "services/AchievementsAPI.h"
#include "services/ApiErrorUI.h"
#include "services/ApiList.h"
#include "services/ApiUI.h"
#include "services/Global.h"

using namespace rv;

namespace {

// Runs the profile screens inside a real Application and checks what they show through the test
// driver and the widgets' own fields. Each test starts signed in as "olivia", with SampleProfile
// as the own profile and a blank scene whose UIRoot takes the screens. The base fixture points the
// API at an address where requests fail, so those screens work from the filled profile alone.
// CropGestures opens a picture on top of that, and ProfileScreensWithServer switches to a scripted
// server that can hold its replies back. Both derived fixtures call the base SetUp first, since
// they need its scene and its finished sign-in.
std::shared_ptr<ProfileInfo> SampleProfile(const std::string& name) {
    auto p = std::make_shared<ProfileInfo>();
    // The id 12 has to match the "/v2/users/12" path that the server test answers; another name
    // gets a different id, so the sample opponent is not taken for the signed-in player.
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
    // One digit per achievement, holding its level: the first digit is achievement 0 at level 2,
    // the third is achievement 2 at level 4.
    p->achievements = "23440102001";
    // Marked as loaded so that the screens need not wait; the last test clears this flag to see
    // the waiting message.
    p->achievementLoaded = true;
    // Progress towards the next level as fractions of 1, in the same order as the digits above and
    // as many of them.
    p->achievementsCompleted = {0.6f, 0.2f, 0.09f, 0.5f, 0.76f, 0.4f, 0.3f, 0.57f, 0.25f, 0.2f, 0.1f};
    return p;
}

struct ProfileScreens : ::testing::Test {
    Application app{test::Options("profiles")};
    // Declared after the application it refers to, so it is built later and destroyed earlier.
    TestDriver driver{app};

    void SetUp() override {
        RegisterGameScenes(app);
        // The scene holds only the long-lived objects and an empty UI root, so each test decides
        // which screen stands in it.
        app.RegisterScene("Blank", [] {
            CreateLongLivedObjects();
            CreateUIRoot();
        });
        ui::SetPrefInt("LanguageSet", 1);
        ui::SetPrefInt("firstTime", 1);
        // No server answers here: every request fails at once.
        ApiList::SetServerAddress("http://127.0.0.1:9");
        // The lines below reach through Global::Instance, so the scene with its long-lived objects
        // comes before the sign-in.
        app.LoadScene("Blank");
        app.RunFrame();
        // Signed in, with the sign-in's own requests (which fail here) over and their messages gone.
        Global::SetIsLoggedIn(true);
        // The order matters: the heartbeat stops first so that it starts no new requests, then the
        // running ones get up to five seconds to fail, and only then are the messages cleaned
        // away. Cleaning earlier would let a late failure put a message over the screen under
        // test.
        Global::Instance->StopHeartbeat();
        app.RunUntil([] { return Http::ActiveTransfers() == 0; }, 5);
        ApiErrorUI::Clean();
        ApiUI::Clean();
        app.RunFrame();
        // Set after the sign-in's requests have ended, so that none of them can still change the
        // sample values.
        Global::MyProfile = SampleProfile("olivia");
        Global::MyProfile->picture = Global::Instance->girlAvatar;
    }
    // Language, sign-in state, gallery handler and server address are global and outlive the
    // fixture; without this the next test would inherit them.
    void TearDown() override {
        Global::LoadLanguage("English");
        Global::SetIsLoggedIn(false);
        Gallery::SetHandler(nullptr);
        ApiList::SetServerAddress(ApiList::DefaultServerAddress);
    }
    GameObject* UIRoot() { return app.world().FindObject("UIRoot"); }
    // The loop walks the very list it is emptying, so it relies on Destroy leaving the children in
    // place until the frame that follows.
    void ClearScreens() {
        for (auto& c : UIRoot()->children())
            GameObject::Destroy(c.get());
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
        {"achievements",
         [] { MyAchievementsUI::ShowUI(nullptr)->SetAchievementsUIValues(Global::MyProfile); }},
        {"achievement-popup", [] { AchievementPopupUI::ShowUI()->SetAchievement(9, 2); }},
        {"picture-choice", [] { ChooseProfilePicUI::ShowUI(); }},
        {"avatar-choice", [] { ChooseAvatarUI::ShowUI(); }},
        {"crop", [] { CropImageUI::ShowUI()->ShowPicture(std::make_shared<Bitmap>(800, 600, 0xFF3366AAu)); }},
        {"file-list", [] { ImageFileListUI::ShowUI(std::make_shared<GalleryPick>(), RUVAK_TEST_DIR); }},
    };
    // The language is loaded before the screen is shown, and the old screens are cleared before
    // that, so each screen is built afresh with the texts it is checked for.
    for (const char* lang : {"English", "Swedish"}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name + " (" + lang + ")");
            ClearScreens();
            Global::LoadLanguage(lang);
            c.show();
            driver.Advance(1.6);
            // The labels are measured against their boxes, so the layout is brought up to date
            // after the time has passed and before the check.
            RunLayout(app.world());
            // Goes through all active children of the root, not just the screen asked for, so
            // anything opened along with it is checked too.
            for (auto& screen : UIRoot()->children())
                if (screen->activeSelf() && !screen->destroyed())
                    test::CheckLabels(screen.get(), c.name + " (" + lang + ")");
            // Pictures are written only when the variable names a directory; the profile screen in
            // Swedish then becomes "profile-sv.png" there.
            if (const char* dir = std::getenv("RUVAK_PROFILE_SHOTS")) {
                std::string file =
                    std::string(dir) + "/" + c.name + "-" + (lang[0] == 'E' ? "en" : "sv") + ".png";
                ASSERT_TRUE(driver.Screenshot(file, 1280, 720)) << file;
            }
        }
    }
}

TEST_F(ProfileScreens, AnAchievementViewShowsTheLevelsNumeralMedalsAndTheDescriptionOfItsLanguage) {
    MyAchievementsUI* screen = MyAchievementsUI::ShowUI(nullptr);
    SetAchievementsUI* ace = screen->achievements[0];
    ASSERT_TRUE(ace);
    ASSERT_EQ(ace->medals.size(), 6u);
    struct Case {
        int value;
        bool popup;
        const char* numeral;
        int medals;
    };
    // The numeral names the level being worked towards, value + 1, and stays at VI for 6; a value
    // of 7 has no numeral. The medals count the levels reached, with one more in the popup and
    // never above six: value 2 gives "III" with 2 medals, value 5 in the popup gives "VI" with 6.
    const Case cases[] = {{0, false, "I", 0},  {0, true, "I", 1},  {2, false, "III", 2}, {4, false, "V", 4},
                          {5, false, "VI", 5}, {5, true, "VI", 6}, {6, false, "VI", 6},  {7, false, "", 6}};
    for (const Case& c : cases) {
        SCOPED_TRACE("level " + std::to_string(c.value) + (c.popup ? " in the popup" : ""));
        ace->SetMedals(c.value, 0.25f, c.popup);
        // The space stays even when the numeral is empty, so the title for value 7 ends in a
        // blank.
        EXPECT_EQ(ace->nameOfAchievement->text(), Global::Text("TID_Ace") + " " + c.numeral);
        int shown = 0;
        for (Image* m : ace->medals)
            shown += m->gameObject()->activeSelf();
        EXPECT_EQ(shown, c.medals);
        EXPECT_FLOAT_EQ(ace->imageFillBar->fillAmount, 0.25f);
    }
    ace->SetMedals(1, 0, false);
    EXPECT_EQ(ace->infoOfAchievement->text(), ace->discription[1]);
    Global::LoadLanguage("Swedish");
    // The view picks its description when SetMedals runs, so the call is repeated after the
    // language has changed.
    ace->SetMedals(1, 0, false);
    EXPECT_EQ(ace->infoOfAchievement->text(), ace->discriptionSwedish[1]);
    // Guards the two checks above: with equal texts they would pass whatever language was used.
    EXPECT_NE(ace->discription[1], ace->discriptionSwedish[1]);
}

TEST_F(ProfileScreens, TwoLevelsOfAceShowTwoPopupsFiveSecondsEachWithTheirNumerals) {
    ASSERT_TRUE(AchievementsAPI::instance);
    // The sequence draws through this view; with another one installed the titles read below would
    // not change.
    ASSERT_EQ(AchievementsAPI::instance->popupView, &AchievementPopupUI::View());
    // Only the first digit differs, from 0 to 2, which makes two steps of the same achievement and
    // so two popups, "I" and then "II".
    AchievementsAPI::instance->ShowAchievementPopup("00000000000", "20000000000");
    auto title = [&] { return driver.Text("AchievementPopup/Panel/Ace/Title"); };
    // The first popup is up at once; virtual time then jumps from one popup to the next.
    ASSERT_TRUE(AchievementPopupUI::IsShown());
    EXPECT_EQ(title(), Global::Text("TID_Ace") + " I");
    EXPECT_FALSE(driver.Visible("AchievementPopup/Panel/Unstoppable"));
    double first = app.time();
    // The limit of ten seconds is twice what one popup takes, so a sequence that hangs fails here
    // instead of running on.
    ASSERT_TRUE(driver.RunUntil([&] { return title() == Global::Text("TID_Ace") + " II"; }, 10));
    double second = app.time();
    EXPECT_NEAR(second - first, AchievementsAPI::PopupSeconds, 0.1);
    ASSERT_TRUE(driver.RunUntil([] { return !AchievementPopupUI::IsShown(); }, 10));
    EXPECT_NEAR(app.time() - second, AchievementsAPI::PopupSeconds, 0.1);
    EXPECT_FALSE(AchievementsAPI::instance->PopupSequenceRunning());
}

TEST_F(ProfileScreens, TheFinishedGamesRingTakesItsColourFromThePercentage) {
    // Each limit is tried on both sides. 50 already belongs to the orange band, while 70 and 95
    // still belong to the band below them: 70 is orange and 70.1 yellow, 95 yellow and 95.1 green.
    const std::pair<float, Color> cases[] = {{0, {1, 0, 0, 1}},
                                             {49.9f, {1, 0, 0, 1}},
                                             {50, {1, 0.5f, 0, 1}},
                                             {70, {1, 0.5f, 0, 1}},
                                             {70.1f, {1, 0.92156863f, 0.015686275f, 1}},
                                             {95, {1, 0.92156863f, 0.015686275f, 1}},
                                             {95.1f, {0, 1, 0, 1}},
                                             {100, {0, 1, 0, 1}}};
    for (auto [p, c] : cases) {
        SCOPED_TRACE(p);
        EXPECT_EQ(FinishedGamesColor(p), c);
    }
}

TEST_F(ProfileScreens, AnOpponentWithoutFinishedGamesShowsADashAndNoneIsShownForTheOwnProfile) {
    auto other = SampleProfile("magnus");
    // Zero finished games is shown as a dash, not as the number 0.
    other->finishedGamesPercentage = 0;
    other->IsBlocked = true;
    OpponentProfileUI* ui = OpponentProfileUI::ShowUI();
    ui->ShowProfileOfOpponent(other, false);
    EXPECT_EQ(ui->finishedGamesPercent->text(), " - ");
    // The opponent's value stands without a percent sign, unlike the own profile, where the label
    // reads "67%".
    EXPECT_EQ(ui->WinP->text(), "55");
    EXPECT_EQ(ui->blockerText->text(), Global::Text("TID_UnBlock"));
    EXPECT_EQ(ui->profileInfo, other);
    // The own profile and a null one are both turned away, and the screen keeps the opponent it
    // already had.
    ui->ShowProfileOfOpponent(Global::MyProfile, false);
    EXPECT_EQ(ui->profileInfo, other);
    ui->ShowProfileOfOpponent(nullptr, false);
    EXPECT_EQ(ui->profileInfo, other);
}

// The crop frame is 350 units wide; the picture starts 640 x 400 (ratio 1.6) at the frame's centre.
struct CropGestures : ProfileScreens {
    CropImage* crop = nullptr;
    void SetUp() override {
        ProfileScreens::SetUp();
        // At 640 x 400 the picture covers the frame with room to move: (640 - 350) / 2 = 145 units
        // sideways and (400 - 350) / 2 = 25 up or down.
        CropImageUI::ShowUI()->ShowPicture(std::make_shared<Bitmap>(640, 400, 0xFF3366AAu));
        crop = driver.Find("CropImagePopUp/Viewport/Picture")->GetComponent<CropImage>();
        ASSERT_TRUE(crop);
    }
};

TEST_F(CropGestures, PanningStopsWhereThePictureWouldNoLongerCoverTheFrame) {
    EXPECT_FLOAT_EQ(crop->size().x, 640);
    EXPECT_FLOAT_EQ(crop->size().y, 400);
    // Each Step passes the fingers of one frame. The first touch only sets the starting point; the
    // picture moves by the difference to the step before.
    crop->Step({{0, 0}});
    crop->Step({{100, 20}});
    EXPECT_EQ(crop->offset(), (Vec2{100, 20}));
    crop->Step({{200, 40}});  // x would reach 200 > (640 - 350) / 2; y stays within (400 - 350) / 2
    EXPECT_EQ(crop->offset(), (Vec2{100, 20}));
    // A refused step is dropped whole, even the y part that would have fitted, but the finger's
    // place is still remembered. From (200, 40) to (190, 40) is therefore (-10, 0), which takes
    // the offset from (100, 20) to (90, 20).
    crop->Step({{190, 40}});
    EXPECT_EQ(crop->offset(), (Vec2{90, 20}));
    crop->Step({});
}

TEST_F(CropGestures, APinchThatShrinksThePictureTooFarKeepsItCoveringTheFrameAtACorner) {
    crop->Step({{0, 0}});
    crop->Step({{-120, -10}});  // the picture's offset is (-120, -10) now
    crop->Step({});
    // Two fingers 300 units apart start the pinch; as with panning, this first step changes
    // nothing and only gives the distance to compare with.
    crop->Step({{-150, 0}, {150, 0}});
    crop->Step({{-140, 0}, {140, 0}});  // 20 units closer: 20 / 96 * 150 narrower
    // 20 / 96 * 150 is 31.25, so the width becomes 608.75. The right edge is then at -120 +
    // 304.375 = 184.375, still beyond the frame's 175, and the offset can stay.
    EXPECT_NEAR(crop->size().x, 640 - 20.f / 96 * 150, 0.01);
    EXPECT_EQ(crop->offset(), (Vec2{-120, -10}));  // still covering the frame
    crop->Step({{-10, 0}, {10, 0}});               // much closer: the smaller side comes back to 350
    // The fingers came 260 units closer, which would leave 202.5 x 126.6. The height is brought
    // back to the frame's 350 and the width follows from the ratio: 350 * 1.6 = 560.
    EXPECT_FLOAT_EQ(crop->size().y, 350);
    EXPECT_FLOAT_EQ(crop->size().x, 560);
    // It no longer covered the frame on the left; its top-right and bottom-right corners were as near to
    // the frame's, and the top one goes first: they meet now.
    EXPECT_FLOAT_EQ(crop->offset().x + crop->size().x / 2, 175);
    // With the old offset the right edge would lie at 160 and the top at 165, both short of 175.
    // The offset (-105, 0) puts them right on it: -105 + 280 and 0 + 175.
    EXPECT_FLOAT_EQ(crop->offset().y + crop->size().y / 2, 175);

    // Lifting one finger ends the pinch; the other one does not pan until both were lifted.
    Vec2 before = crop->offset();
    crop->Step({{-10, 0}});
    EXPECT_TRUE(crop->reset);
    // Two steps with a 20 unit move between them would pan in a fresh gesture; here they must
    // leave the offset alone because the flag is still set.
    crop->Step({{40, 30}});
    crop->Step({{60, 30}});
    EXPECT_EQ(crop->offset(), before);
    crop->Step({});
    EXPECT_FALSE(crop->reset);
    crop->Step({{60, 30}});
    // The picture is exactly as high as the frame now, so there is no room up or down and the new
    // gesture moves sideways only.
    crop->Step({{70, 30}});
    EXPECT_FLOAT_EQ(crop->offset().x, before.x + 10);
}

TEST_F(CropGestures, TheCroppedSquareIsWhatTheFrameShows) {
    // Two plain colours meeting at column 640 make it visible which part of the picture ends up in
    // the square.
    auto bmp = std::make_shared<Bitmap>(1280, 800);
    for (int y = 0; y < 800; ++y)
        for (int x = 0; x < 1280; ++x)
            bmp->at(x, y) = x < 640 ? 0xFF0000FFu : 0xFF00FF00u;
    CropImageUI::instance->ShowPicture(bmp);
    crop->Step({{0, 0}});
    crop->Step({{100, 0}});  // the left half moves into the frame
    crop->Step({});
    auto square = CropImageUI::instance->CroppedSquare();
    ASSERT_TRUE(square);
    // The square has one pixel for each unit of the frame, whatever the size of the bitmap.
    EXPECT_EQ(square->width, 350);
    // The picture's middle is 100 units right of the frame's: columns up to 275 show the left half.
    EXPECT_EQ(square->at(270, 100), 0xFF0000FFu);
    EXPECT_EQ(square->at(280, 100), 0xFF00FF00u);
}

struct ProfileScreensWithServer : ProfileScreens {
    std::mutex mutex;
    std::condition_variable released;
    bool hold = true;
    // Declared last so that it is destroyed first: its handler uses the mutex, the condition and
    // the flag above.
    test::ScriptedServer server;
    // The base fixture signs in against the dead address, so none of those requests reaches the
    // scripted server.
    void SetUp() override {
        ProfileScreens::SetUp();
        ApiList::SetServerAddress(server.Url());
    }
    void TearDown() override {
        // Releasing comes first because a handler still waiting would keep its transfer open and
        // the wait below would run out. The handler is replaced only after the transfers have
        // ended.
        Release();
        app.RunUntil([] { return Http::ActiveTransfers() == 0; }, 5);
        server.ReplyWith({});
        ProfileScreens::TearDown();
    }
    void Release() {
        // The flag changes under the mutex the handler waits with, so the wake-up cannot fall
        // between its check and its sleep. It stays false afterwards, and later requests are
        // answered at once.
        std::lock_guard l(mutex);
        hold = false;
        released.notify_all();
    }
    // Every request waits until released, then gets `body`.
    void HoldThenReply(std::function<std::string(const test::RecordedRequest&)> body) {
        server.SetHandler([this, body](const test::RecordedRequest& r) {
            std::unique_lock l(mutex);
            released.wait(l, [&] { return !hold; });
            return test::ScriptedReply{200, body(r)};
        });
    }
};

TEST_F(ProfileScreensWithServer, TwoWinPercentageListsShowOneBusyPopupThatClosesWithTheLastReply) {
    // Makes the fixture's template directory known so that "TwoWinLists" can be found; the last
    // line of the test takes it away again for the tests that follow.
    Resources::AddSearchRoot(std::string(RUVAK_TEST_DIR) + "/client/screens/fixtures");
    // The scripted server answers one request after the other, each after a short while, so the two
    // replies arrive apart.
    server.SetHandler([](const test::RecordedRequest& r) {
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
        // This query belongs to the "Recent" list, which gets the refusal; the other list,
        // "AllTime", gets one row.
        if (r.target.find("DataBy=1") != std::string::npos)
            return test::ScriptedReply{200,
                                       R"({"Response": {"Error": true, "Message": "No data available"}})"};
        return test::ScriptedReply{
            200,
            R"({"Response": {"Error": false, "Message": "", "UserPlayData": [{"Username": "bea", "WinPercent": 90}]}})"};
    });
    Templates::Instantiate("TwoWinLists", UIRoot());
    app.RunFrame();
    // The counter holds the lists still waiting for a reply and is shared by both, which is how
    // the popup can stay until it reaches zero.
    EXPECT_EQ(SetTopTenGamesPercent::CallCount, 2);
    ASSERT_TRUE(ApiUI::IsShown());
    EXPECT_EQ(ApiUI::instance->messageText->text(), Global::Text("TID_FetchingStats"));
    ASSERT_TRUE(app.RunUntil([] { return SetTopTenGamesPercent::CallCount < 2; }, 5));
    EXPECT_EQ(SetTopTenGamesPercent::CallCount, 1);
    EXPECT_TRUE(ApiUI::IsShown()) << "the first reply leaves the popup to the last";
    ASSERT_TRUE(app.RunUntil([] { return SetTopTenGamesPercent::CallCount == 0; }, 5));
    // One more frame after the counter has reached zero, before the popup is expected to be gone.
    app.RunFrame();
    EXPECT_FALSE(ApiUI::IsShown());
    EXPECT_FALSE(SetTopTenGamesPercent::IsShowPopUp);
    EXPECT_EQ(driver.Text("TwoWinLists/AllTime/Rows/Row0/Name"), "bea");
    EXPECT_EQ(driver.Text("TwoWinLists/AllTime/Rows/Row0/Amount"), "90");
    // "No data available" leaves the list as it was: no rows, and no error message.
    EXPECT_FALSE(driver.Visible("TwoWinLists/Recent/Rows/Row0"));
    EXPECT_EQ(driver.Text("TwoWinLists/Recent/Empty"), Global::Text("TID_MatchesNotAvailable"));
    EXPECT_FALSE(driver.Visible("APIErrorPopUp"));
    Resources::ClearSearchRoots();
}

TEST_F(ProfileScreensWithServer, TheOwnProfileBeforeItHasLoadedSaysSoUntilItHas) {
    HoldThenReply([](const test::RecordedRequest& r) -> std::string {
        if (r.Path() == "/v2/users/12")
            return R"({"Response": {"Error": false, "UserData": {"UserId": "12", "Username": "olivia", "Name": "Olivia", "PictureIndex": 1, "TotalGame": 3, "WinPercent": 67, "won": 2, "lost": 1}}})";
        if (r.Path() == "/ApisList/getAchievements")
            return R"({"Response": {"Error": false, "AchievementData": "00000000000"}})";
        return R"({"Response": {"Error": false}})";
    });
    // Cleared only after SetUp, whose sample profile counts as loaded; otherwise the screen would
    // have nothing to wait for.
    Global::MyProfile->achievementLoaded = false;
    MyProfileUI::ShowUI();
    app.RunFrame();
    app.RunFrame();
    ASSERT_TRUE(ApiUI::IsShown());
    EXPECT_EQ(ApiUI::instance->messageText->text(), Global::Text("TID_FetchingData"));
    // The replies are held back, so passing time alone must not close the message.
    driver.Advance(0.5);
    EXPECT_TRUE(ApiUI::IsShown()) << "still waiting";
    Release();
    ASSERT_TRUE(app.RunUntil([] { return !ApiUI::IsShown(); }, 10));
    EXPECT_TRUE(Global::MyProfile->achievementLoaded);
    // The sample profile says "olivia" and the reply "Olivia", so the capital shows that the label
    // was filled again from the server's data.
    EXPECT_EQ(driver.Text("MyProfile/LeftPanel/Name"), "Olivia");
    EXPECT_EQ(driver.Text("MyProfile/RightPanel/WinPCell/WinPValue"), "67%");
}

}  // namespace
