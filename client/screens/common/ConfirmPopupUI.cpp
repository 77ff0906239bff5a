/*
 * Keeps the two actions given to SetDetails until a button or the back key sends one through
 * Finish.
 */
#include "screens/common/ConfirmPopupUI.h"

#include "platform/ui/Graphic.h"
#include "screens/audio/SoundController.h"

namespace rv {

void ConfirmPopupUI::Awake() {
    message = Widget<Label>("Message");
}

void ConfirmPopupUI::SetDetails(const std::string& text, std::function<void()> yes,
                                std::function<void()> no) {
    if (message) message->SetText(text);
    yesAction = std::move(yes);
    noAction = std::move(no);
}

// `action` refers to a member of this popup, so it is copied before Close and does not depend on
// the popup afterwards.
void ConfirmPopupUI::Finish(const std::function<void()>& action) {
    // Closed first: the action may open another confirmation, which must be a fresh one.
    auto run = action;
    Close();
    // Keeps the action from finding this closed popup as the current one.
    if (instance == this) instance = nullptr;
    if (run) run();
}

void ConfirmPopupUI::OnButtonPressed(const std::string& buttonName) {
    PlayButtonClick();
    if (buttonName == "Ok")
        Finish(yesAction);
    else if (buttonName == "Cancel")
        Finish(noAction);
}

void ConfirmPopupUI::OnBackButtonPressed() {
    Finish(noAction);
}

}  // namespace rv
