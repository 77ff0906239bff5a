// Reports the short events: design events named "Event_" + the mode. One long-lived instance, created with
// the start scene. Main thread only.
#pragma once

#include <string>

#include "platform/GameObject.h"

namespace rv {

class EventReportManager : public Component {
public:
    static inline EventReportManager* Instance = nullptr;
    EventReportManager() : instanceSlot_(this, Instance) {}

    // The design event "Event_" + mode with `value` (the game always passes 0).
    void Event(const std::string& mode, float value);
    // Event(mode, 0) on the live instance, if any.
    static void Send(const std::string& mode);

private:
    ClassInstance<EventReportManager> instanceSlot_;
};

}  // namespace rv
