// An ads service that never has a video: it initialises, reports that its load found nothing ("no fill")
// and refuses to show. The tests of the failure path install it in place of the house ad. Reports reach
// the listener from Poll(), as a network's do.
#pragma once

#include <deque>
#include <functional>

#include "ads_analytics/RewardedAdsService.h"

namespace rv::test {

class NoFillAdsService : public RewardedAdsService {
public:
    static constexpr int kNoFill = 509;
    int showCalls = 0;

    void Init(const std::string&, const std::vector<std::string>&) override {
        Post([this] {
            if (listener.initCompleted) listener.initCompleted();
        });
        Post([this] {
            if (listener.loadFailed) listener.loadFailed(kNoFill, "No fill");
        });
        Post([this] {
            if (listener.availabilityChanged) listener.availabilityChanged(false);
        });
    }
    void ValidateIntegration() override {}
    bool IsRewardedVideoAvailable() const override { return false; }
    void ShowRewardedVideo() override {
        ++showCalls;
        Post([this] {
            if (listener.showFailed) listener.showFailed(kNoFill, "No fill");
        });
    }
    void OnApplicationPause(bool) override {}
    void Poll() override {
        while (!pending_.empty()) {
            auto report = std::move(pending_.front());
            pending_.pop_front();
            report();
        }
    }

private:
    void Post(std::function<void()> f) { pending_.push_back(std::move(f)); }
    std::deque<std::function<void()>> pending_;
};

}  // namespace rv::test
