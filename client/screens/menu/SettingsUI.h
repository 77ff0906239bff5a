// The settings screen (screen resource "Settings"): the sound, language, statistics and usage-data switches,
// and the way to the card selection, the tutorial, the about page, the feedback page and the privacy page.
// Main thread only.
#pragma once

#include <string>

#include "platform/Task.h"
#include "platform/ui/Screen.h"

namespace rv {

class Label;

class SettingsUI : public Screen<SettingsUI> {
public:
    static constexpr const char* Resource = "Settings";
    SettingsUI() { registersForBack = true; }

    // The stored-preference key of the feedback page's address (a setting of the deployment).
    static constexpr const char* FeedbackUrlKey = "FeedbackUrl";
    // The feedback page: the stored setting, else the game server's "/feedback" page.
    static std::string FeedbackUrl();

    GameObject* SoundOnImage = nullptr;
    GameObject* SoundOffImage = nullptr;
    Label* SoundStatusText = nullptr;
    GameObject* StatsOnImage = nullptr;
    GameObject* StatsOffImage = nullptr;
    Label* StatsStatusText = nullptr;
    GameObject* AnalyticsOnImage = nullptr;
    GameObject* AnalyticsOffImage = nullptr;
    Label* AnalyticsStatusText = nullptr;
    // "On" is English, "off" Swedish.
    GameObject* LanguageOnImage = nullptr;
    GameObject* LanguageOffImage = nullptr;
    Label* LanguageStatusText = nullptr;

    void Awake() override;
    void OnButtonPressed(const std::string& buttonName) override;
    void OnBackButtonPressed() override;

    void SetSound(bool on);
    void SetLanguage(bool english);
    void SetStats(bool on);
    // Usage data: on, events are kept and sent to the server; off, nothing is.
    void SetAnalytics(bool on);

private:
    void Back();
    // Every status text again, in the language now loaded.
    void RefreshStatusTexts();
    Task PostStats(bool on);
};

}  // namespace rv
