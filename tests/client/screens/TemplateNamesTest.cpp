// The code and the screen templates agree: every scene is built, every template is built (a screen
// through its class's ShowUI), and a whole offline game is played through the table, while the template
// mismatches are recorded; none may occur: no name that code asks a template for is missing, and no key of
// a template is left unread.
#include <gtest/gtest.h>

#include <functional>
#include <set>

#include "client/screens/ScreensTestSupport.h"
#include "client/screens/TablePlayer.h"
#include "online/RoomManager.h"
#include "platform/Gallery.h"
#include "platform/Random.h"
#include "platform/ui/Template.h"
#include "screens/GameOverResultsUI.h"
#include "screens/GameScenes.h"
#include "screens/LeaveTableWarningUI.h"
#include "screens/SinglePlayerHudUI.h"
#include "screens/account/CreateNewAccountUI.h"
#include "screens/account/DeleteUserPopup.h"
#include "screens/account/ForgotPasswordUI.h"
#include "screens/account/LogOutUI.h"
#include "screens/account/LoginUI.h"
#include "screens/account/TransferOldAccountUI.h"
#include "screens/account/UserNameUI.h"
#include "screens/ads/HouseAdUI.h"
#include "screens/chat/ChatUI.h"
#include "screens/chat/TableChat.h"
#include "screens/common/ConfirmPopupUI.h"
#include "screens/common/InfoUI.h"
#include "screens/common/QuitGamePopUpUI.h"
#include "screens/common/UiCommon.h"
#include "screens/common/WaitingUI.h"
#include "screens/friends/InviteFriendsUI.h"
#include "screens/friends/InvitePopupUI.h"
#include "screens/friends/ReportAbuseUI.h"
#include "screens/gold/CardSelectionUI.h"
#include "screens/gold/GoldCardCongratulations.h"
#include "screens/gold/GoldCardNotifyPopUpUI.h"
#include "screens/gold/GoldCardsUI.h"
#include "screens/lobby/AddMembersUI.h"
#include "screens/lobby/CreateOrJoinTable.h"
#include "screens/lobby/GameRoomDetailsUI.h"
#include "screens/lobby/GetRoomListUI.h"
#include "screens/lobby/OnlineTableUI.h"
#include "screens/lobby/WaitingTableUI.h"
#include "screens/menu/AboutUsUI.h"
#include "screens/menu/CreditsUI.h"
#include "screens/menu/LanguageSelectUI.h"
#include "screens/menu/MainMenuUI.h"
#include "screens/menu/NotAvailableUI.h"
#include "screens/menu/RateUsUI.h"
#include "screens/menu/SettingsUI.h"
#include "screens/menu/TutorialUI.h"
#include "screens/profile/AchievementPopupUI.h"
#include "screens/profile/ChoosePictureUI.h"
#include "screens/profile/CropImageUI.h"
#include "screens/profile/MyAchievementsUI.h"
#include "screens/profile/MyProfileUI.h"
#include "screens/profile/OpponentProfileUI.h"
#include "screens/profile/StatsUI.h"
#include "screens/startup/MenuScenes.h"
#include "screens/startup/SplashUI.h"
#include "services/ApiErrorUI.h"
#include "services/ApiList.h"
#include "services/ApiUI.h"
#include "services/Global.h"

using namespace rv;

namespace {

// The fixture records template mismatches from SetUp to TearDown, and the tests take them at
// chosen moments, so that each failure names what was being built at the time. The recorder, the
// server address and the language are reached through static calls and would outlast a test, which
// is why TearDown sets them again.
struct TemplateNames : ::testing::Test {
    // The order of these three members matters: the player is built on the application, and the
    // driver is a reference into the player.
    Application app{test::Options("names")};
    test::TablePlayer player{app};
    TestDriver& driver = player.driver();

    void SetUp() override {
        // No server answers here: requests fail at once and show the error popup, which is built too.
        ApiList::Configure("http://127.0.0.1:1");
        RegisterGameScenes(app);
        // A scene with little besides a UI root, so that what a case records comes from the
        // template it opens. The NoNetwork case needs no screen of its own: it looks for that
        // object in this scene.
        app.RegisterScene("Blank", [] {
            CreateLongLivedObjects();
            CreateUIRoot();
        });
        Templates::RecordMismatches(true);
        // Drops whatever was recorded earlier, so that the first check reports only its own scene.
        Templates::TakeMismatches();
    }
    void TearDown() override {
        Templates::RecordMismatches(false);
        ApiList::Configure();
        Global::LoadLanguage("English");
    }

    // Runs the scene on after loading it, so that names asked for in later frames are recorded as
    // well.
    void Load(const std::string& scene) {
        app.LoadScene(scene);
        driver.Advance(2);
    }
    // Takes the recorded mismatches, so the next check starts from an empty list. ADD_FAILURE does
    // not end the test, so one run lists them all.
    void ExpectNoMismatches(const std::string& when) {
        for (const std::string& m : Templates::TakeMismatches())
            ADD_FAILURE() << when << ": " << m;
    }
};

// Opens the screen of class T through its ShowUI; true when the screen exists afterwards.
template <class T>
std::pair<std::string, std::function<bool()>> Screen() {
    // The pair holds the template name and a function that opens it later; nothing is shown while
    // the table of cases is put together. It fits classes whose ShowUI can be called without
    // arguments. Screens that need arguments, or data before they are filled, have their case
    // written out below.
    return {T::Resource, [] {
                T::ShowUI();
                return T::instance != nullptr;
            }};
}

// Works in two passes: first the whole scenes, then one case for each template, opened from the
// Blank scene. The cases are finally compared with the list of templates, so a new template fails
// the test until it has a case.
TEST_F(TemplateNames, EverySceneAndEveryTemplateHasTheNamesTheCodeAsksForAndOnlyKeysThatAreRead) {
    for (const char* scene : {"Start", "UIs", "SinglePlayer", "Scene1"}) {
        Load(scene);
        ExpectNoMismatches(std::string("scene ") + scene);
    }

    // Each template, built the way the game builds it.
    auto inScene = [this](const char* scene, const char* object) {
        // The names are captured by value because the returned function runs long after inScene
        // has returned; the pointers stay good since they point to string literals.
        return [this, scene, object] {
            // The loop below has already loaded Blank; this load takes its place, so the
            // mismatches of the whole named scene count towards the case.
            Load(scene);
            return app.world().FindObject(object) != nullptr;
        };
    };
    // The first half of each pair must be spelled as Templates::List gives it, because the
    // coverage check at the end compares the two. The second half builds the template and tells
    // whether it is there.
    std::vector<std::pair<std::string, std::function<bool()>>> cases = {
        Screen<ApiUI>(),
        Screen<ApiErrorUI>(),
        Screen<AboutUsUI>(),
        Screen<ConfirmPopupUI>(),
        Screen<CreateNewAccountUI>(),
        Screen<CreditsUI>(),
        Screen<DeleteUserPopup>(),
        Screen<ForgotPasswordUI>(),
        Screen<GameOverResultsUI>(),
        Screen<InfoUI>(),
        Screen<LeaveTableWarningUI>(),
        Screen<LogOutUI>(),
        Screen<LoginUI>(),
        Screen<MainMenuUI>(),
        {"NoNetwork", inScene("Blank", "NoNetwork")},
        {NotAvailableUI::Resource,
         [] {
             NotAvailableUI::ShowUI("TID_MenuStats", nullptr);
             return NotAvailableUI::instance != nullptr;
         }},
        Screen<QuitGamePopUpUI>(),
        Screen<RateUsUI>(),
        {"SeatPanel", inScene("SinglePlayer", "SeatPanel")},
        Screen<LanguageSelectUI>(),
        Screen<SettingsUI>(),
        {SinglePlayerHudUI::Resource, inScene("SinglePlayer", "SinglePlayerHud")},
        {"SinglePlayerTable", inScene("SinglePlayer", "SinglePlayerTable")},
        {SplashUI::Resource,
         [] {
             SplashUI::ShowUI("TID_Loading", false);
             return SplashUI::instance != nullptr;
         }},
        Screen<TransferOldAccountUI>(),
        Screen<TutorialUI>(),
        Screen<UserNameUI>(),
        Screen<WaitingUI>(),
        {AchievementPopupUI::Resource,
         [] {
             AchievementPopupUI::ShowUI()->SetAchievement(3, 1);
             return AchievementPopupUI::instance != nullptr;
         }},
        Screen<ChooseAvatarUI>(),
        Screen<ChooseProfilePicUI>(),
        {CropImageUI::Resource,
         [] {
             // The picture is made in memory, 300 by 200, so the case depends on no image file.
             CropImageUI::ShowUI()->ShowPicture(std::make_shared<Bitmap>(300, 200, 0xFF808080u));
             return CropImageUI::instance != nullptr;
         }},
        // The file list with a folder of this source tree, so that it has entries to show.
        {ImageFileListUI::Resource,
         [] {
             ImageFileListUI::ShowUI(std::make_shared<GalleryPick>(), RUVAK_TEST_DIR);
             return ImageFileListUI::instance != nullptr && !ImageFileListUI::instance->entries().empty();
         }},
        {"ImageFileEntry",
         [] {
             // The rows are built from this template by the list itself, so the case opens the
             // same screen again and asks for at least one entry. An empty folder would leave the
             // template unbuilt.
             ImageFileListUI::ShowUI(std::make_shared<GalleryPick>(), RUVAK_TEST_DIR);
             return ImageFileListUI::instance != nullptr && !ImageFileListUI::instance->entries().empty();
         }},
        {MyAchievementsUI::Resource,
         [] {
             MyAchievementsUI::ShowUI(nullptr)->SetAchievementsUIValues(Global::MyProfile);
             return MyAchievementsUI::instance != nullptr;
         }},
        Screen<MyProfileUI>(),
        {OpponentProfileUI::Resource,
         [] {
             auto other = std::make_shared<ProfileInfo>();
             other->userId = "7";
             OpponentProfileUI::ShowUI()->ShowProfileOfOpponent(other, false);
             return OpponentProfileUI::instance != nullptr;
         }},
        Screen<StatsUI>(),
        Screen<CreateOrJoinTable>(),
        {GetRoomListUI::EntryResource,
         [] {
             // The lobby is opened first because its room list provides the parent for the entry.
             CreateOrJoinTable* lobby = CreateOrJoinTable::ShowUI();
             GameObject* entry =
                 Templates::Instantiate(GetRoomListUI::EntryResource, lobby->roomList()->content);
             auto* details = entry->GetComponent<GameRoomDetailsUI>();
             RoomData table;
             // Slots 2 and 3 get different types and the earlier ones keep their defaults, so
             // SetData meets several kinds of slot in one row.
             table.slots[2].slotType = "private";
             table.slots[3].slotType = "public";
             table.slots[3].key = "1000";
             details->SetTableNumber(1, false);
             details->SetData(table);
             return details != nullptr;
         }},
        Screen<AddMembersUI>(),
        {WaitingTableUI::Resource,
         [] {
             // The room is selected before the screen opens, as ShowUI takes no argument and the
             // members shown come from the selected room.
             RoomManager::SelectedRoom = std::make_shared<RoomData>();
             WaitingTableUI::ShowUI()->SetMemberData();
             return WaitingTableUI::instance != nullptr;
         }},
        {WaitingTableUI::LeagueResource,
         [] {
             RoomManager::SelectedRoom = std::make_shared<RoomData>();
             // Set before ShowUI, since the kind of the selected room decides which of the two
             // templates is built.
             RoomManager::SelectedRoom->isLeague = true;
             WaitingTableUI::ShowUI()->SetMemberData();
             // Both templates belong to the same class, so an existing instance would not prove
             // that the league one was used; the object's name does.
             bool league = WaitingTableUI::instance &&
                           WaitingTableUI::instance->gameObject()->name() == "WaitingTableLeague";
             // The selected room is static and outlives the case, so an ordinary room replaces the
             // league one.
             RoomManager::SelectedRoom = std::make_shared<RoomData>();
             return league;
         }},
        {OnlineTableUI::Resource, inScene("Scene1", "OnlineTable")},
        Screen<GoldCardsUI>(),
        Screen<CardSelectionUI>(),
        Screen<HouseAdUI>(),
        {GoldCardNotifyPopUpUI::Resource,
         [] {
             GoldCardNotifyPopUpUI::ShowUI()->ActivateButton();
             return GoldCardNotifyPopUpUI::instance != nullptr;
         }},
        // The win animation on the online table, playing a card of the deck there.
        {GoldCardCongratulations::Resource,
         [this] {
             Load("Scene1");
             auto* win = GoldCardCongratulations::Place(app.world().FindObject("UIRoot"));
             win->Show("AS");
             return win->cardPanel() != nullptr;
         }},
        Screen<ReportAbuseUI>(),
        {InvitePopupUI::Resource,
         [] {
             InvitePopupUI::ShowUI()->SetDetails("5", "1", "hana");
             return InvitePopupUI::instance != nullptr;
         }},
        Screen<InviteFriendsUI>(),
        // A list element, as the friends list fills it.
        {InviteFriendsUI::ElementResource,
         [] {
             InviteFriendsUI* screen = InviteFriendsUI::ShowUI();
             GameObject* o = Templates::Instantiate(InviteFriendsUI::ElementResource, screen->customList);
             auto* e = o->GetComponent<InviteElements>();
             // Without the component the case returns false and is reported as not built, and the
             // calls below are not reached.
             if (!e) return false;
             e->SetData("ann", "21", "", "Invite");
             e->SetOnlineStatus(1);
             return true;
         }},
        {ChatUI::Resource,
         [] {
             TableChat::Create(World::Current()->FindObject("UIRoot"), nullptr);
             ChatUI::ShowUI();
             return ChatUI::IsShown();
         }},
        // A text row and an emoji row.
        {ChatUI::RowResource,
         [] {
             TableChat::Create(World::Current()->FindObject("UIRoot"), nullptr);
             ChatUI* panel = ChatUI::ShowUI();
             panel->AddHistoryRow("someone", "hello");
             panel->AddHistoryRow("someone", "~3");
             // Exactly two: the panel must start without rows and keep both that were added.
             return panel->rows().size() == 2;
         }},
    };
    std::set<std::string> covered;
    for (auto& [resource, open] : cases) {
        SCOPED_TRACE(resource);
        // Entered before the template is opened, so a case that fails to build is reported once
        // and not also as having no case.
        covered.insert(resource);
        Load("Blank");
        // Loading Blank may itself record mismatches, and these must not be blamed on the case.
        // They are not lost: the NoNetwork case loads Blank again after this point and is checked
        // for them.
        Templates::TakeMismatches();
        EXPECT_TRUE(open()) << resource << " was not built";
        // Lets the opened screen run before the check, so that names it asks for after opening
        // count too.
        driver.Advance(1);
        ExpectNoMismatches(resource);
    }
    // A template without a case here is not checked: every template needs one.
    for (const std::string& name : Templates::List())
        EXPECT_TRUE(covered.count(name)) << "no case opens " << name;
}

TEST_F(TemplateNames, AWholeOfflineGameAsksOnlyForNamesItsTemplatesHave) {
    // A fixed seed, set before the scene loads, makes the random draws the same on every run.
    Random::InitState(11);
    Load("SinglePlayer");
    ASSERT_TRUE(driver.Click("Play")) << driver.lastError();
    // Counts the clicks on DropIt that succeeded. A failed click leaves the count alone and is
    // tried again at the next call; after two, one to open and one to close, the button is left
    // alone.
    int opened = 0;
    ASSERT_TRUE(player.PlayToResults(4000, [&] {
        // The score panel opens and closes once there are rows in it.
        if (opened < 2 && driver.Click("DropIt")) ++opened;
    }));
    driver.Advance(1);
    // Without a single successful click the score panel would have gone unchecked while the test
    // still passed.
    EXPECT_GT(opened, 0);
    // Starting again from the results brings the restart into the check as well.
    ASSERT_TRUE(driver.Click("Restart")) << driver.lastError();
    driver.Advance(1);
    // The only check in this test, so it covers everything from loading the scene to the restarted
    // game.
    ExpectNoMismatches("the offline game");
}

}  // namespace
