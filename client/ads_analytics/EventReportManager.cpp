/*
 * Forwards short events to the design-event service under a common prefix, dropping them while no
 * instance is alive.
 */
#include "ads_analytics/EventReportManager.h"

#include "ads_analytics/AnalyticsServices.h"

namespace rv {

void EventReportManager::Event(const std::string& mode, float value) {
    AnalyticsServices::DesignEvent("Event_" + mode, value);
}

void EventReportManager::Send(const std::string& mode) {
    if (Instance) Instance->Event(mode, 0);
}

}  // namespace rv
