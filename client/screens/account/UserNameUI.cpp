/*
 * Registers a new account under a chosen user name, together with the social data held in
 * Global::MyProfile and the current id token. Submit starts Register, which posts the form and
 * branches on the status in the reply. Success signs in and opens the main menu, a taken name
 * leaves the popup open for another, and statuses 0, 2 and 3 lead through a message to a sign-out.
 */
#include "screens/account/UserNameUI.h"

#include <nlohmann/json.hpp>

#include "platform/ui/Widgets.h"
#include "screens/account/FBLogIn.h"
#include "screens/account/LoginUI.h"
#include "screens/audio/SoundController.h"
#include "screens/common/UiCommon.h"
#include "screens/menu/MainMenuUI.h"
#include "services/Api.h"
#include "services/ApiList.h"
#include "services/ApiUI.h"
#include "services/Global.h"
#include "services/SocialLogin.h"

namespace rv {

void UserNameUI::Awake() {
    usernameInputField = Widget<InputField>("UserNameInput");
    checkUsernameText = Widget<Label>("CheckUserNameText");
    ui::SetText(checkUsernameText, "");
}

void UserNameUI::OnButtonPressed(const std::string& name) {
    PlayButtonClick();
    if (name == "Submit") {
        // A missing input widget counts as an empty name and ends in the same note.
        std::string userName = usernameInputField ? usernameInputField->text() : std::string();
        if (userName.empty()) {
            ui::SetText(checkUsernameText, ui::T("TID_UsernameEmpty"));
            return;
        }
        ui::SetText(checkUsernameText, "");
        StartCoroutine(Register(userName), "Register");
    } else if (name == "Cancel") {
        ApiUI::Clean();
        Close();
    }
}

void UserNameUI::SignOut() {
    FBLogIn::LogOutOfFb();
    Close();
}

Task UserNameUI::Register(std::string userName) {
    Api::ShowBusy("TID_RegisteringOnServer");
    const ProfileInfo& p = *Global::MyProfile;
    HttpForm form;
    form.AddField("Username", userName);
    form.AddField("FbId", p.fbId);
    form.AddField("Email", p.emailId);
    form.AddField("Name", p.name);
    form.AddField("DeviceId", Global::UniqueIdentifier);
    // The server takes the social id and the e-mail from this token.
    form.AddField("IdToken", SocialLogin::IdToken());
    ObjectRef self(gameObject());
    // Handed to the call and to the messages, which may run it after this popup is gone. With the
    // popup alive SignOut also closes it; otherwise only the social log-out is left to do.
    auto signOut = [self] {
        if (GameObject* o = self.get())
            if (auto* ui = o->GetComponent<UserNameUI>()) return ui->SignOut();
        FBLogIn::LogOutOfFb();
    };
    std::optional<Api::Json> reply;
    co_await Api::CallForEnvelope(Api::Post(ApiList::PostFbInfo, form), "FbRegister ", &reply, signOut);
    if (!reply) co_return;
    const Api::Json& env = Api::Envelope(*reply);
    // A reply without UserId leaves the stored id as it was; a value that yields no text empties
    // it.
    if (const Api::Json* id = Api::Find(env, "UserId"))
        Global::MyProfile->userId = Api::TextOf(*id).value_or("");
    switch (Api::RequireInt(env, "Status")) {
        case 0:
            Api::ShowMessage(ui::T("TID_FbIdAlreadyRegisteredAndOnline") + "\n" + ui::T("TID_IsOnline"),
                             signOut);
            break;
        case 1:
            // Signed in as the other routes are, so that the heartbeat and the invitations start now; this
            // also fetches the own profile.
            Global::SetIsLoggedIn(true);
            // The main menu opens only once the profile has a user name, which the fetch started
            // above may still have to bring.
            co_await WaitUntil([] { return !Global::MyProfile->userName.empty(); });
            ui::SetPrefInt("firstTime", 0);
            ApiUI::Clean();
            MainMenuUI::ShowUI();
            LoginUI::Clean();
            Close();
            break;
        case 2:
            Api::ShowMessage(ui::T("TID_EmailAlreadyReistered"), signOut);
            break;
        case 3:
            Api::ShowMessage(ui::T("TID_FbIdAlreadyRegistered"), signOut);
            break;
        case 4:
            ui::SetText(checkUsernameText, ui::T("TID_ChooseA"));
            Api::ShowMessage(ui::T("TID_UserNameAlredyTaken") + "\n" + ui::T("TID_ChooseA"));
            break;
        default:
            break;
    }
}

}  // namespace rv
