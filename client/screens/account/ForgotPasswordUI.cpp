/*
 * Checks the typed address locally, sends it to the server and reports the answer in a message
 * popup. The button and the Enter key share one path: OnButtonPressed validates through CheckEmail
 * and starts SendReminder, which waits for the reply. A connection failure or a refusal without a
 * reason leaves the form open for another try, while the other answers hand the message a callback
 * that closes it.
 */
#include "screens/account/ForgotPasswordUI.h"

#include <nlohmann/json.hpp>

#include "platform/Input.h"
#include "platform/ui/Widgets.h"
#include "screens/account/EmailRule.h"
#include "screens/audio/SoundController.h"
#include "screens/common/UiCommon.h"
#include "services/Api.h"
#include "services/ApiList.h"

namespace rv {

void ForgotPasswordUI::Awake() {
    emailIDField = Widget<InputField>("EmailInput");
    checkEmailText = Widget<Label>("CheckEmailText");
    ui::SetText(checkEmailText, "");
}

bool ForgotPasswordUI::CheckEmail() {
    if (!emailIDField) return false;
    const std::string& email = emailIDField->text();
    // The note doubles as the result: an empty one clears the label and means the address passed.
    // For example, "name@localhost" has no dot after its label, so it gets the invalid-address
    // note and the method returns false.
    std::string note = email.empty()          ? ui::T("TID_EmailEmpty")
                       : !IsValidEmail(email) ? ui::T("TID_InvalidEmail")
                                              : "";
    ui::SetText(checkEmailText, note);
    return note.empty();
}

void ForgotPasswordUI::OnInputEndEdit(const std::string& fieldName, const std::string&) {
    if (fieldName != "Email") return;
    if (CheckEmail() && Input::GetKeyDown(Key::Enter)) OnButtonPressed("GetPassword");
}

void ForgotPasswordUI::OnButtonPressed(const std::string& name) {
    PlayButtonClick();
    if (name == "GetPassword") {
        // Checked again because the button can be pressed without an end-of-edit event; passing
        // also guarantees that emailIDField is not null below.
        if (!CheckEmail()) return;
        Api::ShowBusy("TID_SendingMail");
        StartCoroutine(SendReminder(emailIDField->text()), "ForgotPassword");
    } else if (name == "Cancel") {
        Close();
    }
}

Task ForgotPasswordUI::SendReminder(std::string email) {
    HttpResponse r = co_await Api::Get(ApiList::ForgotPassword + "?Email=" + ApiList::Query(email));
    if (Api::Failed(r)) {
        Api::ShowConnectionMessage();
        co_return;
    }
    Api::Json reply = Api::ParseObject(r.body);
    const Api::Json& env = Api::Envelope(reply);
    const Api::Json* message = Api::Find(env, "Message");
    // A message that is present but cannot be read as text becomes an empty string; the built-in
    // success text is used only when the field is absent.
    std::string text = message ? Api::TextOf(*message).value_or("") : "";
    ObjectRef self(gameObject());
    auto closeReminder = [self] {
        if (GameObject* o = self.get()) GameObject::Destroy(o);
    };
    if (!Api::ErrorOf(env)) {
        Api::ShowMessage(message ? text : ui::T("TID_MailSentSuccess"), closeReminder);
    } else if (message) {
        Api::ShowMessage(text, closeReminder);
    } else {
        // A refusal without a reason: the standard message, so the busy popup does not stay up.
        Api::ShowServerMessage();
    }
}

}  // namespace rv
