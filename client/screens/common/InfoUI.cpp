/*
 * Shows the information page and picks the text block for the current language.
 */
#include "screens/common/InfoUI.h"

#include "screens/audio/SoundController.h"
#include "services/Global.h"

namespace rv {

void ShowLanguageBlock(GameObject* englishTextObj, GameObject* swedishTextObj) {
    // Both blocks are needed: if one is missing, the other is left as it is.
    if (!englishTextObj || !swedishTextObj) return;
    if (Global::CurrentLanguage == "English") {
        englishTextObj->SetActive(true);
        swedishTextObj->SetActive(false);
    } else if (Global::CurrentLanguage == "Swedish") {
        englishTextObj->SetActive(false);
        swedishTextObj->SetActive(true);
    }
}

InfoUI* InfoUI::ShowUI() {
    // The base is named explicitly because this ShowUI hides it. The language is applied at each
    // call, so a change since the last showing takes effect.
    InfoUI* ui = Screen<InfoUI>::ShowUI();
    ShowLanguageBlock(ui->englishTextObj, ui->swedishTextObj);
    return ui;
}

void InfoUI::Awake() {
    englishTextObj = Child("EnglishText");
    swedishTextObj = Child("SwedishText");
}

void InfoUI::OnButtonPressed(const std::string& buttonName) {
    PlayButtonClick();
    if (buttonName == "Back") Close();
}

}  // namespace rv
