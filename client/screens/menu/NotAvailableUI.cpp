/*
 * Titles the placeholder from a text id and keeps the caller's return action until "Back" or the
 * back key runs it.
 */
#include "screens/menu/NotAvailableUI.h"

#include "screens/LocalizationUI.h"
#include "screens/audio/SoundController.h"

namespace rv {

NotAvailableUI* NotAvailableUI::ShowUI(const std::string& titleTid, std::function<void()> back) {
    NotAvailableUI* ui = Screen<NotAvailableUI>::ShowUI();
    ui->titleTid_ = titleTid;
    ui->back_ = std::move(back);
    if (GameObject* title = ui->Child("Title"))
        if (auto* loc = title->GetComponent<LocalizationUI>()) loc->SetTid(titleTid);
    return ui;
}

void NotAvailableUI::GoBack() {
    // Copied out first: back_ belongs to this screen, which Close ends. An empty action just
    // closes.
    auto back = back_;
    Close();
    if (back) back();
}

void NotAvailableUI::OnButtonPressed(const std::string& buttonName) {
    PlayButtonClick();
    if (buttonName == "Back") GoBack();
}

}  // namespace rv
