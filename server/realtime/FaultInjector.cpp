/*
 * Holds one set of fault settings and a random generator, both guarded by a mutex, and decides per
 * frame or call whether to delay or drop it. Configure replaces the settings, reseeds the
 * generator and then sets two atomic flags, which let SampleDelayUs and DropRpc return early
 * without taking the lock.
 */
#include "server/realtime/FaultInjector.h"

#include <algorithm>
#include <chrono>

namespace rv::server {

namespace {
uint64_t SeedOf(const FaultConfig& c) {
    return c.seed ? c.seed : uint64_t(std::chrono::steady_clock::now().time_since_epoch().count());
}
}  // namespace

FaultInjector::FaultInjector(FaultConfig config) : rng_(SeedOf(config)) {
    Configure(config);
}

void FaultInjector::Configure(const FaultConfig& config) {
    std::lock_guard lock(mutex_);
    config_ = config;
    rng_.seed(SeedOf(config));
    delayOn_ = config.delayMs > 0 || config.jitterMs > 0;
    dropOn_ = config.dropRpcShare > 0;
}

FaultConfig FaultInjector::config() const {
    std::lock_guard lock(mutex_);
    return config_;
}

int64_t FaultInjector::SampleDelayUs() {
    if (!delayOn_) return 0;
    std::lock_guard lock(mutex_);
    // The settings may have changed between the flag check and the lock, so they are tested again.
    if (config_.delayMs <= 0 && config_.jitterMs <= 0) return 0;
    int64_t us = config_.delayMs * 1000;
    if (config_.jitterMs > 0) {
        std::uniform_int_distribution<int64_t> d(-config_.jitterMs * 1000, config_.jitterMs * 1000);
        us += d(rng_);
    }
    // A delay of 10 with a jitter of 30 gives -20000 to 40000; negative sums become 0.
    return std::max<int64_t>(us, 0);
}

bool FaultInjector::DropRpc() {
    if (!dropOn_) return false;
    std::lock_guard lock(mutex_);
    if (config_.dropRpcShare <= 0) return false;
    return std::uniform_real_distribution<double>(0, 1)(rng_) < config_.dropRpcShare;
}

size_t FaultInjector::Pick(size_t n) {
    std::lock_guard lock(mutex_);
    if (n <= 1) return 0;
    return std::uniform_int_distribution<size_t>(0, n - 1)(rng_);
}

}  // namespace rv::server
