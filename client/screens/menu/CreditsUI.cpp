/*
 * Swaps between the about page, the credits and the main menu. Awake looks up the two text blocks
 * that ShowUI then hands to ShowLanguageBlock, and each way out opens the next screen before this
 * one closes.
 */
#include "screens/menu/CreditsUI.h"

#include "screens/audio/SoundController.h"
#include "screens/common/InfoUI.h"
#include "screens/menu/AboutUsUI.h"
#include "screens/menu/MainMenuUI.h"

namespace rv {

CreditsUI* CreditsUI::ShowUI() {
    CreditsUI* ui = Screen<CreditsUI>::ShowUI();
    ShowLanguageBlock(ui->englishTextObj, ui->swedishTextObj);
    return ui;
}

void CreditsUI::Awake() {
    englishTextObj = Child("EnglishText");
    swedishTextObj = Child("SwedishText");
}

void CreditsUI::OnButtonPressed(const std::string& name) {
    PlayButtonClick();
    if (name == "MainMenu") {
        MainMenuUI::ShowUI();
        Close();
    } else if (name == "Back") {
        Back();
    }
}

void CreditsUI::Back() {
    AboutUsUI::ShowUI();
    Close();
}

}  // namespace rv
