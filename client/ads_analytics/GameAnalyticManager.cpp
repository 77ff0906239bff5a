/*
 * Passes each named event to AnalyticsServices twice, as a custom and as a design event, and
 * numbers the video events from one shared counter.
 */
#include "ads_analytics/GameAnalyticManager.h"

#include "ads_analytics/AnalyticsServices.h"

namespace rv {

void GameAnalyticManager::Start() {
    AnalyticsServices::InitializeDesignEvents();
}

void GameAnalyticManager::SendAnalyticEvent(const std::string& eventName, float eventValue) {
    AnalyticsServices::CustomEvent(eventName, {{eventName, eventValue}});
    AnalyticsServices::DesignEvent(eventName, eventValue);
}

void GameAnalyticManager::SendVideoEvent(const char* name) {
    SendAnalyticEvent(name, float(watchAd));
    // Moves on with every video event, whatever its kind: a first ad reported as started and then
    // as watched sends 1 and 2, and the next start sends 3.
    ++watchAd;
}

void GameAnalyticManager::WatchRewardAd() {
    SendVideoEvent("watchAdPerSession");
}
void GameAnalyticManager::WatchRewardAdSucceded() {
    SendVideoEvent("watchAdSucceded");
}
void GameAnalyticManager::WatchRewardAdFail() {
    SendVideoEvent("watchAdFailed");
}

void GameAnalyticManager::Send(const std::string& eventName, float eventValue) {
    if (GameAnalyticManager* m = Instance()) m->SendAnalyticEvent(eventName, eventValue);
}

}  // namespace rv
