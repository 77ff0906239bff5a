// Actions handed in from any thread, run on the main thread at the next frame, in order.
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <vector>

namespace rv {

// Post() may be called from any thread; Drain() and Wait() from the main thread only.
class MainThreadQueue {
public:
    void Post(std::function<void()> action);
    // Runs every action posted so far; returns how many ran.
    size_t Drain();
    bool Empty() const;
    // Blocks until an action is posted or the timeout passes.
    void Wait(std::chrono::microseconds timeout);
    // Called (on the posting thread) after each Post, so that a backend waiting for window events wakes up.
    void SetWakeHook(std::function<void()> hook) {
        std::lock_guard lock(mutex_);
        wake_ = std::move(hook);
    }

private:
    mutable std::mutex mutex_;
    std::condition_variable cv_;
    std::vector<std::function<void()>> actions_;
    std::function<void()> wake_;
};

}  // namespace rv
