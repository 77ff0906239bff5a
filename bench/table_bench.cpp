// The offline table in a real window: frame time while the cards are dealt, CPU use while the table waits for
// the user's bid, and resident memory. Meant for the SDL backend with software rendering at 1280x720:
//   SDL_RENDER_DRIVER=software xvfb-run -a -s "-screen 0 1280x720x24" bench_table
// Prints one line per figure and a closing JSON line. Exits non-zero when the table cannot be driven.
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/Application.h"
#include "platform/Backend.h"
#include "platform/TestDriver.h"
#include "platform/media/SdlMedia.h"
#include "screens/GameScenes.h"
#include "singleplayer/SinglePlayerGameManager.h"

using namespace rv;
using Wall = std::chrono::steady_clock;

namespace {

double Seconds(Wall::duration d) {
    return std::chrono::duration<double>(d).count();
}

double CpuSeconds() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
           double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

long StatusKb(const char* key) {
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind(key, 0) == 0) return std::atol(line.c_str() + std::string(key).size());
    return -1;
}

double Percentile(std::vector<double> v, double p) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    size_t i = std::min(v.size() - 1, size_t(p * double(v.size() - 1) + 0.5));
    return v[i];
}

// One pass of the application's real-time loop: a frame, then a sleep until the next thing is due (at most a
// frame step while something moves). Returns how long the frame itself took.
double Step(Application& app) {
    auto t0 = Wall::now();
    app.RunFrame();
    double work = Seconds(Wall::now() - t0);
    bool moving = app.scheduler().HasFrameWork();
    double wait = moving ? std::max(0.0, 1.0 / 60 - work) : 0.05;
    if (!moving)
        if (auto next = app.scheduler().NextTimerUs())
            wait = std::clamp(double(*next - app.timeUs()) / 1e6, 0.0, 0.5);
    if (app.backend()) app.backend()->WaitEvents(int64_t(wait * 1e6));
    return work;
}

}  // namespace

int main() {
    setenv("SDL_RENDER_DRIVER", "software", 0);
    setenv("SDL_FRAMEBUFFER_ACCELERATION", "0", 0);
    UseSdlMedia();
    AppOptions o;
    o.headless = false;
    o.virtualTime = false;
    o.configDir = "/tmp/ruvak-bench-table";
    Application app(o);
    if (!app.backend() || !app.backend()->HasWindow()) {
        std::fprintf(stderr, "bench_table needs a display (run it under xvfb-run)\n");
        return 1;
    }
    RegisterGameScenes(app);
    app.LoadScene("SinglePlayer");
    TestDriver driver(app);
    for (int i = 0; i < 5; ++i)
        Step(app);
    if (!driver.Click("Play")) {
        std::fprintf(stderr, "no Play button: %s\n", driver.lastError().c_str());
        return 1;
    }

    // The deal: every frame from the first card of the deal until the user's hand is sorted.
    using State = BaseGameController::GameState;
    auto* mgr = SinglePlayerGameManager::Instance;
    std::vector<double> dealFrames;
    auto until = Wall::now() + std::chrono::seconds(60);
    uint64_t drawnBefore = app.backend()->FramesDrawn();
    while (Wall::now() < until && mgr->State != State::BetSelection) {
        double work = Step(app);
        if (mgr->State == State::StartingCardDistribution) dealFrames.push_back(work * 1000);
    }
    uint64_t drawnDuringDeal = app.backend()->FramesDrawn() - drawnBefore;

    // Waiting for the user's bid: nothing moves, so nothing should be drawn and the process should sleep.
    until = Wall::now() + std::chrono::seconds(60);
    while (Wall::now() < until && !driver.Visible("BetUI"))
        Step(app);
    if (!driver.Visible("BetUI")) {
        std::fprintf(stderr, "the table never asked for the user's bid\n");
        return 1;
    }
    for (int i = 0; i < 30; ++i)
        Step(app);  // let the panel's first frames pass
    const double idleSpan = 10;
    uint64_t drawnIdleBefore = app.backend()->FramesDrawn();
    double cpu0 = CpuSeconds();
    auto w0 = Wall::now();
    while (Seconds(Wall::now() - w0) < idleSpan)
        Step(app);
    double idleCpu = (CpuSeconds() - cpu0) / Seconds(Wall::now() - w0) * 100;
    uint64_t drawnIdle = app.backend()->FramesDrawn() - drawnIdleBefore;

    long rssKb = StatusKb("VmRSS:"), peakKb = StatusKb("VmHWM:");
    double median = Percentile(dealFrames, 0.5), p99 = Percentile(dealFrames, 0.99);
    double worst = dealFrames.empty() ? 0 : *std::max_element(dealFrames.begin(), dealFrames.end());
    // Frames that miss a 60 Hz display's refresh.
    auto late =
        std::count_if(dealFrames.begin(), dealFrames.end(), [](double ms) { return ms > 1000.0 / 60; });
    std::printf("deal frames: %zu measured, %llu drawn, %lld over 16.7 ms\n", dealFrames.size(),
                (unsigned long long)drawnDuringDeal, (long long)late);
    std::printf("deal frame time: median %.2f ms, p99 %.2f ms, max %.2f ms\n", median, p99, worst);
    std::printf("waiting for the user: %.2f%% of one core over %.0f s, %llu frames drawn\n", idleCpu,
                idleSpan, (unsigned long long)drawnIdle);
    std::printf("resident memory: %.1f MB (peak %.1f MB)\n", double(rssKb) / 1024, double(peakKb) / 1024);
    std::printf(
        "{\"deal_frame_ms_median\": %.3f, \"deal_frame_ms_p99\": %.3f, \"deal_frame_ms_max\": %.3f, "
        "\"deal_frames_over_16_7_ms\": %lld, \"idle_cpu_percent\": %.3f, \"idle_frames_drawn\": %llu, "
        "\"rss_mb\": %.1f, \"peak_rss_mb\": %.1f}\n",
        median, p99, worst, (long long)late, idleCpu, (unsigned long long)drawnIdle, double(rssKb) / 1024,
        double(peakKb) / 1024);
    return 0;
}
