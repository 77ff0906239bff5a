/*
 * Takes the user from quick join through the waiting table into the game, and out of the table
 * again. The joining tasks fill the shared SelectedRoom from the server's answers and then start
 * the status poll. Each pass of the poll brings the seats up to date, and once four seats are
 * present and ready and a realtime room is named, it loads the game scene; a host without a room
 * name asks the server for one first. Leaving puts an empty record in SelectedRoom and stops the
 * coroutines, so that no pending answer fills it again. What the user sees goes through screens_.
 */
#include "online/RoomManager.h"

#include <nlohmann/json.hpp>

#include "platform/Application.h"
#include "platform/Log.h"
#include "services/Api.h"
#include "services/ApiList.h"
#include "services/ApiUI.h"
#include "services/Global.h"

namespace rv {

namespace {

using Json = Api::Json;

// Runs on the live RoomManager, if there is one when a popup's button is pressed.
std::function<void()> OnManager(void (RoomManager::*fn)()) {
    return [fn] {
        if (RoomManager::Instance) (RoomManager::Instance->*fn)();
    };
}

std::string StatusUrl(const std::string& roomId) {
    return ApiList::GetRoomStatus2 + roomId;
}

}  // namespace

void RoomManager::SetScreens(std::unique_ptr<TableScreens> screens) {
    // A null argument installs the base class instead, because the other methods call screens_
    // without a check.
    screens_ = screens ? std::move(screens) : std::make_unique<TableScreens>();
}

// ---- seats -------------------------------------------------------------------------------------------

SlotData& RoomManager::GetRoomSlot(int no) {
    // Seat numbers come straight from server replies, so the range check here is what keeps them
    // inside the array of four.
    if (no < 0 || no > 3) throw Api::ReplyError("seat number " + std::to_string(no) + " is not 0 to 3");
    return SelectedRoom->slots[size_t(no)];
}

int RoomManager::GetSlotNo(const Json& entry) {
    return Api::RequireInt(entry, "SlotId");
}

std::string RoomManager::SeatTypeText(const std::string& type) {
    // An empty type is the host's seat. A word not known here is returned unchanged and so appears
    // as the server wrote it.
    if (type.empty()) return Global::Text("TID_Host");
    if (type == "public") return Global::Text("TID_Public");
    if (type == "private") return Global::Text("TID_Private");
    if (type == "invite" || type == "invitefb") return Global::Text("TID_Invite");
    return type;
}

// Fills a seat from one entry of a server reply. `overwrite` 0 gives the seat a new profile
// object, so whoever still holds the old pointer keeps the previous user's data; 1 and -1 write
// into the existing profile. With 0 and 1 the waiting table is shown and refreshed, while -1
// leaves the screen to the caller, as quick join does when it fills several seats in a row.
void RoomManager::SetSlotData(SlotData& seat, const Json& entry, int overwrite) {
    std::string userId = Api::RequireText(entry, "UserId");
    if (overwrite == 0) {
        seat.profile = std::make_shared<ProfileInfo>();
        seat.profile->userId = userId;
    }
    seat.slotId = GetSlotNo(entry);
    seat.slotType = SeatTypeText(Api::RequireText(entry, "Type"));
    ProfileInfo& p = *seat.profile;
    p.seatNo = seat.slotId;
    seat.slotStatus = Api::RequireInt(entry, "SlotStatus");
    p.userId = userId;
    p.userName = Api::RequireText(entry, "UserName");
    // Optional fields differ in what a bad value does. An FbId or percentage that can't be read
    // keeps the old value, but such a Picture clears the address; a field that is absent changes
    // nothing in all three cases.
    if (const Json* fb = Api::Find(entry, "FbId")) p.fbId = Api::TextOf(*fb).value_or(p.fbId);
    seat.onlineStatus = Api::RequireInt(entry, "OnlineStatus");
    p.pictureIndex = Api::RequireInt(entry, "PictureIndex");
    if (const Json* f = Api::Find(entry, "games_finished_percent"))
        p.finishedGamesPercentage = float(Api::DecimalOf(*f).value_or(p.finishedGamesPercentage));
    if (const Json* pic = Api::Find(entry, "Picture")) p.pictureUrl = Api::TextOf(*pic).value_or("");
    if (overwrite == 0 || overwrite == 1) {
        screens_->ShowWaitingTable();
        screens_->RefreshWaitingTable();
    }
}

// Makes the seat empty. The slotId of -1 is the mark the other methods test, and a new profile
// rather than a cleared one leaves the former user's data intact for those who still hold it.
void RoomManager::ResetSlotData(SlotData& seat) {
    seat.profile = std::make_shared<ProfileInfo>();
    seat.onlineStatus = 0;
    seat.slotId = -1;
    seat.slotStatus = 1;
}

// Merges a seat list into the table. Seats that the list doesn't name stay as they are; PollPass
// empties those itself.
void RoomManager::ApplySeatList(const Json& list, bool) {
    if (!list.is_array()) throw Api::ReplyError("\"SlotData\" is not a list");
    for (const Json& entry : list) {
        SlotData& seat = GetRoomSlot(GetSlotNo(entry));
        if (Api::RequireText(entry, "UserId") != seat.profile->userId) {
            // A new user in an empty seat reuses its blank profile (1); one who takes over an
            // occupied seat gets a profile of their own (0).
            SetSlotData(seat, entry, seat.slotId == -1 ? 1 : 0);
        } else {
            // For the same user only the online status is taken over, and the screen is redrawn
            // only when it changed, since the poll comes through here again and again.
            int online = Api::RequireInt(entry, "OnlineStatus");
            if (online != seat.onlineStatus) {
                seat.onlineStatus = online;
                screens_->RefreshWaitingTable();
            }
        }
    }
}

void RoomManager::ShowError(const Json& envelope) {
    Api::LogMessage("Server Error ", envelope);
    Api::ShowServerMessage();
}

// ---- joining -----------------------------------------------------------------------------------------

void RoomManager::CallQuickJoinEvent(RoomPtr room) {
    StartCoroutine(QuickJoin(std::move(room)), "QuickJoin");
}

Task RoomManager::QuickJoin(RoomPtr room) {
    HttpForm form;
    form.AddField("UserId", Global::MyProfile->userId);
    co_await QuickJoinAnswer(room, Api::Post(ApiList::PostQuickJoin, form));
}

// Handles the answer to a join request, and loops because refusing an offered table leads to
// another request with an answer of the same form. The id and host go into `room` but the seats
// into SelectedRoom, so the caller has to pass the selected room for them to belong together.
Task RoomManager::QuickJoinAnswer(RoomPtr room, ApiOperation call) {
    std::function<void()> toMenu = OnManager(&RoomManager::GotoMainMenu);
    for (;;) {
        std::optional<Json> reply;
        co_await Api::CallForEnvelope(std::move(call), "QuickJoin ", &reply, toMenu);
        if (!reply) co_return;
        // `data` points into `reply`, which therefore has to live through the wait for the user's
        // answer below.
        const Json& data = Api::Require(Api::Envelope(*reply), "RoomData");
        room->RoomID = Api::RequireText(data, "RoomId");
        room->HostName = Api::RequireText(data, "HostName");
        if (Api::IntOf(Api::Require(data, "OngoingStatus")) == 1) {
            // A game runs at the offered table: the user takes a player's place only when agreeing. (The
            // condition is named before the wait: GCC 12 frees a capturing lambda made inside a co_await
            // expression twice.)
            std::shared_ptr<std::optional<bool>> answer = AskToReplace();
            std::function<bool()> answered = [answer] { return answer->has_value(); };
            co_await WaitUntil(answered);
            // The first star reaches the shared optional, the second its value, which the wait
            // above guarantees is set.
            if (!**answer) {
                call = IdleTableRequest(room->RoomID);
                continue;
            }
        }
        // In this reply "SlotData" is the seat list itself; in a status reply it is a list whose
        // first element is the seat list.
        for (const Json& entry : Api::Require(data, "SlotData"))
            SetSlotData(GetRoomSlot(GetSlotNo(entry)), entry, -1);
        GotoWaitingTable();
        co_return;
    }
}

std::shared_ptr<std::optional<bool>> RoomManager::AskToReplace() {
    // The optional has three states: empty while the question is open, then true or false. The
    // popup's callback shares ownership, so a press that comes after the waiting task was stopped
    // still writes to live memory.
    auto answer = std::make_shared<std::optional<bool>>();
    screens_->Confirm(Global::Text("TID_OngoingRoomJoinReplacement"), [answer](bool yes) { *answer = yes; });
    return answer;
}

ApiOperation RoomManager::IdleTableRequest(const std::string& refused) {
    HttpForm form;
    form.AddField("UserId", Global::MyProfile->userId);
    // Names the table the user turned down, so the server knows which offer was refused.
    form.AddField("RoomId", refused);
    return Api::Post(ApiList::PostQuickJoinConfirmation, form);
}

void RoomManager::LoadWaitingTable() {
    // The data is loaded first; only then is the table drawn and the poll started. When the
    // request brings no reply, the callback doesn't run and neither happens.
    StartCoroutine(LoadDataToRoom([] {
                       ApiUI::Clean();
                       if (!Instance) return;
                       Instance->screens_->ShowWaitingTable();
                       Instance->screens_->RefreshWaitingTable();
                       Instance->CallGetRoomStatusEvent();
                   }),
                   "LoadDataToRoom");
}

// The status request shared by the first load and the poll. `reply` is written across a wait, so
// it must point to something that lives until this task ends; both callers keep it in their own
// coroutine.
Task RoomManager::FetchTableStatus(const char* what, std::optional<Json>* reply) {
    // Before each status request the loaded resources that nothing uses go.
    Global::UnloadAssets();
    std::string url = StatusUrl(SelectedRoom->RoomID);
    std::function<void()> toMenu = OnManager(&RoomManager::GotoMainMenu);
    co_await Api::CallForEnvelope(Api::Get(url), what, reply, toMenu);
}

Task RoomManager::LoadDataToRoom(std::function<void()> onComplete) {
    std::optional<Json> reply;
    co_await FetchTableStatus("LoadDataToRoom ", &reply);
    if (!reply) co_return;
    const Json& data = Api::Require(Api::Envelope(*reply), "RoomData");
    // "league" is required here but optional in the poll, which keeps the value set by this first
    // load when a reply leaves it out.
    SelectedRoom->isLeague = Api::FlagOf(Api::Require(data, "league")).value_or(false);
    if (const Json* photon = Api::Find(data, "PhotonId"))
        SelectedRoom->photonId = Api::TextOf(*photon).value_or("");
    const Json& lists = Api::Require(data, "SlotData");
    if (!lists.is_array() || lists.empty()) throw Api::ReplyError("\"SlotData\" holds no seat list");
    ApplySeatList(lists[0], false);
    if (onComplete) onComplete();
}

void RoomManager::GotoWaitingTable() {
    screens_->ShowWaitingTable();
    screens_->RefreshWaitingTable();
    screens_->CloseSearchingPopup();
    screens_->CloseMainMenu();
    CallGetRoomStatusEvent();
}

void RoomManager::GotoMainMenu() {
    screens_->ShowMainMenu();
    screens_->CloseSearchingPopup();
}

// ---- the status poll ---------------------------------------------------------------------------------

void RoomManager::CallGetRoomStatusEvent() {
    // The running poll is stopped first, so that two polls never work on the seats side by side.
    StopGetRoomStatus();
    poll_ = StartCoroutine(StatusPoll(), "GetRoomStatus");
}

void RoomManager::StopGetRoomStatus() {
    if (poll_.Running()) StopCoroutine(poll_);
    poll_ = {};
}

Task RoomManager::StatusPoll() {
    for (;;) {
        // Both flags start as false on each pass, so a PollPass that returns early ends the poll.
        // goOn with pause asks again after PollSeconds; goOn alone asks again without that pause.
        bool goOn = false, pause = false;
        co_await PollPass(goOn, pause);
        if (!goOn) co_return;
        if (pause) co_await WaitForSeconds(PollSeconds);
    }
}

Task RoomManager::PollPass(bool& goOn, bool& pause) {
    // The start needs all three: `done`, all four seats were listed; `startOrNot`, each listed
    // seat has a non-zero online and slot status; `ready`, no present player is unready. Three
    // listed seats, all present and ready, still wait because `done` is false.
    bool done = true, startOrNot = true, ready = true;
    std::optional<Json> reply;
    co_await FetchTableStatus("GetRoomStatus ", &reply);
    if (!reply) co_return;
    const Json& data = Api::Require(Api::Envelope(*reply), "RoomData");
    if (const Json* league = Api::Find(data, "league"))
        SelectedRoom->isLeague = Api::FlagOf(*league).value_or(false);
    if (const Json* photon = Api::Find(data, "PhotonId"))
        SelectedRoom->photonId = Api::TextOf(*photon).value_or("");
    if (const Json* region = Api::Find(data, "Region"))
        SelectedRoom->RegionId = Api::TextOf(*region).value_or("eu");
    const Json& lists = Api::Require(data, "SlotData");
    if (!lists.is_array() || lists.empty() || !lists[0].is_array())
        throw Api::ReplyError("\"SlotData\" holds no seat list");

    bool listed[4] = {false, false, false, false};
    bool mine = false;
    int i = 0;
    for (const Json& entry : lists[0]) {
        int no = GetSlotNo(entry);
        // Has to come before listed[no]: it throws for a number outside 0 to 3 and so guards that
        // index too.
        SlotData& seat = GetRoomSlot(no);
        listed[no] = true;
        // Goes first, so that the ready mark and the comparison with the local user below see the
        // seat's present occupant.
        ApplySeatList(Json::array({entry}), true);
        // Reads the entry and not the seat, because ApplySeatList leaves the slot status of an
        // unchanged user alone.
        if (Api::RequireInt(entry, "OnlineStatus") != 0 && Api::RequireInt(entry, "SlotStatus") != 0) {
            bool isReady = Api::BoolOf(Api::Require(entry, "isReady")).value_or(false);
            screens_->SetReadyStatus(seat, isReady);
            if (!isReady) {
                Log::Infof("Player ", i, " is not ready");
                ready = false;
            }
        } else {
            startOrNot = false;
        }
        if (seat.profile->userId == Global::MyProfile->userId) mine = true;
        ++i;
    }
    if (!mine) {
        // The user is no longer at this table.
        screens_->ShowMainMenu();
        screens_->CloseWaitingTable();
        co_return;
    }
    // A seat missing from the list has been given up. It is cleared and redrawn once; on later
    // passes its slotId is already -1, but it still holds back the start.
    for (int s = 0; s < 4; ++s) {
        if (listed[s]) continue;
        done = false;
        SlotData& seat = GetRoomSlot(s);
        if (seat.slotId != -1) {
            ResetSlotData(seat);
            screens_->RefreshWaitingTable();
        }
    }
    if (!(done && startOrNot && ready)) {
        goOn = pause = true;
        co_return;
    }
    // (The realtime connection of an earlier game, once the online game keeps one here, is closed now.)
    co_await WaitForSeconds(0.5);
    // Whoever sits in seat 0 is the host. Without a room name the host requests one and this poll
    // ends, while a guest polls on until a reply carries the name. A client that has the name
    // waits three more seconds and loads the game.
    bool host = GetRoomSlot(0).profile->userId == Global::MyProfile->userId;
    if (host && SelectedRoom->photonId.empty()) {
        CallSetPhotonIdEvent();
        co_return;
    }
    if (!SelectedRoom->photonId.empty()) {
        co_await WaitForSeconds(3);
        // The room and region must be set before the scene loads, since nothing after LoadGame
        // sets them. A region sent as empty text counts as "eu".
        RealtimeRoomName = SelectedRoom->photonId;
        RealtimeRegion = SelectedRoom->RegionId.empty() ? "eu" : SelectedRoom->RegionId;
        LoadGame();
        co_return;
    }
    // A guest whose host has no room name yet asks again at once.
    goOn = true;
}

void RoomManager::CallSetPhotonIdEvent() {
    StartCoroutine(SetPhotonId(), "SetPhotonId");
}

Task RoomManager::SetPhotonId() {
    HttpForm form;
    form.AddField("RoomId", SelectedRoom->RoomID);
    // The field carries the region code on the way out, while the "PhotonId" in the reply becomes
    // the room name.
    form.AddField("PhotonId", RealtimeRegionCode.empty() ? std::string("eu") : RealtimeRegionCode);
    HttpResponse r = co_await Api::Post(ApiList::SetPhotonId, form);
    if (Api::Failed(r)) {
        Api::ShowConnectionMessage();
        co_return;
    }
    Json reply = Api::ParseObject(r.body);
    const Json& env = Api::Envelope(reply);
    const Json* photon = Api::Find(env, "PhotonId");
    // A reply without a room name is handled like a server error, because the game can't start
    // without one.
    if (Api::ErrorOf(env) || !photon) {
        ShowError(env);
        co_return;
    }
    RealtimeRoomName = Api::TextOf(*photon).value_or("");
    const Json* region = Api::Find(env, "Region");
    RealtimeRegion = region ? Api::TextOf(*region).value_or("eu") : "eu";
    LoadGame();
}

// The game starts: whether it may hide gold cards for the user is the server's word as of now (a period
// may have ended, or begun on another device, while the user waited at the table).
void RoomManager::LoadGame() {
    if (Global::Instance) Global::Instance->InitRewardStatus();
    if (Application::instance) Application::instance->LoadScene(Global::SceneList[2]);
}

// ---- leaving -----------------------------------------------------------------------------------------

void RoomManager::ResetTable() {
    // A new record is put in place instead of clearing the old one, so a task or caller that still
    // holds the old pointer doesn't write into the next table.
    SelectedRoom = std::make_shared<RoomData>();
    StopAllCoroutines();
}

void RoomManager::CallLeaveRoomEvent(std::function<void()> onComplete, bool, std::function<void()> onFail) {
    // Without a table id there is nothing to tell the server: the table is reset locally and
    // neither callback runs. The empty id passed to LeaveRoom stands for the current table.
    if (!SelectedRoom->RoomID.empty())
        LeaveRoom({}, std::move(onComplete), std::move(onFail));
    else
        ResetTable();
}

TaskHandle RoomManager::LeaveRoom(std::string roomId, std::function<void()> onComplete,
                                  std::function<void()> onFail) {
    return StartCoroutine(LeaveRoomTask(std::move(roomId), std::move(onComplete), std::move(onFail)),
                          "LeaveRoom");
}

Task RoomManager::LeaveRoomTask(std::string roomId, std::function<void()> onComplete,
                                std::function<void()> onFail) {
    // The id is settled before the request goes out, so a change of SelectedRoom during the wait
    // doesn't affect which table is left.
    std::string id = roomId.empty() ? SelectedRoom->RoomID : roomId;
    std::string url = ApiList::LeaveRoom + "?RoomId=" + ApiList::Query(id) +
                      "&UserId=" + ApiList::Query(Global::MyProfile->userId) + "&FairPlayStatus=0";
    HttpResponse r = co_await Api::Get(url);
    // The profile is fetched again whatever the outcome, before the response is looked at.
    if (Global::Instance) Global::Instance->CallFetchProfileEvent(Global::MyProfile);
    if (Api::Failed(r)) {
        Log::Errorf("LeaveRoom: ", r.error.empty() ? "status " + std::to_string(r.status) : r.error);
        // A caller's onFail takes the place of the connection popup. In both cases SelectedRoom
        // stays, so the user still counts as seated.
        if (onFail)
            onFail();
        else
            Api::ShowConnectionMessage();
        co_return;
    }
    Json reply = Api::ParseObject(r.body);
    const Json& env = Api::Envelope(reply);
    if (Api::ErrorOf(env)) {
        Api::LogMessage("LeaveRoom ", env);
        // On a server error the table is kept too, and onComplete is handed to the popup instead
        // of being called here.
        Api::ShowServerMessage(onComplete);
        co_return;
    }
    screens_->CloseSearchingPopup();
    SelectedRoom = std::make_shared<RoomData>();
    // Runs after the record was replaced, so it sees an empty table, and before the stop below,
    // which also ends any coroutine it starts on this manager.
    if (onComplete) onComplete();
    // Also this task, which ends here anyway: a pending join or poll must not bring the table back.
    StopAllCoroutines();
}

void RoomManager::LeaveRoom1() {
    // Works without a live manager: the record is replaced in any case, and coroutines are stopped
    // only when there is an instance.
    SelectedRoom = std::make_shared<RoomData>();
    if (Instance) Instance->StopAllCoroutines();
}

namespace {

// What the services ask of the current table.
class TableServiceHooks final : public TableLookups, public RealtimeHooks, public OnlineState {
public:
    std::vector<ProfilePtr> SeatProfiles() override {
        std::vector<ProfilePtr> out;
        // No table gives an empty list; otherwise there are four entries with null for an empty
        // seat, so that the index stays the seat number.
        if (RoomManager::SelectedRoom->RoomID.empty()) return out;
        for (const SlotData& s : RoomManager::SelectedRoom->slots)
            out.push_back(s.slotId == -1 ? nullptr : s.profile);
        return out;
    }
    void LeaveRoomLocally() override { RoomManager::LeaveRoom1(); }
    std::string SelectedRoomId() override { return RoomManager::SelectedRoom->RoomID; }
};

}  // namespace

void RoomManager::InstallOn(Global& global) {
    // Static, because the hooks are installed by address and must outlive this call. One object
    // serves all three interfaces, as it keeps no state and reads SelectedRoom each time.
    static TableServiceHooks hooks;
    global.lookups.Install(&hooks);
    global.realtime.Install(&hooks);
    global.online.Install(&hooks);
}

}  // namespace rv
