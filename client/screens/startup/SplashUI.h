// The splash screen (screen resource "Splash") and the start-up sequence that runs from it: the first-start
// language choice, the server settings, the device's sign-in check and the change to the menu scene; and
// the rejoin of a running table after a sign-in. Main thread only.
#pragma once

#include <functional>
#include <string>

#include "platform/Task.h"
#include "platform/ui/Graphic.h"
#include "platform/ui/Screen.h"

namespace rv {

class Label;

// The game sponsor that the settings reply names; the sponsor popup at the start of an online game shows it.
struct SponsorRecord {
    std::string name;
    std::string website;
    SpritePtr logo;
};

class SplashUI : public Screen<SplashUI> {
public:
    static constexpr const char* Resource = "Splash";

    // Filled by the settings reply when it names a sponsor.
    static inline SponsorRecord sponsorData;

    Label* loadingText = nullptr;
    bool fetchInitialData = true;
    std::string loadingMessage = "Loading";
    std::string TID_Loading = "TID_Loading";
    // False while the first-start language choice is open; the sign-in check waits for it.
    bool loadOrNot = true;
    // True while a start-up error message is shown.
    bool errorPop = false;

    using Screen<SplashUI>::ShowUI;
    // Shows the splash; only when it creates it, it takes the message's text id and whether to run the
    // start-up fetches. A splash that exists keeps its values.
    static SplashUI* ShowUI(const std::string& loadingMessageTid, bool fetchInitialData);

    void Awake() override;
    void Start() override;
    void OnEnable() override;
    void OnDisable() override;
    void Update() override;

    // Start the settings fetch or the sign-in check again (the retry actions of the error messages).
    void CallGetSettingsEvent();
    void CallCheckSignInEvent();
    // The rejoin of a running table after a password sign-in.
    void LoadPrevGameData(const std::string& roomId);

private:
    Task GetSettings();
    Task CheckSignIn();
    Task ChangeScene();
    Task LoadPrevGameDataTask(std::string roomId);
    Task AnimateLoadingText();
    // Shows a start-up error whose "Ok" repeats the failed step.
    void ShowStartupError(const std::string& text, void (SplashUI::*retry)());
    void Retry();

    TaskHandle animation_;
    void (SplashUI::*pendingRetry_)() = nullptr;
};

}  // namespace rv
