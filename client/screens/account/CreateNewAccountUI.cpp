/*
 * Checks the fields of the registration form, sends them to the server and takes the new user to
 * the main menu. The note labels beside the fields also serve as state: an empty note means no
 * known complaint, and the submit goes ahead only when the email, name and password notes are
 * empty. Leaving a field runs its check, and the name is also looked up on the server. SignUp
 * fills the shared Global::MyProfile before it posts the form, then sorts the reply into one
 * message for each outcome.
 */
#include "screens/account/CreateNewAccountUI.h"

#include <nlohmann/json.hpp>

#include "platform/Browser.h"
#include "platform/ui/Widgets.h"
#include "screens/account/EmailRule.h"
#include "screens/account/LoginUI.h"
#include "screens/audio/SoundController.h"
#include "screens/common/UiCommon.h"
#include "screens/menu/MainMenuUI.h"
#include "services/Api.h"
#include "services/ApiList.h"

namespace rv {

namespace {
// A missing label counts as no complaint and does not block the submit, while a missing input
// field counts as not filled and does.
bool Empty(const Label* note) {
    return !note || note->text().empty();
}
bool Filled(const InputField* field) {
    return field && !field->text().empty();
}
}  // namespace

void CreateNewAccountUI::Awake() {
    emailInputField = Widget<InputField>("EmailInput");
    userNameInputField = Widget<InputField>("UserNameInput");
    passwordInputField = Widget<InputField>("PasswordInput");
    checkEmailText = Widget<Label>("CheckEmailText");
    checkUserNameText = Widget<Label>("CheckUserNameText");
    checkpasswordText = Widget<Label>("CheckPasswordText");
    checkPrivacyText = Widget<Label>("CheckPrivacyText");
    // The submit reads these labels, so they must start empty: text left here would count as a
    // complaint.
    ui::SetText(checkEmailText, "");
    ui::SetText(checkUserNameText, "");
    ui::SetText(checkpasswordText, "");
    ui::SetText(checkPrivacyText, "");
}

// Accepting removes the note left by a submit without consent; withdrawing consent writes nothing
// until the next submit.
void CreateNewAccountUI::ToggleAcceptPrivacyPolicy(bool isAccepted) {
    playerAcceptedPrivacyPolicy = isAccepted;
    if (isAccepted) ui::SetText(checkPrivacyText, "");
}

void CreateNewAccountUI::OnToggleChanged(const std::string& toggleName, bool isOn) {
    if (toggleName == "AcceptPrivacyPolicy") ToggleAcceptPrivacyPolicy(isOn);
}

void CreateNewAccountUI::OnInputEndEdit(const std::string& fieldName, const std::string&) {
    if (fieldName == "UserName")
        CheckUserName();
    else if (fieldName == "Password")
        CheckPassword();
    else if (fieldName == "Email")
        CheckEmail();
}

void CreateNewAccountUI::CheckUserName() {
    if (!userNameInputField) return;
    std::string name = TypedUserName(userNameInputField);
    if (name.empty()) {
        ui::SetText(checkUserNameText, ui::T("TID_UsernameEmpty"));
        return;
    }
    // Cleared before the server answers, so an earlier "exists" note goes at once and returns only
    // if this name is taken too. A submit made meanwhile is still covered, because SignUp handles
    // a taken name itself as status 2.
    ui::SetText(checkUserNameText, "");
    StartCoroutine(CheckUserNameOnServer(std::move(name)), "CheckUsername");
}

// The name is taken by value because the coroutine outlives the caller's local string while it
// waits for the reply.
Task CreateNewAccountUI::CheckUserNameOnServer(std::string name) {
    HttpResponse r = co_await Api::Get(ApiList::CheckUsername + "?username=" + ApiList::Query(name));
    if (Api::Failed(r)) {
        Api::ShowConnectionMessage();
        co_return;
    }
    Api::Json reply = Api::ParseObject(r.body);
    const Api::Json& env = Api::Envelope(reply);
    if (Api::ErrorOf(env)) co_return;
    const Api::Json* status = Api::Find(env, "Status");
    // Only status 1 means taken. A missing status or another number empties the note, and an error
    // reply returns above without touching it.
    bool taken = status && Api::IntOf(*status) == 1;
    ui::SetText(checkUserNameText, taken ? ui::T("TID_UsernameExists") : std::string());
}

void CreateNewAccountUI::CheckPassword() {
    if (!passwordInputField) return;
    ui::SetText(checkpasswordText,
                passwordInputField->text().empty() ? ui::T("TID_PasswordEmpty") : std::string());
}

// Returns true only for an address that is filled in and well formed; the submit relies on this
// result, while leaving the field needs just the note.
bool CreateNewAccountUI::CheckEmail() {
    if (!emailInputField) return false;
    const std::string& email = emailInputField->text();
    if (email.empty()) {
        ui::SetText(checkEmailText, ui::T("TID_EmailEmpty"));
        return false;
    }
    if (!IsValidEmail(email)) {
        ui::SetText(checkEmailText, ui::T("TID_InvalidEmail"));
        return false;
    }
    ui::SetText(checkEmailText, "");
    return true;
}

void CreateNewAccountUI::Cancel() {
    LoginUI::ShowUI();
    Close();
}

// The sign-in screen was closed for this form, so the back key goes back to it like "Cancel" does: closing
// the form alone would leave the menu scene without a screen.
void CreateNewAccountUI::OnBackButtonPressed() {
    Cancel();
}

void CreateNewAccountUI::OnButtonPressed(const std::string& name) {
    PlayButtonClick();
    if (name == "Submit") {
        if (!playerAcceptedPrivacyPolicy) {
            // Nothing is sent without it; a button that did nothing at all would leave the player guessing.
            ui::SetText(checkPrivacyText, ui::T("TID_PrivacyPolicyMustBeAccepted"));
            return;
        }
        // For example, with a note about a malformed address still showing, the test fails even
        // though all three fields are filled, and the checks in the else branch run instead of the
        // request.
        bool notesClear = Empty(checkEmailText) && Empty(checkUserNameText) && Empty(checkpasswordText);
        if (notesClear && Filled(emailInputField) && !TypedUserName(userNameInputField).empty() &&
            Filled(passwordInputField)) {
            // An empty note may only mean that the address has not been checked yet, so the format
            // is tested again before sending.
            if (!CheckEmail()) return;
            StartCoroutine(SignUp(emailInputField->text(), TypedUserName(userNameInputField),
                                  passwordInputField->text()),
                           "SignUp");
        } else {
            // Nothing is sent on this path; all three checks run so that every empty field gets
            // its note in one go, not one per press.
            CheckUserName();
            CheckPassword();
            CheckEmail();
        }
    } else if (name == "Cancel") {
        Cancel();
    } else if (name == "PrivacyPolicy") {
        Browser::Open(ApiList::PrivacyPolicy);
    }
}

Task CreateNewAccountUI::SignUp(std::string email, std::string userName, std::string password) {
    // Set before the reply is known, so the branches that refuse the address or the name have to
    // clear it again.
    Global::MyProfile->emailId = email;
    Global::MyProfile->userName = userName;
    Api::ShowBusy("TID_Registering");
    HttpForm form;
    form.AddField("Username", userName);
    form.AddField("Email", Global::MyProfile->emailId);
    form.AddField("Password", password);
    form.AddField("DeviceId", Global::UniqueIdentifier);
    HttpResponse r = co_await Api::Post(ApiList::SignUp, form);
    if (Api::Failed(r)) {
        Api::ShowConnectionMessage();
        co_return;
    }
    Api::Json reply = Api::ParseObject(r.body);
    // Looked up in the whole reply because "Error" is read from the same level below; the result
    // may be null or not an object, which each use has to allow for.
    const Api::Json* env = Api::Find(reply, "Response");
    // Refused for coming too often: the server says why and for how long, which no other outcome does.
    if (env && env->is_object() && Api::TooOftenMessage(*env)) {
        Api::LogMessage("SignUp ", *env);
        Api::ShowRefusal(*env);
        co_return;
    }
    // Tested before the check for a usable "Response", so a reply that carries only the error flag
    // reports the used address and not a connection problem.
    if (const Api::Json* error = Api::Find(reply, "Error"); error && Api::BoolOf(*error) == true) {
        Global::MyProfile->emailId.clear();
        Api::ShowMessage(ui::T("TID_EmailIdUsed"));
        co_return;
    }
    if (!env || !env->is_object()) {
        Api::ShowConnectionMessage();
        co_return;
    }
    const Api::Json* status = Api::Find(*env, "Status");
    // A missing or unreadable status becomes -1 and ends in the default branch.
    switch (status ? Api::IntOf(*status).value_or(-1) : -1) {
        case 1: {
            Global::MyProfile->userId = Api::RequireText(*env, "UserId");
            // The message's callback can run after this screen is gone, so it holds a reference
            // that it can test and not a bare `this`.
            ObjectRef self(gameObject());
            Api::ShowMessage(ui::T("TID_RegisteredSuccessfully"), [self] {
                ui::SetPrefInt("firstTime", 0);
                // The menu opens before this form is destroyed, so the scene is not left without a
                // screen.
                MainMenuUI::ShowUI();
                if (!Global::IsLoggedIn()) Global::SetIsLoggedIn(true);
                if (GameObject* o = self.get()) GameObject::Destroy(o);
            });
            break;
        }
        case 2:
            // A taken name clears both values, while status 3 clears the address alone and keeps
            // the name.
            Global::MyProfile->emailId.clear();
            Global::MyProfile->userName.clear();
            Api::ShowMessage(ui::T("TID_UsernameExists"));
            break;
        case 3:
            Global::MyProfile->emailId.clear();
            Api::ShowMessage(ui::T("TID_EmailIdUsed"));
            break;
        default:
            // No outcome fits: the busy popup would otherwise stay up for good.
            Api::LogMessage("SignUp ", *env);
            Api::ShowServerMessage();
            break;
    }
}

}  // namespace rv
