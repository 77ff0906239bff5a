// Resumes suspended tasks when their wait has ended. Owned by the Application; main thread only.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <queue>
#include <string>
#include <vector>

#include "platform/Task.h"

namespace rv {

class Scheduler {
public:
    Scheduler();
    ~Scheduler();
    Scheduler(const Scheduler&) = delete;
    Scheduler& operator=(const Scheduler&) = delete;

    // The scheduler of the running application; awaitables register with it.
    static Scheduler* Current() { return current_; }

    // Starts `task` for `owner` and runs it at once up to its first wait.
    std::shared_ptr<TaskState> Start(Component* owner, Task task, std::string name);
    // Ends a task: its frame is destroyed and nothing of it runs again. A task that is on the stack right
    // now (it stopped itself or its owner) is destroyed as soon as it suspends.
    void Stop(const std::shared_ptr<TaskState>& state);

    // Called by the awaitables.
    void WaitTime(TaskState* s, std::coroutine_handle<> h, double seconds);
    void WaitFrame(TaskState* s, std::coroutine_handle<> h);
    void WaitEndOfFrame(TaskState* s, std::coroutine_handle<> h);
    void WaitCondition(TaskState* s, std::coroutine_handle<> h, std::function<bool()> condition);
    void WaitTask(TaskState* s, std::coroutine_handle<> h, const std::shared_ptr<TaskState>& target);

    // The frame clock as the application advances it.
    void SetFrame(int64_t nowUs, uint64_t frame) {
        nowUs_ = nowUs;
        frame_ = frame;
    }
    int64_t NowUs() const { return nowUs_; }
    uint64_t Frame() const { return frame_; }

    // Resumes every task whose time has come, whose next frame has come, or whose condition holds.
    void RunDue();
    // Resumes the tasks that wait for the end of the frame.
    void RunEndOfFrame();

    // The earliest timer, if any (microseconds).
    std::optional<int64_t> NextTimerUs() const;
    // Whether some task needs the very next frame (next-frame, end-of-frame or condition waits).
    bool HasFrameWork() const;
    size_t WaitingCount() const;

private:
    struct Entry {
        std::weak_ptr<TaskState> state;
        uint64_t serial = 0;
        std::coroutine_handle<> handle;
        uint64_t frame = 0;  // frame in which the wait began; never resumed in that same frame
        int64_t wakeUs = 0;
        uint64_t seq = 0;
        std::function<bool()> condition;
    };
    struct Later {
        bool operator()(const Entry& a, const Entry& b) const {
            return a.wakeUs != b.wakeUs ? a.wakeUs > b.wakeUs : a.seq > b.seq;
        }
    };

    Entry MakeEntry(TaskState* s, std::coroutine_handle<> h);
    bool Live(const Entry& e, std::shared_ptr<TaskState>& out) const;
    void Resume(const std::shared_ptr<TaskState>& s, std::coroutine_handle<> h);
    void Finish(const std::shared_ptr<TaskState>& s);

    static inline Scheduler* current_ = nullptr;
    Scheduler* previous_ = nullptr;

    int64_t nowUs_ = 0;
    uint64_t frame_ = 0;
    uint64_t nextSeq_ = 0;
    uint64_t nextId_ = 0;
    std::priority_queue<Entry, std::vector<Entry>, Later> timers_;
    std::vector<Entry> frameWaits_;
    std::vector<Entry> endOfFrameWaits_;
    std::vector<Entry> conditionWaits_;
    std::vector<std::pair<std::weak_ptr<TaskState>, Entry>> taskWaits_;
    std::vector<std::shared_ptr<TaskState>> orphans_;  // tasks started without an owner
};

}  // namespace rv
