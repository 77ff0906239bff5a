/*
 * Files suspended coroutines by what they wait for and resumes them from the frame loop. Each
 * await_suspend hands its handle and the root TaskState to a Wait method, which queues an Entry
 * stamped with the frame and a new serial. RunDue, RunEndOfFrame and Finish take entries out, skip
 * the stale ones and pass the others to Resume; when the root has ended, Resume calls Finish,
 * which wakes the tasks awaiting it. SetFrame has to raise the frame number before RunDue, or
 * waits from the round before still count as begun in this frame.
 */
#include "platform/Scheduler.h"

#include <algorithm>
#include <cmath>

#include "platform/GameObject.h"
#include "platform/Log.h"

namespace rv {

// ---- awaitables -------------------------------------------------------------------------------------

std::coroutine_handle<> Task::FinalAwaiter::await_suspend(Handle h) noexcept {
    // Returning the parent's handle continues it directly in place of the finished child. A root
    // has no parent, so the no-op handle gives control back to the resume() call in Resume.
    if (auto c = h.promise().continuation) return c;
    return std::noop_coroutine();
}

void TaskHandle::await_suspend(Task::Handle h) const {
    // The wait is filed under the root, because a task awaited inline has no TaskState of its own.
    // Ending the root thus invalidates a wait at any depth.
    Scheduler::Current()->WaitTask(h.promise().root, h, state_.lock());
}

void WaitForSeconds::await_suspend(Task::Handle h) const {
    Scheduler::Current()->WaitTime(h.promise().root, h, seconds);
}

void NextFrame::await_suspend(Task::Handle h) const { Scheduler::Current()->WaitFrame(h.promise().root, h); }

void EndOfFrame::await_suspend(Task::Handle h) const {
    Scheduler::Current()->WaitEndOfFrame(h.promise().root, h);
}

void WaitUntil::await_suspend(Task::Handle h) const {
    Scheduler::Current()->WaitCondition(h.promise().root, h, condition);
}

// ---- scheduler ---------------------------------------------------------------------------------------

Scheduler::Scheduler() : previous_(current_) { current_ = this; }

Scheduler::~Scheduler() {
    // Schedulers nest like a stack: the constructor remembered the one before, and this puts it
    // back. That needs destruction in reverse order of construction.
    if (current_ == this) current_ = previous_;
}

std::shared_ptr<TaskState> Scheduler::Start(Component* owner, Task task, std::string name) {
    auto s = std::make_shared<TaskState>();
    s->owner = owner;
    s->name = std::move(name);
    s->id = ++nextId_;
    auto h = task.GetHandle();
    // An empty Task has no frame to run. Its state is returned already done, so awaiting a handle
    // to it does not suspend.
    if (!h) {
        s->done = true;
        return s;
    }
    // Must be set before the first resume: awaits in the body read it, and inline children copy it
    // from their parent.
    h.promise().root = s.get();
    s->task = std::move(task);
    // The task is handed over before it runs, since it may end during that first resume; Finish
    // then removes it again from its owner or from orphans_.
    if (owner) {
        owner->AdoptTask(s);
    } else {
        orphans_.push_back(s);
    }
    Resume(s, h);
    return s;
}

void Scheduler::Stop(const std::shared_ptr<TaskState>& s) {
    if (!s || s->done) return;
    // A frame that is executing cannot be destroyed under its own code. The flag leaves that to
    // Resume, once the task has suspended, so onDone and the waiting tasks also run only then.
    if (s->running > 0) {
        s->stopRequested = true;
        return;
    }
    s->task.Reset();  // destroys the frame and every frame it awaits inline
    Finish(s);
}

Scheduler::Entry Scheduler::MakeEntry(TaskState* s, std::coroutine_handle<> h) {
    Entry e;
    e.state = s->weak_from_this();
    // Each wait takes a new serial, so only the latest entry of a task is live: once waitSerial is
    // 5, an entry with serial 4 is skipped.
    e.serial = ++s->waitSerial;
    e.handle = h;
    e.frame = frame_;
    e.seq = ++nextSeq_;
    return e;
}

void Scheduler::WaitTime(TaskState* s, std::coroutine_handle<> h, double seconds) {
    Entry e = MakeEntry(s, h);
    // Counted from the frame clock, not from the moment of the call: 0.5 s at nowUs_ = 2000000
    // gives 2500000. Negative times become zero.
    e.wakeUs = nowUs_ + std::llround(std::max(0.0, seconds) * 1e6);
    timers_.push(std::move(e));
}

void Scheduler::WaitFrame(TaskState* s, std::coroutine_handle<> h) { frameWaits_.push_back(MakeEntry(s, h)); }

void Scheduler::WaitEndOfFrame(TaskState* s, std::coroutine_handle<> h) {
    endOfFrameWaits_.push_back(MakeEntry(s, h));
}

void Scheduler::WaitCondition(TaskState* s, std::coroutine_handle<> h, std::function<bool()> condition) {
    Entry e = MakeEntry(s, h);
    e.condition = std::move(condition);
    conditionWaits_.push_back(std::move(e));
}

void Scheduler::WaitTask(TaskState* s, std::coroutine_handle<> h, const std::shared_ptr<TaskState>& target) {
    Entry e = MakeEntry(s, h);
    if (!target || target->done) {
        // Ended in the meantime: resume with the next frame.
        frameWaits_.push_back(std::move(e));
        return;
    }
    taskWaits_.emplace_back(target, std::move(e));
}

bool Scheduler::Live(const Entry& e, std::shared_ptr<TaskState>& out) const {
    // The handle in an entry may point to a destroyed frame, so it may be used only when this
    // returns true. `out` then keeps the state alive during the resume.
    out = e.state.lock();
    return out && !out->done && out->waitSerial == e.serial;
}

void Scheduler::Resume(const std::shared_ptr<TaskState>& s, std::coroutine_handle<> h) {
    ++s->running;
    h.resume();
    --s->running;
    if (s->running > 0) return;
    // `h` may be an inline child's frame, so the root decides whether the task has ended. A
    // child's exception is rethrown in its parent; only one that escapes the root arrives here.
    auto root = s->task.GetHandle();
    if (!root || root.done()) {
        if (root && root.promise().exception) {
            try {
                std::rethrow_exception(root.promise().exception);
            } catch (const std::exception& ex) {
                Log::Errorf("Task '", s->name, "' ended by an exception: ", ex.what());
            } catch (...) {
                Log::Errorf("Task '", s->name, "' ended by an unknown exception");
            }
        }
        // The frame goes first, so the destructors of its locals have run before onDone and the
        // waiting tasks see the end.
        s->task.Reset();
        Finish(s);
    } else if (s->stopRequested) {
        s->task.Reset();
        Finish(s);
    }
}

void Scheduler::Finish(const std::shared_ptr<TaskState>& s) {
    if (s->done) return;
    // Set before any callback, so that a Stop or Finish reached from one of them returns at once.
    s->done = true;
    ++s->waitSerial;  // invalidates any entry still queued for it
    if (s->owner) {
        s->owner->ReleaseTask(s.get());
    } else {
        std::erase(orphans_, s);
    }
    if (s->onDone) {
        auto f = std::move(s->onDone);
        f();
    }
    // Tasks awaiting this one resume now, in the order they began to wait.
    std::vector<Entry> ready;
    for (auto it = taskWaits_.begin(); it != taskWaits_.end();) {
        auto target = it->first.lock();
        // Entries are collected first and resumed afterwards, because a resumed task may start
        // another wait or end itself, and both change taskWaits_ during the loop. A target that no
        // longer exists counts as ended.
        if (!target || target.get() == s.get()) {
            ready.push_back(std::move(it->second));
            it = taskWaits_.erase(it);
        } else {
            ++it;
        }
    }
    for (auto& e : ready) {
        std::shared_ptr<TaskState> w;
        if (Live(e, w)) Resume(w, e.handle);
    }
}

void Scheduler::RunDue() {
    // Timers, earliest first.
    std::vector<Entry> deferred;
    while (!timers_.empty() && timers_.top().wakeUs <= nowUs_) {
        Entry e = timers_.top();
        timers_.pop();
        std::shared_ptr<TaskState> s;
        if (!Live(e, s)) continue;
        // A task that loops on a zero-second wait is due again at once and would keep this loop
        // going forever. Its new entry is set aside and pushed back after the loop, for the next
        // frame.
        if (e.frame >= frame_) {
            deferred.push_back(std::move(e));
            continue;
        }
        Resume(s, e.handle);
    }
    for (auto& e : deferred) timers_.push(std::move(e));

    // Next-frame waits registered before this frame.
    if (!frameWaits_.empty()) {
        std::vector<Entry> batch;
        // Tasks resumed below may register new waits; the swap sends those to an emptied queue
        // instead of the vector being walked.
        batch.swap(frameWaits_);
        for (auto& e : batch) {
            if (e.frame >= frame_) {
                frameWaits_.push_back(std::move(e));
                continue;
            }
            std::shared_ptr<TaskState> s;
            if (Live(e, s)) Resume(s, e.handle);
        }
    }

    // Conditions, checked once per frame.
    if (!conditionWaits_.empty()) {
        std::vector<Entry> batch;
        batch.swap(conditionWaits_);
        std::vector<Entry> keep;
        for (auto& e : batch) {
            std::shared_ptr<TaskState> s;
            if (!Live(e, s)) continue;
            bool holds = false;
            if (e.frame < frame_) {
                try {
                    holds = e.condition();
                } catch (const std::exception& ex) {
                    Log::Errorf("Task '", s->name, "': wait condition threw: ", ex.what());
                    // The condition runs outside the coroutine, so the task cannot catch this
                    // itself. It is stopped and its entry is dropped.
                    Stop(s);
                    continue;
                }
            }
            if (holds) {
                Resume(s, e.handle);
            } else {
                keep.push_back(std::move(e));
            }
        }
        // Waits registered while resuming were appended to conditionWaits_; keep the older ones first.
        keep.insert(keep.end(), std::make_move_iterator(conditionWaits_.begin()),
                    std::make_move_iterator(conditionWaits_.end()));
        conditionWaits_.swap(keep);
    }
}

void Scheduler::RunEndOfFrame() {
    // End-of-frame waits resume in the frame in which they began (that is their point); a task that
    // waits for the end of the frame again from there gets the end of the next frame.
    std::vector<Entry> batch;
    batch.swap(endOfFrameWaits_);
    for (auto& e : batch) {
        std::shared_ptr<TaskState> s;
        if (Live(e, s)) Resume(s, e.handle);
    }
}

std::optional<int64_t> Scheduler::NextTimerUs() const {
    // Stale entries may sit on top; they only make the answer early, which is harmless.
    if (timers_.empty()) return std::nullopt;
    return timers_.top().wakeUs;
}

bool Scheduler::HasFrameWork() const {
    return !frameWaits_.empty() || !endOfFrameWaits_.empty() || !conditionWaits_.empty();
}

// Includes stale entries not yet taken out, so the count can exceed the number of tasks really
// waiting.
size_t Scheduler::WaitingCount() const {
    return timers_.size() + frameWaits_.size() + endOfFrameWaits_.size() + conditionWaits_.size() +
           taskWaits_.size();
}

}  // namespace rv
