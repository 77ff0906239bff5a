// Cooperative tasks: C++20 coroutines that wait for time, frames, conditions or other tasks.
//
// A Task is lazy: nothing runs until its owner starts it with Component::StartCoroutine, which runs it at
// once up to its first wait. From then on the Scheduler resumes it on the main thread. A task is owned by
// the component that started it and dies with it: stopping the task or destroying the owner destroys the
// coroutine frame, and no code of the task runs afterwards.
//
// Inside a task:
//   co_await WaitForSeconds(0.5f);    // the first frame at or after 0.5 s of clock time
//   co_await NextFrame();             // the next frame, after the per-frame updates
//   co_await EndOfFrame();            // the end of this frame (after updates, before drawing)
//   co_await WaitUntil([&] { ... });  // checked once per frame from the next frame on
//   co_await OtherTask();             // runs another task inline, to its end
//   co_await handle;                  // waits until a separately started task has ended
//
// Main thread only.
#pragma once

#include <coroutine>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <utility>

namespace rv {

class Component;
struct TaskState;

class Task {
public:
    struct promise_type;
    using Handle = std::coroutine_handle<promise_type>;

    struct FinalAwaiter {
        bool await_ready() const noexcept { return false; }
        std::coroutine_handle<> await_suspend(Handle h) noexcept;
        void await_resume() const noexcept {}
    };

    struct promise_type {
        // The task that awaits this one inline; none for a root task.
        std::coroutine_handle<> continuation;
        // The started task this frame belongs to (root or awaited inline by it).
        TaskState* root = nullptr;
        std::exception_ptr exception;

        Task get_return_object() noexcept { return Task(Handle::from_promise(*this)); }
        std::suspend_always initial_suspend() const noexcept { return {}; }
        FinalAwaiter final_suspend() const noexcept { return {}; }
        void return_void() const noexcept {}
        void unhandled_exception() noexcept { exception = std::current_exception(); }
    };

    Task() = default;
    explicit Task(Handle h) : handle_(h) {}
    Task(Task&& o) noexcept : handle_(std::exchange(o.handle_, {})) {}
    Task& operator=(Task&& o) noexcept {
        if (this != &o) {
            Reset();
            handle_ = std::exchange(o.handle_, {});
        }
        return *this;
    }
    Task(const Task&) = delete;
    Task& operator=(const Task&) = delete;
    ~Task() { Reset(); }

    bool Valid() const { return bool(handle_); }
    Handle GetHandle() const { return handle_; }
    void Reset() {
        if (handle_) handle_.destroy();
        handle_ = {};
    }

    // Awaiting a task runs it inline as part of the awaiting task.
    bool await_ready() const noexcept { return !handle_ || handle_.done(); }
    std::coroutine_handle<> await_suspend(Handle parent) noexcept {
        handle_.promise().root = parent.promise().root;
        handle_.promise().continuation = parent;
        return handle_;
    }
    void await_resume() const {
        if (handle_ && handle_.promise().exception) std::rethrow_exception(handle_.promise().exception);
    }

private:
    Handle handle_;
};

// The control block of a started task. Shared by its owner, the scheduler and handles to it.
struct TaskState : std::enable_shared_from_this<TaskState> {
    Task task;
    Component* owner = nullptr;
    std::string name;
    uint64_t id = 0;
    bool done = false;           // ran to its end, threw, or was stopped
    bool stopRequested = false;  // stopped while it was running; destroyed once it suspends
    int running = 0;             // nesting depth of resumes currently on the stack
    uint64_t waitSerial = 0;     // identifies the current wait; stale scheduler entries are skipped
    std::function<void()> onDone;
};

// What StartCoroutine returns: a weak reference to a started task. Awaitable: resumes the awaiting task
// once the referenced one has ended (also when it was stopped).
class TaskHandle {
public:
    TaskHandle() = default;
    explicit TaskHandle(std::weak_ptr<TaskState> s) : state_(std::move(s)) {}

    bool Running() const {
        auto s = state_.lock();
        return s && !s->done;
    }
    std::shared_ptr<TaskState> State() const { return state_.lock(); }
    bool operator==(const TaskHandle& o) const { return !state_.owner_before(o.state_) && !o.state_.owner_before(state_); }

    bool await_ready() const noexcept { return !Running(); }
    void await_suspend(Task::Handle h) const;
    void await_resume() const noexcept {}

private:
    std::weak_ptr<TaskState> state_;
};

struct WaitForSeconds {
    explicit WaitForSeconds(double s) : seconds(s) {}
    double seconds;
    bool await_ready() const noexcept { return false; }
    void await_suspend(Task::Handle h) const;
    void await_resume() const noexcept {}
};

struct NextFrame {
    bool await_ready() const noexcept { return false; }
    void await_suspend(Task::Handle h) const;
    void await_resume() const noexcept {}
};

struct EndOfFrame {
    bool await_ready() const noexcept { return false; }
    void await_suspend(Task::Handle h) const;
    void await_resume() const noexcept {}
};

struct WaitUntil {
    explicit WaitUntil(std::function<bool()> c) : condition(std::move(c)) {}
    std::function<bool()> condition;
    bool await_ready() const noexcept { return false; }
    void await_suspend(Task::Handle h) const;
    void await_resume() const noexcept {}
};

}  // namespace rv
