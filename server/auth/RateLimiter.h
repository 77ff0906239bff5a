// Fixed-window counters per key (an account, an address, a client IP). Thread-safe.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <unordered_map>

#include "server/util/Clock.h"

namespace rv::server {

class RateLimiter {
public:
    RateLimiter(const Clock& clock, int limit, int64_t windowMs)
        : clock_(clock), limit_(limit), windowMs_(windowMs) {}

    // True while the key has used fewer than `limit` hits in its window.
    bool Allowed(const std::string& key);
    // Counts one hit (a failed sign-in, a reminder sent).
    void Hit(const std::string& key);
    // Allowed() and Hit() in one step.
    bool Take(const std::string& key);
    void Reset(const std::string& key);

private:
    struct Window {
        int64_t start = 0;
        int count = 0;
    };
    Window& Current(const std::string& key, int64_t now);
    void PruneLocked(int64_t now);

    const Clock& clock_;
    int limit_;
    int64_t windowMs_;
    std::mutex mutex_;
    std::unordered_map<std::string, Window> windows_;
    int64_t lastPrune_ = 0;
};

}  // namespace rv::server
