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
    : service_(service ? std::move(service) : std::make_unique<LocalAdsService>()),
      instanceSlot_(this, Instance) {}

AdsManager::~AdsManager() = default;

void AdsManager::Awake() {
    adLoaded = false;
    if (Instance != this) return;
    std::string key;
    if (Application::instance) key = Application::instance->prefs().GetString(AppKeyPreference);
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
    l.opened = l.closed = l.clicked = [] {};
    l.rewarded = [this] {
        adLoaded = false;
        OnVideoWatch.Invoke();
        RunVideoWasEnd();
        if (auto* a = GameAnalyticManager::Instance()) a->WatchRewardAdSucceded();
    };
    l.showFailed = [this](int code, const std::string& description) {
        Log::Errorf("[AdsManager] rewarded video failed to show: ", code, " ", description);
        Api::ShowMessage(Global::Text("TID_NoAdsAvailable"));
        RunVideoWasEnd();
        if (auto* a = GameAnalyticManager::Instance()) a->WatchRewardAdFail();
        adLoaded = false;
    };
    l.loadFailed = [](int code, const std::string& description) {
        Log::Errorf("[AdsManager] rewarded video failed to load: ", code, " ", description);
    };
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

void AdsManager::ShowRewardedAd() {
    if (!adLoaded) return;
    if (service_->IsRewardedVideoAvailable()) service_->ShowRewardedVideo();
    if (auto* a = GameAnalyticManager::Instance()) a->WatchRewardAd();
    adLoaded = false;
}

void AdsManager::ShowMultiplayerAd() {
    RunVideoWasEnd();
}

}  // namespace rv
