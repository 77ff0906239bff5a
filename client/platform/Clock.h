// Frame clocks: real time for play, virtual time for tests and simulation.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>

namespace rv {

// The frame step: 60 frames a second.
inline constexpr int64_t kFrameStepUs = 16667;

// What the frame loop knows when it asks the clock for the next frame's time.
struct FramePlan {
    std::optional<int64_t> nextTimerUs;  // the earliest task timer
    bool frameWork = false;              // something needs the very next frame (tasks, tweens, input)
    std::optional<int64_t> networkLimitUs;  // virtual time may not pass this while network work is outstanding
    std::optional<int64_t> untilUs;         // the caller runs frames up to this time and no further
};

class Clock {
public:
    virtual ~Clock() = default;
    // Current time of this clock in microseconds since the clock started.
    virtual int64_t NowUs() const = 0;
    // Moves to the next frame and returns its time. A virtual clock never waits; a real clock returns the
    // current time (the loop waits for events itself).
    virtual int64_t NextFrame(const FramePlan& plan) = 0;
    virtual bool IsVirtual() const = 0;
    // Real microseconds since the clock started (used to pace virtual time against the network).
    static int64_t RealNowUs();
};

class RealClock : public Clock {
public:
    RealClock();
    int64_t NowUs() const override { return now_; }
    int64_t NextFrame(const FramePlan& plan) override;
    bool IsVirtual() const override { return false; }

private:
    int64_t start_;
    int64_t now_ = 0;
};

// Advances by a fixed frame step while something needs frames; when nothing is due before the next timer
// it jumps straight to it. It never passes the network limit of the plan.
class VirtualClock : public Clock {
public:
    explicit VirtualClock(int64_t stepUs = kFrameStepUs) : stepUs_(stepUs) {}
    int64_t NowUs() const override { return now_; }
    int64_t NextFrame(const FramePlan& plan) override;
    bool IsVirtual() const override { return true; }
    int64_t StepUs() const { return stepUs_; }
    // Tests may push the clock forward by hand (the next frame then starts from there).
    void AdvanceTo(int64_t us) {
        if (us > now_) now_ = us;
    }

private:
    int64_t stepUs_;
    int64_t now_ = 0;
    bool started_ = false;
};

}  // namespace rv
