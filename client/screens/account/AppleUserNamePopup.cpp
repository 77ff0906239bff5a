/*
 * Finds the panel's two widgets by name and carries the typed nickname to whoever opened it: Show
 * stores the callback and opens the panel, Submit hands the name over.
 */
#include "screens/account/AppleUserNamePopup.h"

#include "platform/ui/Widgets.h"
#include "screens/common/UiCommon.h"

namespace rv {

void AppleUserNamePopup::Awake() {
    Bind();
}

void AppleUserNamePopup::Bind() {
    // Show calls this as well as Awake, so either may come first; once the input is found, later
    // calls keep it.
    if (usernameInputField) return;
    GameObject* input = gameObject()->FindDeep("NicknameInput");
    GameObject* note = gameObject()->FindDeep("CheckNicknameText");
    usernameInputField = input ? input->GetComponent<InputField>() : nullptr;
    checkUsernameText = note ? note->GetComponent<Label>() : nullptr;
}

void AppleUserNamePopup::Show(std::function<void(const std::string&)> onComplete) {
    Bind();
    onCompleteCallback = std::move(onComplete);
    ui::SetText(checkUsernameText, "");
    gameObject()->SetActive(true);
}

void AppleUserNamePopup::Hide() {
    gameObject()->SetActive(false);
}

bool AppleUserNamePopup::IsShown() const {
    return gameObject()->activeSelf();
}

void AppleUserNamePopup::Submit() {
    std::string name = usernameInputField ? usernameInputField->text() : std::string();
    if (name.empty()) {
        ui::SetText(checkUsernameText, ui::T("TID_UsernameEmpty"));
        return;
    }
    // Hidden first, so a callback that shows the panel again leaves it open.
    Hide();
    if (onCompleteCallback) onCompleteCallback(name);
}

}  // namespace rv
