#include "server/auth/RateLimiter.h"

namespace rv::server {

RateLimiter::Window& RateLimiter::Current(const std::string& key, int64_t now) {
    PruneLocked(now);
    Window& w = windows_[key];
    if (now - w.start >= windowMs_) {
        w.start = now;
        w.count = 0;
    }
    return w;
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

bool RateLimiter::Allowed(const std::string& key) {
    std::lock_guard lock(mutex_);
    return Current(key, clock_.NowMs()).count < limit_;
}

void RateLimiter::Hit(const std::string& key) {
    std::lock_guard lock(mutex_);
    ++Current(key, clock_.NowMs()).count;
}

bool RateLimiter::Take(const std::string& key) {
    std::lock_guard lock(mutex_);
    Window& w = Current(key, clock_.NowMs());
    if (w.count >= limit_) return false;
    ++w.count;
    return true;
}

void RateLimiter::Reset(const std::string& key) {
    std::lock_guard lock(mutex_);
    windows_.erase(key);
}

}  // namespace rv::server
