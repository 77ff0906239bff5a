/*
 * Runs the game in an SDL window: SDL events become InputEvents in canvas units, and the world is
 * laid out and drawn when it is marked dirty or a frame is forced. OpenSdlWindow builds the window
 * and gives the main-thread queue a hook that cuts WaitEvents short. PollEvents handles quitting
 * and pausing itself, through Application, and passes pointer, touch, wheel, key and text events
 * to its caller. Window events also mark the world dirty, which is what makes the next Present
 * draw.
 */
#include "platform/media/SdlWindow.h"

#include <SDL.h>

#include <algorithm>
#include <cstring>

#include "platform/Application.h"
#include "platform/Audio.h"
#include "platform/Log.h"
#include "platform/media/MixerAudio.h"
#include "platform/sdl/SdlRaster.h"
#include "platform/sdl/SoftwareFrame.h"
#include "platform/ui/Widgets.h"

namespace rv {

namespace {

// Keys without a case, letters and digits among them, come out as Other; typed characters reach
// the game as SDL_TEXTINPUT instead.
Key MapKey(SDL_Keycode k) {
    switch (k) {
        case SDLK_ESCAPE:
        case SDLK_AC_BACK:
            return Key::Escape;
        case SDLK_TAB:
            return Key::Tab;
        case SDLK_RETURN:
        case SDLK_KP_ENTER:
            return Key::Enter;
        case SDLK_BACKSPACE:
            return Key::Backspace;
        case SDLK_DELETE:
            return Key::Delete;
        case SDLK_LEFT:
            return Key::Left;
        case SDLK_RIGHT:
            return Key::Right;
        case SDLK_UP:
            return Key::Up;
        case SDLK_DOWN:
            return Key::Down;
        case SDLK_HOME:
            return Key::Home;
        case SDLK_END:
            return Key::End;
        case SDLK_SPACE:
            return Key::Space;
        default:
            return Key::Other;
    }
}

// Owns the SDL window and renderer as plain pointers. The constructor is private because it takes
// both handles as valid; Create is the way in and returns null if either cannot be made.
class SdlWindow : public Backend {
public:
    static std::unique_ptr<SdlWindow> Create(const AppOptions& o) {
        if (SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
            Log::Errorf("Cannot open a window: ", SDL_GetError());
            return nullptr;
        }
        // SDL reads this hint when a texture is created, so it has to be set before anything is
        // drawn.
        SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "linear");
        // With the software renderer, keep the window surface in software too: going through a software
        // OpenGL context for it costs frame time and some 90 MB.
        if (const char* driver = SDL_GetHint(SDL_HINT_RENDER_DRIVER);
            driver && std::strcmp(driver, "software") == 0)
            SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
        SDL_Window* w = SDL_CreateWindow(o.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                         o.windowWidth, o.windowHeight,
                                         SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI | SDL_WINDOW_SHOWN);
        if (!w) {
            Log::Errorf("Cannot open a window: ", SDL_GetError());
            return nullptr;
        }
        // With vsync, SDL_RenderPresent waits for the display's refresh, which paces the frames.
        // The software fallback below asks for no vsync.
        SDL_Renderer* r = SDL_CreateRenderer(w, -1, SDL_RENDERER_ACCELERATED | SDL_RENDERER_PRESENTVSYNC);
        if (!r) r = SDL_CreateRenderer(w, -1, SDL_RENDERER_SOFTWARE);
        if (!r) {
            Log::Errorf("Cannot draw in the window: ", SDL_GetError());
            SDL_DestroyWindow(w);
            return nullptr;
        }
        SDL_RendererInfo info{};
        SDL_GetRendererInfo(r, &info);
        Log::Infof("Window ", o.windowWidth, "x", o.windowHeight, ", renderer ", info.name);
        auto b = std::unique_ptr<SdlWindow>(new SdlWindow(w, r));
        // Null is accepted here: the window then runs without sound, and Audio() returns silent_.
        b->audio_ = MixerAudio::Open();
        SDL_StartTextInput();
        // An event type of our own cannot be mistaken for input; PollEvents lets it fall through
        // to its default case.
        b->wakeEvent_ = SDL_RegisterEvents(1);
        return b;
    }
    // The order matters: raster_ was built on the renderer, and the renderer on the window, so
    // each goes before what it depends on.
    ~SdlWindow() override {
        audio_.reset();
        raster_.reset();
        SDL_DestroyRenderer(renderer_);
        SDL_DestroyWindow(window_);
        SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
    }

    bool HasWindow() const override { return true; }

    // Empties SDL's queue and appends to `out` without clearing it, so events keep the order in
    // which they came.
    void PollEvents(std::vector<InputEvent>& out) override {
        SDL_Event e;
        while (SDL_PollEvent(&e)) {
            InputEvent ie;
            switch (e.type) {
                case SDL_QUIT:
                    if (Application::instance) Application::instance->Quit();
                    break;
                case SDL_WINDOWEVENT:
                    // Any window event asks for a redraw, not just a resize: after being covered
                    // or restored, the window may have lost its picture.
                    if (World::Current()) World::Current()->dirty = true;
                    if (Application::instance) {
                        if (e.window.event == SDL_WINDOWEVENT_MINIMIZED)
                            Application::instance->SetPaused(true);
                        if (e.window.event == SDL_WINDOWEVENT_RESTORED)
                            Application::instance->SetPaused(false);
                    }
                    break;
                // The mobile counterpart of minimising and restoring a desktop window.
                case SDL_APP_WILLENTERBACKGROUND:
                    if (Application::instance) Application::instance->SetPaused(true);
                    break;
                case SDL_APP_DIDENTERFOREGROUND:
                    if (Application::instance) Application::instance->SetPaused(false);
                    break;
                case SDL_MOUSEBUTTONDOWN:
                case SDL_MOUSEBUTTONUP:
                    if (e.button.button != SDL_BUTTON_LEFT) break;
                    ie.type = e.type == SDL_MOUSEBUTTONDOWN ? InputEvent::Type::PointerDown
                                                            : InputEvent::Type::PointerUp;
                    ie.position = ToCanvas(e.button.x, e.button.y);
                    out.push_back(ie);
                    break;
                case SDL_MOUSEMOTION:
                    ie.type = InputEvent::Type::PointerMove;
                    ie.position = ToCanvas(e.motion.x, e.motion.y);
                    out.push_back(ie);
                    break;
                case SDL_FINGERDOWN:
                case SDL_FINGERMOTION:
                case SDL_FINGERUP: {
                    int ww, wh;
                    // SDL gives finger positions as fractions of the window, while ToCanvas
                    // expects window coordinates: x = 0.25 in a window 800 wide becomes 200.
                    SDL_GetWindowSize(window_, &ww, &wh);
                    ie.type = e.type == SDL_FINGERDOWN   ? InputEvent::Type::TouchDown
                              : e.type == SDL_FINGERUP ? InputEvent::Type::TouchUp
                                                       : InputEvent::Type::TouchMove;
                    // Finger ids can be any number; a touch screen has few at once, so the low bits tell
                    // them apart.
                    ie.pointerId = int(e.tfinger.fingerId & 0x7fffffff);
                    ie.position = ToCanvas(int(e.tfinger.x * float(ww)), int(e.tfinger.y * float(wh)));
                    out.push_back(ie);
                    break;
                }
                case SDL_MOUSEWHEEL: {
                    int mx, my;
                    // The pointer position is read as the event is handled, in the same window
                    // coordinates as the button events.
                    SDL_GetMouseState(&mx, &my);
                    ie.type = InputEvent::Type::Wheel;
                    ie.position = ToCanvas(mx, my);
                    ie.wheel = {float(e.wheel.x), float(e.wheel.y)};
                    out.push_back(ie);
                    break;
                }
                case SDL_KEYDOWN:
                case SDL_KEYUP:
                    // Auto-repeat is passed on: a held key gives several KeyDown events before its
                    // one KeyUp.
                    ie.type = e.type == SDL_KEYDOWN ? InputEvent::Type::KeyDown : InputEvent::Type::KeyUp;
                    ie.key = MapKey(e.key.keysym.sym);
                    ie.shift = (e.key.keysym.mod & KMOD_SHIFT) != 0;
                    ie.ctrl = (e.key.keysym.mod & KMOD_CTRL) != 0;
                    out.push_back(ie);
                    break;
                case SDL_TEXTINPUT:
                    ie.type = InputEvent::Type::Text;
                    ie.text = e.text.text;
                    out.push_back(ie);
                    break;
                default:
                    break;
            }
        }
    }

    // Skips all work when nothing changed, unless `force` is set; skipped calls do not count in
    // frames_.
    void Present(World& world, bool force) override {
        if (!world.dirty && !force) return;
        int w, h;
        // This size is in pixels and can exceed the window size on a high-DPI display.
        SDL_GetRendererOutputSize(renderer_, &w, &h);
        if (!raster_) raster_ = std::make_unique<SdlRaster>(renderer_);
        // Layout comes before the draw list, which is built from the world that layout has just
        // updated.
        RunLayout(world);
        DrawList list;
        BuildDrawList(world, list);
        raster_->Draw(list, world.CanvasSize(), w, h, kCanvasBackground);
        SDL_RenderPresent(renderer_);
        // Cleared after layout and drawing, so a mark set during those steps does not cause
        // another frame.
        world.dirty = false;
        ++frames_;
    }

    // The null argument leaves the event in the queue for PollEvents. Microseconds are cut down to
    // whole milliseconds, but to no less than 1: 16667 waits up to 16 ms, and 400 waits 1 ms
    // rather than returning at once and spinning.
    void WaitEvents(int64_t timeoutUs) override {
        SDL_WaitEventTimeout(nullptr, int(std::max<int64_t>(1, timeoutUs / 1000)));
    }

    bool SaveScreenshot(World& world, const std::string& path, int w, int h) override {
        return SaveFramePng(world, path, w, h);
    }
    AudioDevice& Audio() override {
        if (audio_) return *audio_;
        return silent_;
    }
    Rect SafeArea() const override { return {0, 0, 1280, 720}; }
    uint64_t FramesDrawn() const override { return frames_; }
    void SetScreenSleep(bool allowed) override {
        if (allowed)
            SDL_EnableScreenSaver();
        else
            SDL_DisableScreenSaver();
    }

    // Lets I/O threads wake the window's event wait.
    void Wake() {
        // SDL_PushEvent may be called from other threads. Only the type matters here; the rest
        // stays zero.
        SDL_Event e{};
        e.type = wakeEvent_;
        SDL_PushEvent(&e);
    }

private:
    SdlWindow(SDL_Window* w, SDL_Renderer* r) : window_(w), renderer_(r) {}

    // Scales window coordinates to output pixels, removes the bars, then moves the origin to the
    // centre and flips y. With a 1600 x 720 window and output and a 1280 x 720 canvas, s =
    // min(1.25, 1) = 1 and ox = 160, so x = 160 gives -640, the canvas's left edge. Points on the
    // bars give values beyond the canvas.
    Vec2 ToCanvas(int x, int y) const {
        // Window coordinates to canvas units (origin at the centre, y up), through the letterbox.
        int ww, wh, ow, oh;
        SDL_GetWindowSize(window_, &ww, &wh);
        SDL_GetRendererOutputSize(renderer_, &ow, &oh);
        // The lower bound of 1 avoids dividing by zero when the window has no size.
        float px = float(x) * float(ow) / float(std::max(ww, 1));
        float py = float(y) * float(oh) / float(std::max(wh, 1));
        Vec2 canvas = World::Current() ? World::Current()->CanvasSize() : Vec2{1280, 720};
        // The smaller ratio lets the whole canvas fit; the other direction gets the bars.
        float s = std::min(float(ow) / canvas.x, float(oh) / canvas.y);
        float ox = (float(ow) - canvas.x * s) / 2, oy = (float(oh) - canvas.y * s) / 2;
        return {(px - ox) / s - canvas.x / 2, canvas.y / 2 - (py - oy) / s};
    }

    SDL_Window* window_;
    SDL_Renderer* renderer_;
    // Made by the first Present that draws, then kept for the renderer's lifetime.
    std::unique_ptr<SdlRaster> raster_;
    std::unique_ptr<MixerAudio> audio_;
    SilentAudio silent_;
    uint64_t frames_ = 0;
    Uint32 wakeEvent_ = 0;
};

}  // namespace

// Application::instance must be set before this is called. The hook holds a plain pointer to the
// window, so it must not run once the window is destroyed.
std::unique_ptr<Backend> OpenSdlWindow(const AppOptions& options) {
    auto w = SdlWindow::Create(options);
    if (!w) return nullptr;
    SdlWindow* raw = w.get();
    Application::instance->mainQueue().SetWakeHook([raw] { raw->Wake(); });
    return w;
}

}  // namespace rv
