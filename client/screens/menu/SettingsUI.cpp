/*
 * Runs the settings switches, each of which keeps its state in which of its two images is active
 * rather than in a field. A press reads that state, inverts it and passes it to the switch's
 * setter, which updates the images and text and applies the setting. Awake sets the stats,
 * language and sound switches through the same setters. The remaining buttons open other screens
 * or browser pages, and leaving goes back to the main menu.
 */
#include "screens/menu/SettingsUI.h"

#include <nlohmann/json.hpp>

#include "ads_analytics/AnalyticsServices.h"
#include "ads_analytics/EventReportManager.h"
#include "ads_analytics/GameAnalyticManager.h"
#include "platform/Browser.h"
#include "platform/Log.h"
#include "screens/audio/SoundController.h"
#include "screens/common/UiCommon.h"
#include "screens/gold/CardSelectionUI.h"
#include "screens/menu/AboutUsUI.h"
#include "screens/menu/MainMenuUI.h"
#include "screens/menu/TutorialUI.h"
#include "services/Api.h"
#include "services/ApiList.h"
#include "services/Global.h"

namespace rv {

namespace {
// A missing image reads as off, so the next press turns that switch on.
bool Shown(GameObject* o) {
    return o && o->activeSelf();
}
// Keeps exactly one image of a pair active, which Shown relies on.
void Show(GameObject* on, GameObject* off, bool isOn) {
    ui::SetActive(on, isOn);
    ui::SetActive(off, !isOn);
}
}  // namespace

std::string SettingsUI::FeedbackUrl() {
    // An empty stored address counts as none and falls through to the server's page.
    if (Prefs* p = ui::StoredPrefs())
        if (std::string url = p->GetString(FeedbackUrlKey); !url.empty()) return url;
    return ApiList::ServerAddress + "/feedback";
}

void SettingsUI::Awake() {
    SoundOnImage = Child("SoundOnImage");
    SoundOffImage = Child("SoundOffImage");
    SoundStatusText = Widget<Label>("SoundStatusText");
    StatsOnImage = Child("StatsOnImage");
    StatsOffImage = Child("StatsOffImage");
    StatsStatusText = Widget<Label>("StatsStatusText");
    LanguageOnImage = Child("LanguageOnImage");
    LanguageOffImage = Child("LanguageOffImage");
    LanguageStatusText = Widget<Label>("LanguageStatusText");
    AnalyticsOnImage = Child("AnalyticsOnImage");
    AnalyticsOffImage = Child("AnalyticsOffImage");
    AnalyticsStatusText = Widget<Label>("AnalyticsStatusText");
    // Only the images are set here, not through SetAnalytics, so opening the screen does not
    // switch analytics again. The matching text follows from RefreshStatusTexts, which SetLanguage
    // calls below.
    Show(AnalyticsOnImage, AnalyticsOffImage, AnalyticsServices::Enabled());
    // The switches start from the current state through the same steps as their buttons, which also
    // reloads the language table, stores the volumes again and reports both.
    SetStats(Global::MyProfile && Global::MyProfile->stats);
    SetLanguage(Global::CurrentLanguage == "English");
    // Below 1 the switch starts as off. This comes after SetLanguage, so the sound text is looked
    // up in the loaded language.
    SetSound(Global::MusicValue >= 1);
}

void SettingsUI::SetSound(bool on) {
    Show(SoundOnImage, SoundOffImage, on);
    ui::SetText(SoundStatusText, ui::T(on ? "TID_On" : "TID_Off"));
    SoundController::SetSoundSwitch(on);
    GameAnalyticManager::Send("Settings:Sounds", on ? 1.f : 0.f);
}

void SettingsUI::SetLanguage(bool english) {
    const std::string name = english ? "English" : "Swedish";
    // The image comes first because RefreshStatusTexts reads it, and the language is loaded before
    // the refresh because the texts are looked up in it. With English on, the button then offers
    // Swedish.
    Show(LanguageOnImage, LanguageOffImage, english);
    Global::LoadLanguage(name);
    RefreshStatusTexts();
    EventReportManager::Send("Lang-" + name);
    GameAnalyticManager::Send("Settings:Language:" + name);
}

void SettingsUI::SetStats(bool on) {
    Show(StatsOnImage, StatsOffImage, on);
    ui::SetText(StatsStatusText, ui::T(on ? "TID_On" : "TID_Off"));
    // Changes only the local profile. The post to the server is left to the button handler, so
    // that Awake can call this without sending anything.
    if (Global::MyProfile) Global::MyProfile->stats = on;
}

void SettingsUI::SetAnalytics(bool on) {
    Show(AnalyticsOnImage, AnalyticsOffImage, on);
    ui::SetText(AnalyticsStatusText, ui::T(on ? "TID_On" : "TID_Off"));
    AnalyticsServices::SetEnabled(on);
}

void SettingsUI::RefreshStatusTexts() {
    ui::SetText(SoundStatusText, ui::T(Shown(SoundOnImage) ? "TID_On" : "TID_Off"));
    ui::SetText(StatsStatusText, ui::T(Shown(StatsOnImage) ? "TID_On" : "TID_Off"));
    ui::SetText(AnalyticsStatusText, ui::T(Shown(AnalyticsOnImage) ? "TID_On" : "TID_Off"));
    // The language the switch changes to.
    ui::SetText(LanguageStatusText, ui::T(Shown(LanguageOnImage) ? "TID_Swedish" : "TID_English"));
}

Task SettingsUI::PostStats(bool on) {
    HttpForm form;
    form.AddField("UserId", Global::MyProfile->userId);
    form.AddField("StatasStatus", on ? "1" : "0");
    ApiOperation call = Api::Post(ApiList::PostSettings, form);
    std::optional<Api::Json> reply;
    // The reply is not read: the switch and the local profile keep the new value whatever the
    // server answers.
    co_await Api::CallForEnvelope(std::move(call), "updateSetting ", &reply);
}

void SettingsUI::OnButtonPressed(const std::string& name) {
    PlayButtonClick();
    if (name == "Sound") {
        SetSound(!Shown(SoundOnImage));
    } else if (name == "Language") {
        SetLanguage(!Shown(LanguageOnImage));
    } else if (name == "Stats") {
        // Taken before SetStats changes the images; reading them again afterwards would give the
        // opposite value for the post.
        bool on = !Shown(StatsOnImage);
        SetStats(on);
        StartCoroutine(PostStats(on), "PostSettings");
    } else if (name == "Analytics") {
        SetAnalytics(!Shown(AnalyticsOnImage));
    } else if (name == "Cards") {
        GameAnalyticManager::Send("Settings:Cards");
        CardSelectionUI::ShowUI();
        Close();
    } else if (name == "Help") {
        GameAnalyticManager::Send("Settings:Help");
        // The tutorial lies over the settings, which stay open, unlike with "Cards" and "AboutUs".
        // Back relies on this.
        TutorialUI::ShowUI();
    } else if (name == "AboutUs") {
        GameAnalyticManager::Send("Settings:AboutUs");
        AboutUsUI::ShowUI();
        Close();
    } else if (name == "Feedback") {
        GameAnalyticManager::Send("Settings:Feedback");
        Browser::Open(FeedbackUrl());
    } else if (name == "PrivacyPolicy") {
        GameAnalyticManager::Send("Settings:PrivacyPolicy");
        Browser::Open(ApiList::PrivacyPolicy);
    } else if (name == "Back") {
        Back();
    }
}

void SettingsUI::OnBackButtonPressed() {
    Back();
}

void SettingsUI::Back() {
    // While the tutorial lies on top, going back is the tutorial's business; without this check
    // the settings would close beneath it.
    if (TutorialUI::IsShown()) return;
    MainMenuUI::ShowUI();
    Close();
}

}  // namespace rv
