/*
 * Lets the host set up the other three seats of a new table, then moves on to the waiting table. A
 * button on a seat's AddMemberToTableUI leads to CallCreateSlot on the one AddMembersUI, whose
 * CreateSlot coroutine asks the server for the seat. On success ShowSetUpSeat marks the seat,
 * fills its InvitedPlayerDetailsUI and checks the shared SlotsLeft count. ToWaitingTable runs when
 * that count reaches zero or the server says the slot limit is reached. RoomManager::SelectedRoom
 * must be set before the screen wakes.
 */
#include "screens/lobby/AddMembersUI.h"

#include <nlohmann/json.hpp>

#include "online/RoomManager.h"
#include "platform/ui/Widgets.h"
#include "screens/LeaveTableWarningUI.h"
#include "screens/audio/SoundController.h"
#include "screens/common/UiCommon.h"
#include "screens/friends/InviteFriendsUI.h"
#include "screens/lobby/CreateOrJoinTable.h"
#include "screens/lobby/GetRoomListUI.h"
#include "screens/lobby/LobbyCommon.h"
#include "screens/menu/MainMenuUI.h"
#include "screens/menu/NotAvailableUI.h"
#include "services/Api.h"
#include "services/ApiList.h"
#include "services/ApiUI.h"
#include "services/Global.h"

namespace rv {

namespace {

void StopInvitationPoller() {
    Global::Up(&Global::session).StopInvitationPoller();
}

void LeaveTable() {
    if (RoomManager::Instance) RoomManager::Instance->CallLeaveRoomEvent();
}

}  // namespace

// ---- InvitedPlayerDetailsUI --------------------------------------------------------------------------

void InvitedPlayerDetailsUI::Awake() {
    slotTypeText = FindWidget<Label>(gameObject(), "SlotTypeText");
    playerName = FindWidget<Label>(gameObject(), "PlayerName");
    playerImage = FindWidget<Image>(gameObject(), "PlayerImage");
    Waitinglabel = FindNamed(gameObject(), "WaitingLabel");
}

// ---- AddMemberToTableUI ------------------------------------------------------------------------------

void AddMemberToTableUI::Awake() {
    // The count is shared by all seats, so each seat's Awake writes the same starting value: the
    // four seats less the host's.
    SlotsLeft = 3;
    MenuPopup = FindNamed(gameObject(), "MenuPopup");
    SetLimitPopUp = FindNamed(gameObject(), "SetLimitPopUp");
    SetPasswordPopUp = FindNamed(gameObject(), "SetPasswordPopUp");
    passwordField = FindWidget<InputField>(gameObject(), "PasswordField");
}

void AddMemberToTableUI::OnEnable() {
    ScreenBase::OnEnable();
    // A seat that is already set up keeps its choices hidden when it is enabled again; any other
    // seat starts over from the menu.
    if (isSlotCreated) return;
    ui::SetActive(MenuPopup, true);
    ui::SetActive(SetLimitPopUp, false);
    ui::SetActive(SetPasswordPopUp, false);
}

// The number comes from the parent's place among its siblings, so the slot objects must stay in
// seat order in the screen resource. It is sent to the server as slot_id and also indexes Slots.
// Without a parent it is 0, the host's seat.
int AddMemberToTableUI::SeatNumber() const {
    GameObject* seat = gameObject()->parent();
    return seat ? seat->SiblingIndex() : 0;
}

void AddMemberToTableUI::MarkSetUp() {
    // Counted only on the first call, so marking the same seat twice takes one from SlotsLeft, not
    // two.
    if (!isSlotCreated) --SlotsLeft;
    isSlotCreated = true;
    ui::SetActive(MenuPopup, false);
    ui::SetActive(SetLimitPopUp, false);
    ui::SetActive(SetPasswordPopUp, false);
}

// The meaning of the key depends on the type: for "public" it is the number of games from the
// limit button, with "0" for no limit, and for "private" it is the password.
void AddMemberToTableUI::CreateSeat(const std::string& key, const std::string& type) {
    if (AddMembersUI::instance) AddMembersUI::instance->CallCreateSlot(key, type, nullptr, SeatNumber());
}

// Takes the same path as CreateSeat, with the friend's element for the seat's name and picture and
// a callback that CreateSlot runs once the seat exists.
void AddMemberToTableUI::SendInvitation(const std::string& friendID, const std::string& type,
                                        InvitedFriendPtr element, std::function<void(bool)> fun) {
    if (AddMembersUI::instance)
        AddMembersUI::instance->CallCreateSlot(friendID, type, std::move(element), SeatNumber(),
                                               std::move(fun));
}

void AddMemberToTableUI::OnButtonPressed(const std::string& name) {
    PlayButtonClick();
    if (name == "InviteFriends") {
        lobby::Report("InviteFriend", "Table:InviteFriend");
        InviteFriendsUI::ShowUI()->SetInvitationsLeftText(SlotsLeft, this);
    } else if (name == "OpenPublic") {
        lobby::Report("PublicSlot", "Table:PublicSlot");
        ui::SetActive(MenuPopup, false);
        // No seat is requested yet; that happens when one of the limit buttons is pressed.
        ui::SetActive(SetLimitPopUp, true);
    } else if (name == "NoLimit") {
        lobby::Report("NoLimitSlot", "Table:NoLimitSlot");
        CreateSeat("0", "public");
    } else if (name == "100GamesPlayed") {
        lobby::Report("100GamesPlayedSlot", "Table:100GamesPlayed");
        CreateSeat("100", "public");
    } else if (name == "1000GamesPlayed") {
        lobby::Report("1000GamesPlayedSlot", "Table:1000GamesPlayedSlot");
        CreateSeat("1000", "public");
    } else if (name == "SetPassword") {
        lobby::Report("PasswordSlot", "Table:SetPassword");
        ui::SetActive(MenuPopup, false);
        ui::SetActive(SetPasswordPopUp, true);
        if (passwordField) passwordField->SetText("");
    } else if (name == "Submit") {
        std::string password = passwordField ? passwordField->text() : std::string();
        if (password.empty()) {
            Api::ShowMessage(ui::T("TID_PasswordEmpty"));
            return;
        }
        CreateSeat(password, "private");
        // The field cannot be null here, because a missing field gives an empty password and has
        // already returned above.
        passwordField->SetText("");
    } else if (name == "CloseChoice") {
        ui::SetActive(SetLimitPopUp, false);
        ui::SetActive(SetPasswordPopUp, false);
        ui::SetActive(MenuPopup, true);
    }
}

// ---- AddMembersUI ------------------------------------------------------------------------------------

void AddMembersUI::Awake() {
    HeaderText = Widget<Label>("HeaderText");
    bool league = RoomManager::SelectedRoom->isLeague;
    ui::SetText(HeaderText, ui::T(league ? "TID_CreateLeague" : "TID_CreatePractice"));
    // Index 0 is the host's seat. The three lists are filled in step, so one index means the same
    // seat in each; a league table shows the stars and a practice table the IDs.
    for (int s = 0; s < 4; ++s) {
        std::string n = std::to_string(s);
        Slots.push_back(Child("Slot" + n));
        IDs.push_back(Child("ID" + n));
        Stars.push_back(Child("Star" + n));
        ui::SetActive(IDs.back(), !league);
        ui::SetActive(Stars.back(), league);
    }
}

void AddMembersUI::OnEnable() {
    Global::UnloadAssets();
    ScreenBase::OnEnable();
}

// Gives null for a number outside the list, a missing slot or a slot without details, so callers
// test the result instead of the number.
InvitedPlayerDetailsUI* AddMembersUI::Details(int slot) const {
    if (slot < 0 || slot >= int(Slots.size()) || !Slots[size_t(slot)]) return nullptr;
    GameObject* d = FindNamed(Slots[size_t(slot)], "Details");
    return d ? d->GetComponent<InvitedPlayerDetailsUI>() : nullptr;
}

void AddMembersUI::SetPlayerDetais() {
    ProfilePtr me = Global::MyProfile;
    if (InvitedPlayerDetailsUI* d = Details(0)) {
        ui::SetText(d->playerName, me->userName);
        ui::SetText(d->slotTypeText, ui::T("TID_Host"));
        if (d->playerImage) d->playerImage->SetSprite(lobby::PictureOf(*me));
        ui::SetActive(d->Waitinglabel, false);
    }
    // The room data is filled along with the labels, so that seat 0 already holds the host. The
    // seat shares the profile object with Global::MyProfile, and setting seatNo below therefore
    // changes the user's own profile too.
    RoomData& room = *RoomManager::SelectedRoom;
    room.HostName = me->userName;
    SlotData& seat = room.slots[0];
    seat.profile = me;
    seat.slotId = 0;
    seat.onlineStatus = 1;
    seat.key = "";
    seat.slotStatus = 1;
    seat.slotType = ui::T("TID_Host");
    me->seatNo = 0;
}

void AddMembersUI::CallCreateSlot(const std::string& Key, const std::string& Type, InvitedFriendPtr element,
                                  int slotID, std::function<void(bool)> fun) {
    // CreateSlot takes its parameters by value, since it is still running after the references
    // passed in here may have ended.
    StartCoroutine(CreateSlot(Key, Type, std::move(element), slotID, std::move(fun)), "CreateSlot");
}

Task AddMembersUI::CreateSlot(std::string key, std::string type, InvitedFriendPtr element, int slotID,
                              std::function<void(bool)> fun) {
    Api::ShowBusy("TID_CreatingSlot");
    // Seat 2 opened for players with 100 games gives "/slots?slot_id=2&key=100&type=public" after
    // the room's id. Key and type go through Query because a password can hold characters that
    // have a meaning in a URL.
    std::string url = ApiList::CreateRoomSlot + RoomManager::SelectedRoom->RoomID +
                      "/slots?slot_id=" + std::to_string(slotID) + "&key=" + ApiList::Query(key) +
                      "&type=" + ApiList::Query(type);
    HttpResponse r = co_await Api::PostEmpty(url);
    // A failed request ends here with the seat unmarked and SlotsLeft unchanged, so the host can
    // choose again.
    if (Api::Failed(r)) {
        Api::ShowConnectionMessage();
        co_return;
    }
    Api::Json reply = Api::ParseObject(r.body);
    const Api::Json& env = Api::Envelope(reply);
    if (Api::ErrorOf(env)) {
        const Api::Json* m = Api::Find(env, "Message");
        // This refusal is recognised by its exact text and treated as a full table. With any other
        // wording the reply would fall through to ShowRefusal and the host would stay on this
        // screen.
        if (m && Api::TextOf(*m) == "Slot Limit Reached") {
            // The table needs no more seats.
            ApiUI::Clean();
            ToWaitingTable();
            co_return;
        }
        Api::LogMessage("CreateSlot ", env);
        // A host who invites too often is told how long to wait.
        Api::ShowRefusal(env);
        co_return;
    }
    ApiUI::Clean();
    // Runs before ShowSetUpSeat, which may close this screen when the last seat is filled.
    if (fun) fun(true);
    ShowSetUpSeat(slotID, type, element);
}

void AddMembersUI::ShowSetUpSeat(int slotID, const std::string& type, const InvitedFriendPtr& element) {
    // Seat 0 is left out because the host takes it without a choice. MarkSetUp has to run before
    // the SlotsLeft test at the end: for the third seat it lowers the count from 1 to 0, and that
    // opens the waiting table.
    if (slotID > 0 && slotID < int(Slots.size()) && Slots[size_t(slotID)])
        if (GameObject* setup = FindNamed(Slots[size_t(slotID)], "Setup"))
            if (auto* choices = setup->GetComponent<AddMemberToTableUI>()) choices->MarkSetUp();
    if (InvitedPlayerDetailsUI* d = Details(slotID)) {
        ui::SetActive(d->gameObject(), true);
        ui::SetActive(d->Waitinglabel, true);
        // The built-in picture stands in until a friend's own picture is there, and stays for
        // public and private seats.
        SpritePtr picture = lobby::BuiltInPicture(0);
        if (type == "invite") {
            ui::SetText(d->playerName, element ? element->name : ui::T("TID_User"));
            ui::SetText(d->slotTypeText, ui::T("TID_Invite"));
            if (element && element->picture) {
                picture = element->picture;
            } else if (element) {
                if (pictureWait_.Running()) StopCoroutine(pictureWait_);
                pictureWait_ = StartCoroutine(WaitForPicture(element, slotID), "InvitePicture");
            }
        } else {
            ui::SetText(d->playerName, ui::T("TID_User"));
            ui::SetText(d->slotTypeText, ui::T(type == "private" ? "TID_Private" : "TID_Public"));
        }
        if (d->playerImage) d->playerImage->SetSprite(picture);
    }
    if (AddMemberToTableUI::SlotsLeft <= 0) ToWaitingTable();
}

Task AddMembersUI::WaitForPicture(InvitedFriendPtr element, int slotID) {
    // Looks once a second with no time limit; the wait ends when the picture arrives or the
    // coroutine is stopped, as ToWaitingTable does.
    while (!element->picture)
        co_await WaitForSeconds(1);
    if (InvitedPlayerDetailsUI* d = Details(slotID))
        if (d->playerImage) d->playerImage->SetSprite(element->picture);
}

// Reached both from the server's limit reply and from the last seat set up. The picture wait and
// the invitation poller are stopped first, so neither goes on working for a screen that is
// closing.
void AddMembersUI::ToWaitingTable() {
    if (pictureWait_.Running()) StopCoroutine(pictureWait_);
    StopInvitationPoller();
    if (RoomManager::Instance) RoomManager::Instance->GotoWaitingTable();
    InviteFriendsUI::Clean();
    Close();
}

void AddMembersUI::OnButtonPressed(const std::string& name) {
    PlayButtonClick();
    if (name == "Back") {
        OnBackButtonPressed();
    } else if (name == "MainMenu") {
        // Nothing is left yet: the steps are stored for the warning screen to run. The lambda
        // captures nothing and uses static calls, so it does not depend on this object still being
        // there.
        LeaveTableWarningUI::BackTo = [] {
            MainMenuUI::ShowUI();
            LeaveTable();
            InviteFriendsUI::Clean();
            AddMembersUI::Clean();
        };
        LeaveTableWarningUI::ShowUI();
    } else if (name == "Profile") {
        lobby::Report("Profile");
        NotAvailableUI::ShowUI("TID_MenuProfile", {});
    }
}

void AddMembersUI::OnBackButtonPressed() {
    // Replaces whatever callback the main menu button stored, so the last button pressed decides
    // where leaving leads. The leave event is sent before the room list is requested, so the
    // request follows the departure.
    LeaveTableWarningUI::BackTo = [] {
        CreateOrJoinTable* lobbyScreen = CreateOrJoinTable::ShowUI();
        LeaveTable();
        InviteFriendsUI::Clean();
        if (lobbyScreen->roomList()) lobbyScreen->roomList()->CallGetRoomList();
        AddMembersUI::Clean();
    };
    LeaveTableWarningUI::ShowUI();
}

}  // namespace rv
