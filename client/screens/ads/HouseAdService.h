// The rewarded video that the desktop game ships: a house ad of our own instead of an ads network. It is a
// full-screen sequence drawn by the game (HouseAdUI): the table, cards dealt and played, a gold card won,
// with a countdown. Watched to the end it earns the reward; closed before that it earns nothing. After
// each showing the next one is ready at once. Reports reach the listener from Poll(), as a network's do.
// Main thread only.
#pragma once

#include <deque>
#include <functional>

#include "ads_analytics/RewardedAdsService.h"

namespace rv {

class HouseAdService : public RewardedAdsService {
public:
    // Seconds the sequence runs before the reward is earned.
    static constexpr double kLength = 20;
    // The live service, which the ad screen reports to (none once it is destroyed).
    static inline HouseAdService* current = nullptr;

    HouseAdService();
    ~HouseAdService() override;

    void Init(const std::string& appKey, const std::vector<std::string>& adUnits) override;
    void ValidateIntegration() override;
    bool IsRewardedVideoAvailable() const override { return loaded_ && !showing_; }
    void ShowRewardedVideo() override;
    void OnApplicationPause(bool paused) override;
    void Poll() override;

    // From the ad screen.
    void ReportOpened();
    void ReportWatched();
    void ReportClosed();
    bool paused() const { return paused_; }

private:
    void Post(std::function<void()> report) { pending_.push_back(std::move(report)); }
    std::deque<std::function<void()>> pending_;
    bool loaded_ = false;
    bool showing_ = false;
    bool paused_ = false;
};

}  // namespace rv
