/*
 * Shows the four players of RoomManager::SelectedRoom on the game scene and connects the table
 * chat to their seats. Start first draws names, pictures and the room name, then adds a
 * PlayerProfile panel to each seat found and hands the panels to the chat, ordered from the local
 * user's seat on. The way back goes through the leave warning, which runs the stored BackTo
 * callback.
 */
#include "screens/lobby/OnlineTableUI.h"

#include "core/PlayerProfile.h"
#include "online/ChatPhoton.h"
#include "online/RoomManager.h"
#include "platform/ui/Graphic.h"
#include "platform/ui/Template.h"
#include "platform/ui/Widgets.h"
#include "screens/LeaveTableWarningUI.h"
#include "screens/ScreensHooks.h"
#include "screens/audio/SoundController.h"
#include "screens/chat/ChatUI.h"
#include "screens/chat/TableChat.h"
#include "screens/common/UiCommon.h"
#include "screens/lobby/LobbyCommon.h"
#include "screens/table/TableBehaviours.h"
#include "services/Global.h"

namespace rv {

void OnlineTableUI::Start() {
    Draw();
    StartChat();
}

void OnlineTableUI::StartChat() {
    const RoomData& room = *RoomManager::SelectedRoom;
    // Stays 0 when no held seat has the local user's id, so the order then starts at seat 0.
    int own = 0;
    for (int s = 0; s < 4; ++s)
        if (room.slots[size_t(s)].slotId != -1 &&
            room.slots[size_t(s)].profile->userId == Global::MyProfile->userId)
            own = s;
    // Table positions count from the local user's seat on, in the order of play.
    std::vector<PlayerProfile*> byPosition;
    for (int k = 0; k < 4; ++k) {
        // Wraps around the table: with the local user at seat 2, k = 0 to 3 visits seats 2, 3, 0
        // and 1.
        int s = (own + k) % 4;
        GameObject* seat = Child("Seat" + std::to_string(s));
        if (!seat) continue;
        auto* panel = seat->AddComponent<PlayerProfile>();
        panel->name = FindWidget<Label>(seat, "Name");
        panel->icon = FindWidget<Image>(seat, "DP");
        panel->TextMessage = FindNamed(seat, "TextMessage");
        panel->EmojiMessage = FindNamed(seat, "EmojiMessage");
        for (GameObject* bubble : {panel->TextMessage, panel->EmojiMessage})
            if (bubble) bubble->AddComponent<PopIn>();
        ScreensHooks::Get().InstallOn(panel);
        // An empty seat still gets a panel, so the positions after it do not move up; just its
        // profileInfo is left unset here.
        if (room.slots[size_t(s)].slotId != -1) panel->profileInfo = room.slots[size_t(s)].profile;
        byPosition.push_back(panel);
    }
    ChatPhoton* chat = TableChat::Create(gameObject(), Widget<Image>("ChatButton"));
    chat->SetSeatPanels(byPosition);
    chat->Init();
}

void OnlineTableUI::Draw() {
    const RoomData& room = *RoomManager::SelectedRoom;
    for (int s = 0; s < 4; ++s) {
        GameObject* seat = FindNamed(gameObject(), "Seat" + std::to_string(s));
        if (!seat) continue;
        const SlotData& slot = room.slots[size_t(s)];
        // A slotId of -1 marks an empty seat. The picture is read from the slot's profile in both
        // cases, so the profile pointer has to be valid for empty seats too.
        bool held = slot.slotId != -1;
        if (GameObject* n = FindNamed(seat, "Name"))
            if (auto* l = n->GetComponent<Label>())
                l->SetText(held ? slot.profile->userName : ui::T("TID_LeftWainitgTableName"));
        if (GameObject* p = FindNamed(seat, "DP"))
            if (auto* img = p->GetComponent<Image>()) img->SetSprite(lobby::PictureOf(*slot.profile));
    }
    if (GameObject* r = FindNamed(gameObject(), "RoomName"))
        if (auto* l = r->GetComponent<Label>()) l->SetText(RoomManager::RealtimeRoomName);
}

void OnlineTableUI::OnButtonPressed(const std::string& name) {
    PlayButtonClick();
    if (name == "Back") OnBackButtonPressed();
    if (name == "Chat") ChatUI::Toggle();
}

void OnlineTableUI::OnBackButtonPressed() {
    // The callback captures nothing of this screen, so it can run after the screen has closed.
    // With a room manager and a room ID the scene change is handed to the leave call as a
    // callback; otherwise there is no table to leave and the menu scene loads at once.
    LeaveTableWarningUI::BackTo = [] {
        auto toMenus = [] { ui::LoadScene("UIs"); };
        if (RoomManager::Instance && !RoomManager::SelectedRoom->RoomID.empty())
            RoomManager::Instance->CallLeaveRoomEvent(toMenus, true, toMenus);
        else
            toMenus();
    };
    LeaveTableWarningUI::ShowUI();
}

}  // namespace rv
