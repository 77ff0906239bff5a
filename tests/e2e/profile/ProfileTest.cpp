// The profile, statistics and achievement screens, signed in against a real server whose statistics come
// from recorded games: the ways between the screens, the bio, an avatar and a cropped picture of the
// user's own reaching the server, both leaderboards, another player's profile, and the popups of levels
// reached. With RUVAK_SCREENSHOT_DIR set, pictures of every screen are written there in both languages.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>

#include "e2e/support/MenuSupport.h"
#include "platform/Gallery.h"
#include "platform/Resources.h"
#include "platform/http/Http.h"
#include "platform/ui/Graphic.h"
#include "platform/ui/Widgets.h"
#include "screens/ScreensHooks.h"
#include "screens/profile/AchievementPopupUI.h"
#include "screens/profile/ChoosePictureUI.h"
#include "screens/profile/CropImageUI.h"
#include "screens/profile/MyProfileUI.h"
#include "screens/profile/OpponentProfileUI.h"
#include "screens/profile/StatsUI.h"
#include "server/api/Results.h"
#include "server/store/Store.h"
#include "services/AchievementsAPI.h"
#include "services/ApiList.h"
#include "services/Global.h"

using namespace rv;
using namespace rv::test;

namespace {

// Signs a new player up through the screens for each test, then compares what the widgets show,
// what Global::MyProfile holds and what the server returns. SetUp ends on the main menu with the
// achievements loaded and no transfer running, so a popup seen later comes from the test's own
// steps. Player and Games write straight to the server, ServerProfile asks it without going
// through the game, and Refetch makes the game load its own profile again. Settled is the wait
// between opening a screen that fetches and reading or clicking it.
struct ProfileTest : MenuTest {
    void SetUp() override {
        MenuTest::SetUp();
        LanguageChosen("device-1");
        StartGame("device-1");
        ASSERT_TRUE(WaitFor("Login"));
        SignUpThroughScreens("olivia", "a good secret");
        SkipTutorial();
        ASSERT_TRUE(WaitFor("MainMenu"));
        me = std::stoll(Global::MyProfile->userId);
        // The sign-in's own-profile fetch loads the achievements too; the tests start once it is through.
        ASSERT_TRUE(RunUntil([] { return Global::MyProfile->achievementLoaded; }));
        // The achievements can be in while another transfer still runs, so the loaded flag alone
        // is not enough.
        ASSERT_TRUE(Settled());
    }
    // The gallery handler is global and would reach into the next test, so it is cleared even when
    // a test set none.
    void TearDown() override {
        Gallery::SetHandler(nullptr);
        MenuTest::TearDown();
    }
    // Another player with `wins` games won 62 to 30 and `losses` lost 30 to 62.
    int64_t Player(const std::string& name, int wins, int losses, bool hidden = false) {
        // CreateAccount writes the new id into this variable. The check is an EXPECT because an
        // ASSERT cannot be used in a function that returns a value.
        int64_t id = 0;
        EXPECT_EQ(srv->store().CreateAccount(name, name + "@example.com", "x", 0, id),
                  server::CreateResult::Created);
        Games(id, wins, losses);
        if (hidden) srv->store().SetStatsVisible(id, false);
        return id;
    }
    // The wins go in before the losses and in one call, so Games(id, 5, 0) is an unbroken run of
    // five. Games(id, 14, 2) records 16 games.
    void Games(int64_t id, int wins, int losses) {
        std::vector<std::pair<int64_t, server::GameResult>> games;
        for (int i = 0; i < wins; ++i)
            games.push_back({id, {true, 62, 30}});
        for (int i = 0; i < losses; ++i)
            games.push_back({id, {false, 30, 62}});
        server::RecordGameResults(srv->api(), games);
    }
    // Reads the session token from the settings on each call, so it follows the current sign-in.
    // Parsing without exceptions lets a reply that is not JSON come back as a null value.
    nlohmann::json ServerProfile() {
        auto j = nlohmann::json::parse(
            ServerRequest("/v2/users/" + std::to_string(me), {}, app->prefs().GetString("SessionToken")),
            nullptr, false);
        return j.is_object() && j.contains("Response") ? j["Response"].value("UserData", nlohmann::json())
                                                       : nlohmann::json();
    }
    // The popup shown while a request runs; the messages that CloseMessage closes are in another
    // one.
    std::string BusyText() { return driver->Text("APIPopUp/Panel/MessageText"); }
    // Both conditions are needed: the popup may close while a transfer still runs in the
    // background. Returns false when the time runs out.
    bool Settled(double seconds = 10) {
        return RunUntil([&] { return !driver->Visible("APIPopUp") && Http::ActiveTransfers() == 0; },
                        seconds);
    }
    // Does nothing when no message is open.
    void CloseMessage() {
        if (driver->Visible("APIErrorPopUp")) Click("APIErrorPopUp/Panel/Buttons/Ok");
    }
    // The own profile as it is on the server, fetched again by the game.
    void Refetch() {
        // The flag is still true from the last load. Unless it is cleared first, the wait below
        // would end at once and the test would read the old profile.
        Global::MyProfile->achievementLoaded = false;
        Global::Instance->CallFetchProfileEvent(Global::MyProfile);
        ASSERT_TRUE(RunUntil([] { return Global::MyProfile->achievementLoaded; }));
        ASSERT_TRUE(Settled());
    }
    // A picture with four coloured quarters around a white centre, as a PNG in its own folder.
    std::string PictureFolder() {
        auto folder = dir / "pictures";
        // Creates "pictures" and, inside it, an empty "holiday", which later gives the list
        // without pictures.
        std::filesystem::create_directories(folder / "holiday");
        Bitmap bmp(900, 600);
        for (int y = 0; y < 600; ++y)
            for (int x = 0; x < 900; ++x) {
                // The borders lie at x 450 and y 300, and each quarter has its own colour, so a
                // sampled pixel tells which part of the picture it came from.
                uint32_t c =
                    x < 450 ? (y < 300 ? 0xFF2040E0u : 0xFF20C040u) : (y < 300 ? 0xFFE04020u : 0xFF20D0E0u);
                // The white square reaches 59 pixels each way from the centre: x from 391 to 509,
                // y from 241 to 359.
                if (std::abs(x - 450) < 60 && std::abs(y - 300) < 60) c = 0xFFFFFFFFu;
                bmp.at(x, y) = c;
            }
        EXPECT_TRUE(ImageCodec::SavePng(bmp, (folder / "beach.png").string()));
        // Present only so the picture list has something to leave out.
        std::ofstream((folder / "notes.txt").string()) << "not a picture";
        return folder.string();
    }
    int64_t me = 0;
};

TEST_F(ProfileTest, TheMenuLeadsToEachScreenAndEachLeadsBack) {
    Click("MainMenu/Profile");
    ASSERT_TRUE(WaitFor("MyProfile"));
    EXPECT_EQ(driver->Text("MyProfile/LeftPanel/Name"), "olivia");
    Click("MyProfile/LeftPanel/Achievements");
    ASSERT_TRUE(WaitFor("MyAchievements"));
    EXPECT_EQ(driver->Text("MyAchievements/Owner"), "olivia");
    // The key press is handled in the next frame, so one frame runs before the screens are
    // checked.
    driver->PressBack();
    app->RunFrame();
    EXPECT_FALSE(driver->Visible("MyAchievements"));
    ASSERT_TRUE(driver->Visible("MyProfile"));
    driver->PressBack();  // the own profile's back key goes to the main menu
    app->RunFrame();
    EXPECT_FALSE(driver->Visible("MyProfile"));
    ASSERT_TRUE(WaitFor("MainMenu"));

    // The same screen is opened from the main menu this time, so its way back leads there and not
    // to the profile.
    Click("MainMenu/Achievements");
    ASSERT_TRUE(WaitFor("MyAchievements"));
    EXPECT_FALSE(driver->Visible("MainMenu"));
    Click("MyAchievements/Stats");
    ASSERT_TRUE(RunUntil([] { return StatsUI::IsShown(); }));
    // The statistics are fetched when the screen opens; the next click waits until the busy popup
    // is gone.
    ASSERT_TRUE(Settled());
    EXPECT_FALSE(driver->Visible("MyAchievements"));
    Click("Stats/Achievements");
    ASSERT_TRUE(WaitFor("MyAchievements"));
    EXPECT_FALSE(StatsUI::IsShown());
    // The achievements were reached through the statistics here, yet "Back" goes to the main menu
    // and not to the statistics.
    Click("MyAchievements/Back");
    ASSERT_TRUE(WaitFor("MainMenu"));
    Click("MainMenu/Stats");
    ASSERT_TRUE(RunUntil([] { return StatsUI::IsShown(); }));
    ASSERT_TRUE(Settled());
    driver->PressBack();
    ASSERT_TRUE(WaitFor("MainMenu"));
    EXPECT_FALSE(StatsUI::IsShown());
}

TEST_F(ProfileTest, TheEditedBioReachesTheServerAndSigningOutClosesTheProfile) {
    Click("MainMenu/Profile");
    ASSERT_TRUE(WaitFor("MyProfile"));
    ASSERT_TRUE(Settled());
    Click("MyProfile/RightPanel/EditBio");
    // The "&" would end the value in a form body if it were sent unescaped, and the server would
    // then hold only the text before it.
    Type("MyProfile/RightPanel/Bio", "Bids high on Fridays & plays fair");
    driver->PressKey(Key::Enter);
    // Asks the server again on each try, because the update is still on its way when Enter has
    // been handled.
    ASSERT_TRUE(RunUntil([&] {
        return ServerProfile().value("Bio", "") == "Bids high on Fridays & plays fair";
    })) << ServerProfile().dump();
    ASSERT_TRUE(RunUntil([&] { return PopupText() == "Profile successfully Updated"; }));
    CloseMessage();
    EXPECT_EQ(Global::MyProfile->bio, "Bids high on Fridays & plays fair");
    // Read-only again: typing goes nowhere.
    EXPECT_FALSE(driver->Find("MyProfile/RightPanel/Bio")->GetComponent<InputField>()->interactable);

    Click("MyProfile/LogOut");
    Click("LogOutPopUp/Panel/Buttons/Yes");
    ASSERT_TRUE(RunUntil([&] { return PopupText() == Global::Text("TID_SuccessfullyLoggedOut"); }));
    // The profile is already closed while the message is still showing.
    EXPECT_FALSE(driver->Visible("MyProfile"));
    CloseMessage();
    ASSERT_TRUE(WaitFor("Login"));
}

TEST_F(ProfileTest, AnAvatarChoiceReachesTheServerAndShowsOnTheNextFetch) {
    Click("MainMenu/Profile");
    ASSERT_TRUE(WaitFor("MyProfile"));
    ASSERT_TRUE(Settled());
    Click("MyProfile/LeftPanel/ChangeProfilePic");
    Click("ChooseProfilePicPopUp/Panel/ChooseAvatar");
    ASSERT_TRUE(WaitFor("ChooseAvatarPopUp"));
    EXPECT_FALSE(driver->Visible("ChooseProfilePicPopUp"));
    // A new account starts with the girl avatar selected, so choosing the boy is a real change.
    EXPECT_TRUE(driver->Visible("ChooseAvatarPopUp/Panel/GirlAvatar/GirlSelectedBackground"));
    Click("ChooseAvatarPopUp/Panel/BoyAvatar");
    EXPECT_TRUE(driver->Visible("ChooseAvatarPopUp/Panel/BoyAvatar/BoySelectedBackground"));
    EXPECT_FALSE(driver->Visible("ChooseAvatarPopUp/Panel/GirlAvatar/GirlSelectedBackground"));
    Click("ChooseAvatarPopUp/Panel/Select");
    ASSERT_TRUE(RunUntil([&] { return ServerProfile().value("PictureIndex", -1) == 1; }));
    ASSERT_TRUE(RunUntil([&] { return PopupText() == "Profile successfully Updated"; }));
    CloseMessage();
    EXPECT_FALSE(driver->Visible("ChooseAvatarPopUp"));
    EXPECT_FALSE(driver->Visible("ChooseProfilePicPopUp"));
    Image* dp = driver->Find("MyProfile/LeftPanel/DP")->GetComponent<Image>();
    // The new avatar is on the profile at once, before anything is fetched again.
    EXPECT_EQ(dp->sprite, Global::Instance->boyAvatar);

    // The fetch replaces the local choice with the server's answer, which shows that index 1 turns
    // back into the boy avatar.
    Refetch();
    EXPECT_EQ(Global::MyProfile->pictureIndex, 1);
    EXPECT_EQ(Global::MyProfile->picture, Global::Instance->boyAvatar);

    // The avatar already set: nothing is sent, so no message comes.
    Click("MyProfile/LeftPanel/ChangeProfilePic");
    Click("ChooseProfilePicPopUp/Panel/ChooseAvatar");
    // The popup now opens on the boy, taken from the profile, so "Select" confirms what is already
    // set.
    ASSERT_TRUE(WaitFor("ChooseAvatarPopUp/Panel/BoyAvatar/BoySelectedBackground"));
    Click("ChooseAvatarPopUp/Panel/Select");
    // A message that must not come cannot be waited for, so three seconds are left for one to
    // show.
    driver->Advance(3);
    EXPECT_FALSE(driver->Visible("APIErrorPopUp"));
    EXPECT_EQ(ServerProfile().value("PictureIndex", -1), 1);
}

TEST_F(ProfileTest, ACroppedPictureOfTheUsersOwnReachesTheServerAndShowsOnTheNextFetch) {
    std::string folder = PictureFolder();
    // Puts the game's own picture list, opened on the test folder, in place of the system's
    // picker. The folder is captured by copy because the handler is kept beyond this call.
    Gallery::SetHandler(
        [folder](const std::shared_ptr<GalleryPick>& pick) { ImageFileListUI::ShowUI(pick, folder); });
    Click("MainMenu/Profile");
    ASSERT_TRUE(WaitFor("MyProfile"));
    ASSERT_TRUE(Settled());
    Click("MyProfile/LeftPanel/ChangeProfilePic");
    Click("ChooseProfilePicPopUp/Panel/ChooseFromGallery");
    ASSERT_TRUE(WaitFor("ImageFileList"));
    auto* list = ImageFileListUI::instance;
    // Folders come first and carry a slash at the end.
    EXPECT_EQ(list->entries(), (std::vector<std::string>{"holiday/", "beach.png"}));  // no text files
    list->Open("holiday/");
    EXPECT_TRUE(list->entries().empty());
    EXPECT_EQ(driver->Text("ImageFileList/Panel/Note"), Global::Text("TID_NoPictures"));
    Click("ImageFileList/Panel/Up");
    // Going up lists the parent folder again with its two entries.
    ASSERT_EQ(list->entries().size(), 2u);
    GameObject* beach = nullptr;
    // Rows of the earlier listings may still be among the children after they were destroyed, so
    // those are skipped before the label is compared.
    for (auto& entry : driver->Find("ImageFileList/Panel/List/Content")->children())
        if (!entry->destroyed() && entry->FindDeep("Label")->GetComponent<Label>()->text() == "beach.png")
            beach = entry.get();
    ASSERT_TRUE(beach);
    ASSERT_TRUE(driver->ClickObject(beach));
    // The popup can be up before its picture is loaded, and the drag below needs the picture's
    // size.
    ASSERT_TRUE(RunUntil([] { return CropImageUI::IsShown() && CropImageUI::instance->HasPicture(); }));
    EXPECT_FALSE(driver->Visible("ImageFileList"));

    // The picture is half the screen wide; a drag to the left shows more of its right half.
    auto* crop = driver->Find("CropImagePopUp/Viewport/Picture")->GetComponent<CropImage>();
    EXPECT_FLOAT_EQ(crop->size().x, 640);
    // The 900 by 600 picture keeps its shape: 640 units wide makes it about 426.7 high.
    EXPECT_FLOAT_EQ(crop->size().y, 640.f * 600 / 900);
    // Each Step takes the touches of one moment: a finger down at the start, the same finger 100
    // units further left, then no finger, which ends the drag.
    crop->Step({{0, 0}});
    crop->Step({{-100, 0}});
    crop->Step({});
    EXPECT_FLOAT_EQ(crop->offset().x, -100);
    Click("CropImagePopUp/Crop");
    ASSERT_TRUE(RunUntil([&] { return ServerProfile().value("PictureIndex", -1) == 3; }));
    ASSERT_TRUE(RunUntil([&] { return PopupText() == "Profile successfully Updated"; }));
    CloseMessage();
    EXPECT_FALSE(driver->Visible("CropImagePopUp"));
    EXPECT_FALSE(driver->Visible("ChooseProfilePicPopUp"));

    // What the server keeps: the square that was inside the frame.
    std::string url = ServerProfile().value("Picture", "");
    ASSERT_FALSE(url.empty());
    // The stored URL is absolute and ServerRequest takes a path, so the server's address is cut
    // off the front.
    std::string jpeg = ServerRequest(url.substr(serverAddress().size()), {});
    auto square = ImageCodec::Decode(jpeg);
    ASSERT_TRUE(square);
    EXPECT_EQ(square->width, 350);
    EXPECT_EQ(square->height, 350);
    // JPEG changes colours slightly, so the three lower bytes may each differ by up to 40. The top
    // byte is not compared.
    auto near = [](uint32_t a, uint32_t b) {
        for (int c = 0; c < 3; ++c)
            if (std::abs(int((a >> (8 * c)) & 0xFF) - int((b >> (8 * c)) & 0xFF)) > 40) return false;
        return true;
    };
    // 900 pixels over 640 units, the frame's centre 100 units right of the picture's: the white middle of
    // the picture lies left of the square's middle, the four quarters around it.
    EXPECT_TRUE(near(square->at(75, 175), 0xFFFFFFFFu)) << std::hex << square->at(75, 175);
    // With one pixel of the square to one unit, the picture's centre lies at 175 less the 100
    // dragged, which is x 75. Points at x 340 are therefore in the right quarters, and x 5 is in
    // the left one, beyond the white middle.
    EXPECT_TRUE(near(square->at(340, 10), 0xFFE04020u)) << std::hex << square->at(340, 10);
    EXPECT_TRUE(near(square->at(340, 340), 0xFF20D0E0u)) << std::hex << square->at(340, 340);
    EXPECT_TRUE(near(square->at(5, 10), 0xFF2040E0u)) << std::hex << square->at(5, 10);

    Refetch();
    EXPECT_EQ(Global::MyProfile->pictureIndex, 3);
    ASSERT_TRUE(Global::MyProfile->picture);
    ASSERT_TRUE(Global::MyProfile->picture->bitmap());
    // A width of 350 shows that this is the square fetched from the server and not the 900 pixel
    // original.
    EXPECT_EQ(Global::MyProfile->picture->width(), 350);
    EXPECT_TRUE(near(Global::MyProfile->picture->bitmap()->at(340, 340), 0xFF20D0E0u));
    // The fetch changed the profile's data; the open screen is told to take the new picture before
    // it is checked.
    MyProfileUI::Refresh();
    EXPECT_EQ(driver->Find("MyProfile/LeftPanel/DP")->GetComponent<Image>()->sprite,
              Global::MyProfile->picture);
}

TEST_F(ProfileTest, BothLeaderboardsListThePlayersInOrderWithoutThoseWhoHideTheirStatistics) {
    // The players are created out of order, so the lists must sort them and cannot just follow the
    // order of creation.
    Player("ace", 14, 2);
    Player("bea", 20, 0);
    Player("cid", 6, 6);
    // With 30 wins and no loss this player would lead by games won, so a list that ignored the
    // setting would show it clearly.
    Player("hidden", 30, 0, true);
    Player("newbie", 2, 0);  // too few games for the percentages
    Click("MainMenu/Stats");
    ASSERT_TRUE(RunUntil([] { return StatsUI::IsShown(); }));
    // The busy popup has to be caught before Settled, which waits for it to close.
    ASSERT_TRUE(WaitFor("APIPopUp"));
    EXPECT_EQ(BusyText(), Global::Text("TID_FetchingStats"));
    ASSERT_TRUE(Settled());
    // Rows are numbered from 0 while the rank starts at 1, so Row3 shows rank 4.
    auto row = [&](const char* board, int i, const char* col) {
        return driver->Text("Stats/" + std::string(board) + "/Rows/Row" + std::to_string(i) + "/" + col);
    };
    EXPECT_EQ(row("ByXp", 0, "Name"), "bea");
    // The amount comes from 20 won games, which makes 112 for each.
    EXPECT_EQ(row("ByXp", 0, "Amount"), "2240");
    EXPECT_EQ(row("ByXp", 1, "Name"), "ace");
    EXPECT_EQ(row("ByXp", 2, "Name"), "cid");
    EXPECT_EQ(row("ByXp", 3, "Name"), "newbie");
    EXPECT_EQ(row("ByXp", 3, "Rank"), "4");
    // Four players are listed. The fifth row stays hidden because the one who hides is left out,
    // and so is olivia, who has no games.
    EXPECT_FALSE(driver->Visible("Stats/ByXp/Rows/Row4"));
    EXPECT_FALSE(driver->Visible("Stats/ByXp/Empty"));
    EXPECT_EQ(row("ByWinPercent", 0, "Name"), "bea");
    EXPECT_EQ(row("ByWinPercent", 0, "Amount"), "100");
    EXPECT_EQ(row("ByWinPercent", 1, "Name"), "ace");
    // 14 wins in 16 games are 87.5 percent, shown rounded up.
    EXPECT_EQ(row("ByWinPercent", 1, "Amount"), "88");
    EXPECT_EQ(row("ByWinPercent", 2, "Name"), "cid");
    // "newbie" won 2 of 2, which would be 100 percent, but is missing here while still listed by
    // experience.
    EXPECT_FALSE(driver->Visible("Stats/ByWinPercent/Rows/Row3"));
    // The own games: none yet.
    EXPECT_EQ(driver->Text("Stats/GameStats/Values/Value0"), Global::Text("TID_MatchesNotAvailable"));
    EXPECT_EQ(driver->Text("Stats/ProfileLabel/Name"), "olivia");
}

TEST_F(ProfileTest, AnotherPlayersProfileIsFetchedAndItsActionsWork) {
    int64_t magnus = Player("magnus", 9, 3);
    // The profile name "Magnus" differs from the user name "magnus" by its capital, so the checks
    // below can tell which of the two a screen shows.
    srv->store().UpdateProfile(magnus, "Magnus", "Never passes.", 2);
    auto shown = std::make_shared<ProfileInfo>();
    // Only the id is filled in, so the name, bio and numbers on the panel must come from the
    // fetch.
    shown->userId = std::to_string(magnus);
    ScreensHooks::Get().ShowOpponentProfile(shown);
    ASSERT_TRUE(WaitFor("OpponentProfile"));
    EXPECT_EQ(BusyText(), "Fetch Data");
    ASSERT_TRUE(Settled());
    EXPECT_EQ(driver->Text("OpponentProfile/Panel/Name"), "Magnus");
    EXPECT_EQ(driver->Text("OpponentProfile/Panel/BioBox/BioText"), "Never passes.");
    // 9 wins in 12 games are 75 percent.
    EXPECT_EQ(driver->Text("OpponentProfile/Panel/WinPCell/WinPValue"), "75");
    EXPECT_EQ(driver->Text("OpponentProfile/Panel/TotalGamesCell/TotalGamesValue"), "12");
    EXPECT_EQ(driver->Text("OpponentProfile/Panel/Block/BlockLabel"), Global::Text("TID_Block"));
    // The fetch fills the object that was passed in, so the caller's own pointer sees the loaded
    // data.
    EXPECT_TRUE(shown->achievementLoaded);

    Click("OpponentProfile/Panel/AddFriend");
    ASSERT_TRUE(RunUntil([&] { return PopupText() == Global::Text("TID_FriendAdded"); }));
    Click("APIErrorPopUp/Panel/Buttons/Ok");
    app->RunFrame();
    EXPECT_TRUE(driver->Visible("OpponentProfile"));
    EXPECT_FALSE(driver->Visible("OpponentProfile/Panel/AddFriend")) << "a friend now";
    Click("OpponentProfile/Panel/Achievemnts");
    ASSERT_TRUE(WaitFor("MyAchievements"));
    // The achievements screen names the owner by user name, where the profile panel used the
    // profile name.
    EXPECT_EQ(driver->Text("MyAchievements/Owner"), "magnus");
    EXPECT_EQ(driver->Text("MyAchievements/Grid/TheWinner/Title"), Global::Text("TID_Winner") + " II");
    // "Back" returns to the other player's profile, which is why its "Cancel" can be clicked next.
    Click("MyAchievements/Back");
    Click("OpponentProfile/Panel/Cancel");
    app->RunFrame();
    EXPECT_FALSE(driver->Visible("OpponentProfile"));

    // The own profile is not shown as someone else's.
    ScreensHooks::Get().ShowOpponentProfile(Global::MyProfile);
    app->RunFrame();
    ASSERT_TRUE(Settled());
    EXPECT_FALSE(driver->Visible("APIPopUp"));
}

TEST_F(ProfileTest, GamesRecordedOnTheServerRaiseLevelsWithAPopupEachAndTheNewLevelsAreStored) {
    // Recorded on the server only; the game learns of these games when it next hears from it.
    Games(me, 5, 0);
    // The next heartbeat carries the counts: a run of five is Unstoppable I and II, five wins The Winner I.
    ASSERT_TRUE(WaitFor("AchievementPopup", 15));
    EXPECT_EQ(driver->Text("AchievementPopup/Panel/Unstoppable/Title"),
              Global::Text("TID_Unstoppable") + " I");
    double first = app->time();
    ASSERT_TRUE(RunUntil(
        [&] {
            return driver->Text("AchievementPopup/Panel/Unstoppable/Title") ==
                   Global::Text("TID_Unstoppable") + " II";
        },
        10));
    EXPECT_NEAR(app->time() - first, AchievementsAPI::PopupSeconds, 0.5);
    // The second achievement comes after both levels of the first, in the same popup.
    ASSERT_TRUE(RunUntil([&] { return driver->Visible("AchievementPopup/Panel/TheWinner"); }, 10));
    EXPECT_EQ(driver->Text("AchievementPopup/Panel/TheWinner/Title"), Global::Text("TID_Winner") + " I");
    ASSERT_TRUE(RunUntil([&] { return !driver->Visible("AchievementPopup"); }, 10));
    // The string has one digit for each achievement, holding its level: the 2 is Unstoppable II,
    // the 1 is The Winner I, and the rest have not been reached.
    EXPECT_EQ(Global::MyProfile->achievements, "02100000000");
    // Asked from the server directly, since the game's own copy does not show that the levels were
    // stored.
    auto stored =
        nlohmann::json::parse(ServerRequest("/ApisList/getAchievements?UserId=" + std::to_string(me), {},
                                            app->prefs().GetString("SessionToken")));
    EXPECT_EQ(stored["Response"]["AchievementData"], "02100000000");
    // The next heartbeats bring the same counts: no popup again.
    driver->Advance(25);
    EXPECT_FALSE(driver->Visible("AchievementPopup"));
}

}  // namespace
