// One background thread for work that the main thread hands off ahead of need (pictures drawn by code), so
// that no frame waits for it. The application owns it, so no job runs once the application is gone.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace rv {

// Post() from the main thread; jobs run in order on the worker's thread, started on the first Post.
class BackgroundWorker {
public:
    BackgroundWorker() = default;
    // Lets the job in hand finish and drops the ones that have not begun.
    ~BackgroundWorker();
    BackgroundWorker(const BackgroundWorker&) = delete;
    BackgroundWorker& operator=(const BackgroundWorker&) = delete;

    void Post(std::function<void()> job);

private:
    void Loop();

    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::function<void()>> jobs_;
    bool stopping_ = false;
    std::thread thread_;
};

}  // namespace rv
