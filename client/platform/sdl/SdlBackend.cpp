// The SDL2 backend (window, input, sound) and the headless backend; both draw screenshots in software.
#include <SDL.h>
#include <SDL_image.h>
#include <SDL_mixer.h>
#include <SDL_ttf.h>

#include <algorithm>
#include <cstring>
#include <map>

#include "platform/Application.h"
#include "platform/Audio.h"
#include "platform/Backend.h"
#include "platform/Log.h"
#include "platform/Resources.h"
#include "platform/sdl/SdlRaster.h"
#include "platform/ui/Behaviours.h"
#include "platform/ui/Widgets.h"

namespace rv {

namespace {

const Color kBackground{0.05f, 0.09f, 0.07f, 1};

// Lays out and draws the world with a renderer of its own on the given surface, so it needs no
// window. It does not clear world.dirty itself, so a pending window frame is still due.
bool RenderToSurface(World& world, SDL_Surface* surf) {
    SDL_Renderer* r = SDL_CreateSoftwareRenderer(surf);
    if (!r) {
        Log::Errorf("Software renderer: ", SDL_GetError());
        return false;
    }
    {
        // The inner scope ends the raster's life before the renderer it was given is destroyed.
        SdlRaster raster(r);
        RunLayout(world);
        DrawList list;
        BuildDrawList(world, list);
        raster.Draw(list, world.CanvasSize(), surf->w, surf->h, kBackground);
        SDL_RenderPresent(r);
    }
    SDL_DestroyRenderer(r);
    return true;
}

// The size is that of the image in pixels, independent of any window. False means that the
// surface, the renderer or the file could not be made.
bool Screenshot(World& world, const std::string& path, int w, int h) {
    SDL_Surface* surf = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_ABGR8888);
    if (!surf) return false;
    bool ok = RenderToSurface(world, surf) && IMG_SavePNG(surf, path.c_str()) == 0;
    if (!ok) Log::Errorf("Cannot write screenshot ", path, ": ", SDL_GetError());
    SDL_FreeSurface(surf);
    return ok;
}

// ---- sound -------------------------------------------------------------------------------------------

class MixerAudio : public AudioDevice {
public:
    static std::unique_ptr<MixerAudio> Open() {
        if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
            Log::Errorf("No sound: ", SDL_GetError());
            return nullptr;
        }
        // Opens 16-bit mono sound at 44,100 Hz. ChunkFor passes samples on without converting
        // them, so clips must already be in this format. The buffer of 1024 samples lasts about 23
        // ms.
        if (Mix_OpenAudio(44100, AUDIO_S16SYS, 1, 1024) != 0) {
            Log::Errorf("No sound: ", Mix_GetError());
            SDL_QuitSubSystem(SDL_INIT_AUDIO);
            return nullptr;
        }
        // ChannelFor counts modulo the same 16; change both together.
        Mix_AllocateChannels(16);
        return std::unique_ptr<MixerAudio>(new MixerAudio());
    }
    ~MixerAudio() override {
        // Playback stops first because the channels still read the chunks. The clips that own the
        // samples go after this body, with chunks_.
        Mix_HaltChannel(-1);
        for (auto& [p, c] : chunks_) Mix_FreeChunk(c.chunk);
        Mix_CloseAudio();
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
    }
    void Play(const std::shared_ptr<const AudioClip>& clip, const std::string& source, float volume) override {
        // Comes before the checks, so a request without a clip or samples is recorded too.
        Record(clip ? clip->name : std::string(), source, volume);
        if (!clip || clip->samples.empty()) return;
        Mix_Chunk* chunk = ChunkFor(clip);
        if (!chunk) return;
        int ch = ChannelFor(source);
        // Set before playing so the sound does not start at the channel's previous volume. A
        // volume of 0.5 gives 64 of 128, and values outside 0 to 1 are clamped.
        Mix_Volume(ch, int(std::clamp(volume, 0.f, 1.f) * MIX_MAX_VOLUME));
        // Plays once. A sound still running on this channel is replaced, so a source restarts
        // instead of overlapping itself.
        Mix_PlayChannel(ch, chunk, 0);
    }
    void Stop(const std::string& source) override {
        if (auto it = channels_.find(source); it != channels_.end()) Mix_HaltChannel(it->second);
    }

private:
    MixerAudio() = default;
    struct Chunk {
        std::shared_ptr<const AudioClip> clip;  // keeps the samples alive for the chunk
        Mix_Chunk* chunk;
    };
    // Makes one chunk per clip and keeps it until the device closes. The address can serve as key
    // because the stored shared pointer keeps the clip alive, so no other clip can take that
    // address.
    Mix_Chunk* ChunkFor(const std::shared_ptr<const AudioClip>& clip) {
        if (auto it = chunks_.find(clip.get()); it != chunks_.end()) return it->second.chunk;
        // The mixer uses the samples in place and does not copy them. The length is in bytes:
        // 44,100 samples make 88,200.
        Mix_Chunk* c = Mix_QuickLoad_RAW(reinterpret_cast<Uint8*>(const_cast<int16_t*>(clip->samples.data())),
                                         Uint32(clip->samples.size() * sizeof(int16_t)));
        if (c) chunks_[clip.get()] = {clip, c};
        return c;
    }
    // A source keeps its channel once it has one, which lets Stop find it again. The first 16
    // sources get channels 0 to 15; the 17th computes 16 % 16 and shares channel 0.
    int ChannelFor(const std::string& source) {
        if (auto it = channels_.find(source); it != channels_.end()) return it->second;
        int ch = int(channels_.size()) % 16;
        channels_[source] = ch;
        return ch;
    }
    std::map<const AudioClip*, Chunk> chunks_;
    std::map<std::string, int> channels_;
};

// ---- headless ----------------------------------------------------------------------------------------

class HeadlessBackend : public Backend {
public:
    bool HasWindow() const override { return false; }
    void PollEvents(std::vector<InputEvent>&) override {}
    // Nothing is drawn, but the mark is cleared as after a real frame.
    void Present(World& world, bool) override { world.dirty = false; }
    // There are no window events to wait for, so the wait is on the main-thread queue. Without an
    // application it returns at once.
    void WaitEvents(int64_t timeoutUs) override {
        if (Application::instance)
            Application::instance->mainQueue().Wait(std::chrono::microseconds(timeoutUs));
    }
    bool SaveScreenshot(World& world, const std::string& path, int w, int h) override {
        return Screenshot(world, path, w, h);
    }
    AudioDevice& Audio() override { return audio_; }
    Rect SafeArea() const override { return {0, 0, 1280, 720}; }
    uint64_t FramesDrawn() const override { return 0; }

private:
    SilentAudio audio_;
};

// ---- window ------------------------------------------------------------------------------------------

Key MapKey(SDL_Keycode k) {
    switch (k) {
        // The Android back button acts as Escape.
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
        // Typed characters are not lost here: they arrive separately as text events.
        default:
            return Key::Other;
    }
}

class SdlBackend : public Backend {
public:
    static std::unique_ptr<SdlBackend> Create(const AppOptions& o) {
        if (SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
            Log::Errorf("Cannot open a window: ", SDL_GetError());
            return nullptr;
        }
        // SDL reads this hint when a texture is created, so it is set before anything is drawn.
        SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "linear");
        // With the software renderer, keep the window surface in software too: going through a software
        // OpenGL context for it costs frame time and some 90 MB.
        if (const char* driver = SDL_GetHint(SDL_HINT_RENDER_DRIVER); driver && std::strcmp(driver, "software") == 0)
            SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
        SDL_Window* w = SDL_CreateWindow(o.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                         o.windowWidth, o.windowHeight,
                                         SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI | SDL_WINDOW_SHOWN);
        if (!w) {
            Log::Errorf("Cannot open a window: ", SDL_GetError());
            return nullptr;
        }
        // Tries a hardware renderer synchronised to the display first and falls back to the
        // software one, so a missing GPU driver does not prevent a start.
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
        auto b = std::unique_ptr<SdlBackend>(new SdlBackend(w, r));
        // May be null when no sound device opens. The game then runs on, and Audio() hands out the
        // silent device.
        b->audio_ = MixerAudio::Open();
        // Without this SDL sends no text events.
        SDL_StartTextInput();
        // Reserves an event type of its own for Wake().
        b->wakeEvent_ = SDL_RegisterEvents(1);
        return b;
    }
    ~SdlBackend() override {
        // Members would be destroyed only after this body, so they are reset by hand: the raster
        // must go before its renderer, and the renderer before its window.
        audio_.reset();
        raster_.reset();
        SDL_DestroyRenderer(renderer_);
        SDL_DestroyWindow(window_);
        SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
    }

    bool HasWindow() const override { return true; }

    // Empties SDL's queue, turning pointer, touch, wheel, key and text events into input for the
    // caller. Quit, window and background events act on the application or world directly and add
    // nothing to the list.
    void PollEvents(std::vector<InputEvent>& out) override {
        SDL_Event e;
        while (SDL_PollEvent(&e)) {
            InputEvent ie;
            switch (e.type) {
                case SDL_QUIT:
                    if (Application::instance) Application::instance->Quit();
                    break;
                case SDL_WINDOWEVENT:
                    // Any window event asks for a redraw, since showing, uncovering or resizing
                    // can invalidate what is on screen.
                    if (World::Current()) World::Current()->dirty = true;
                    if (Application::instance) {
                        if (e.window.event == SDL_WINDOWEVENT_MINIMIZED) Application::instance->SetPaused(true);
                        if (e.window.event == SDL_WINDOWEVENT_RESTORED) Application::instance->SetPaused(false);
                    }
                    break;
                case SDL_APP_WILLENTERBACKGROUND:
                    if (Application::instance) Application::instance->SetPaused(true);
                    break;
                case SDL_APP_DIDENTERFOREGROUND:
                    if (Application::instance) Application::instance->SetPaused(false);
                    break;
                case SDL_MOUSEBUTTONDOWN:
                case SDL_MOUSEBUTTONUP:
                    // Leaves the switch, so other mouse buttons produce no input.
                    if (e.button.button != SDL_BUTTON_LEFT) break;
                    ie.type = e.type == SDL_MOUSEBUTTONDOWN ? InputEvent::Type::PointerDown : InputEvent::Type::PointerUp;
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
                    // Finger positions are fractions of the window, so they are scaled by its size
                    // before ToCanvas: 0.5 in a window 800 wide is 400.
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
                    // The position is taken from the current mouse state, so the receiver can tell
                    // what lies under the pointer.
                    SDL_GetMouseState(&mx, &my);
                    ie.type = InputEvent::Type::Wheel;
                    ie.position = ToCanvas(mx, my);
                    ie.wheel = {float(e.wheel.x), float(e.wheel.y)};
                    out.push_back(ie);
                    break;
                }
                case SDL_KEYDOWN:
                case SDL_KEYUP:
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

    void Present(World& world, bool force) override {
        // Skips the work when nothing has changed, unless the caller forces a frame; skipped calls
        // are not counted in frames_.
        if (!world.dirty && !force) return;
        int w, h;
        // Asks for the size in output pixels, which can differ from the window size on high-DPI
        // screens.
        SDL_GetRendererOutputSize(renderer_, &w, &h);
        // Made on the first frame and kept for later ones.
        if (!raster_) raster_ = std::make_unique<SdlRaster>(renderer_);
        RunLayout(world);
        DrawList list;
        BuildDrawList(world, list);
        raster_->Draw(list, world.CanvasSize(), w, h, kBackground);
        SDL_RenderPresent(renderer_);
        // Cleared after layout and drawing, so a mark set during them does not cause another
        // frame.
        world.dirty = false;
        ++frames_;
    }

    void WaitEvents(int64_t timeoutUs) override {
        // SDL counts in milliseconds: 16,667 becomes 16, and 500 would become 0 and return at
        // once, so the least is 1. Passing no event leaves the one that arrived in the queue for
        // PollEvents.
        SDL_WaitEventTimeout(nullptr, int(std::max<int64_t>(1, timeoutUs / 1000)));
    }

    bool SaveScreenshot(World& world, const std::string& path, int w, int h) override {
        return Screenshot(world, path, w, h);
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
        // The event carries nothing and PollEvents drops it in its default case; its arrival alone
        // ends the wait. SDL allows pushing events from other threads.
        SDL_Event e{};
        e.type = wakeEvent_;
        SDL_PushEvent(&e);
    }

private:
    SdlBackend(SDL_Window* w, SDL_Renderer* r) : window_(w), renderer_(r) {}

    Vec2 ToCanvas(int x, int y) const {
        // Window coordinates to canvas units (origin at the centre, y up), through the letterbox.
        int ww, wh, ow, oh;
        SDL_GetWindowSize(window_, &ww, &wh);
        SDL_GetRendererOutputSize(renderer_, &ow, &oh);
        // Window units become output pixels first. The lower bound of 1 avoids dividing by zero.
        float px = float(x) * float(ow) / float(std::max(ww, 1));
        float py = float(y) * float(oh) / float(std::max(wh, 1));
        Vec2 canvas = World::Current() ? World::Current()->CanvasSize() : Vec2{1280, 720};
        // The smaller ratio fits the whole canvas, and the rest becomes equal bars. With 1600x720
        // output and a 1280x720 canvas, s is 1 and ox is 160, so the pixel (160, 0) maps to (-640,
        // 360), the top left corner.
        float s = std::min(float(ow) / canvas.x, float(oh) / canvas.y);
        float ox = (float(ow) - canvas.x * s) / 2, oy = (float(oh) - canvas.y * s) / 2;
        return {(px - ox) / s - canvas.x / 2, canvas.y / 2 - (py - oy) / s};
    }

    SDL_Window* window_;
    SDL_Renderer* renderer_;
    std::unique_ptr<SdlRaster> raster_;
    std::unique_ptr<MixerAudio> audio_;
    SilentAudio silent_;
    uint64_t frames_ = 0;
    Uint32 wakeEvent_ = 0;
};

// Lives as long as the program, because TextMetrics is given its address.
TtfMetrics g_ttfMetrics;

}  // namespace

// Returns null if the window cannot be made. With a window, Application::instance must already be
// set, as its queue is used without a check.
std::unique_ptr<Backend> CreateBackend(const AppOptions& options) {
    // Text is measured with the real fonts in every mode, so layout is the same headless and in a window.
    if (FontCache::Get().Ready()) TextMetrics::Set(&g_ttfMetrics);
    if (options.headless) return std::make_unique<HeadlessBackend>();
    auto b = SdlBackend::Create(options);
    if (!b) return nullptr;
    SdlBackend* raw = b.get();
    // A window waits on SDL's events rather than on this queue, so posted work needs the hook to
    // wake it. The hook holds a plain pointer and does not keep the backend alive.
    Application::instance->mainQueue().SetWakeHook([raw] { raw->Wake(); });
    return b;
}

// ---- image codec ------------------------------------------------------------------------------------

namespace ImageCodec {

namespace {
// Takes over the surface and frees it on every path. Null passes straight through, so loaders can
// hand over their result unchecked.
std::shared_ptr<Bitmap> FromSurface(SDL_Surface* s) {
    if (!s) return nullptr;
    SDL_Surface* conv = SDL_ConvertSurfaceFormat(s, SDL_PIXELFORMAT_ABGR8888, 0);
    SDL_FreeSurface(s);
    if (!conv) return nullptr;
    auto bmp = std::make_shared<Bitmap>(conv->w, conv->h);
    // Copied row by row because a surface's rows may be padded, while the bitmap's are packed at
    // four bytes per pixel.
    for (int y = 0; y < conv->h; ++y)
        std::memcpy(&bmp->pixels[size_t(y) * size_t(conv->w)], static_cast<Uint8*>(conv->pixels) + y * conv->pitch,
                    size_t(conv->w) * 4);
    SDL_FreeSurface(conv);
    return bmp;
}

// Wraps the bitmap's pixels without copying them, so the bitmap must outlive the surface. Freeing
// the surface leaves the pixels alone.
SDL_Surface* ToSurface(const Bitmap& bmp) {
    return SDL_CreateRGBSurfaceWithFormatFrom(const_cast<uint32_t*>(bmp.pixels.data()), bmp.width, bmp.height, 32,
                                              bmp.width * 4, SDL_PIXELFORMAT_ABGR8888);
}

std::string Save(const Bitmap& bmp, bool jpeg, int quality) {
    SDL_Surface* s = ToSurface(bmp);
    if (!s) return {};
    // The memory stream cannot grow, so room is reserved up front: 100x100 pixels get 50,000 +
    // 4,096 bytes, more than the 40,000 of raw pixels.
    std::vector<char> buf(size_t(bmp.width) * size_t(bmp.height) * 5 + 4096);
    SDL_RWops* rw = SDL_RWFromMem(buf.data(), int(buf.size()));
    // The 0 keeps the stream open after saving, because its position is read next to learn the
    // encoded length.
    int rc = jpeg ? IMG_SaveJPG_RW(s, rw, 0, quality) : IMG_SavePNG_RW(s, rw, 0);
    Sint64 n = SDL_RWtell(rw);
    SDL_RWclose(rw);
    SDL_FreeSurface(s);
    // An empty string means failure.
    if (rc != 0 || n <= 0) return {};
    return std::string(buf.data(), size_t(n));
}
}  // namespace

std::shared_ptr<Bitmap> LoadFile(const std::string& path) { return FromSurface(IMG_Load(path.c_str())); }

std::shared_ptr<Bitmap> Decode(const std::string& bytes) {
    SDL_RWops* rw = SDL_RWFromConstMem(bytes.data(), int(bytes.size()));
    // The 1 lets the loader close the stream. The bytes are needed only during this call, since
    // the bitmap gets its own copy of the decoded pixels.
    return FromSurface(IMG_Load_RW(rw, 1));
}

bool SavePng(const Bitmap& bmp, const std::string& path) {
    SDL_Surface* s = ToSurface(bmp);
    if (!s) return false;
    bool ok = IMG_SavePNG(s, path.c_str()) == 0;
    SDL_FreeSurface(s);
    return ok;
}

// PNG is lossless here and Save ignores the quality for it, hence the 0.
std::string EncodePng(const Bitmap& bmp) { return Save(bmp, false, 0); }
std::string EncodeJpeg(const Bitmap& bmp, int quality) { return Save(bmp, true, quality); }

}  // namespace ImageCodec

}  // namespace rv
