/*
 * Drives one frame after another over a virtual or a real clock and owns the services that a frame
 * uses. RunFrame asks Plan how far the clock may move, advances it, then takes input, queued
 * actions, pollers, components and tasks through one fixed order. Plan joins the scheduler's next
 * timer, the reasons to step a single frame and the limit that outstanding network work sets on
 * virtual time. Run sleeps between frames in real time, while RunUntil and RunFor stop at a clock
 * time.
 */
#include "platform/Application.h"

#include <algorithm>
#include <thread>

#include "platform/Audio.h"
#include "platform/Backend.h"
#include "platform/Log.h"
#include "platform/Prefs.h"
#include "platform/Random.h"
#include "platform/ui/EventSystem.h"

namespace rv {

Application* Application::instance = nullptr;

// ---- NetActivity -------------------------------------------------------------------------------------

uint64_t NetActivity::Begin(double leadSeconds) {
    uint64_t id = ++nextId_;
    // Both clocks are noted so that LimitUs can turn elapsed real time into permitted virtual
    // time.
    items_[id] = {clock_ ? clock_->NowUs() : 0, Clock::RealNowUs(), int64_t(leadSeconds * 1e6)};
    return id;
}

void NetActivity::Touch(uint64_t id) {
    auto it = items_.find(id);
    if (it == items_.end()) return;
    // Both starts move together and the lead stays as it was; an id that has already ended is
    // ignored.
    it->second.virtualStartUs = clock_ ? clock_->NowUs() : 0;
    it->second.realStartUs = Clock::RealNowUs();
}

void NetActivity::End(uint64_t id) { items_.erase(id); }

std::optional<int64_t> NetActivity::LimitUs() const {
    if (items_.empty()) return std::nullopt;
    int64_t real = Clock::RealNowUs();
    int64_t limit = INT64_MAX;
    // The strictest item wins. Work begun at virtual 10 s with a lead of 2 s allows 12.5 s once
    // half a real second has passed.
    for (auto& [id, it] : items_)
        limit = std::min(limit, it.virtualStartUs + (real - it.realStartUs) + it.leadUs);
    return limit;
}

// ---- Application -------------------------------------------------------------------------------------

Application::Application(AppOptions options) : options_(std::move(options)) {
    if (instance) Log::Error("A second Application was created; the first one stays current");
    if (!instance) instance = this;
    if (!options_.logFile.empty()) Log::SetFile(options_.logFile);
    // The general random source would otherwise start from the same constants at every launch.
    Random::SeedFromSystem();
    if (options_.virtualTime)
        clock_ = std::make_unique<VirtualClock>(options_.frameStepUs);
    else
        clock_ = std::make_unique<RealClock>();
    // net_ keeps a plain pointer, so the clock has to exist by now.
    net_.SetClock(clock_.get());
    scheduler_ = std::make_unique<Scheduler>();
    world_ = std::make_unique<World>();
    world_->SetCanvasSize({1280, 720});
    events_ = std::make_unique<EventSystem>(*world_);
    prefs_ = std::make_unique<Prefs>(options_.configDir);
    backend_ = CreateBackend(options_);
    // CreateBackend gives nothing when no window opens; setting the headless option makes the
    // second call take its headless branch.
    if (!backend_ && !options_.headless) {
        Log::Error("No window could be opened; running without one");
        options_.headless = true;
        backend_ = CreateBackend(options_);
    }
}

Application::~Application() {
    // Background work first (it may use the fonts, which outlive no application), then the objects (their
    // tasks and destructors may still use the services), then the services.
    worker_.reset();
    world_->DestroyAll();
    prefs_->Save();
    backend_.reset();
    events_.reset();
    world_.reset();
    scheduler_.reset();
    if (instance == this) instance = nullptr;
}

AudioDevice& Application::audio() {
    if (backend_) return backend_->Audio();
    static SilentAudio silent;
    return silent;
}

void Application::SetBackend(std::unique_ptr<Backend> b) { backend_ = std::move(b); }

void Application::SetScreenSleep(bool allowed) {
    if (backend_) backend_->SetScreenSleep(allowed);
}

void Application::RegisterScene(const std::string& name, SceneFactory factory) {
    sceneFactories_[name] = std::move(factory);
}

void Application::LoadScene(const std::string& name) {
    // Refusing unknown names here lets ApplySceneChange index the factories without inserting an
    // empty one.
    if (!sceneFactories_.count(name)) {
        Log::Errorf("Unknown scene '", name, "'");
        return;
    }
    // Of several requests in one frame, the last one wins.
    pendingScene_ = name;
    if (!inFrame_) ApplySceneChange();
}

void Application::ApplySceneChange() {
    if (!pendingScene_) return;
    std::string name = *pendingScene_;
    // Cleared before the factory runs, so that a LoadScene made by the factory or a callback
    // survives as a new request; within a frame it waits for the end of the next one.
    pendingScene_.reset();
    world_->DestroySceneObjects();
    activeScene_ = name;
    Log::Infof("Scene '", name, "'");
    sceneFactories_[name]();
    world_->dirty = true;
    for (auto& cb : sceneLoaded) cb(name);
}

void Application::SetPaused(bool paused) {
    if (paused_ == paused) return;
    paused_ = paused;
    Log::Infof(paused ? "Application paused" : "Application resumed");
    world_->BroadcastPause(paused);
}

int Application::AddPoller(Poller p) {
    // Ids rise from 1 and are not reused, so a stale id cannot remove a newer poller.
    int id = ++nextPoller_;
    pollers_[id] = std::move(p);
    return id;
}

void Application::RemovePoller(int id) { pollers_.erase(id); }

FramePlan Application::Plan() const {
    FramePlan plan;
    plan.nextTimerUs = scheduler_->NextTimerUs();
    // A component made between frames starts in the next one: virtual time may not jump past that frame
    // to a later timer first, or what its Start sends would go out a whole timer late.
    plan.frameWork =
        scheduler_->HasFrameWork() || framesRequested_ || events_->HasPending() || world_->StartsDue();
    plan.networkLimitUs = net_.LimitUs();
    return plan;
}

void Application::WaitForNetwork() {
    // Virtual time has caught up with outstanding network work: give the network real time.
    for (auto& [id, p] : pollers_) p();
    // The limit grows with real time, so this short wait also lets virtual time move on; it is
    // skipped when an action is already queued.
    if (mainQueue_.Empty()) mainQueue_.Wait(std::chrono::microseconds(500));
}

void Application::RunFrame(std::optional<int64_t> untilUs) {
    // While this is set, LoadScene only stores its request, so objects are not replaced in the
    // middle of a frame.
    inFrame_ = true;
    FramePlan plan = Plan();
    plan.untilUs = untilUs;
    if (clock_->IsVirtual() && plan.networkLimitUs && *plan.networkLimitUs <= clock_->NowUs()) {
        WaitForNetwork();
        // The pollers may have ended network work or made new tasks due, so the earlier plan is
        // stale.
        plan = Plan();
        plan.untilUs = untilUs;
    }
    // Cleared after Plan has read it and before components run, so a request made during this
    // frame counts for the next.
    framesRequested_ = false;
    int64_t prev = nowUs_;
    nowUs_ = clock_->NextFrame(plan);
    // The first frame has no earlier one to measure from, so its delta is 0.
    deltaTime_ = frame_ == 0 ? 0.f : float(double(nowUs_ - prev) / 1e6);
    ++frame_;
    scheduler_->SetFrame(nowUs_, frame_);

    Input::BeginFrame();
    std::vector<InputEvent> evs;
    if (backend_) backend_->PollEvents(evs);
    events_->Process(evs);
    mainQueue_.Drain();
    // Runs over a copy, so a poller may add or remove pollers; one removed during the loop still
    // runs this time.
    for (auto& [id, p] : std::map<int, Poller>(pollers_)) p();

    world_->StartPending();
    world_->UpdateAll();
    scheduler_->RunDue();
    world_->LateUpdateAll();
    scheduler_->RunEndOfFrame();
    prefs_->Save();
    if (backend_) backend_->Present(*world_, false);
    world_->FlushDestroyed();
    ApplySceneChange();
    inFrame_ = false;
}

int Application::Run() {
    // When the frame being run began, in real time: frames that follow each other start a frame step apart.
    int64_t lastFrameReal = Clock::RealNowUs();
    while (!quit_) {
        RunFrame();
        if (quit_ || clock_->IsVirtual() || !backend_) continue;
        // Real time: sleep until the next thing is due; at most one frame step while something moves.
        FramePlan plan = Plan();
        int64_t now = Clock::RealNowUs();
        int64_t wait;
        if (plan.frameWork || net_.Busy()) {
            // Time already spent counts towards the step: with a step of 16000 and 5000 used,
            // 11000 remain. Busy network work cuts that to 2000 so that transfers are polled
            // often.
            wait = std::max<int64_t>(0, options_.frameStepUs - (now - lastFrameReal));
            if (net_.Busy()) wait = std::min<int64_t>(wait, 2000);
        } else if (plan.nextTimerUs) {
            // An overdue timer gives 0, and a distant one is capped at half a second.
            wait = std::clamp<int64_t>(*plan.nextTimerUs - clock_->NowUs(), 0, 500000);
        } else {
            wait = 500000;
        }
        if (wait > 0) backend_->WaitEvents(wait);
        lastFrameReal = Clock::RealNowUs();
    }
    return exitCode_;
}

bool Application::RunUntil(const std::function<bool()>& condition, double maxSeconds) {
    int64_t end = clock_->NowUs() + int64_t(maxSeconds * 1e6);
    // A condition that already holds costs no frame.
    if (condition()) return true;
    while (clock_->NowUs() < end && !quit_) {
        // Passing the end keeps a virtual clock from jumping to a timer beyond it.
        RunFrame(end);
        if (condition()) return true;
    }
    return condition();
}

void Application::RunFor(double seconds) {
    int64_t end = clock_->NowUs() + int64_t(seconds * 1e6);
    while (clock_->NowUs() < end && !quit_) RunFrame(end);
}

}  // namespace rv
