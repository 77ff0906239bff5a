#include "screens/lobby/OnlineTableUI.h"

#include "online/RoomManager.h"
#include "platform/ui/Graphic.h"
#include "platform/ui/Template.h"
#include "screens/LeaveTableWarningUI.h"
#include "screens/audio/SoundController.h"
#include "screens/common/UiCommon.h"
#include "screens/lobby/LobbyCommon.h"

namespace rv {

void OnlineTableUI::Start() {
    Draw();
}

void OnlineTableUI::Draw() {
    const RoomData& room = *RoomManager::SelectedRoom;
    for (int s = 0; s < 4; ++s) {
        GameObject* seat = FindNamed(gameObject(), "Seat" + std::to_string(s));
        if (!seat) continue;
        const SlotData& slot = room.slots[size_t(s)];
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
}

void OnlineTableUI::OnBackButtonPressed() {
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
