/*
 * Works out frame times: real time from a steady clock, virtual time from the frame plan and a
 * fixed step.
 */
#include "platform/Clock.h"

#include <algorithm>

namespace rv {

int64_t Clock::RealNowUs() {
    using namespace std::chrono;
    static const auto origin = steady_clock::now();
    return duration_cast<microseconds>(steady_clock::now() - origin).count();
}

RealClock::RealClock() : start_(RealNowUs()) {}

int64_t RealClock::NextFrame(const FramePlan&) {
    now_ = std::max(now_ + 1, RealNowUs() - start_);
    return now_;
}

int64_t VirtualClock::NextFrame(const FramePlan& plan) {
    if (!started_) {
        started_ = true;  // the first frame is at time 0
        return now_;
    }
    int64_t next = now_ + stepUs_;
    // At time 0 an idle plan with its timer at 50000 gives 50000, and a network limit of 30000
    // then cuts it to 30000.
    if (!plan.frameWork && plan.nextTimerUs && *plan.nextTimerUs > next) next = *plan.nextTimerUs;
    if (plan.networkLimitUs) next = std::min(next, *plan.networkLimitUs);
    if (plan.untilUs) next = std::min(next, *plan.untilUs);
    now_ = std::max(now_, next);
    return now_;
}

}  // namespace rv
