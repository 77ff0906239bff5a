/*
 * Post appends under the lock, then wakes a thread blocked in Wait and calls the wake hook; Drain
 * later runs what has gathered.
 */
#include "platform/MainThreadQueue.h"

#include "platform/Log.h"

namespace rv {

void MainThreadQueue::Post(std::function<void()> action) {
    std::function<void()> wake;
    {
        std::lock_guard lock(mutex_);
        actions_.push_back(std::move(action));
        // Copied under the lock but called after its release, so the hook may use the queue
        // itself.
        wake = wake_;
    }
    cv_.notify_one();
    if (wake) wake();
}

size_t MainThreadQueue::Drain() {
    std::vector<std::function<void()>> batch;
    {
        std::lock_guard lock(mutex_);
        // Running the batch unlocked lets actions call Post; what they add waits for the next
        // Drain.
        batch.swap(actions_);
    }
    for (auto& a : batch) {
        try {
            a();
        } catch (const std::exception& ex) {
            Log::Errorf("Main-thread action failed: ", ex.what());
        }
    }
    return batch.size();
}

bool MainThreadQueue::Empty() const {
    std::lock_guard lock(mutex_);
    return actions_.empty();
}

void MainThreadQueue::Wait(std::chrono::microseconds timeout) {
    std::unique_lock lock(mutex_);
    cv_.wait_for(lock, timeout, [this] { return !actions_.empty(); });
}

}  // namespace rv
