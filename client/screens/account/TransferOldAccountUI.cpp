/*
 * Moves an existing account to this device: the user name, password and device id are posted, and
 * the status in the reply decides what follows. The button and the Enter key in the password field
 * meet in OnButtonPressed, which starts the Transfer coroutine only when both fields are filled.
 * On success the main menu takes the place of this popup and of the sign-in screen.
 */
#include "screens/account/TransferOldAccountUI.h"

#include <nlohmann/json.hpp>

#include "platform/Input.h"
#include "platform/ui/Widgets.h"
#include "screens/account/LoginUI.h"
#include "screens/audio/SoundController.h"
#include "screens/common/UiCommon.h"
#include "screens/menu/MainMenuUI.h"
#include "services/Api.h"
#include "services/ApiList.h"

namespace rv {

void TransferOldAccountUI::Awake() {
    userNameInputFeild = Widget<InputField>("UserNameInput");
    passwordInputFeild = Widget<InputField>("PasswordInput");
    checkUserNameText = Widget<Label>("CheckUserNameText");
    checkPasswordText = Widget<Label>("CheckPasswordText");
    ui::SetText(checkUserNameText, "");
    ui::SetText(checkPasswordText, "");
    WireEmptyNote(userNameInputFeild, checkUserNameText, "TID_UsernameEmpty", true);
    WireEmptyNote(passwordInputFeild, checkPasswordText, "TID_PasswordEmpty");
}

void TransferOldAccountUI::OnInputEndEdit(const std::string& fieldName, const std::string&) {
    if (fieldName == "Password" && Input::GetKeyDown(Key::Enter)) OnButtonPressed("Submit");
}

void TransferOldAccountUI::OnButtonPressed(const std::string& name) {
    PlayButtonClick();
    if (name == "Submit") {
        if (!CheckSignInFields(userNameInputFeild, passwordInputFeild, checkUserNameText, checkPasswordText))
            return;
        // The name goes through TypedUserName, while the password is sent exactly as typed.
        // Transfer takes both by value, so its coroutine frame keeps its own copies after these
        // temporaries are gone.
        StartCoroutine(Transfer(TypedUserName(userNameInputFeild), passwordInputFeild->text()),
                       "TransferAccount");
    } else if (name == "Cancel") {
        Close();
    }
}

Task TransferOldAccountUI::Transfer(std::string userName, std::string password) {
    Global::MyProfile->userName = userName;
    HttpForm form;
    form.AddField("Username", userName);
    form.AddField("Password", password);
    form.AddField("DeviceId", Global::UniqueIdentifier);
    ApiOperation call = Api::Post(ApiList::TransferOldAccount, form);
    std::optional<Api::Json> reply;
    co_await Api::CallForEnvelope(std::move(call), "TransferAccount ", &reply);
    // No reply ends the coroutine here, with the popup still open for another try.
    if (!reply) co_return;
    const Api::Json& env = Api::Envelope(*reply);
    switch (Api::RequireInt(env, "Status")) {
        case 0: {
            // The message is answered later, when this popup may already be destroyed, so the
            // callback holds an ObjectRef and looks the object up again instead of keeping a raw
            // pointer.
            ObjectRef self(gameObject());
            Api::ShowMessage(ui::T("TID_AlredyTransferred") + "\n" + ui::T("TID_TrySigningIn"), [self] {
                if (GameObject* o = self.get()) GameObject::Destroy(o);
            });
            break;
        }
        case 1:
            Global::MyProfile->userId = Api::RequireText(env, "UserId");
            // Signed in like every other route, so the profile, the heartbeat and sign-out work at once.
            if (!Global::IsLoggedIn()) Global::SetIsLoggedIn(true);
            MainMenuUI::ShowUI();
            LoginUI::Clean();
            Close();
            break;
        case 2:
            ui::SetText(checkUserNameText, ui::T("TID_CheckUserName"));
            ui::SetText(checkPasswordText, ui::T("TID_CheckPassword"));
            break;
        default:
            break;
    }
}

}  // namespace rv
