// The ads mediation service behind AdsManager, and its local implementation. No mediation provider exists
// for the desktop build, so the local service answers the way a provider does on a device without ads: it
// initialises, reports that no rewarded video is available, and refuses to show one. Reports reach the
// listener on the main thread, from Poll(), never from inside the call that caused them. Main thread only.
#pragma once

#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace rv {

class RewardedAdsService {
public:
    struct Listener {
        std::function<void()> initCompleted;
        std::function<void(bool available)> availabilityChanged;
        std::function<void()> opened, closed, clicked;
        std::function<void()> rewarded;
        std::function<void(int code, const std::string& description)> showFailed;
        std::function<void(int code, const std::string& description)> loadFailed;
    };

    virtual ~RewardedAdsService() = default;
    virtual void Init(const std::string& appKey, const std::vector<std::string>& adUnits) = 0;
    virtual void ValidateIntegration() = 0;
    virtual bool IsRewardedVideoAvailable() const = 0;
    virtual void ShowRewardedVideo() = 0;
    virtual void OnApplicationPause(bool paused) = 0;
    // Delivers the reports that arrived since the last call.
    virtual void Poll() = 0;

    Listener listener;
};

class LocalAdsService : public RewardedAdsService {
public:
    void Init(const std::string& appKey, const std::vector<std::string>& adUnits) override;
    void ValidateIntegration() override {}
    bool IsRewardedVideoAvailable() const override { return false; }
    void ShowRewardedVideo() override;
    void OnApplicationPause(bool) override {}
    void Poll() override;

private:
    std::deque<std::function<void()>> pending_;
};

}  // namespace rv
