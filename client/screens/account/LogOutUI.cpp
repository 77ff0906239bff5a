/*
 * Asks the server to end the session and leaves the local clean-up to MainMenuUI::LogOutSuccess,
 * which runs only after a successful reply.
 */
#include "screens/account/LogOutUI.h"

#include "screens/audio/SoundController.h"
#include "screens/common/UiCommon.h"
#include "screens/menu/MainMenuUI.h"
#include "services/Api.h"
#include "services/ApiErrorUI.h"
#include "services/NetworkHelper.h"

namespace rv {

void LogOutUI::OnButtonPressed(const std::string& name) {
    PlayButtonClick();
    if (name == "Yes") {
        ObjectRef self(gameObject());
        // Holds a reference, not this, because it runs from later callbacks; if the popup is
        // already gone it does nothing.
        auto closeThis = [self] {
            if (GameObject* o = self.get()) GameObject::Destroy(o);
        };
        NetworkHelper::LogOut([closeThis](bool success) {
            ApiErrorUI::OnDestroyUI();
            if (success) {
                Api::ShowMessage(ui::T("TID_SuccessfullyLoggedOut"), [closeThis] {
                    closeThis();
                    MainMenuUI::LogOutSuccess();
                });
            } else {
                Api::ShowServerMessage(closeThis);
            }
        });
    } else if (name == "No") {
        Close();
    }
}

}  // namespace rv
