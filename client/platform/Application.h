// The application: the frame loop and the engine services it owns. Main thread only, except mainQueue().
//
// Each frame: the clock moves on; input is read and dispatched; actions handed over by I/O threads run;
// pollers (HTTP) run; new components start; every component updates; due tasks resume; late updates;
// end-of-frame tasks; the frame is drawn when something changed; destroyed objects are freed; a requested
// scene change takes effect.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/BackgroundWorker.h"
#include "platform/Clock.h"
#include "platform/GameObject.h"
#include "platform/MainThreadQueue.h"
#include "platform/Scheduler.h"

namespace rv {

class Backend;
class EventSystem;
class Prefs;
class AudioDevice;

struct AppOptions {
    bool headless = true;
    bool virtualTime = true;
    // One frame: the virtual clock's step, and in real time the shortest frame while something moves.
    int64_t frameStepUs = kFrameStepUs;
    std::string configDir;  // empty: the user's config folder
    std::string logFile;    // empty: none
    int windowWidth = 1280;
    int windowHeight = 720;
    std::string title = "Ruvak";
};

// Keeps virtual time from running ahead of outstanding network work by more than its allowance.
class NetActivity {
public:
    // Registers work that began now; virtual time may then lead real time (since now) by `leadSeconds`.
    uint64_t Begin(double leadSeconds);
    // Progress was made: the real-time reference restarts from now.
    void Touch(uint64_t id);
    void End(uint64_t id);
    bool Busy() const { return !items_.empty(); }
    // The latest virtual time allowed now, if any work is outstanding.
    std::optional<int64_t> LimitUs() const;
    void SetClock(const Clock* c) { clock_ = c; }

private:
    struct Item {
        int64_t virtualStartUs;
        int64_t realStartUs;
        int64_t leadUs;
    };
    const Clock* clock_ = nullptr;
    uint64_t nextId_ = 0;
    std::map<uint64_t, Item> items_;
};

class Application {
public:
    explicit Application(AppOptions options = {});
    ~Application();
    Application(const Application&) = delete;
    Application& operator=(const Application&) = delete;

    static Application* instance;
    static Application& Get() { return *instance; }

    const AppOptions& options() const { return options_; }
    World& world() { return *world_; }
    Scheduler& scheduler() { return *scheduler_; }
    Clock& clock() { return *clock_; }
    VirtualClock* virtualClock() { return dynamic_cast<VirtualClock*>(clock_.get()); }
    MainThreadQueue& mainQueue() { return mainQueue_; }
    BackgroundWorker& worker() { return *worker_; }
    NetActivity& net() { return net_; }
    EventSystem& events() { return *events_; }
    Prefs& prefs() { return *prefs_; }
    // The running application's stored preferences; none without an application (some unit tests).
    static Prefs* StoredPrefs() { return instance ? &instance->prefs() : nullptr; }
    AudioDevice& audio();
    Backend* backend() { return backend_.get(); }
    void SetBackend(std::unique_ptr<Backend> b);
    // Keeps the display awake (false) or lets it sleep as usual (true).
    void SetScreenSleep(bool allowed);

    // Scenes are built by name by registered factories.
    using SceneFactory = std::function<void()>;
    void RegisterScene(const std::string& name, SceneFactory factory);
    bool HasScene(const std::string& name) const { return sceneFactories_.count(name) > 0; }
    // Takes effect at the end of the current frame (or at once when called outside a frame).
    void LoadScene(const std::string& name);
    const std::string& activeScene() const { return activeScene_; }
    // Called after every scene change with the new scene's name.
    std::vector<std::function<void(const std::string&)>> sceneLoaded;

    // Pollers run once per frame on the main thread (the HTTP client drives its transfers here).
    using Poller = std::function<void()>;
    int AddPoller(Poller p);
    void RemovePoller(int id);

    // The backend reports going to the background and back; every active component hears of it once per
    // change.
    void SetPaused(bool paused);
    bool paused() const { return paused_; }

    // Per-frame work outside tasks (an active animation, pending input) keeps the virtual clock stepping.
    void RequestFrames() { framesRequested_ = true; }

    // Time of the current frame.
    double time() const { return double(nowUs_) / 1e6; }
    int64_t timeUs() const { return nowUs_; }
    float deltaTime() const { return deltaTime_; }
    uint64_t frameCount() const { return frame_; }

    // Runs one frame; a virtual clock does not pass `untilUs` when given.
    void RunFrame(std::optional<int64_t> untilUs = std::nullopt);
    // Runs frames until Quit().
    int Run();
    void Quit(int code = 0) {
        quit_ = true;
        exitCode_ = code;
    }
    bool quitRequested() const { return quit_; }
    // Runs frames until `condition` holds or `maxSeconds` of clock time pass; true if it held.
    bool RunUntil(const std::function<bool()>& condition, double maxSeconds);
    // Runs frames for `seconds` of clock time.
    void RunFor(double seconds);

private:
    void ApplySceneChange();
    FramePlan Plan() const;
    void WaitForNetwork();

    AppOptions options_;
    std::unique_ptr<BackgroundWorker> worker_ = std::make_unique<BackgroundWorker>();
    std::unique_ptr<Clock> clock_;
    std::unique_ptr<Scheduler> scheduler_;
    std::unique_ptr<World> world_;
    std::unique_ptr<EventSystem> events_;
    std::unique_ptr<Prefs> prefs_;
    std::unique_ptr<Backend> backend_;
    MainThreadQueue mainQueue_;
    NetActivity net_;
    std::map<std::string, SceneFactory> sceneFactories_;
    std::string activeScene_;
    std::optional<std::string> pendingScene_;
    std::map<int, Poller> pollers_;
    int nextPoller_ = 0;
    int64_t nowUs_ = 0;
    float deltaTime_ = 0;
    uint64_t frame_ = 0;
    bool inFrame_ = false;
    bool framesRequested_ = false;
    bool quit_ = false;
    bool paused_ = false;
    int exitCode_ = 0;
};

// Shorthands for the running application's frame clock.
struct Time {
    static double time() { return Application::instance ? Application::instance->time() : 0; }
    static float deltaTime() { return Application::instance ? Application::instance->deltaTime() : 0; }
    static uint64_t frameCount() { return Application::instance ? Application::instance->frameCount() : 0; }
};

}  // namespace rv
