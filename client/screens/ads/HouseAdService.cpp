/*
 * Stands in for an ads network by queueing its reports and handing them to the listener from Poll.
 * ShowRewardedVideo opens HouseAdUI, which answers through the Report methods. Between them
 * showing_ and loaded_ bar a second showing until ReportClosed.
 */
#include "screens/ads/HouseAdService.h"

#include "platform/Log.h"
#include "screens/ads/HouseAdUI.h"

namespace rv {

HouseAdService::HouseAdService() {
    // The first live instance keeps the place; a later one does not take it over.
    if (!current) current = this;
}

HouseAdService::~HouseAdService() {
    if (current == this) current = nullptr;
}

void HouseAdService::Init(const std::string&, const std::vector<std::string>&) {
    // Nothing to download: the sequence is drawn by the game, so the first video is ready at once.
    loaded_ = true;
    Post([this] {
        if (listener.initCompleted) listener.initCompleted();
    });
    Post([this] {
        if (listener.availabilityChanged) listener.availabilityChanged(true);
    });
}

void HouseAdService::ValidateIntegration() {
    Log::Info("[HouseAd] the house ad stands in for an ads network");
}

void HouseAdService::ShowRewardedVideo() {
    if (!IsRewardedVideoAvailable() || !HouseAdUI::CanShow()) {
        Post([this] {
            if (listener.showFailed) listener.showFailed(510, "The house ad cannot be shown now");
        });
        return;
    }
    showing_ = true;
    loaded_ = false;
    HouseAdUI::ShowUI();
}

void HouseAdService::OnApplicationPause(bool paused) {
    paused_ = paused;
}

void HouseAdService::ReportOpened() {
    Post([this] {
        if (listener.opened) listener.opened();
    });
}

void HouseAdService::ReportWatched() {
    Post([this] {
        if (listener.rewarded) listener.rewarded();
    });
}

void HouseAdService::ReportClosed() {
    // A close without a showing is dropped, so one showing gives one closed report.
    if (!showing_) return;
    showing_ = false;
    loaded_ = true;
    Post([this] {
        if (listener.closed) listener.closed();
    });
    Post([this] {
        if (listener.availabilityChanged) listener.availabilityChanged(true);
    });
}

void HouseAdService::Poll() {
    while (!pending_.empty()) {
        auto report = std::move(pending_.front());
        // Taken off the queue before it runs, so a report may post others, which this same loop
        // still delivers.
        pending_.pop_front();
        report();
    }
}

}  // namespace rv
