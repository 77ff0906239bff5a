/*
 * Answers every ad request with "none available" by queueing reports, which Poll() later hands to
 * the listener in order.
 */
#include "ads_analytics/RewardedAdsService.h"

namespace rv {

void LocalAdsService::Init(const std::string&, const std::vector<std::string>&) {
    pending_.push_back([this] {
        if (listener.initCompleted) listener.initCompleted();
    });
    pending_.push_back([this] {
        if (listener.availabilityChanged) listener.availabilityChanged(false);
    });
}

void LocalAdsService::ShowRewardedVideo() {
    pending_.push_back([this] {
        if (listener.showFailed) listener.showFailed(509, "No rewarded video is available on this platform");
    });
}

void LocalAdsService::Poll() {
    while (!pending_.empty()) {
        // Taken off the queue before it runs, so a listener may queue another report, which this
        // same loop then delivers.
        auto report = std::move(pending_.front());
        pending_.pop_front();
        report();
    }
}

}  // namespace rv
