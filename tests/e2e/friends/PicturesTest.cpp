// Pictures of the friend screens with real players on a real server, in English and Swedish: the friends
// list and the player search of the invite screen, the invitation popup, the report screen and the
// results screen's share notice. With RUVAK_SCREENSHOT_DIR set they go there (docs/screenshots is made
// this way).
#include <cstdlib>
#include <filesystem>

#include "client/screens/LabelChecks.h"
#include "e2e/support/TablesSupport.h"
#include "platform/Resources.h"
#include "platform/ShareChooser.h"
#include "platform/http/Http.h"
#include "platform/ui/Widgets.h"
#include "screens/GameOverResultsUI.h"
#include "screens/ScreensHooks.h"
#include "screens/friends/InviteFriendsUI.h"
#include "screens/friends/ReportAbuseUI.h"
#include "screens/profile/OpponentProfileUI.h"
#include "server/auth/Crypto.h"
#include "server/store/Store.h"
#include "services/Global.h"

namespace rv::test {
namespace {

// A face on a coloured ground, as a stand-in for a photograph.
Bitmap Face(uint32_t ground) {
    // The ground fills the whole bitmap first; pixels outside both shapes keep it.
    Bitmap b(200, 200, ground);
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 200; ++x) {
            int dx = x - 100, dy = y - 80;
            // A circle of radius 45 around (100, 80). On the middle column y = 124 is inside (44 *
            // 44 = 1936 < 2025) and y = 125 is not.
            if (dx * dx + dy * dy < 45 * 45) b.at(x, y) = 0xFFAAC8F0u;
            // An ellipse centred on (100, 200), just below the last row, so only its upper half
            // shows. Halving the x term widens it to about 99 each side; on the middle column it
            // starts at y = 131, below the circle.
            if ((x - 100) * (x - 100) / 2 + (y - 200) * (y - 200) < 70 * 70) b.at(x, y) = 0xFF405080u;
        }
    return b;
}

// Take checks the labels before it saves a picture, and the file name carries picture and
// language. The share viewer, HOME and the language belong to the whole process, so TearDown puts
// them back even when an assertion has ended the test early.
class FriendPictures : public TablesTest {
protected:
    void SetUp() override {
        TablesTest::SetUp();
        const char* env = std::getenv("RUVAK_SCREENSHOT_DIR");
        // A variable that is set but empty counts as not set; the pictures then go below the
        // test's own directory.
        out_ = env && *env ? env : (dir / "pictures").string();
        std::filesystem::create_directories(out_);
    }
    void TearDown() override {
        ShareChooser::SetViewer(nullptr);
        // home_ stays empty until the share step saves HOME, so a test that ended earlier leaves
        // HOME untouched.
        if (!home_.empty()) setenv("HOME", home_.c_str(), 1);
        Global::LoadLanguage("English");
        TablesTest::TearDown();
    }
    // The picture, after checking that every label of the screens named fits its box.
    void Take(const std::string& name, const std::string& lang, const std::vector<std::string>& screens) {
        // Labels are measured against their boxes, so the layout has to be up to date first.
        RunLayout(app->world());
        for (const std::string& s : screens) {
            GameObject* screen = app->world().FindObject("UIRoot")->Find(s);
            ASSERT_TRUE(screen && screen->activeInHierarchy()) << s;
            CheckLabels(screen, name + " (" + lang + ")");
        }
        std::string file = out_ + "/" + name + "-" + lang + ".png";
        ASSERT_TRUE(driver->Screenshot(file, 1280, 720)) << file;
        // Read back from disk, so a file that cannot be decoded fails too, not only one that was
        // not written.
        auto bmp = ImageCodec::LoadFile(file);
        ASSERT_TRUE(bmp) << file;
        EXPECT_GT(DistinctColours(*bmp, 51), 50u) << file << " looks blank";
    }
    bool Idle() { return !driver->Visible("APIPopUp") && Http::ActiveTransfers() == 0; }
    // Counts hidden rows as well, leaving out only destroyed ones; a null list gives 0.
    size_t Shown(GameObject* content) {
        size_t n = 0;
        for (size_t i = 0; content && i < content->childCount(); ++i)
            n += !content->child(i)->destroyed();
        return n;
    }
    std::string out_, home_;
};

TEST_P(FriendPictures, TheFriendScreensInBothLanguages) {
    // Friends with avatars, an uploaded picture and the default picture; some of them online.
    std::vector<Player> friends;
    // The order matters, as the code below picks players by index: 0 Magnus, 1 Maja, 2 Erik, 3
    // Ingrid, 4 Matilda. Ingrid gets no profile update and so keeps the default picture.
    for (const char* name : {"Magnus", "Maja", "Erik", "Ingrid", "Matilda"})
        friends.push_back(NewPlayer(name));
    int64_t magnus = std::stoll(friends[0].id);
    std::string jpeg = ImageCodec::EncodeJpeg(Face(0xFF3C8A50u));
    srv->store().SetPicture(magnus, server::ContentTag(jpeg), jpeg, 0);
    srv->store().UpdateProfile(magnus, "Magnus", "", 3);
    srv->store().UpdateProfile(std::stoll(friends[1].id), "Maja", "", 2);
    srv->store().UpdateProfile(std::stoll(friends[2].id), "Erik", "", 1);
    srv->store().UpdateProfile(std::stoll(friends[4].id), "Matilda", "", 1);
    Player troll = NewPlayer("Marten");
    for (const Player& p : {friends[0], friends[2]})
        Rest("POST", "/ApisList/lastSeen", {{"UserId", p.id}, {"DeviceId", p.device}}, p);

    for (const std::string lang : {"en", "sv"}) {
        SCOPED_TRACE(lang);
        std::string device = "device-olivia-" + lang;
        // Stored before SignedInGame starts the game, so that it comes up in this language from
        // its first screen.
        PresetPrefs(device,
                    [&](Prefs& p) { p.SetString("CurrentLanguage", lang == "en" ? "English" : "Swedish"); });
        Player me = SignedInGame("olivia-" + lang);
        // Matilda, at index 4, is left out, so the search below shows players who are friends
        // beside players who are not.
        for (size_t i = 0; i < 4; ++i)
            R("POST", "/ApisList/addFriend", {{"UserId", me.id}, {"FriendId", friends[i].id}}, me);

        // The friends list, from a seat of a new table's set-up.
        Click("MainMenu/MultiPlayer");
        ASSERT_TRUE(WaitFor("CreateOrJoinTable"));
        ASSERT_TRUE(RunUntil([&] { return Idle(); }));
        Click("CreateOrJoinTable/CreateTable");
        Click("CreateOrJoinTable/PopUp/Panel/Practice");
        ASSERT_TRUE(WaitFor("AddMembers"));
        Click("AddMembers/Slots/Slot1/Setup/MenuPopup/InviteFriends");
        ASSERT_TRUE(RunUntil([] { return InviteFriendsUI::IsShown(); }));
        InviteFriendsUI* screen = InviteFriendsUI::instance;
        ASSERT_TRUE(RunUntil([&] { return Shown(screen->customList) == 4 && Idle(); }));
        app->RunFor(1.5);  // the pictures
        Take("friends-list", lang, {"InviteFriends"});

        // The player search.
        Click("InviteFriends/AddFriends");
        Type("InviteFriends/AddFriendPanel/addFriendInputField", "ma");
        Click("InviteFriends/AddFriendPanel/AddFriendsSearchButton");
        // Four names contain "ma": Magnus, Maja, Matilda and Marten. Erik and Ingrid do not.
        ASSERT_TRUE(RunUntil([&] { return Shown(screen->addFriendList) == 4 && Idle(); }));
        app->RunFor(1.5);
        Take("friends-search", lang, {"InviteFriends"});
        Click("InviteFriends/Back");
        Click("AddMembers/Back");
        // Leaving the set-up has to be confirmed. The user must be away from the table, because
        // the invitation poller rests at one.
        Click("LeaveTableWarningPopUp/Window/Ok");
        ASSERT_TRUE(RunUntil([&] { return driver->Visible("CreateOrJoinTable") && Idle(); }));
        Click("CreateOrJoinTable/Back");
        ASSERT_TRUE(WaitFor("MainMenu"));

        // An invitation over the main menu.
        std::string room = CreateTable(friends[0], false);
        SetUpSeat(friends[0], room, 1, "invite", me.id);
        ASSERT_TRUE(WaitFor("InvitationPopUp", 4));
        Take("friends-invitation", lang, {"InvitationPopUp"});
        Click("InvitationPopUp/Window/Cancel");
        ASSERT_TRUE(RunUntil([&] { return Idle(); }));
        // Magnus hosts a new table in each round, so he leaves this one before the next language.
        Rest("GET", "/ApisList/leaveGame",
             {{"RoomId", room}, {"UserId", friends[0].id}, {"FairPlayStatus", "0"}}, friends[0]);

        // The report screen over the reported player's profile.
        auto other = std::make_shared<ProfileInfo>();
        other->userId = troll.id;
        ScreensHooks::Get().ShowOpponentProfile(other);
        ASSERT_TRUE(
            RunUntil([&] { return driver->Text("OpponentProfile/Panel/Name") == "Marten" && Idle(); }));
        Click("OpponentProfile/Panel/Report");
        // Chosen only for the picture: the screen is then cancelled, so no report is sent and the
        // second round finds the same state.
        Click("ReportUser/Window/SelectionGroup/Reason1");
        Take("friends-report", lang, {"ReportUser"});
        Click("ReportUser/Window/Cancel");
        Click("OpponentProfile/Panel/Cancel");

        // The share notice over the results of an offline game.
        home_ = std::getenv("HOME") ? std::getenv("HOME") : "";
        setenv("HOME", (dir / ("home-" + lang)).c_str(), 1);
        // Reports success without opening anything, so no viewer starts on the machine that runs
        // the test.
        ShareChooser::SetViewer([](const std::string&) { return true; });
        Click("MainMenu/SinglePlayer");
        ASSERT_TRUE(InScene("SinglePlayer"));
        app->RunFor(1);
        GameOverResultsUI* results = GameOverResultsUI::ShowUI();
        // The results are filled in directly, so no game has to be played; the data is set before
        // the screen is enabled.
        results->SetData(62, 41, false);
        results->EnableScreen();
        app->RunFor(1);
        Click("GameOverSinglePlayerResults/Window/Share");
        ASSERT_TRUE(RunUntil([&] { return driver->Visible("APIErrorPopUp"); }));
        // The notice lies over the results, so the labels of both are checked.
        Take("friends-share", lang, {"GameOverSinglePlayerResults", "APIErrorPopUp"});
        setenv("HOME", home_.c_str(), 1);
        // Ends this language's game; the next round starts a new one with its own user and
        // preferences.
        StopGame();
    }
}

// File names do not carry the backend, so a second one would overwrite the same pictures.
INSTANTIATE_TEST_SUITE_P(Backends, FriendPictures, ::testing::Values("sqlite"), BackendName);

}  // namespace
}  // namespace rv::test
