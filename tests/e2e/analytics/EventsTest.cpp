// The analytics events of a scripted session against a real server: each listed event appears once, at its
// moment, in the local events file, and the same events reach the server in batches once a user is signed
// in. With the usage-data switch off nothing is written or sent, until it is on again.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <map>
#include <nlohmann/json.hpp>

#include "ads_analytics/EventUploader.h"
#include "e2e/support/TablesSupport.h"
#include "platform/Gallery.h"
#include "platform/TestDriver.h"
#include "screens/ads/HouseAdService.h"
#include "screens/friends/InviteFriendsUI.h"
#include "screens/gold/GoldCardsUI.h"
#include "screens/lobby/AddMembersUI.h"
#include "screens/lobby/CreateOrJoinTable.h"
#include "server/store/Store.h"
#include "services/Global.h"

using namespace rv;
using namespace rv::test;

namespace {

using Expected = std::vector<std::string>;

// A named event goes to both services; a short event is a design event "Event_" + its name, valued 0.
Expected Named(const std::string& name, int value = 1) {
    // Named("Settings:Sounds", 0) gives "custom:Settings:Sounds=0" and "design:Settings:Sounds=0",
    // the same form that NewEvents() builds from the file.
    std::string v = std::to_string(value);
    return {"custom:" + name + "=" + v, "design:" + name + "=" + v};
}
// One line only: Short("Stats") is "design:Event_Stats=0".
Expected Short(const std::string& name) {
    return {"design:Event_" + name + "=0"};
}
// Takes the first list by value and appends to that copy. The order of the result does not matter,
// because the test sorts it before comparing.
Expected operator+(Expected a, const Expected& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// The other players' tables come from the tables' test support; one database is enough here.
struct AnalyticsSession : TablesTest {
    // The gallery handler is static and would outlive the fixture, so it is taken off for the
    // tests that follow.
    void TearDown() override {
        TablesTest::TearDown();
        Gallery::SetHandler(nullptr);
    }
    // How many lines of the events file NewEvents() has already handed out. GoogleTest builds a
    // new fixture for each test, so it starts again from 0.
    size_t seen = 0;

    // The events written since the last call, as "service:name=value", sorted.
    Expected NewEvents() {
        // Reads the whole file and skips the lines seen before: with 10 lines in the file and seen
        // at 7, the last three are returned.
        std::vector<std::string> lines = Events();
        Expected out;
        for (size_t i = seen; i < lines.size(); ++i) {
            auto e = nlohmann::json::parse(lines[i]);
            // The number is either under "value" or the first entry of "params", so a line needs
            // one of the two. The cast to int below turns 1.0 into "1".
            float value =
                e.contains("value") ? e["value"].get<float>() : e["params"].begin().value().get<float>();
            out.push_back(e["service"].get<std::string>() + ":" + e["name"].get<std::string>() + "=" +
                          std::to_string(int(value)));
        }
        // Moves on even when the caller ignores the result, which is how the moments below discard
        // events they do not want to count.
        seen = lines.size();
        // Sorting makes the order within a moment irrelevant but keeps duplicates, so an event
        // reported twice still fails the comparison.
        std::sort(out.begin(), out.end());
        return out;
    }
    // Events per "service:name" in the file, and as the server counted them.
    std::map<std::string, int64_t> FileCounts() {
        // Counts the whole file without touching seen, so it can be called between calls of
        // NewEvents(). Values are left out.
        std::map<std::string, int64_t> m;
        for (auto& line : Events()) {
            auto e = nlohmann::json::parse(line);
            ++m[e["service"].get<std::string>() + ":" + e["name"].get<std::string>()];
        }
        return m;
    }
    std::map<std::string, int64_t> ServerCounts() {
        std::map<std::string, int64_t> m;
        // Rows with the same service and name are added together, so the result has the same keys
        // as FileCounts() and the two maps can be compared directly.
        for (auto& c : srv->store().EventCounts(""))
            m[c.service + ":" + c.name] += c.count;
        return m;
    }
    void CollectionLoaded() {
        // The instance is null until the screen exists, so it is tested before loaded() is called.
        ASSERT_TRUE(RunUntil([] { return GoldCardsUI::instance && GoldCardsUI::instance->loaded(); }));
        ASSERT_TRUE(RunUntil([&] { return !driver->Visible("APIPopUp"); }));
    }
    // A failed ASSERT only returns from this helper, not from the test. The loop over the moments
    // therefore checks HasFatalFailure() after each one.
    void Back(const std::string& from, const std::string& to) {
        Click(from);
        ASSERT_TRUE(WaitFor(to));
    }
    // Until what the screen fetched has arrived and the busy popup has gone.
    void Settle() {
        ASSERT_TRUE(RunUntil([&] { return !driver->Visible("APIPopUp"); }));
    }
    // From the waiting table `screen` back to the main menu, leaving the table.
    void LeaveTable(const std::string& screen) {
        // Back only opens a warning; its Ok is what leads to the main menu. The same path serves
        // WaitingTable and WaitingTableLeague.
        Click(screen + "/Back");
        Back("LeaveTableWarningPopUp/Window/Ok", "MainMenu");
    }
    // The click reports the main menu's MultiPlayer events, so a moment that passes through here
    // must drop them before its own click.
    void OpenLobby() {
        Click("MainMenu/MultiPlayer");
        ASSERT_TRUE(WaitFor("CreateOrJoinTable"));
        Settle();
    }
    // A seat of the table set-up: its menu's `choice`, then, for a public seat, its limit.
    void SetUpSeat(int slot, const std::string& choice) {
        // SetUpSeat(1, "MenuPopup/OpenPublic") clicks
        // "AddMembers/Slots/Slot1/Setup/MenuPopup/OpenPublic".
        Click("AddMembers/Slots/Slot" + std::to_string(slot) + "/Setup/" + choice);
    }
    // Waits until the set-up has counted the seat, so that the next seat is not touched too early.
    void SeatsLeft(int n) {
        ASSERT_TRUE(RunUntil([n] { return AddMemberToTableUI::SlotsLeft == n; }));
    }
};

// Walks one session through the screens as a chain of moments. Each starts on the screen where the
// one before it ended, so moments cannot be reordered or removed without mending the next one's
// first steps.
TEST_P(AnalyticsSession, EveryEventAppearsOnceAtItsMomentAndReachesTheServer) {
    // The picture choice's gallery gives up at once: only the choice itself is an event.
    Gallery::SetHandler([](const std::shared_ptr<GalleryPick>& pick) { pick->Cancel(); });
    StartGame("device-1");  // a first start: the language choice opens
    // One step of the session: act goes to the right screen and triggers the event, and expected
    // is the full list of events that must appear meanwhile.
    struct Moment {
        const char* what;
        std::function<void()> act;
        Expected expected;
    };
    // The lambdas run later, in the loop below. Whatever they click on the way must report
    // nothing, or be dropped with NewEvents() just before the click that counts.
    std::vector<Moment> moments = {
        {"first-start language choice: English", [&] { Click("SelectLanguage/Panel/English"); },
         Short("Lang-English")},
        {"sign-in: ForgotPassword",
         [&] {
             ASSERT_TRUE(WaitFor("Login"));
             Click("Login/Panel/ForgotPassword");
         },
         Short("ForgotPassword") + Named("Account:ForgetPassword")},
        {"sign-in: TransferOldAccount",
         [&] {
             Back("ForgotPasswordPopUp/Panel/Buttons/Cancel", "Login");
             Click("Login/Panel/TransferOldAccount");
         },
         Short("TransferOldAccount") + Named("Account:Transfer")},
        {"sign-in: ConnectWithFacebook",
         [&] {
             Back("TransferOldAccountPopUp/Panel/Buttons/Cancel", "Login");
             Click("Login/ConnectWithFacebook");
         },
         Short("FacebookLogin") + Named("Facebook:Login")},
        {"sign-in: CreateNewAccount",
         [&] {
             // The error popup is waited for and closed first, so that it does not stand in the
             // way of the sign-up.
             ASSERT_TRUE(RunUntil([&] { return !PopupText().empty(); }));  // no social provider here
             Click("APIErrorPopUp/Panel/Buttons/Ok");
             SignUpThroughScreens("counted", "every event");
             SkipTutorial();
         },
         Short("NewAccount") + Named("NewAccount:Create")},
        {"main menu: Stats", [&] { Click("MainMenu/Stats"); }, Short("Stats") + Named("View:Stats")},
        {"main menu: Achievements",
         [&] {
             Settle();
             Back("Stats/Back", "MainMenu");
             Click("MainMenu/Achievements");
         },
         Short("Achievements") + Named("View:Achievements")},
        {"main menu: Profile",
         [&] {
             Back("MyAchievements/Back", "MainMenu");
             Click("MainMenu/Profile");
         },
         Short("Profile") + Named("View:Profile")},
        {"own profile: achievements opened",
         [&] {
             // The same achievements screen as from the main menu, but opened from the profile it
             // reports only the short event, without the View one.
             Settle();
             Click("MyProfile/LeftPanel/Achievements");
             ASSERT_TRUE(WaitFor("MyAchievements"));
         },
         Short("Achievements")},
        {"avatar choice: boy",
         [&] {
             // Leaves the achievements with the back key and returns to the profile, where the
             // picture choice starts.
             driver->PressBack();
             Click("MyProfile/LeftPanel/ChangeProfilePic");
             Click("ChooseProfilePicPopUp/Panel/ChooseAvatar");
             ASSERT_TRUE(WaitFor("ChooseAvatarPopUp"));
             Click("ChooseAvatarPopUp/Panel/BoyAvatar");
         },
         Short("BoyAvatar")},
        {"avatar choice: girl", [&] { Click("ChooseAvatarPopUp/Panel/GirlAvatar"); }, Short("GirlAvatar")},
        {"picture choice: from the gallery",
         [&] {
             Back("ChooseAvatarPopUp/Panel/Cancel", "ChooseProfilePicPopUp");
             Click("ChooseProfilePicPopUp/Panel/ChooseFromGallery");
         },
         Short("ChooseFromGallery")},
        {"own profile: account deletion started",
         [&] {
             // The gallery gave up: the picture choice is back; cancelled, the profile is.
             Back("ChooseProfilePicPopUp/Panel/Cancel", "MyProfile");
             // Opening the question is already the event. The next moment answers No, since the
             // rest of the session needs the account.
             Click("MyProfile/DeleteAccount");
             ASSERT_TRUE(WaitFor("DeleteUserPopUp"));
         },
         Short("DeleteUser") + Named("Account:Delete")},
        {"main menu: QuickJoin (a table of the user's own)",
         [&] {
             Click("DeleteUserPopUp/Panel/Buttons/No");
             Click("MyProfile/Back");
             Click("MainMenu/QuickJoin");
             ASSERT_TRUE(WaitFor("WaitingTable"));
         },
         Short("QuickJoin") + Named("View:QuickJoin")},
        {"waiting table: Profile", [&] { Click("WaitingTable/Profile"); }, Short("Profile")},
        {"main menu: MultiPlayer",
         [&] {
             Back("NotAvailable/BackCentre", "WaitingTable");
             // The other player's table is made only now, because the QuickJoin moment expects to
             // end at a table of the user's own.
             LeaveTable("WaitingTable");
             // Another player's table, for a seat to touch.
             Player host = NewPlayer("hosta");
             // The table must exist before the lobby is opened, and its seats are public, which is
             // why touching Seat1 later reports "JoinSlot-1-public".
             TableOf(host, false, {{"public", "0"}, {"public", "0"}, {"public", "0"}});
             Click("MainMenu/MultiPlayer");
             ASSERT_TRUE(WaitFor("CreateOrJoinTable"));
         },
         Short("Multiplayer") + Named("View:Multilayer")},
        {"lobby: Search",
         [&] {
             Settle();
             Click("CreateOrJoinTable/Search");
         },
         Short("SearchTables") + Named("Table:SearchTables")},
        {"lobby: the automatic refresh, like Search",
         [&] {
             Settle();
             // Advances by one refresh interval and no more, since a second refresh would report
             // the search twice.
             driver->Advance(CreateOrJoinTable::RefreshSeconds);
         },
         Short("SearchTables") + Named("Table:SearchTables")},
        {"lobby entry: a seat is touched",
         [&] {
             Settle();
             Click("CreateOrJoinTable/RoomList/Scroll/Content/GameRoom/Seat1");
             ASSERT_TRUE(WaitFor("WaitingTable"));
         },
         Short("JoinSlot-1-public")},
        {"lobby: CreateTable",
         [&] {
             LeaveTable("WaitingTable");
             OpenLobby();
             NewEvents();  // the main menu's and the lobby's own, counted above
             Click("CreateOrJoinTable/CreateTable");
         },
         Short("CreateTable") + Named("Table:CreateTable")},
        {"lobby: League",
         [&] {
             // The click on CreateTable in the moment before opened this popup. Choosing the
             // league here is also why the finished table shows as WaitingTableLeague.
             Click("CreateOrJoinTable/PopUp/Panel/League");
             ASSERT_TRUE(WaitFor("AddMembers"));
         },
         Named("Table:League")},
        {"table set-up: InviteFriends", [&] { SetUpSeat(1, "MenuPopup/InviteFriends"); },
         Short("InviteFriend") + Named("Table:InviteFriend")},
        {"invite friends: CustomSearch",
         [&] {
             // The screen has to be shown and its first fetch finished before the search button is
             // pressed.
             ASSERT_TRUE(RunUntil([] { return InviteFriendsUI::IsShown(); }));
             Settle();
             Click("InviteFriends/CustomPanel/CustomSearchButton");
         },
         Short("SearchCustomFriends")},
        {"table set-up: OpenPublic",
         [&] {
             Click("InviteFriends/Back");
             ASSERT_TRUE(RunUntil([] { return !InviteFriendsUI::IsShown(); }));
             SetUpSeat(1, "MenuPopup/OpenPublic");
         },
         Short("PublicSlot") + Named("Table:PublicSlot")},
        {"table set-up: NoLimit",
         [&] {
             // The limit popup was opened by OpenPublic in the moment before. The first of three
             // seats is now filled, so two are left.
             SetUpSeat(1, "SetLimitPopUp/NoLimit");
             SeatsLeft(2);
         },
         Short("NoLimitSlot") + Named("Table:NoLimitSlot")},
        {"table set-up: 100GamesPlayed",
         [&] {
             // Opening the second seat reports PublicSlot again; the call below drops it, as only
             // the limit is checked here.
             SetUpSeat(2, "MenuPopup/OpenPublic");
             NewEvents();
             SetUpSeat(2, "SetLimitPopUp/100GamesPlayed");
             SeatsLeft(1);
         },
         Short("100GamesPlayedSlot") + Named("Table:100GamesPlayed")},
        {"table set-up: SetPassword", [&] { SetUpSeat(3, "MenuPopup/SetPassword"); },
         Short("PasswordSlot") + Named("Table:SetPassword")},
        {"table set-up: Profile", [&] { Click("AddMembers/Profile"); }, Short("Profile")},
        {"table set-up: 1000GamesPlayed",
         [&] {
             Back("NotAvailable/BackCentre", "AddMembers");
             // The password choice is closed without setting one, so the third seat can be opened
             // to the public instead.
             SetUpSeat(3, "SetPasswordPopUp/CloseChoice");
             SetUpSeat(3, "MenuPopup/OpenPublic");
             NewEvents();
             // This fills the last seat, so the set-up gives way to the waiting table and no count
             // of seats left is awaited.
             SetUpSeat(3, "SetLimitPopUp/1000GamesPlayed");
             ASSERT_TRUE(WaitFor("WaitingTableLeague"));
         },
         Short("1000GamesPlayedSlot") + Named("Table:1000GamesPlayedSlot")},
        {"main menu: Settings (the settings report language and sound as they open)",
         [&] {
             // Eight lines are expected: three for the Settings button, three for the language and
             // two for the sound. The sound's 1 means on, as the next moment's click reports 0.
             LeaveTable("WaitingTableLeague");
             Click("MainMenu/Settings");
         },
         Short("Settings") + Named("View:Settings") + Short("Lang-English") +
             Named("Settings:Language:English") + Named("Settings:Sounds", 1)},
        {"settings: sound off", [&] { Click("Settings/Switches/SoundRow/Sound"); },
         Named("Settings:Sounds", 0)},
        {"settings: Swedish", [&] { Click("Settings/Switches/LanguageRow/Language"); },
         Short("Lang-Swedish") + Named("Settings:Language:Swedish")},
        {"settings: English", [&] { Click("Settings/Switches/LanguageRow/Language"); },
         Short("Lang-English") + Named("Settings:Language:English")},
        {"settings: Feedback", [&] { Click("Settings/Links/List/Feedback"); }, Named("Settings:Feedback")},
        {"settings: PrivacyPolicy", [&] { Click("Settings/Links/List/PrivacyPolicy"); },
         Named("Settings:PrivacyPolicy")},
        {"settings: Help", [&] { Click("Settings/Links/List/Help"); }, Named("Settings:Help")},
        {"settings: AboutUs",
         [&] {
             // Help opened the tutorial over the settings; skipping it brings the links back.
             Click("Tutorial/Panel/Skip");
             Click("Settings/Links/List/AboutUs");
         },
         Named("Settings:AboutUs")},
        {"settings: Cards",
         [&] {
             Back("AboutUs/Back", "Settings");
             NewEvents();  // the settings opened again and reported as they do
             Click("Settings/Links/List/Cards");
             ASSERT_TRUE(WaitFor("CardsSelection"));
         },
         Named("Settings:Cards")},
        {"main menu: GoldCard",
         [&] {
             // Going back through the settings makes them report language and sound once more, so
             // the events are dropped on the main menu before GoldCard is clicked.
             Back("CardsSelection/Back", "Settings");
             Back("Settings/Back", "MainMenu");
             NewEvents();
             Click("MainMenu/GoldCard");
             // Waits for the collection here, so that the next moments can click on it at once.
             CollectionLoaded();
         },
         Short("GoldCard") + Named("View:GoldCard")},
        {"gold cards: Info", [&] { Click("GoldCard/Info"); }, Named("GoldCard:Info")},
        {"gold cards: AdsVideo (the wrapper counts its video events)",
         [&] {
             Back("Info/Back", "GoldCard");
             Click("GoldCard/Reward/AcceptWindow/AdsVideo");
             ASSERT_TRUE(WaitFor("HouseAd"));
         },
         Named("GoldCard:ShowRewardedAd") + Named("watchAdPerSession", 1)},
        {"ads wrapper: rewarded",
         [&] {
             // Half a second past the ad's length, so that it has surely run to its end before it
             // is closed and the reward counts.
             driver->Advance(HouseAdService::kLength + 0.5);
             Back("HouseAd/Close", "GoldCard");
         },
         Named("watchAdSucceded", 2)},
        {"gold cards: Profile (the own profile opens over the collection)",
         [&] {
             Click("GoldCard/Profile");
             ASSERT_TRUE(WaitFor("MyProfile"));
         },
         Short("Profile") + Named("GoldCard:Profile")},
        {"main menu: LogOut",
         [&] {
             Settle();
             // The profile lies over the collection, so two steps back are needed to reach the
             // main menu.
             Back("MyProfile/Back", "GoldCard");
             Back("GoldCard/Back", "MainMenu");
             Click("MainMenu/LogOut");
         },
         Short("Logout") + Named("Account:Logout")},
    };
    // The first moment clicks a language without waiting, so the choice must be open before the
    // loop starts.
    ASSERT_TRUE(WaitFor("SelectLanguage"));
    for (auto& m : moments) {
        // Adds the moment's name to each failure below, which would otherwise point at the same
        // line for all of them.
        SCOPED_TRACE(m.what);
        // Drops whatever was written since the last moment, so that only events from act itself
        // are compared.
        NewEvents();
        m.act();
        // Stops at the first moment that could not finish, since those after it would click on the
        // wrong screen.
        ASSERT_FALSE(HasFatalFailure());
        Expected expected = m.expected;
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(NewEvents(), expected);
    }

    // Uploaded in batches while signed in: the server holds what the file holds.
    driver->Advance(EventUploader::kInterval * 2 + 1);
    // Both sides are read again at each try, so an event written while waiting is counted in both.
    // Only the counts per name are compared, not the values.
    ASSERT_TRUE(RunUntil([&] { return ServerCounts() == FileCounts(); }, 120)) << "not all events uploaded";
    EXPECT_GE(EventUploader::Instance->batchesSent(), 1);
}

// Takes a baseline with the switch on, uses the game with it off, then turns it on again. The file
// and the server are both checked at each stage.
TEST_P(AnalyticsSession, WithUsageDataOffNothingIsWrittenOrSentUntilItIsOnAgain) {
    // With the language already stored the game starts at the login instead of the language
    // choice.
    LanguageChosen("device-1");
    StartGame("device-1");
    ASSERT_TRUE(WaitFor("Login"));
    SignUpThroughScreens("private", "keep it to me");
    SkipTutorial();
    Click("MainMenu/Stats");
    Settle();
    Back("Stats/Back", "MainMenu");
    driver->Advance(EventUploader::kInterval + 1);
    // The server has to catch up before the baseline is taken; an upload still under way would
    // change the counts later and look like a leak.
    ASSERT_TRUE(RunUntil([&] { return ServerCounts() == FileCounts(); }, 60));
    const auto before = ServerCounts();
    // An empty baseline would prove little: there must be events that reached the server while the
    // switch was on.
    ASSERT_FALSE(before.empty());

    // Off: a click on the stats, the settings, the sound; nothing in a file, nothing on the server.
    Click("MainMenu/Settings");
    ASSERT_TRUE(WaitFor("Settings"));
    Click("Settings/Switches/AnalyticsRow/Analytics");
    EXPECT_EQ(driver->Text("Settings/Switches/AnalyticsRow/AnalyticsStatusText"), Global::Text("TID_Off"));
    // The file held events a moment ago, so this shows that switching off also removes those
    // already written, not just that new ones are held back.
    EXPECT_TRUE(Events().empty());
    // From here on come actions that report events when the switch is on: the sound, the stats and
    // the settings opening again.
    Click("Settings/Switches/SoundRow/Sound");
    Back("Settings/Back", "MainMenu");
    Click("MainMenu/Stats");
    Settle();
    Back("Stats/Back", "MainMenu");
    Click("MainMenu/Settings");
    ASSERT_TRUE(WaitFor("Settings"));
    EXPECT_EQ(driver->Text("Settings/Switches/AnalyticsRow/AnalyticsStatusText"), Global::Text("TID_Off"));
    // Three upload intervals give anything still queued time to be sent before the server is
    // looked at.
    driver->Advance(EventUploader::kInterval * 3);
    EXPECT_TRUE(Events().empty());
    // An empty list could also come from an empty file, so the file itself must be gone.
    EXPECT_FALSE(std::filesystem::exists(app->prefs().dir() + "/events.log"));
    EXPECT_EQ(ServerCounts(), before);
    // The switch is remembered across a restart of the game.
    EXPECT_EQ(app->prefs().GetInt("AnalyticsEnabled", 1), 0);

    // On again: the next events are written and sent.
    Click("Settings/Switches/AnalyticsRow/Analytics");
    Click("Settings/Switches/SoundRow/Sound");
    // The file starts afresh: the sound click writes one custom and one design line, and the
    // switch itself adds none.
    EXPECT_EQ(Events().size(), 2u);
    driver->Advance(EventUploader::kInterval + 1);
    const std::string sounds = "design:Settings:Sounds";
    // The name is missing from the baseline if the sound was never reported before, which counts
    // as 0.
    const int64_t soundsBefore = before.count(sounds) ? before.at(sounds) : 0;
    // Exactly one more than before: the sound click made while the switch was off must not arrive
    // late, as it would raise the count by a second one.
    ASSERT_TRUE(RunUntil([&] { return ServerCounts()[sounds] == soundsBefore + 1; }, 60));
}

// A TEST_P runs only once it is instantiated; here both tests run on a single database.
INSTANTIATE_TEST_SUITE_P(Sqlite, AnalyticsSession, ::testing::Values("sqlite"), BackendName);

}  // namespace
