// Deliberate faults for testing the online game against a bad network: a delay with jitter on every frame
// the room service sends (frames to one client keep their order), a share of remote calls that never
// arrive, and connections cut on demand or at an interval. Thread-safe; tests change it while running.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <random>

namespace rv::server {

struct FaultConfig {
    int64_t delayMs = 0;      // added to every frame sent to a client
    int64_t jitterMs = 0;     // the delay varies uniformly by up to this much either way
    double dropRpcShare = 0;  // 0..1: chance that one delivery of a remote call is dropped
    int64_t cutEveryMs = 0;   // 0: never; else a member's connection is cut this often
    int64_t cutUserId = 0;    // whose connection the interval cuts; 0: a random member of a random room
    uint64_t seed = 0;        // 0: seeded from the clock; else runs repeat
    bool active() const { return delayMs > 0 || jitterMs > 0 || dropRpcShare > 0 || cutEveryMs > 0; }
};

class FaultInjector {
public:
    explicit FaultInjector(FaultConfig config = {});
    void Configure(const FaultConfig& config);
    FaultConfig config() const;

    // Microseconds to hold one outgoing frame back; 0 without a delay.
    int64_t SampleDelayUs();
    // Whether one delivery of a remote call is to be dropped.
    bool DropRpc();
    // A number in [0, n), for choosing whom to cut.
    size_t Pick(size_t n);

private:
    // Checked without the lock on every frame, so that a service without faults pays nothing.
    std::atomic<bool> delayOn_{false};
    std::atomic<bool> dropOn_{false};
    mutable std::mutex mutex_;
    FaultConfig config_;
    std::mt19937_64 rng_;
};

}  // namespace rv::server
