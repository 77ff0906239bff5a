/*
 * Ends the session first and only then asks the server to delete the account, with the popup
 * staying up between the two replies. "Yes" starts NetworkHelper::LogOut, whose answer reaches
 * SignedOut; that clears the local session, brings up the sign-in screen and sends the delete
 * request, whose answer reaches Deleted. The account id travels in the popup's own userId field,
 * filled before the sign-out begins.
 */
#include "screens/account/DeleteUserPopup.h"

#include "screens/account/LoginUI.h"
#include "screens/audio/SoundController.h"
#include "screens/common/UiCommon.h"
#include "screens/menu/MainMenuUI.h"
#include "services/Api.h"
#include "services/NetworkHelper.h"

namespace rv {

namespace {
// The callbacks outlive nothing: each finds the popup again, and does nothing once it is gone.
template <class F>
std::function<void(bool)> OnPopup(ObjectRef self, F f) {
    return [self, f](bool ok) {
        if (GameObject* o = self.get())
            if (auto* p = o->GetComponent<DeleteUserPopup>()) f(p, ok);
    };
}
}  // namespace

void DeleteUserPopup::OnButtonPressed(const std::string& name) {
    PlayButtonClick();
    if (name == "Yes") {
        // Copied now because the delete request goes out after Global::LogOut, and so must not
        // depend on what MyProfile holds by then.
        userId = Global::MyProfile->userId;
        NetworkHelper::LogOut(
            OnPopup(ObjectRef(gameObject()), [](DeleteUserPopup* p, bool ok) { p->SignedOut(ok); }));
    } else if (name == "No") {
        Close();
    }
}

void DeleteUserPopup::OnBackButtonPressed() {
    PlayButtonClick();
    Close();
}

void DeleteUserPopup::SignedOut(bool success) {
    ObjectRef self(gameObject());
    if (!success) {
        Api::ShowServerMessage([self] {
            if (GameObject* o = self.get()) GameObject::Destroy(o);
        });
        return;
    }
    Global::LogOut();
    LoginUI::ShowUI();
    // (The own profile screen, once it exists, closes here too.)
    MainMenuUI::Clean();
    // With no id there is no account to name in a delete request, so the popup closes after the
    // sign-out alone.
    if (userId.empty()) {
        Close();
        return;
    }
    Api::ShowBusy("TID_DeleteUser");
    NetworkHelper::DeleteUser(userId, OnPopup(self, [](DeleteUserPopup* p, bool ok) { p->Deleted(ok); }));
}

void DeleteUserPopup::Deleted(bool success) {
    ObjectRef self(gameObject());
    if (success) {
        Api::ShowMessage(ui::T("TID_SuccessfullyDeleteUser"), [self] {
            if (GameObject* o = self.get()) GameObject::Destroy(o);
        });
    } else {
        Api::ShowConnectionMessage();
        Close();
    }
}

}  // namespace rv
