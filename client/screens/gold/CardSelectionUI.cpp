/*
 * Stores the card theme the user presses and moves the mark to it. Highlight reads the theme back
 * from Global, so SetCardTheme has to come before it.
 */
#include "screens/gold/CardSelectionUI.h"

#include "screens/audio/SoundController.h"
#include "screens/common/UiCommon.h"
#include "screens/menu/SettingsUI.h"
#include "services/Global.h"

namespace rv {

void CardSelectionUI::Awake() {
    GoldCardSelector = Child("GoldCardSelector");
    ClassicCardSelector = Child("ClassicCardSelector");
    Highlight();
}

void CardSelectionUI::Highlight() {
    // Theme 1 is gold; with any other value the classic selector is marked.
    bool gold = Global::GetCardTheme() == 1;
    ui::SetActive(GoldCardSelector, gold);
    ui::SetActive(ClassicCardSelector, !gold);
}

void CardSelectionUI::OnButtonPressed(const std::string& name) {
    PlayButtonClick();
    if (name == "GoldenCards") {
        Global::SetCardTheme(1);
        Highlight();
    } else if (name == "Default") {
        Global::SetCardTheme(0);
        Highlight();
    } else if (name == "Back") {
        Back();
    }
}

void CardSelectionUI::Back() {
    SettingsUI::ShowUI();
    Close();
}

}  // namespace rv
