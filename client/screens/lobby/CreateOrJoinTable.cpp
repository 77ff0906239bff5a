/*
 * Runs the lobby screen's timers, buttons and server requests. While the screen is enabled, one
 * coroutine repeats the table search and another makes a single delayed offer; disabling the
 * screen stops both. Buttons arrive by name in OnButtonPressed, which starts a search, shows or
 * hides a popup, or creates a table. CreateRoom stores the new table's ID in
 * RoomManager::SelectedRoom and can then hand over to the set-up screen. JoinRoom only sends the
 * seat request and handles the answer, so its callers must select the table in RoomManager first.
 */
#include "screens/lobby/CreateOrJoinTable.h"

#include <nlohmann/json.hpp>

#include "ads_analytics/GameAnalyticManager.h"
#include "online/RoomManager.h"
#include "platform/Input.h"
#include "platform/ui/Widgets.h"
#include "screens/audio/SoundController.h"
#include "screens/common/UiCommon.h"
#include "screens/gold/GoldCardNotifyPopUpUI.h"
#include "screens/lobby/AddMembersUI.h"
#include "screens/lobby/GetRoomListUI.h"
#include "screens/lobby/LobbyCommon.h"
#include "screens/menu/MainMenuUI.h"
#include "services/Api.h"
#include "services/ApiList.h"
#include "services/ApiUI.h"
#include "services/Global.h"

namespace rv {

CreateOrJoinTable* CreateOrJoinTable::ShowUI() {
    return Screen<CreateOrJoinTable>::ShowUI();
}

void CreateOrJoinTable::Awake() {
    Global::UnloadAssets();
    searchField = Widget<InputField>("SearchField");
    PopUp = Child("PopUp");
    ui::SetActive(PopUp, false);
    // roomList_ stays null when the child or its component is missing, so each use in this class
    // tests it first.
    if (GameObject* list = Child("RoomList")) roomList_ = list->GetComponent<GetRoomListUI>();
}

void CreateOrJoinTable::OnEnable() {
    ScreenBase::OnEnable();
    refresh_ = StartCoroutine(AutoRefresh(), "RefreshRoomList");
    offer_ = StartCoroutine(OfferRewardPeriod(), "OfferRewardPeriod");
}

void CreateOrJoinTable::OnDisable() {
    // The offer normally ends by itself after about a second, so its handle is often no longer
    // running here; the list refresh loops until it is stopped.
    if (refresh_.Running()) StopCoroutine(refresh_);
    if (offer_.Running()) StopCoroutine(offer_);
    ScreenBase::OnDisable();
}

// A moment after the lobby shows, so that the notice does not arrive with the list's busy popup.
Task CreateOrJoinTable::OfferRewardPeriod() {
    co_await WaitForSeconds(OfferDelaySeconds);
    GoldCardNotifyPopUpUI::OfferRewardPeriod();
}

// Finds the field anew on each call and gives an empty string when the box or its input is
// missing. JoinRoom then sends no Password parameter.
std::string CreateOrJoinTable::TypedPassword() const {
    GameObject* box = FindNamed(gameObject(), "PasswordField");
    InputField* f = box ? box->GetComponent<InputField>() : nullptr;
    return f ? f->text() : std::string();
}

// Reads the text before clearing it. With the field empty again, the next automatic refresh asks
// for the list without the old search text.
void CreateOrJoinTable::Search() {
    if (roomList_) roomList_->CallGetRoomList(searchField ? searchField->text() : std::string());
    if (searchField) searchField->SetText("");
}

Task CreateOrJoinTable::AutoRefresh() {
    // The wait comes first, so the first refresh falls 19 s after the screen is enabled. A turn
    // skipped for typing is not made up: the next try comes after another full 19 s.
    for (;;) {
        co_await WaitForSeconds(RefreshSeconds);
        // Not while the user types in the create popup (the desktop's stand-in for its on-screen keyboard).
        bool typing = PopUp && PopUp->activeInHierarchy() && searchField && searchField->isFocused();
        if (typing) continue;
        PlayButtonClick();
        lobby::Report("SearchTables", "Table:SearchTables");
        Search();
    }
}

void CreateOrJoinTable::OnInputEndEdit(const std::string& fieldName, const std::string&) {
    // The Enter test keeps an edit that ends in another way from starting a search. Going through
    // OnButtonPressed gives the key the same click and report as the button.
    if (fieldName == "Search" && Input::GetKeyDown(Key::Enter)) OnButtonPressed("Search");
}

void CreateOrJoinTable::OnButtonPressed(const std::string& name) {
    PlayButtonClick();
    if (name == "CreateTable") {
        lobby::Report("CreateTable", "Table:CreateTable");
        ui::SetActive(PopUp, true);
    } else if (name == "PopUpDelete") {
        ui::SetActive(PopUp, false);
    } else if (name == "Practice") {
        // Both kinds of table open the seat set-up and stop the invitation poller; they differ in
        // the league flag, false here and true for League.
        CallCreateRoomEvent(false, true, true);
    } else if (name == "League") {
        GameAnalyticManager::Send("Table:League");
        CallCreateRoomEvent(true, true, true);
    } else if (name == "Search") {
        lobby::Report("SearchTables", "Table:SearchTables");
        Search();
    } else if (name == "Sumbit") {
        // Runs a local copy, so the function stays alive even if SubmitPassword is replaced during
        // the call. The box is hidden afterwards because the callback still reads the typed
        // password.
        if (auto submit = SubmitPassword) submit(submitPassowrdVar);
        if (roomList_) ui::SetActive(roomList_->enterPasswordObj, false);
    } else if (name == "Cancel") {
        if (roomList_) ui::SetActive(roomList_->enterPasswordObj, false);
    } else if (name == "Back") {
        GotoMainMenu();
    }
}

void CreateOrJoinTable::GotoMainMenu() {
    MainMenuUI::ShowUI();
    Close();
}

// ---- creating a table --------------------------------------------------------------------------------

void CreateOrJoinTable::CallCreateRoomEvent(bool league, bool showAddMemberScene, bool stopGetInvite) {
    StartCoroutine(CreateRoom(league, showAddMemberScene, stopGetInvite), "CreateRoom");
}

Task CreateOrJoinTable::CreateRoom(bool league, bool showAddMemberScene, bool stopGetInvite) {
    // The creator of a table takes seat 0.
    RoomManager::Slot = 0;
    Api::ShowBusy("TID_CreatingRoom");
    std::string url =
        ApiList::PostCreateRoom + Global::MyProfile->userId + "?league=" + (league ? "true" : "false");
    std::optional<Api::Json> reply;
    co_await Api::CallForEnvelope(Api::PostEmpty(url), "CreateRoom ", &reply);
    // Without a reply the lobby stays open and SelectedRoom is left as it was.
    if (!reply) co_return;
    // Writes into the existing SelectedRoom object, which must therefore be set before a table is
    // created.
    RoomManager::SelectedRoom->RoomID = Api::RequireText(Api::Envelope(*reply), "RoomId");
    RoomManager::SelectedRoom->isLeague = league;
    if (stopGetInvite) Global::Up(&Global::session).StopInvitationPoller();
    ApiUI::Clean();
    if (showAddMemberScene) {
        // The ID and league flag are already stored when the set-up screen fills seat 0 of the
        // current table. Nothing after Close uses this object's members.
        Close();
        AddMembersUI::ShowUI()->SetPlayerDetais();
    }
}

// ---- joining a seat ----------------------------------------------------------------------------------

void CreateOrJoinTable::CallJoinRoom(std::string roomID, int slotID, bool retry, std::string password) {
    StartCoroutine(JoinRoom(std::move(roomID), slotID, retry, std::move(password)), "JoinRoom");
}

Task CreateOrJoinTable::JoinRoom(std::string roomID, int slotID, bool retry, std::string password) {
    // The count starts anew with each join and grows only when `retry` is set; a join without it
    // makes one attempt.
    tries = 0;
    for (;;) {
        if (retry) {
            ++tries;
            // The pause also precedes the first attempt, so a retried join sends its first request
            // after 1 s.
            co_await WaitForSeconds(1);
        }
        Api::ShowBusy("TID_JoiningRoom");
        std::string url = ApiList::JoinRoomSlot + "?UserId=" + ApiList::Query(Global::MyProfile->userId) +
                          "&RoomId=" + ApiList::Query(roomID) + "&SlotId=" + std::to_string(slotID);
        if (!password.empty()) url += "&Password=" + ApiList::Query(password);
        HttpResponse r = co_await Api::Get(url);
        if (Api::Failed(r)) {
            // The message can outlive this screen, so its callback holds a reference to the object
            // and looks the lobby up again when it runs. A failed connection ends the join at
            // once, even with `retry`.
            ObjectRef self(gameObject());
            Api::ShowConnectionMessage([self] {
                if (GameObject* o = self.get())
                    if (auto* lobby = o->GetComponent<CreateOrJoinTable>()) lobby->GotoMainMenu();
            });
            co_return;
        }
        Api::Json reply = Api::ParseObject(r.body);
        const Api::Json& env = Api::Envelope(reply);
        if (!Api::ErrorOf(env)) {
            if (RoomManager::Instance) RoomManager::Instance->GotoWaitingTable();
            ApiUI::Clean();
            Global::Up(&Global::session).StopInvitationPoller();
            co_return;
        }
        // Only a refusal by the server is tried again. With `retry`, refusals at tries 1 and 2
        // loop silently, and the one at 3 falls through to the message.
        if (retry && tries < 3) continue;
        Api::LogMessage("JoinRoom ", env);
        // A missing or unreadable Message becomes an empty string, which matches none of the known
        // refusals and ends in the general server message.
        const Api::Json* m = Api::Find(env, "Message");
        std::string message = m ? Api::TextOf(*m).value_or("") : "";
        // The server checks every seat rule; its refusals that the user can act on get their own text.
        if (message == "SlotAlreadyTaken")
            Api::ShowMessage(ui::T("TID_SlotAlreadyTaken"));
        else if (message == "WrongPassword")
            Api::ShowMessage(ui::T("TID_CheckPassword"));
        else if (message == "NotPlayedEnoughGames")
            Api::ShowMessage(ui::T("TID_NotPlayedEnoughGames"));
        else
            Api::ShowServerMessage();
        co_return;
    }
}

}  // namespace rv
