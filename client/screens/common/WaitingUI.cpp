/*
 * Starts the quick join once, when the popup is created, and runs the dot animation on its label;
 * the Cancel button and the back key share one path that leaves the room, brings back the menu and
 * closes the popup.
 */
#include "screens/common/WaitingUI.h"

#include "online/RoomManager.h"
#include "platform/ui/Graphic.h"
#include "screens/audio/SoundController.h"
#include "screens/menu/MainMenuUI.h"
#include "services/Global.h"

namespace rv {

WaitingUI* WaitingUI::ShowUI() {
    WaitingUI* ui = Screen<WaitingUI>::ShowUI();
    if (ui->gameObject()->activeInHierarchy()) ui->StartCoroutine(ui->AnimateText(), "WaitingText");
    return ui;
}

void WaitingUI::Awake() {
    waitingText = Widget<Label>("WaitingText");
    baseText = Global::Text("TID_SearchingForTable");
    if (RoomManager::Instance) RoomManager::Instance->CallQuickJoinEvent(RoomManager::SelectedRoom);
}

Task WaitingUI::AnimateText() {
    if (waitingText) waitingText->SetText(Global::Text("TID_SearchingForTable"));
    for (int step = 1;; ++step) {
        while (baseText.empty())
            co_await WaitForSeconds(0.1);
        co_await WaitForSeconds(0.75);
        // Steps 1, 2, 3 and 4 give one, two, three and no dots, so the cycle repeats every 3 s (4
        // x 0.75).
        if (waitingText) waitingText->SetText(baseText + std::string(size_t(step % 4), '.'));
    }
}

void WaitingUI::Cancel() {
    if (RoomManager::Instance) RoomManager::Instance->CallLeaveRoomEvent();
    MainMenuUI::ShowUI();
    Close();
}

void WaitingUI::OnButtonPressed(const std::string& buttonName) {
    PlayButtonClick();
    if (buttonName == "Cancel") Cancel();
}

}  // namespace rv
