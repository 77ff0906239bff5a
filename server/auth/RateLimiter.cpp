/*
 * Counts events per key in fixed time windows and uses the counts to slow down password guessing.
 * A window opens with the first use of a key and is not extended by later ones; old windows are
 * swept during ordinary calls, so no timer is needed. SignInThrottle expects Check before the
 * password is tested, then Failed or Succeeded with the outcome, because Check itself counts
 * nothing. It takes the address limiter's lock and its own one after the other, never nested.
 */
#include "server/auth/RateLimiter.h"

#include <algorithm>

namespace rv::server {

RateLimiter::Window& RateLimiter::Current(const std::string& key, int64_t now) {
    // Pruning has to come before the lookup, or it could erase the window whose reference is
    // returned. That reference is valid only while the caller holds mutex_.
    PruneLocked(now);
    Window& w = windows_[key];
    if (now - w.start >= windowMs_) {
        w.start = now;
        w.count = 0;
    }
    return w;
}

int64_t RateLimiter::WaitLocked(const Window& w, int64_t now) const {
    if (limit_ <= 0 || w.count < limit_) return 0;
    // With a window of 900,000 ms begun at 1,000,000, a full key asked at 1,600,000 waits 300,000.
    return std::max<int64_t>(1, w.start + windowMs_ - now);
}

void RateLimiter::PruneLocked(int64_t now) {
    // Keeps the map from growing without bound under a flood of distinct keys.
    if (now - lastPrune_ < windowMs_ && windows_.size() < 100000) return;
    lastPrune_ = now;
    for (auto it = windows_.begin(); it != windows_.end();) {
        if (now - it->second.start >= windowMs_)
            it = windows_.erase(it);
        else
            ++it;
    }
}

int64_t RateLimiter::WaitMs(const std::string& key) {
    if (limit_ <= 0) return 0;
    std::lock_guard lock(mutex_);
    int64_t now = clock_.NowMs();
    return WaitLocked(Current(key, now), now);
}

void RateLimiter::Hit(const std::string& key) {
    if (limit_ <= 0) return;
    std::lock_guard lock(mutex_);
    ++Current(key, clock_.NowMs()).count;
}

int64_t RateLimiter::Take(const std::string& key) {
    if (limit_ <= 0) return 0;
    std::lock_guard lock(mutex_);
    int64_t now = clock_.NowMs();
    Window& w = Current(key, now);
    // A refused attempt is not counted.
    if (int64_t wait = WaitLocked(w, now)) return wait;
    ++w.count;
    return 0;
}

void RateLimiter::Reset(const std::string& key) {
    std::lock_guard lock(mutex_);
    windows_.erase(key);
}

SignInThrottle::SignInThrottle(const Clock& clock, Limits limits)
    : clock_(clock), limits_(limits), byAddress_(clock, limits.perAddress, limits.windowMs) {}

// Returns the account's record if its window is still open, else null, erasing a stale one. The
// pointer is good only while mutex_ is held.
SignInThrottle::Account* SignInThrottle::Live(const std::string& accountKey, int64_t now) {
    if (now - lastPrune_ >= limits_.windowMs || accounts_.size() > 100000) {
        lastPrune_ = now;
        for (auto it = accounts_.begin(); it != accounts_.end();) {
            if (now - it->second.start >= limits_.windowMs)
                it = accounts_.erase(it);
            else
                ++it;
        }
    }
    auto it = accounts_.find(accountKey);
    if (it == accounts_.end()) return nullptr;
    if (now - it->second.start >= limits_.windowMs) {
        accounts_.erase(it);
        return nullptr;
    }
    return &it->second;
}

SignInThrottle::Verdict SignInThrottle::Check(const std::string& accountKey, const std::string& address) {
    Verdict v;
    if (int64_t wait = byAddress_.WaitMs(address)) {
        v.refuseMs = wait;
        v.byAddress = true;
        return v;
    }
    std::lock_guard lock(mutex_);
    int64_t now = clock_.NowMs();
    Account* a = Live(accountKey, now);
    if (!a) return v;
    if (limits_.perAccountAddress > 0) {
        auto it = a->byAddress.find(address);
        if (it != a->byAddress.end() && it->second >= limits_.perAccountAddress) {
            v.refuseMs = std::max<int64_t>(1, a->start + limits_.windowMs - now);
            return v;
        }
    }
    int over = a->failures - limits_.freeAccountFailures;
    if (limits_.freeAccountFailures > 0 && over >= 0) {
        int64_t wait = limits_.firstWaitMs;
        // With the default limits, 5 failures give 1000 ms, 7 give 4000, and 8 or more give 8000.
        // Stopping at the maximum also keeps the doubling from overflowing.
        for (int i = 0; i < over && wait < limits_.maxWaitMs; ++i)
            wait *= 2;
        wait = std::min(wait, limits_.maxWaitMs);
        // The wait runs from the last failure: 4000 ms after a failure at 10,000 leaves 2500 at
        // 11,500.
        v.holdMs = std::max<int64_t>(0, a->lastFailure + wait - now);
    }
    return v;
}

void SignInThrottle::Failed(const std::string& accountKey, const std::string& address) {
    byAddress_.Hit(address);
    std::lock_guard lock(mutex_);
    int64_t now = clock_.NowMs();
    Account* a = Live(accountKey, now);
    if (!a) {
        a = &accounts_[accountKey];
        a->start = now;
    }
    ++a->failures;
    a->lastFailure = now;
    ++a->byAddress[address];
}

void SignInThrottle::Succeeded(const std::string& accountKey, const std::string& address) {
    std::lock_guard lock(mutex_);
    // The account's total failures stay, so a correct sign-in does not shorten the wait that
    // guesses from elsewhere have built up.
    if (Account* a = Live(accountKey, clock_.NowMs())) a->byAddress.erase(address);
}

void SignInThrottle::ClearAccount(const std::string& accountKey) {
    std::lock_guard lock(mutex_);
    accounts_.erase(accountKey);
}

std::string WaitText(int64_t ms) {
    auto unit = [](int64_t n, const char* one, const char* many) {
        return std::to_string(n) + " " + (n == 1 ? one : many);
    };
    // Each unit is rounded up: 89,001 ms is 90 seconds and so reads "2 minutes", while 0 reads "1
    // second".
    int64_t seconds = std::max<int64_t>(1, (ms + 999) / 1000);
    if (seconds < 90) return unit(seconds, "second", "seconds");
    int64_t minutes = (seconds + 59) / 60;
    if (minutes < 90) return unit(minutes, "minute", "minutes");
    return unit((minutes + 59) / 60, "hour", "hours");
}

}  // namespace rv::server
