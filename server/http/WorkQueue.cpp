/*
 * Runs posted jobs on a fixed set of threads. Post and Run share both deques and stopping_ under
 * mutex_, and Join sets the flag, wakes every thread and waits while they empty the queues.
 */
#include "server/http/WorkQueue.h"

#include "server/util/Log.h"

namespace rv::server {

WorkQueue::WorkQueue(size_t threads, size_t maxWaiting) : maxWaiting_(maxWaiting) {
    for (size_t i = 0; i < (threads ? threads : 1); ++i)
        threads_.emplace_back([this] { Run(); });
}

WorkQueue::~WorkQueue() {
    Join();
}

bool WorkQueue::Post(std::function<void()> job, bool lowPriority) {
    {
        std::lock_guard lock(mutex_);
        auto& q = lowPriority ? low_ : high_;
        // The bound applies to each queue alone, so a full low-priority queue does not turn away
        // high-priority jobs. Running jobs do not count.
        if (stopping_ || (maxWaiting_ && q.size() >= maxWaiting_)) return false;
        q.push_back(std::move(job));
    }
    cv_.notify_one();
    return true;
}

void WorkQueue::Join() {
    {
        std::lock_guard lock(mutex_);
        if (stopping_ && threads_.empty()) return;
        stopping_ = true;
    }
    cv_.notify_all();
    for (auto& t : threads_)
        t.join();
    threads_.clear();
}

size_t WorkQueue::waiting() const {
    std::lock_guard lock(mutex_);
    return high_.size() + low_.size();
}

void WorkQueue::Run() {
    std::unique_lock lock(mutex_);
    for (;;) {
        cv_.wait(lock, [&] { return stopping_ || !high_.empty() || !low_.empty(); });
        // Chosen anew for each job, so a low-priority job starts only when no other kind is
        // waiting.
        auto& q = !high_.empty() ? high_ : low_;
        if (q.empty()) return;  // stopping, and nothing left to run
        auto job = std::move(q.front());
        q.pop_front();
        // The job runs unlocked, so other threads can post and take work meanwhile.
        lock.unlock();
        try {
            job();
        } catch (const std::exception& e) {
            LogError(std::string("background job failed: ") + e.what());
        }
        lock.lock();
    }
}

}  // namespace rv::server
