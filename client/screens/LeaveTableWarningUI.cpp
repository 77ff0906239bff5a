#include "screens/LeaveTableWarningUI.h"

#include "platform/Resources.h"
#include "screens/audio/SoundController.h"
#include "services/Global.h"

namespace rv {

namespace {
// Leaving a table brings back the friend invitations, which stop while a table is joined or played.
void RestartInvitationPoller() {
    Global::Up(&Global::session).StartInvitationPoller();
}
}  // namespace

LeaveTableWarningUI* LeaveTableWarningUI::ShowUI() {
    if (IsShown()) return instance;
    bool main = Resources::Find(std::string("screens/") + Resource, {".json"}).has_value();
    bool fallback = Resources::Find(std::string("screens/") + FallbackResource, {".json"}).has_value();
    if (!main && !fallback) {
        // Nothing to ask with: leave as if confirmed.
        if (auto leave = BackTo) leave();
        RestartInvitationPoller();
        return nullptr;
    }
    if (main) return Screen<LeaveTableWarningUI>::ShowUI();
    GameObject* root = World::Current() ? World::Current()->FindObject("UIRoot") : nullptr;
    instance = Templates::Instantiate(FallbackResource, root)->GetComponent<LeaveTableWarningUI>();
    return instance;
}

void LeaveTableWarningUI::OnButtonPressed(const std::string& name) {
    PlayButtonClick();
    if (name == "Ok") {
        // Closed first: leaving may change the scene, which destroys this screen anyway.
        Close();
        if (auto leave = BackTo) leave();
        RestartInvitationPoller();
    } else if (name == "Cancel") {
        Close();
    }
}

void LeaveTableWarningUI::OnBackButtonPressed() {
    Close();
}

}  // namespace rv
