/*
 * Stands between the game and a rewarded-video service, turning the service's callbacks into two
 * hooks, OnVideoWatch and OnVideoWasEnd. Awake connects the listener and starts the service,
 * Update polls it, and ShowRewardedAd asks it for a video. They share adLoaded: an availability
 * report sets it, and a show attempt, a reward or a failure clears it, so the next attempt waits
 * for a new report.
 */
#include "ads_analytics/AdsManager.h"

#include "ads_analytics/GameAnalyticManager.h"
#include "ads_analytics/RewardedAdsService.h"
#include "platform/Application.h"
#include "platform/Log.h"
#include "platform/Prefs.h"
#include "services/Api.h"
#include "services/Global.h"

namespace rv {

AdsManager::AdsManager(std::unique_ptr<RewardedAdsService> service)
    : service_(std::move(service)), instanceSlot_(this, Instance) {}

AdsManager::~AdsManager() = default;

void AdsManager::Awake() {
    adLoaded = false;
    // An object that does not hold the Instance slot never starts its service, and Update does not
    // poll it either.
    if (Instance != this) return;
    std::string key;
    if (Application::instance) key = Application::instance->prefs().GetString(AppKeyPreference);
    // The handlers go in before Init, so a report made during start-up is not lost.
    Subscribe();
    service_->Init(key, {"rewardedVideo", "interstitial", "banner"});
    service_->ValidateIntegration();
}

void AdsManager::Subscribe() {
    auto& l = service_->listener;
    l.initCompleted = [] { Log::Info("[AdsManager] ads service initialised"); };
    // Availability reports of either kind arm the next attempt; whether a video is there is asked then.
    l.availabilityChanged = [this](bool available) {
        adLoaded = true;
        if (!available) Log::Info("[AdsManager] rewarded video unavailable");
    };
    l.opened = [] { Log::Info("[AdsManager] rewarded video opened"); };
    l.closed = [] { Log::Info("[AdsManager] rewarded video closed"); };
    l.clicked = [] {};
    l.rewarded = [this] {
        adLoaded = false;
        // The reward entries run before the end action, which can therefore rely on the reward
        // having been handled.
        OnVideoWatch.Invoke();
        RunVideoWasEnd();
        if (auto* a = GameAnalyticManager::Instance()) a->WatchRewardAdSucceded();
    };
    l.showFailed = [this](int code, const std::string& description) { ShowFailed(code, description); };
    l.loadFailed = [](int code, const std::string& description) {
        Log::Errorf("[AdsManager] rewarded video failed to load: ", code, " ", description);
    };
}

void AdsManager::ShowFailed(int code, const std::string& description) {
    Log::Errorf("[AdsManager] rewarded video failed to show: ", code, " ", description);
    Api::ShowMessage(Global::Text("TID_NoAdsAvailable"));
    RunVideoWasEnd();
    if (auto* a = GameAnalyticManager::Instance()) a->WatchRewardAdFail();
    adLoaded = false;
}

void AdsManager::Update() {
    if (Instance == this) service_->Poll();
}

void AdsManager::OnApplicationPause(bool paused) {
    service_->OnApplicationPause(paused);
}

void AdsManager::RunVideoWasEnd() {
    if (!OnVideoWasEnd) return;
    auto action = OnVideoWasEnd;  // the action may replace or clear it
    action();
}

// Does nothing until a report has set adLoaded. A report of false sets it too: the call then finds
// no video, skips ShowRewardedVideo and passes code 509 to ShowFailed, which shows the message and
// runs OnVideoWasEnd.
void AdsManager::ShowRewardedAd() {
    if (!adLoaded) return;
    bool available = service_->IsRewardedVideoAvailable();
    if (available) service_->ShowRewardedVideo();
    if (auto* a = GameAnalyticManager::Instance()) a->WatchRewardAd();
    adLoaded = false;
    // Without a video the user would be left with nothing happening at all; it is a failure to show one.
    if (!available) ShowFailed(kNoFillCode, "No rewarded video is available");
}

void AdsManager::ShowMultiplayerAd() {
    RunVideoWasEnd();
}

}  // namespace rv
