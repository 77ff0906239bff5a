// The gold-card notice (screen resource "GoldCardNotifyPopUp"): a banner that fades in, stays a moment and
// fades out, telling of a new gold card in this deal, or offering a reward period with its ads button.
// Every shown notice leaves one handler on the rewarded-video event that starts a period when the next
// video has been watched, also after the notice has gone. Main thread only.
#pragma once

#include <string>

#include "platform/Task.h"
#include "platform/ui/Screen.h"

namespace rv {

class Button;
class CanvasGroup;
class Label;

class GoldCardNotifyPopUpUI : public Screen<GoldCardNotifyPopUpUI> {
public:
    static constexpr const char* Resource = "GoldCardNotifyPopUp";
    static inline GoldCardNotifyPopUpUI*& Instance = Screen<GoldCardNotifyPopUpUI>::instance;

    static constexpr double kFadeDelay = 0.5;
    static constexpr double kFadeSpeed = 1.5;  // opacity per second
    static constexpr double kHold = 2.5;

    Label* DataText = nullptr;
    Button* AdsButton = nullptr;
    CanvasGroup* canvasGroup = nullptr;

    static GoldCardNotifyPopUpUI* ShowUI();
    // What the table screens do when they open: ask the server about the period and, when none runs and the
    // gold theme is chosen, show the notice with its offer.
    static void OfferRewardPeriod();

    void Awake() override;
    void OnEnable() override;
    void SetText(const std::string& message);
    // The offer of a reward period: its text, and the ads button made usable.
    void ActivateButton();
    // The ads button: a rewarded video, and the notice goes at once.
    void ActivateAds();
    void OnButtonPressed(const std::string& buttonName) override;

private:
    Task Fade();
    static void AddRewardHandler();
};

}  // namespace rv
