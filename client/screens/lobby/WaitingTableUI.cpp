/*
 * Draws the four seats of RoomManager::SelectedRoom while players gather, and handles the user's
 * ready mark and leaving. SetMemberData redraws the seats at once, starts a profile fetch for each
 * other player, and leaves the pictures to a coroutine that waits until ResponseLeft has run down
 * to zero. The ready mark is stored in the shared room data, so a redraw shows it again. Pressing
 * ready sets the mark first and sends the request afterwards; a failed request takes it back.
 * Leaving goes through the warning screen, whose callback ends in GoToCreateOrJoin.
 */
#include "screens/lobby/WaitingTableUI.h"

#include "online/RoomManager.h"
#include "platform/ui/Graphic.h"
#include "platform/ui/Template.h"
#include "screens/LeaveTableWarningUI.h"
#include "screens/audio/SoundController.h"
#include "screens/common/UiCommon.h"
#include "screens/lobby/CreateOrJoinTable.h"
#include "screens/lobby/LobbyCommon.h"
#include "screens/menu/MainMenuUI.h"
#include "screens/menu/NotAvailableUI.h"
#include "services/Api.h"
#include "services/ApiList.h"
#include "services/Global.h"

namespace rv {

namespace {

constexpr Color kReadyColor{0.49f, 0.88f, 0.54f, 1};
constexpr Color kNotReadyColor{0.95f, 0.66f, 0.3f, 1};

// The ready text of another player's seat.
void ShowReadyText(Label* text, bool ready) {
    if (!text) return;
    text->SetText(ready ? "Ready" : "Not Ready");
    text->color = ready ? kReadyColor : kNotReadyColor;
    text->gameObject()->SetActive(true);
}

// The seat the signed-in user holds at the current table, or none.
SlotData* OwnSeat(RoomData& room) {
    // A seat with an empty user id never matches, even if the local profile's id is empty as well.
    // The result points into the room itself, so callers change the shared seat through it.
    for (SlotData& s : room.slots)
        if (s.slotId != -1 && !s.profile->userId.empty() && s.profile->userId == Global::MyProfile->userId)
            return &s;
    return nullptr;
}

bool IsOwn(const SlotData& s) {
    return !s.profile->userId.empty() && s.profile->userId == Global::MyProfile->userId;
}

}  // namespace

WaitingTableUI* WaitingTableUI::ShowUI() {
    // The pointer can outlast its object, so a screen whose object is already destroyed is built
    // anew.
    bool created = !instance || instance->gameObject()->destroyed();
    if (created) {
        // Cleared first, so that a throw from Instantiate does not leave the pointer on the
        // destroyed screen.
        instance = nullptr;
        GameObject* root = World::Current() ? World::Current()->FindObject("UIRoot") : nullptr;
        const char* resource = RoomManager::SelectedRoom->isLeague ? LeagueResource : Resource;
        GameObject* obj = Templates::Instantiate(resource, root);
        instance = obj->GetComponent<WaitingTableUI>();
        if (!instance) {
            // Removes the wrongly built object before throwing, so it does not stay behind in the
            // scene.
            GameObject::Destroy(obj);
            throw TemplateError(std::string("screen template screens/") + resource +
                                ".json is not a waiting table");
        }
        ui::SetPrefInt("firstTime", 1);
    }
    WaitingTableUI* ui = instance;
    ui->PlayerReadyAction(*RoomManager::SelectedRoom, true);
    ui->ClearAll();
    ui->gameObject()->SetActive(true);
    CreateOrJoinTable::Clean();
    return ui;
}

void WaitingTableUI::DecreaseCounter() {
    // A fetch can finish when no waiting table exists; there is no count to lower then.
    if (instance) --instance->ResponseLeft;
}

void WaitingTableUI::Awake() {
    ClearAll();
}

void WaitingTableUI::OnEnable() {
    Global::UnloadAssets();
    ScreenBase::OnEnable();
}

WaitingTableUI::SeatWidgets WaitingTableUI::Seat(int s) const {
    SeatWidgets w;
    GameObject* seat = FindNamed(gameObject(), "Seat" + std::to_string(s));
    // A template without this seat gives a struct of null pointers, so callers have to allow for
    // each widget being null.
    if (!seat) return w;
    w.name = FindWidget<Label>(seat, "Name");
    w.status = FindWidget<Label>(seat, "Status");
    w.picture = FindWidget<Image>(seat, "DP");
    w.state = FindWidget<Image>(seat, "State");
    w.readyButton = FindNamed(seat, "ReadyButton");
    w.readyText = FindWidget<Label>(seat, "ReadyText");
    return w;
}

void WaitingTableUI::ClearAll() {
    for (int s = 0; s < 4; ++s) {
        ClearSeat(s);
        SeatWidgets w = Seat(s);
        // ClearSeat does not touch the ready button, so it is hidden separately here.
        ui::SetActive(w.readyButton, false);
    }
}

void WaitingTableUI::ClearSeat(int s) {
    SeatWidgets w = Seat(s);
    const SlotData& seat = RoomManager::SelectedRoom->slots[size_t(s)];
    bool isPrivate = seat.slotType == ui::T("TID_Private");
    ui::SetText(w.name, ui::T(isPrivate ? "TID_Private" : "TID_LeftWainitgTableName"));
    ui::SetText(w.status, ui::T("TID_Waiting"));
    ui::SetActive(w.readyText ? w.readyText->gameObject() : nullptr, false);
    if (w.picture) w.picture->SetSprite(lobby::BuiltInPicture(0));
    ui::SetActive(w.state ? w.state->gameObject() : nullptr, false);
}

void WaitingTableUI::DrawSeat(int s) {
    SeatWidgets w = Seat(s);
    const SlotData& seat = RoomManager::SelectedRoom->slots[size_t(s)];
    const ProfileInfo& p = *seat.profile;
    std::string name = p.userName;
    if (seat.slotType == ui::T("TID_Invite"))
        name += "(invited)";
    else if (seat.slotType == ui::T("TID_Private"))
        name += "(private)";
    // Replaces the whole name, including a suffix added above. This applies to seat 0; at another
    // seat the user's own name stays as it is.
    if (s == 0 && IsOwn(seat)) name = ui::T("TID_You");
    ui::SetText(w.name, name);
    GameObject* readyText = w.readyText ? w.readyText->gameObject() : nullptr;
    // The order of the cases matters: the own seat is tested before slotStatus, so the user is
    // shown as joined whatever that status is. Another player who is online counts as joined only
    // with slotStatus 1. An onlineStatus other than 0 or 1 leaves the status text unchanged.
    if (seat.onlineStatus == 0) {
        ui::SetText(w.status, ui::T("TID_Waiting"));
    } else if (seat.onlineStatus == 1 && IsOwn(seat)) {
        // Button and ready text exclude each other: the button shows while the user is not ready,
        // the text once the mark is set.
        ui::SetActive(w.readyButton, !seat.isReady);
        if (seat.isReady)
            ShowReadyText(w.readyText, true);
        else
            ui::SetActive(readyText, false);
        ui::SetText(w.status, ui::T("TID_YouJoined"));
    } else if (seat.onlineStatus == 1 && seat.slotStatus == 1) {
        ShowReadyText(w.readyText, seat.isReady);
        ui::SetText(w.status, ui::T("TID_Joined"));
    } else if (seat.onlineStatus == 1) {
        ui::SetActive(readyText, false);
        ui::SetText(w.status, ui::T("TID_Waiting"));
    }
}

void WaitingTableUI::DrawPicture(int s) {
    SeatWidgets w = Seat(s);
    const SlotData& seat = RoomManager::SelectedRoom->slots[size_t(s)];
    if (seat.slotId == -1) return;
    SpritePtr picture = lobby::PictureOf(*seat.profile);
    // Without a picture the seat keeps its present sprite, and its ring is not drawn either.
    if (!picture) return;
    if (w.picture) w.picture->SetSprite(picture);
    if (w.state) {
        w.state->gameObject()->SetActive(true);
        // The clamp keeps the ring visible: RingColor(-1) would be transparent, while -1 raised to
        // 0 gives red.
        w.state->color = lobby::RingColor(std::max(0.f, seat.profile->finishedGamesPercentage));
    }
}

void WaitingTableUI::SetMemberData() {
    RoomData& room = *RoomManager::SelectedRoom;
    ResponseLeft = 0;
    for (int s = 0; s < 4; ++s) {
        SlotData& seat = room.slots[size_t(s)];
        if (seat.slotId == -1) {
            ClearSeat(s);
            continue;
        }
        DrawSeat(s);
        // The own profile is not fetched. With the user, two other players and one empty seat,
        // ResponseLeft ends at 2. It is raised before the call so that a fetch finishing at once
        // has a count to lower.
        if (!IsOwn(seat) && Global::Instance) {
            ++ResponseLeft;
            Global::Instance->CallFetchOpponentProfile(seat.profile, {}, true);
        }
    }
    // A redraw can come while the previous one still waits for profiles; stopping that coroutine
    // keeps a single one drawing pictures.
    if (pictures_.Running()) StopCoroutine(pictures_);
    pictures_ = StartCoroutine(DrawPicturesWhenLoaded(), "SeatPictures");
}

Task WaitingTableUI::DrawPicturesWhenLoaded() {
    // Looks at the count once a second, so the pictures can appear up to about a second after the
    // last profile arrived. With nothing to fetch the loop is skipped and they are drawn straight
    // away.
    while (ResponseLeft > 0)
        co_await WaitForSeconds(1);
    for (int s = 0; s < 4; ++s)
        DrawPicture(s);
}

void WaitingTableUI::SetReadyStatus(SlotData& slotData, bool status) {
    // The own mark is kept by PlayerReadyAction and DeclareReady, so a status from outside must
    // not overwrite it while the request is still running.
    if (IsOwn(slotData)) return;
    slotData.isReady = status;
    int s = slotData.slotId;
    if (s < 0 || s > 3) return;
    SeatWidgets w = Seat(s);
    ShowReadyText(w.readyText, status);
}

void WaitingTableUI::PlayerReadyAction(RoomData& roomData, bool enable) {
    SlotData* own = OwnSeat(roomData);
    // Returns when the user has no seat or is already ready, so a second press does not send a
    // second request.
    if (!own || own->isReady) return;
    SeatWidgets w = Seat(own->slotId);
    if (enable) {
        ui::SetActive(w.readyButton, true);
        return;
    }
    ui::SetActive(w.readyButton, false);
    ShowReadyText(w.readyText, true);
    // Set before the server has answered, which makes the check above hold during the request.
    // DeclareReady resets it on failure.
    own->isReady = true;
    StartCoroutine(DeclareReady(own->profile), "Ready");
}

Task WaitingTableUI::DeclareReady(ProfilePtr own) {
    std::string url = ApiList::GetUser + "/" + own->userId + "/ready";
    HttpResponse r = co_await Api::PostEmpty(url);
    if (!Api::Failed(r, false)) co_return;
    // Not declared: the user may try again.
    if (SlotData* seat = OwnSeat(*RoomManager::SelectedRoom)) {
        // The seat was looked up again after the wait, because the current table may have changed
        // in the meantime. If the user no longer holds a seat, there is nothing to restore.
        seat->isReady = false;
        SeatWidgets w = Seat(seat->slotId);
        ui::SetActive(w.readyButton, true);
        ui::SetActive(w.readyText ? w.readyText->gameObject() : nullptr, false);
    }
}

void WaitingTableUI::OpenOpponentProfile(const std::string& item) {
    // The item is the text after "Seat" in the button name, so "Seat2" arrives as "2". Anything
    // that does not parse to 0 to 3 is ignored, which keeps the slot index in range.
    auto s = Api::ParseInt(item);
    if (!s || *s < 0 || *s > 3) return;
    const SlotData& seat = RoomManager::SelectedRoom->slots[size_t(*s)];
    if (seat.slotId == -1) return;
    // The profile screens come with their own part of the game.
    NotAvailableUI::ShowUI("TID_MenuProfile", {});
}

void WaitingTableUI::GoToCreateOrJoin() {
    if (RoomManager::Instance) {
        // The status poll is stopped before the leave call, so that it does not go on working on a
        // table the user is leaving.
        RoomManager::Instance->StopGetRoomStatus();
        RoomManager::Instance->CallLeaveRoomEvent();
    }
    MainMenuUI::ShowUI();
    Clean();
}

void WaitingTableUI::GoToMainMenu() {
    GoToCreateOrJoin();
}

void WaitingTableUI::OnButtonPressed(const std::string& name) {
    PlayButtonClick();
    if (name == "Ready") {
        PlayerReadyAction(*RoomManager::SelectedRoom, false);
    } else if (name == "Profile") {
        lobby::Report("Profile");
        NotAvailableUI::ShowUI("TID_MenuProfile", {});
    } else if (name == "Back") {
        OnBackButtonPressed();
    } else if (name == "MainMenu") {
        // The warning runs this later, when the waiting table may be gone, so it checks `instance`
        // instead of capturing `this`.
        LeaveTableWarningUI::BackTo = [] {
            if (instance) instance->GoToMainMenu();
        };
        LeaveTableWarningUI::ShowUI();
    } else if (name.rfind("Seat", 0) == 0) {
        // The test above matches "Seat" at the start of the name only; dropping those four
        // characters leaves the seat number.
        OpenOpponentProfile(name.substr(4));
    }
}

void WaitingTableUI::OnBackButtonPressed() {
    LeaveTableWarningUI::BackTo = [] {
        if (instance) instance->GoToCreateOrJoin();
    };
    LeaveTableWarningUI::ShowUI();
}

}  // namespace rv
