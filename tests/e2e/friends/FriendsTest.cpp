// Friends, blocks, reports and friend invitations through the game's screens against a real server, on
// SQLite and on PostgreSQL: the game's user on one side, other players through the server's REST API on
// the other.
#include <sstream>

#include "e2e/support/TablesSupport.h"
#include "online/RoomManager.h"
#include "platform/http/Http.h"
#include "platform/ui/Widgets.h"
#include "screens/ScreensHooks.h"
#include "screens/friends/InvitationFetchUI.h"
#include "screens/friends/InviteFriendsUI.h"
#include "screens/friends/ReportAbuseUI.h"
#include "screens/lobby/AddMembersUI.h"
#include "screens/profile/OpponentProfileUI.h"
#include "server/Admin.h"
#include "server/store/Store.h"
#include "services/Global.h"

using namespace rv;
using namespace rv::test;

namespace {

// Drives the game's friend screens by clicks and compares what they show with what the server
// answers over REST. Each test signs the game's user in first and then creates the other players,
// who act through requests made with their own sessions. Replies arrive some frames after a click,
// so steps wait with RunUntil for a visible state, usually joined with Idle so that no transfer is
// still running when the next step starts. ShowProfile has to come before any click under
// OpponentProfile, and Confirm before the next click after an action that answers with a popup.
class FriendsTest : public TablesTest {
protected:
    // Asks with the player's own session, so the result is the list the server holds for that
    // player and not what a screen shows. Names keep the reply's order, and a null list gives an
    // empty vector.
    std::vector<std::string> FriendsOf(const Player& p) {
        std::vector<std::string> out;
        auto reply = Rest("GET", "/v2/users/" + p.id + "/friends", {}, p);
        for (const auto& f : reply["Response"]["CustomFriendData"])
            out.push_back(f["Name"].get<std::string>());
        return out;
    }
    // Only the user id is handed over, so the name has to come from a load. Waiting until it
    // equals other.name also rules out a profile left from an earlier call. A failed ASSERT leaves
    // only this function: the calling test runs on.
    void ShowProfile(const Player& other) {
        auto profile = std::make_shared<ProfileInfo>();
        profile->userId = other.id;
        ScreensHooks::Get().ShowOpponentProfile(profile);
        ASSERT_TRUE(RunUntil([&] {
            return OpponentProfileUI::instance && OpponentProfileUI::instance->profileInfo &&
                   !driver->Visible("APIPopUp") && driver->Text("OpponentProfile/Panel/Name") == other.name;
        }));
    }
    // The label names what a click would do, not the present state: it reads TID_UnBlock while the
    // user is blocked.
    std::string BlockText() { return driver->Text("OpponentProfile/Panel/Block/BlockLabel"); }
    // Until the error popup shows `text`; then its "Ok".
    void Confirm(const std::string& text) {
        // If the text never appears, the function returns before the click on "Ok", and the
        // message tells which text was there when the wait ran out.
        ASSERT_TRUE(RunUntil([&] { return PopupText() == text; })) << "shown: " << PopupText();
        Click("APIErrorPopUp/Panel/Buttons/Ok");
    }
    // The names the list `content` shows, in its order (hidden elements left out).
    std::vector<std::string> Listed(GameObject* content) {
        std::vector<std::string> out;
        // A null `content` ends the loop at once and gives an empty list. Destroyed rows can still
        // be among the children, so they are skipped explicitly.
        for (size_t i = 0; content && i < content->childCount(); ++i) {
            GameObject* c = content->child(i);
            auto* e = c->GetComponent<InviteElements>();
            if (e && !c->destroyed() && c->activeSelf()) out.push_back(e->nameText->text());
        }
        return out;
    }
    // Unlike Listed, this finds inactive rows too. The first match wins, and nullptr means no row
    // has the name. The pointer belongs to the row, so look it up again after the list has been
    // reloaded.
    InviteElements* ElementOf(GameObject* content, const std::string& name) {
        for (size_t i = 0; content && i < content->childCount(); ++i) {
            auto* e = content->child(i)->GetComponent<InviteElements>();
            if (e && !content->child(i)->destroyed() && e->nameText->text() == name) return e;
        }
        return nullptr;
    }
    // Both halves are needed: the popup covers the screen, and a running transfer may still change
    // it. Join it with the expected list or label, since idleness alone does not show that a click
    // had its effect.
    bool Idle() { return !driver->Visible("APIPopUp") && Http::ActiveTransfers() == 0; }
};

TEST_P(FriendsTest, AFriendIsAddedFromTheProfileListedSearchedAndRemovedOnTheInviteScreen) {
    Player me = SignedInGame("olivia");
    Player magnus = NewPlayer("magnus");
    Player maja = NewPlayer("maja");
    // Erik is there to be left out: of the three other players only magnus and maja contain "ma",
    // so the search below must give 2 rows and not 3.
    NewPlayer("erik");

    ShowProfile(magnus);
    EXPECT_TRUE(driver->Visible("OpponentProfile/Panel/AddFriend"));
    Click("OpponentProfile/Panel/AddFriend");
    Confirm(Global::Text("TID_FriendAdded"));
    // Read without a wait: the button has to be gone by the time the popup has been answered.
    EXPECT_FALSE(driver->Visible("OpponentProfile/Panel/AddFriend"));
    EXPECT_EQ(FriendsOf(me), std::vector<std::string>{"magnus"});
    EXPECT_EQ(FriendsOf(magnus), std::vector<std::string>{}) << "a list of one's own";
    // Shown again, the profile knows him for a friend.
    Click("OpponentProfile/Panel/Cancel");
    ShowProfile(magnus);
    // ShowProfile waits for the name only, so the button may still be visible for a moment after
    // it returns.
    ASSERT_TRUE(RunUntil([&] { return !driver->Visible("OpponentProfile/Panel/AddFriend"); }));
    Click("OpponentProfile/Panel/Cancel");

    // The other side adds her back through the server.
    EXPECT_EQ(R("POST", "/ApisList/addFriend", {{"UserId", magnus.id}, {"FriendId", me.id}}, magnus)["Error"],
              false);
    EXPECT_EQ(FriendsOf(magnus), std::vector<std::string>{"olivia"});

    InviteFriendsUI* screen = InviteFriendsUI::ShowUI();
    ASSERT_TRUE(RunUntil([&] { return Listed(screen->customList).size() == 1 && Idle(); }));
    EXPECT_EQ(Listed(screen->customList), std::vector<std::string>{"magnus"});
    Click("InviteFriends/AddFriends");
    // Upper case on purpose: the names are in lower case, so two hits show that the search ignores
    // case.
    Type("InviteFriends/AddFriendPanel/addFriendInputField", "MA");
    Click("InviteFriends/AddFriendPanel/AddFriendsSearchButton");
    ASSERT_TRUE(RunUntil([&] { return Listed(screen->addFriendList).size() == 2 && Idle(); }));
    EXPECT_EQ(Listed(screen->addFriendList), (std::vector<std::string>{"magnus", "maja"}));
    EXPECT_EQ(driver->Text("InviteFriends/AddFriendPanel/addFriendInputField/Text"), "") << "emptied";
    // Both rows are used again after the friends list has changed, and the label of `mag` is read
    // once more at the end. This relies on the search rows staying in place while customList
    // reloads.
    InviteElements* mag = ElementOf(screen->addFriendList, "magnus");
    InviteElements* ma = ElementOf(screen->addFriendList, "maja");
    ASSERT_TRUE(mag && ma);
    EXPECT_EQ(mag->buttonText->text(), Global::Text("TID_Remove"));
    EXPECT_EQ(ma->buttonText->text(), Global::Text("TID_Add"));

    // Maja added, magnus removed, from the search results.
    driver->ClickObject(ma->button->gameObject());
    Confirm(Global::Text("TID_FriendAdded"));
    // The list has to show both friends before the next click, or the removal would start while
    // the reload after the addition is still under way.
    ASSERT_TRUE(RunUntil([&] { return Listed(screen->customList).size() == 2 && Idle(); }));
    driver->ClickObject(mag->button->gameObject());
    Confirm(Global::Text("TID_FriendRemoved"));
    ASSERT_TRUE(
        RunUntil([&] { return Listed(screen->customList) == std::vector<std::string>{"maja"} && Idle(); }));
    EXPECT_EQ(FriendsOf(me), std::vector<std::string>{"maja"});
    EXPECT_EQ(mag->buttonText->text(), Global::Text("TID_Add"));

    // A name that matches nobody.
    Type("InviteFriends/AddFriendPanel/addFriendInputField", "zz");
    Click("InviteFriends/AddFriendPanel/AddFriendsSearchButton");
    // The two earlier results make this wait meaningful: the list has to be emptied, and Idle
    // makes sure the answer has come before the "no result" text is checked.
    ASSERT_TRUE(RunUntil([&] { return Listed(screen->addFriendList).empty() && Idle(); }));
    EXPECT_TRUE(driver->Visible("InviteFriends/AddFriendPanel/noResultFoundAddFriend"));
    (void)maja;
}

TEST_P(FriendsTest, BlockingFromTheProfileStopsTheBlockedUsersInvitation) {
    Player me = SignedInGame("olivia");
    Player magnus = NewPlayer("magnus");
    ShowProfile(magnus);
    EXPECT_EQ(BlockText(), Global::Text("TID_Block"));
    Click("OpponentProfile/Panel/Block");
    ASSERT_TRUE(RunUntil([&] { return BlockText() == Global::Text("TID_UnBlock") && Idle(); }));
    EXPECT_EQ(Rest("GET", "/v2/users/" + me.id + "/blacklist/" + magnus.id, {}, me)["response"]["result"],
              true);

    // Shown again, the profile reads the block from the server.
    Click("OpponentProfile/Panel/Cancel");
    ShowProfile(magnus);
    // The block state may arrive after the name that ShowProfile waits for, hence a wait and not a
    // plain check.
    ASSERT_TRUE(RunUntil([&] { return BlockText() == Global::Text("TID_UnBlock"); }));
    Click("OpponentProfile/Panel/Cancel");

    // Magnus cannot reserve a seat for her: no invitation reaches her poller.
    std::string room = CreateTable(magnus, false);
    // Seat 1 is reserved by user id, and the refusal comes back to the host who asks.
    auto refused =
        R("POST", "/v2/rooms/" + room + "/slots?slot_id=1&key=" + me.id + "&type=invite", {}, magnus);
    EXPECT_EQ(refused["Error"], true) << refused.dump();
    // Without a running poller the missing popup below would prove nothing.
    ASSERT_TRUE(InvitationFetchUI::GetInstance() && InvitationFetchUI::GetInstance()->Polling());
    // Seven seconds cover two poll periods of 3 s, ending at 3 and 6, with a second left for the
    // reply.
    driver->Advance(7);
    EXPECT_FALSE(driver->Visible("InvitationPopUp"));

    // Unblocked, he can.
    ShowProfile(magnus);
    Click("OpponentProfile/Panel/Block");
    ASSERT_TRUE(RunUntil([&] { return BlockText() == Global::Text("TID_Block") && Idle(); }));
    Click("OpponentProfile/Panel/Cancel");
    // The same room and seat as in the refused request, so the block was the only thing in the
    // way.
    SetUpSeat(magnus, room, 1, "invite", me.id);
    ASSERT_TRUE(WaitFor("InvitationPopUp", 4));
}

TEST_P(FriendsTest, AReportWithTheThirdReasonIsStoredAndListedForModerators) {
    Player me = SignedInGame("olivia");
    Player troll = NewPlayer("troll");
    ShowProfile(troll);
    Click("OpponentProfile/Panel/Report");
    ASSERT_TRUE(WaitFor("ReportUser"));
    // The screen keeps the id as a number while the player helper has it as text.
    EXPECT_EQ(ReportAbuseUI::instance->oponentId, std::stoi(troll.id));
    Click("ReportUser/Window/Submit");
    driver->Advance(1);
    EXPECT_EQ(PopupText(), "") << "no reason chosen: nothing is sent";
    // Reason0 is chosen first so that the 2 expected below shows the second choice replacing it.
    // Reasons count from 0, so Reason2 is the third one, whose text the moderators' list must
    // show.
    Click("ReportUser/Window/SelectionGroup/Reason0");
    Click("ReportUser/Window/SelectionGroup/Reason2");
    EXPECT_EQ(ReportAbuseUI::instance->ChosenReason(), 2) << "one reason at a time";
    Click("ReportUser/Window/Submit");
    Confirm(Global::Text("TID_ThanksForRuvak"));
    ASSERT_TRUE(RunUntil([&] { return !driver->Visible("ReportUser"); }));

    // A second store on the running server's database: the report is read from what was stored,
    // not from the server's memory or its reply.
    server::Store admin(server::OpenDatabase(srv->config().db), 1);
    std::ostringstream out, err;
    ASSERT_EQ(server::RunAdmin(admin, {"reports"}, out, err), 0) << err.str();
    // The reported player stands first and the reporting one after, separated by tabs, so mixing
    // up the two sides would fail here.
    EXPECT_NE(out.str().find(troll.id + " troll\tactive\t1\t" + me.id + " olivia\toffensive name or picture"),
              std::string::npos)
        << out.str();
}

TEST_P(FriendsTest, AnInvitationReachesThePollerWithinOnePollAndIsAcceptedOrDeclinedOnce) {
    Player me = SignedInGame("olivia");
    Player host = NewPlayer("hana");
    std::string room = CreateTable(host, false);
    SetUpSeat(host, room, 1, "invite", me.id);
    // One poll period (3 s) and the request's round trip.
    ASSERT_TRUE(WaitFor("InvitationPopUp", 3.5));
    EXPECT_EQ(driver->Text("InvitationPopUp/Window/Message"), Global::Text("TID_YouHaveNewInvite") + " hana");
    // While the popup waits for an answer no further poll goes out.
    EXPECT_FALSE(InvitationFetchUI::GetInstance()->Polling());

    // Declined: the seat opens to anybody, polling goes on, and the invitation is not shown again.
    Click("InvitationPopUp/Window/Cancel");
    ASSERT_TRUE(RunUntil([&] { return InvitationFetchUI::GetInstance()->Polling() && Idle(); }));
    // An inbox with nothing waiting answers with Error true; with an invitation it is false, as
    // the test of the host's side shows.
    EXPECT_EQ(R("GET", "/Challenge/fetchInbox", {{"UserId", me.id}}, me)["Error"], true);
    // Long enough for two more polls, so an invitation still on the server would have been shown
    // again.
    driver->Advance(7);
    EXPECT_FALSE(driver->Visible("InvitationPopUp"));
    Player seeker = NewPlayer("seeker");
    JoinSeat(seeker, room, 1);
    EXPECT_EQ(ServerTableOf(seeker), room) << "the declined seat is an open one now";

    // A second invitation, accepted: the user sits at the waiting table of the host's table.
    SetUpSeat(host, room, 2, "invite", me.id);
    ASSERT_TRUE(WaitFor("InvitationPopUp", 3.5));
    Click("InvitationPopUp/Window/Ok");
    // RoomManager::Instance is tested before it is used, as it may not exist until the waiting
    // table has opened. Its own poll running shows that the user has really arrived at the table.
    ASSERT_TRUE(RunUntil([&] {
        return driver->Visible("WaitingTable") && RoomManager::Instance &&
               RoomManager::Instance->PollRunning();
    }));
    EXPECT_EQ(ServerTableOf(me), room);
    EXPECT_EQ(RoomManager::SelectedRoom->RoomID, room);
    EXPECT_EQ(RoomManager::Slot, 2);
    EXPECT_FALSE(InvitationFetchUI::GetInstance()->Polling()) << "the poller rests at a table";
}

TEST_P(FriendsTest, TheHostInvitesAFriendFromTheSetUpAndTheFriendIsMarkedInvited) {
    Player me = SignedInGame("hana");
    Player fay = NewPlayer("fay");
    // Made friends on the server before the invite screen opens, so that its first load already
    // contains fay.
    ASSERT_EQ(R("POST", "/ApisList/addFriend", {{"UserId", me.id}, {"FriendId", fay.id}}, me)["Error"],
              false);
    Click("MainMenu/MultiPlayer");
    ASSERT_TRUE(WaitFor("CreateOrJoinTable"));
    ASSERT_TRUE(RunUntil([&] { return Idle(); }));
    Click("CreateOrJoinTable/CreateTable");
    Click("CreateOrJoinTable/PopUp/Panel/Practice");
    ASSERT_TRUE(WaitFor("AddMembers"));
    Click("AddMembers/Slots/Slot1/Setup/MenuPopup/InviteFriends");
    ASSERT_TRUE(WaitFor("InviteFriends"));
    // The count starts at 3 and an invitation takes one: SlotsLeft is 2 after fay's, and the
    // second visit reads "2 ".
    EXPECT_EQ(driver->Text("InviteFriends/InvitationsLeft"), "3 " + Global::Text("TID_InvitationsLeft"));
    // Kept for the second visit too, which relies on the screen object surviving when it is
    // hidden.
    InviteFriendsUI* screen = InviteFriendsUI::instance;
    ASSERT_TRUE(RunUntil([&] { return ElementOf(screen->customList, "fay") != nullptr && Idle(); }));
    driver->ClickObject(ElementOf(screen->customList, "fay")->button->gameObject());
    ASSERT_TRUE(RunUntil([] { return AddMemberToTableUI::SlotsLeft == 2; }));
    EXPECT_FALSE(driver->Visible("InviteFriends")) << "back to the set-up";
    EXPECT_EQ(driver->Text("AddMembers/Slots/Slot1/Details/PlayerName"), "fay");
    // Fay's own session asks, which shows that the invitation reached the server and not only the
    // host's set-up. SlotId comes back as text, so it is compared with "1".
    auto inbox = R("GET", "/Challenge/fetchInbox", {{"UserId", fay.id}}, fay);
    EXPECT_EQ(inbox["Error"], false);
    EXPECT_EQ(inbox["InvitationData"]["HostName"], "hana");
    EXPECT_EQ(inbox["InvitationData"]["SlotId"], "1");

    // From the next seat the friend stays marked invited, also once the list has loaded again.
    Click("AddMembers/Slots/Slot2/Setup/MenuPopup/InviteFriends");
    ASSERT_TRUE(RunUntil([] { return InviteFriendsUI::IsShown(); }));
    EXPECT_EQ(driver->Text("InviteFriends/InvitationsLeft"), "2 " + Global::Text("TID_InvitationsLeft"));
    screen->ReloadFriends();
    // Idle matters here, since a row from before the reload could satisfy the first half at once.
    // The row is looked up again afterwards for the same reason.
    ASSERT_TRUE(RunUntil([&] { return ElementOf(screen->customList, "fay") != nullptr && Idle(); }));
    InviteElements* e = ElementOf(screen->customList, "fay");
    EXPECT_EQ(e->buttonText->text(), Global::Text("TID_Invited"));
    EXPECT_FALSE(e->button->interactable());
    Click("InviteFriends/Back");
    EXPECT_TRUE(driver->Visible("AddMembers"));
    EXPECT_FALSE(driver->Visible("InviteFriends"));
}

// Each test runs once per name, and BackendName supplies the suffix of the test's name.
INSTANTIATE_TEST_SUITE_P(Backends, FriendsTest, ::testing::Values("sqlite", "postgres"), BackendName);

}  // namespace
