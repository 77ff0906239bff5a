// Cooperative tasks on the virtual clock: waits, nesting, stopping, ownership and failures.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/Application.h"
#include "platform/Log.h"

using namespace rv;

namespace {

// Adds nothing to Component; it exists so that the tests have an owner to start tasks on.
class Probe : public Component {};

// Members are built in declaration order, so the Application is there before the object and its
// probe are created. gtest makes a new fixture for each test, which gives each one its own
// Application and its own probe.
struct TaskFixture : ::testing::Test {
    Application app{MakeOptions()};
    static AppOptions MakeOptions() {
        AppOptions o;
        o.configDir = ::testing::TempDir() + "rvtask";
        return o;
    }
    GameObject* obj = GameObject::Create("probe");
    Probe* probe = obj->AddComponent<Probe>();
};

// The coroutine keeps only a reference to the vector, so the caller's vector must outlive the
// task. The same holds for the reference parameters of the other tasks here.
Task WaitHalf(std::vector<double>& at) {
    co_await WaitForSeconds(0.5);
    at.push_back(Time::time());
}

TEST_F(TaskFixture, WaitResumesInFirstFrameAtOrAfterTheDelay) {
    std::vector<double> at;
    app.RunFrame();  // frame 1 at t = 0
    probe->StartCoroutine(WaitHalf(at));
    // Ends up as the time just before the frame that resumed the task. With that time below 0.5
    // and the recorded one at or above it, no earlier frame could have been due. The bound of 2
    // ends the loop if the task never resumes.
    double lastBefore = 0;
    while (at.empty() && Time::time() < 2) {
        lastBefore = Time::time();
        app.RunFrame();
    }
    ASSERT_EQ(at.size(), 1u);
    EXPECT_GE(at[0], 0.5);
    EXPECT_LT(lastBefore, 0.5);
}

TEST_F(TaskFixture, VirtualClockJumpsToTheNextTimerWhenNothingElseIsDue) {
    std::vector<double> at;
    app.RunFrame();
    // The lambda captures nothing and takes the vector as a parameter on purpose. The closure is a
    // temporary that dies with this statement, so captures would dangle after the first wait,
    // while parameters live in the coroutine frame.
    probe->StartCoroutine([](std::vector<double>& at) -> Task {
        co_await WaitForSeconds(600);
        at.push_back(Time::time());
    }(at));
    // Counted after the task has started, so the difference covers only the wait. Three frames for
    // 600 seconds is possible only if the clock skips the empty stretch.
    uint64_t frames = app.frameCount();
    app.RunUntil([&] { return !at.empty(); }, 700);
    ASSERT_EQ(at.size(), 1u);
    EXPECT_DOUBLE_EQ(at[0], 600.0);
    EXPECT_LE(app.frameCount() - frames, 3u);
}

// A component made between frames, while a timer far ahead is pending: it starts at the time it was made,
// and virtual time jumps only after that frame.
class StartTime : public Component {
public:
    // Negative means not started yet; 0 would not do, because it is a valid virtual time.
    double startedAt = -1;
    void Start() override { startedAt = Time::time(); }
};

TEST_F(TaskFixture, AComponentMadeBetweenFramesStartsBeforeTheClockJumpsToTheNextTimer) {
    std::vector<double> at;
    app.RunFrame();
    probe->StartCoroutine([](std::vector<double>& at) -> Task {
        co_await WaitForSeconds(30);
        at.push_back(Time::time());
    }(at));
    double made = Time::time();
    auto* later = GameObject::Create("later")->AddComponent<StartTime>();
    app.RunUntil([&] { return later->startedAt >= 0; }, 5);
    // If the clock jumped to the pending timer first, Start would see about 30 and the difference
    // would be far above 0.1.
    EXPECT_LT(later->startedAt - made, 0.1)
        << "started " << later->startedAt - made << " s after it was made";
    app.RunUntil([&] { return !at.empty(); }, 60);
    ASSERT_EQ(at.size(), 1u);
    EXPECT_DOUBLE_EQ(at[0], 30.0) << "the timer itself still comes at its time";
}

Task Child(std::vector<std::string>& log) {
    log.push_back("child start");
    co_await WaitForSeconds(0.2);
    log.push_back("child end");
}

Task Parent(std::vector<std::string>& log) {
    log.push_back("parent start");
    co_await Child(log);
    log.push_back("parent after child");
}

TEST_F(TaskFixture, StartRunsSynchronouslyToFirstWaitAndAwaitedTaskResumesParent) {
    std::vector<std::string> log;
    app.RunFrame();
    probe->StartCoroutine(Parent(log));
    // No frame has run since StartCoroutine, so both entries come from the call itself: it runs
    // through Parent into Child and returns at Child's wait.
    EXPECT_EQ(log, (std::vector<std::string>{"parent start", "child start"}));
    app.RunFor(0.3);
    EXPECT_EQ(log, (std::vector<std::string>{"parent start", "child start", "child end", "parent after child"}));
    EXPECT_EQ(probe->RunningTaskCount(), 0u);
}

TEST_F(TaskFixture, AwaitingAHandleResumesWhenThatTaskEnds) {
    std::vector<std::string> log;
    app.RunFrame();
    auto other = GameObject::Create("other")->AddComponent<Probe>();
    TaskHandle h = other->StartCoroutine(Child(log));
    // The handle is taken by value, so the waiting task has its own copy in its frame.
    probe->StartCoroutine([](TaskHandle h, std::vector<std::string>& log) -> Task {
        co_await h;
        log.push_back("waiter resumed");
    }(h, log));
    app.RunFor(0.5);
    EXPECT_EQ(log, (std::vector<std::string>{"child start", "child end", "waiter resumed"}));
}

// Counts once before its first wait, so n is already 1 when StartCoroutine returns. It has no end
// of its own and must be stopped from outside.
Task Counter(int& n) {
    while (true) {
        ++n;
        co_await NextFrame();
    }
}

TEST_F(TaskFixture, StopCoroutineEndsOnlyThatTask) {
    int a = 0, b = 0;
    app.RunFrame();
    TaskHandle ha = probe->StartCoroutine(Counter(a));
    probe->StartCoroutine(Counter(b));
    app.RunFor(0.1);
    int aAtStop = a;
    probe->StopCoroutine(ha);
    EXPECT_FALSE(ha.Running());
    app.RunFor(0.1);
    EXPECT_EQ(a, aAtStop);
    // Both counters started in the same frame and kept pace until the stop, so b can exceed
    // aAtStop only by running on afterwards.
    EXPECT_GT(b, aAtStop);
    probe->StopAllCoroutines();
    int bAtStop = b;
    app.RunFor(0.1);
    EXPECT_EQ(b, bAtStop);
}

// Makes the destruction of a coroutine frame visible: a local of this type sets the bool when the
// suspended task's locals are destroyed.
struct Flag {
    bool* destroyed;
    ~Flag() { *destroyed = true; }
};

Task Guarded(bool& ran, bool& localsDestroyed) {
    Flag f{&localsDestroyed};
    co_await WaitForSeconds(1);
    ran = true;
}

TEST_F(TaskFixture, DestroyingTheOwnerEndsItsTasksWithNothingRunAfterwards) {
    bool ran = false, localsDestroyed = false;
    app.RunFrame();
    probe->StartCoroutine(Guarded(ran, localsDestroyed));
    GameObject::Destroy(obj);
    // Two seconds go past the one-second wait, so a task that had survived its owner would have
    // set ran.
    app.RunFor(2);
    EXPECT_FALSE(ran);
    EXPECT_TRUE(localsDestroyed);
}

TEST_F(TaskFixture, TaskDestroyingItsOwnObjectRunsToItsNextWaitOnly) {
    int steps = 0;
    app.RunFrame();
    probe->StartCoroutine([](GameObject* self, int& steps) -> Task {
        ++steps;
        GameObject::Destroy(self);
        ++steps;  // still the same slice: the task is on the stack
        co_await NextFrame();
        ++steps;
    }(obj, steps));
    app.RunFor(0.2);
    EXPECT_EQ(steps, 2);
}

TEST_F(TaskFixture, WaitUntilChecksEveryFrameFromTheNext) {
    bool flag = false, resumed = false;
    app.RunFrame();
    probe->StartCoroutine([](bool& flag, bool& resumed) -> Task {
        co_await WaitUntil([&] { return flag; });
        resumed = true;
    }(flag, resumed));
    app.RunFor(1);
    EXPECT_FALSE(resumed);
    flag = true;
    app.RunFrame();
    EXPECT_TRUE(resumed);
}

TEST_F(TaskFixture, ExceptionIsLoggedAndEndsOnlyThatTask) {
    std::vector<std::string> errors;
    auto prev = Log::SetSink([&](Log::Level l, std::string_view line) {
        if (l == Log::Level::Error) errors.emplace_back(line);
    });
    int n = 0;
    app.RunFrame();
    probe->StartCoroutine(Counter(n));
    probe->StartCoroutine([]() -> Task {
        // Waiting first makes the throw happen while a frame resumes the task, not inside
        // StartCoroutine.
        co_await NextFrame();
        throw std::runtime_error("boom");
    }(), "thrower");
    app.RunFor(0.2);
    // Restored before the assertions, because a failing ASSERT returns at once and would leave a
    // sink that refers to the local errors vector.
    Log::SetSink(prev);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].find("thrower"), std::string::npos);
    EXPECT_NE(errors[0].find("boom"), std::string::npos);
    EXPECT_EQ(probe->RunningTaskCount(), 1u);
    EXPECT_GT(n, 5);
}

TEST_F(TaskFixture, DeactivatingTheObjectStopsItsTasks) {
    int n = 0;
    app.RunFrame();
    probe->StartCoroutine(Counter(n));
    obj->SetActive(false);
    // Counter has run only its first slice, so this is 1 and has to stay 1.
    int at = n;
    app.RunFor(0.2);
    EXPECT_EQ(n, at);
    EXPECT_EQ(probe->RunningTaskCount(), 0u);
}

TEST_F(TaskFixture, EndOfFrameResumesInTheSameFrameAfterUpdates) {
    std::vector<uint64_t> frames;
    app.RunFrame();
    probe->StartCoroutine([](std::vector<uint64_t>& frames) -> Task {
        co_await NextFrame();
        frames.push_back(Time::frameCount());
        co_await EndOfFrame();
        frames.push_back(Time::frameCount());
        // Awaited when the end of the current frame has already been reached, so it waits for the
        // end of the next one. If the first entry is frame 2, the list reads 2, 2, 3.
        co_await EndOfFrame();
        frames.push_back(Time::frameCount());
    }(frames));
    app.RunFor(0.2);
    ASSERT_EQ(frames.size(), 3u);
    EXPECT_EQ(frames[0], frames[1]);
    EXPECT_EQ(frames[2], frames[1] + 1);
}

}  // namespace
