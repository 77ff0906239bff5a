/*
 * Runs the about screen: ShowUI opens it and picks the text block for the language from the two
 * objects found in Awake, and leaving it leads to the settings or the credits.
 */
#include "screens/menu/AboutUsUI.h"

#include "screens/audio/SoundController.h"
#include "screens/common/InfoUI.h"
#include "screens/menu/CreditsUI.h"
#include "screens/menu/SettingsUI.h"

namespace rv {

AboutUsUI* AboutUsUI::ShowUI() {
    AboutUsUI* ui = Screen<AboutUsUI>::ShowUI();
    ShowLanguageBlock(ui->englishTextObj, ui->swedishTextObj);
    return ui;
}

void AboutUsUI::Awake() {
    englishTextObj = Child("EnglishText");
    swedishTextObj = Child("SwedishText");
}

void AboutUsUI::OnButtonPressed(const std::string& name) {
    PlayButtonClick();
    if (name == "Credits") {
        // Presses are just counted until the counter is 10. Counting from 0, the first ten raise
        // it and the eleventh opens the credits.
        if (creditpresscounter <= 9) {
            ++creditpresscounter;
        } else {
            CreditsUI::ShowUI();
            Close();
        }
    } else if (name == "Back") {
        Back();
    }
}

void AboutUsUI::Back() {
    SettingsUI::ShowUI();
    Close();
}

}  // namespace rv
