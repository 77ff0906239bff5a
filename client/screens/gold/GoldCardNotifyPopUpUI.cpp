/*
 * Shows a short-lived banner about gold cards and ties the rewarded video to the start of a reward
 * period. Enabling the notice adds a video handler and starts the Fade coroutine, which closes the
 * notice at its end. The caller supplies the text through SetText or ActivateButton, and the ads
 * button closes the notice early.
 */
#include "screens/gold/GoldCardNotifyPopUpUI.h"

#include <algorithm>
#include <memory>

#include "ads_analytics/AdsManager.h"
#include "platform/Application.h"
#include "platform/ui/Graphic.h"
#include "platform/ui/Widgets.h"
#include "screens/audio/SoundController.h"
#include "screens/common/Fade.h"
#include "screens/common/UiCommon.h"
#include "screens/gold/GoldCardsUI.h"
#include "services/Global.h"

namespace rv {

GoldCardNotifyPopUpUI* GoldCardNotifyPopUpUI::ShowUI() {
    GoldCardNotifyPopUpUI* ui = Screen<GoldCardNotifyPopUpUI>::ShowUI();
    ui::BringToFront(ui->gameObject());
    return ui;
}

void GoldCardNotifyPopUpUI::OfferRewardPeriod() {
    if (!Global::Instance) return;
    Global::Instance->InitRewardStatus([] {
        // Tested inside the callback, because the reward flag is meant to be read after the status
        // request has been answered.
        if (!GoldCardsUI::IsRewardActive && Global::GetCardTheme() == 1) ShowUI()->ActivateButton();
    });
}

void GoldCardNotifyPopUpUI::Awake() {
    DataText = Widget<Label>("DataText");
    AdsButton = Widget<Button>("AdsButton");
    canvasGroup = gameObject()->GetComponent<CanvasGroup>();
}

void GoldCardNotifyPopUpUI::OnEnable() {
    AddRewardHandler();
    StartCoroutine(Fade(), "GoldCardNotifyFade");
    ScreenBase::OnEnable();
}

// The handler belongs to no screen: the ads button closes the notice as the video starts, and the period
// starts when the video has been watched.
void GoldCardNotifyPopUpUI::AddRewardHandler() {
    AdsManager* ads = AdsManager::Instance;
    if (!ads) return;
    // The handler must know its own id to remove itself, but the id exists only once AddListener
    // returns. The shared int is captured first and filled afterwards.
    auto id = std::make_shared<int>(0);
    *id = ads->OnVideoWatch.AddListener([id] {
        if (Global::Instance) Global::Instance->SetReward();
        if (AdsManager::Instance) AdsManager::Instance->OnVideoWatch.RemoveListener(*id);
    });
}

// The timeline is 0.5 s hidden, 1 / 1.5 = about 0.67 s fading in, 2.5 s held and 0.67 s fading
// out, so the notice closes after roughly 4.3 s.
Task GoldCardNotifyPopUpUI::Fade() {
    if (canvasGroup) canvasGroup->SetAlpha(0);
    co_await WaitForSeconds(kFadeDelay);
    co_await FadeGroup(canvasGroup, 0, 1, float(kFadeSpeed));
    co_await WaitForSeconds(kHold);
    co_await FadeGroup(canvasGroup, 1, 0, float(kFadeSpeed));
    Close();
}

void GoldCardNotifyPopUpUI::SetText(const std::string& message) {
    ui::SetText(DataText, message);
}

void GoldCardNotifyPopUpUI::ActivateButton() {
    ui::SetText(DataText, ui::T("TID_ActivateGoldCardsNotify"));
    if (AdsButton) AdsButton->SetInteractable(true);
}

void GoldCardNotifyPopUpUI::ActivateAds() {
    if (AdsManager* ads = AdsManager::Instance) ads->ShowRewardedAd();
    Close();
}

void GoldCardNotifyPopUpUI::OnButtonPressed(const std::string& name) {
    PlayButtonClick();
    if (name == "AdsButton") ActivateAds();
}

}  // namespace rv
