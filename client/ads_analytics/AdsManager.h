// The rewarded-video wrapper: puts the game's calls in front of the ads mediation service. One long-lived
// instance, created with the start scene. Main thread only.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "ads_analytics/RewardedAdsService.h"
#include "platform/GameObject.h"
#include "platform/ui/Widgets.h"

namespace rv {

class AdsManager : public Component {
public:
    static inline AdsManager* Instance = nullptr;
    // The stored-preference key of the mediation service's application key (9 hexadecimal characters, a
    // setting of the deployment; the local service needs none).
    static constexpr const char* AppKeyPreference = "AdsAppKey";
    // The error code of a show attempt when the service had no video to show.
    static constexpr int kNoFillCode = 509;

    // Run when the user has earned a video's reward; screens add and remove their own entries.
    Event<> OnVideoWatch;
    // Run when a video has finished or failed, or when no video is shown.
    std::function<void()> OnVideoWasEnd;
    // The service has reported a change of rewarded-video availability since the last attempt to show one.
    bool adLoaded = false;

    explicit AdsManager(std::unique_ptr<RewardedAdsService> service);
    ~AdsManager() override;
    void Awake() override;
    void Update() override;
    void OnApplicationPause(bool paused) override;

    // Shows a rewarded video when the service has reported on availability; without a video there, it is a
    // failed show (the no-ads message).
    void ShowRewardedAd();
    // The step before the online lobby and before an offline game: runs OnVideoWasEnd at once.
    void ShowMultiplayerAd();

    RewardedAdsService& service() { return *service_; }

private:
    void Subscribe();
    void ShowFailed(int code, const std::string& description);
    void RunVideoWasEnd();
    std::unique_ptr<RewardedAdsService> service_;
    ClassInstance<AdsManager> instanceSlot_;
};

}  // namespace rv
