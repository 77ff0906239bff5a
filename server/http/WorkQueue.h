// The pool that runs password hashing off the network threads: a few threads, two priorities, and a bound
// on what may wait in each, so that a flood of sign-ups neither queues work without end nor makes a sign-in
// wait behind it. Thread-safe.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace rv::server {

class WorkQueue {
public:
    // `maxWaiting` jobs of each priority may wait for a thread (0 = no bound).
    WorkQueue(size_t threads, size_t maxWaiting);
    ~WorkQueue();
    WorkQueue(const WorkQueue&) = delete;
    WorkQueue& operator=(const WorkQueue&) = delete;

    // Queues `job`; a job without `lowPriority` runs before every waiting one with it. False, and the job
    // dropped, when that priority's queue is full or the pool has stopped.
    bool Post(std::function<void()> job, bool lowPriority);
    // Runs what is queued, then stops the threads. Idempotent.
    void Join();
    size_t waiting() const;

private:
    void Run();

    size_t maxWaiting_;
    mutable std::mutex mutex_;
    std::condition_variable cv_;
    std::deque<std::function<void()>> high_, low_;
    bool stopping_ = false;
    std::vector<std::thread> threads_;
};

}  // namespace rv::server
