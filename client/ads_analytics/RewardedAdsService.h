// The ads mediation service behind AdsManager. The desktop build has no ads network: the service it ships
// is the game's own house ad (screens/ads/HouseAdService.h). Reports reach the listener on the main thread,
// from Poll(), never from inside the call that caused them. Main thread only.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace rv {

class RewardedAdsService {
public:
    struct Listener {
        std::function<void()> initCompleted;
        // A video has loaded (true), or none is to be had for now (false).
        std::function<void(bool available)> availabilityChanged;
        // The video is showing, has closed (watched or not), was clicked.
        std::function<void()> opened, closed, clicked;
        // The video was watched to its end: the reward is earned. Comes before `closed`.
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

}  // namespace rv
