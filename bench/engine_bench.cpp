// Engine costs: a frame with many waiting tasks, resuming a task, and how fast the virtual clock runs a
// ten-minute schedule of timers.
#include <benchmark/benchmark.h>

#include <chrono>

#include "platform/Application.h"
#include "platform/Random.h"

using namespace rv;

namespace {

class Owner : public Component {};

AppOptions Quiet() {
    AppOptions o;
    o.configDir = "/tmp/ruvak-bench-engine";
    return o;
}

Task Sleeper(double seconds) { co_await WaitForSeconds(seconds); }

void BM_FrameWith1000WaitingTasks(benchmark::State& state) {
    Application app(Quiet());
    auto* owner = GameObject::Create("owner")->AddComponent<Owner>();
    app.RunFrame();
    for (int i = 0; i < 1000; ++i) owner->StartCoroutine(Sleeper(1e6));
    // Frames one step apart, as on screen (the virtual clock would otherwise jump to the far timer).
    for (auto _ : state) app.RunFrame(app.timeUs() + 16667);
    state.counters["waiting"] = double(app.scheduler().WaitingCount());
}
BENCHMARK(BM_FrameWith1000WaitingTasks);

Task Spinner(uint64_t& n) {
    while (true) {
        ++n;
        co_await NextFrame();
    }
}

// 1,000 tasks resumed every frame; the time per resume is the frame time over 1,000.
void BM_ResumeTask(benchmark::State& state) {
    Application app(Quiet());
    auto* owner = GameObject::Create("owner")->AddComponent<Owner>();
    app.RunFrame();
    uint64_t n = 0;
    for (int i = 0; i < 1000; ++i) owner->StartCoroutine(Spinner(n));
    for (auto _ : state) app.RunFrame();
    state.SetItemsProcessed(int64_t(n));
}
BENCHMARK(BM_ResumeTask);

Task Repeating(double minS, double maxS, uint64_t& fired) {
    while (true) {
        co_await WaitForSeconds(Random::Range(float(minS), float(maxS)));
        ++fired;
    }
}

// 200 tasks with timers between 0.1 s and 10 s, for ten minutes of virtual time.
void BM_VirtualTenMinutes(benchmark::State& state) {
    double simulated = 0, real = 0;
    uint64_t fired = 0;
    for (auto _ : state) {
        Application app(Quiet());
        Random::InitState(7);
        auto* owner = GameObject::Create("owner")->AddComponent<Owner>();
        app.RunFrame();
        for (int i = 0; i < 200; ++i) owner->StartCoroutine(Repeating(0.1, 10, fired));
        auto t0 = std::chrono::steady_clock::now();
        app.RunFor(600);
        real += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        simulated += app.time();
    }
    state.counters["sim_s_per_real_s"] = simulated / real;
    state.counters["timers_fired"] = double(fired);
}
BENCHMARK(BM_VirtualTenMinutes)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
