// Reports named events to both analytics services, and counts the rewarded-video events of a run. One
// long-lived instance, created with the start scene. Main thread only.
#pragma once

#include <string>

#include "services/Singelton.h"

namespace rv {

class GameAnalyticManager : public Singelton<GameAnalyticManager> {
public:
    // The counter sent with the three video events; it starts at 1 in every run.
    int watchAd = 1;

    void Start() override;
    // A custom event `eventName` with one parameter of the same name holding `eventValue`, and a design
    // event `eventName` with `eventValue`.
    void SendAnalyticEvent(const std::string& eventName, float eventValue);
    void WatchRewardAd();
    void WatchRewardAdSucceded();
    void WatchRewardAdFail();

    // SendAnalyticEvent on the live instance; nothing (but the instance's error line) when there is none.
    static void Send(const std::string& eventName, float eventValue = 1);

private:
    void SendVideoEvent(const char* name);
};

}  // namespace rv
