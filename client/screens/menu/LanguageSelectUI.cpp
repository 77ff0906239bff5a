/*
 * Holds the splash back through its loadOrNot flag: Awake clears it, and a press on a language
 * sets it again once that language is loaded. If no splash exists, the language is still loaded
 * and the screen closes.
 */
#include "screens/menu/LanguageSelectUI.h"

#include "ads_analytics/EventReportManager.h"
#include "screens/audio/SoundController.h"
#include "screens/common/UiCommon.h"
#include "screens/startup/SplashUI.h"
#include "services/Global.h"

namespace rv {

void LanguageSelectUI::Awake() {
    if (SplashUI::instance) SplashUI::instance->loadOrNot = false;
}

void LanguageSelectUI::Update() {
    ui::BringToFront(gameObject());
}

void LanguageSelectUI::OnButtonPressed(const std::string& buttonName) {
    PlayButtonClick();
    // The button names double as the language names passed on below.
    if (buttonName != "English" && buttonName != "Swedish") return;
    EventReportManager::Send("Lang-" + buttonName);
    Global::LoadLanguage(buttonName);
    if (SplashUI* splash = SplashUI::instance) {
        splash->loadingMessage = Global::Text(splash->TID_Loading);  // now in the chosen language
        splash->loadOrNot = true;
    }
    Close();
}

}  // namespace rv
