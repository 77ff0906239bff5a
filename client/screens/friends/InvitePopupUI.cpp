#include "screens/friends/InvitePopupUI.h"

#include "screens/audio/SoundController.h"
#include "screens/common/UiCommon.h"

namespace rv {

void InvitePopupUI::Awake() {
    message = Widget<Label>("Message");
}

void InvitePopupUI::SetDetails(const std::string& roomId, const std::string& slotId,
                               const std::string& hostName) {
    roomID = roomId;
    slotID = slotId;
    ui::SetText(message, ui::T("TID_YouHaveNewInvite") + " " + hostName);
}

void InvitePopupUI::OnButtonPressed(const std::string& name) {
    PlayButtonClick();
    if (name == "Ok")
        Answer("1");
    else if (name == "Cancel")
        Answer("0");
}

// Closed first: the answer may open the waiting table, which must come out in front.
void InvitePopupUI::Answer(const std::string& status) {
    Close();
    if (BackTo) BackTo(roomID, slotID, status);
}

}  // namespace rv
