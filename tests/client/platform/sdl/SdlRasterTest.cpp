// Rounded rectangles in the software renderer: slices stretched once give the very pixels that SDL's own
// stretching on every draw gives, in both surface formats, clipped or not, with the cache warm or evicted.
#include <SDL.h>
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "platform/sdl/SdlRaster.h"

using namespace rv;

namespace {

struct RectCase {
    const char* what;
    Rect rect;  // canvas units: origin at the centre, y up
    float radius, outline;
    Color color;
    float squeezeX = 1;
};

const RectCase kCases[] = {
    {"opaque filled panel", {-500, 100, 236, 96}, 20, 0, {0.05f, 0.1f, 0.08f, 1}},
    {"translucent filled panel", {-200, 100, 420, 64}, 16, 0, {0, 0, 0, 0.55f}},
    {"white filled", {150, 100, 300, 120}, 30, 0, {1, 1, 1, 1}},
    {"outline round the table", {-622, -342, 1244, 684}, 70, 3, {0.91f, 0.76f, 0.35f, 0.19f}},
    {"thick outline", {-300, -250, 200, 150}, 14, 5, {0.98f, 0.8f, 0.3f, 1}},
    {"narrower than two radii", {200, -250, 40, 150}, 33, 0, {0.2f, 0.6f, 0.9f, 0.8f}},
    {"smaller than its radius both ways", {300, -250, 30, 30}, 38, 0, {0.9f, 0.2f, 0.2f, 1}},
    {"radius of one pixel", {-100, -100, 90, 50}, 1, 0, {0.3f, 0.3f, 0.3f, 0.7f}},
    {"off whole pixels", {-450.3f, -20.7f, 171.4f, 63.2f}, 12.5f, 0, {0.4f, 0.9f, 0.4f, 0.9f}},
    {"squeezed while it spins", {0, -20, 110, 154}, 14, 5, {0.98f, 0.8f, 0.3f, 1}, 0.37f},
    {"over the output's edge", {560, 300, 200, 100}, 20, 0, {0.1f, 0.1f, 0.6f, 0.9f}},
};

// A picture over the whole canvas with detail everywhere (colour and opacity), so that a stray or a missing
// blend shows.
const DrawCommand& Noise() {
    static const DrawCommand noise = [] {
        auto bmp = std::make_shared<Bitmap>(1280, 720);
        uint32_t v = 12345;
        for (auto& px : bmp->pixels) {
            v = v * 1664525u + 1013904223u;
            px = v;
        }
        DrawCommand cmd;
        cmd.kind = DrawCommand::Kind::Image;
        cmd.rect = {-640, -360, 1280, 720};
        cmd.color = Color::White();
        cmd.sprite = std::make_shared<Sprite>("noise", bmp);
        return cmd;
    }();
    return noise;
}

DrawCommand RectCommand(const RectCase& c) {
    DrawCommand cmd;
    cmd.kind = DrawCommand::Kind::Rect;
    cmd.rect = c.rect;
    cmd.radius = c.radius;
    cmd.outline = c.outline;
    cmd.color = c.color;
    cmd.squeezeX = c.squeezeX;
    return cmd;
}

DrawCommand Clip(DrawCommand::Kind kind, Rect r = {}) {
    DrawCommand cmd;
    cmd.kind = kind;
    cmd.rect = r;
    return cmd;
}

// Software output of the window's size, with the window's linear scaling.
class Output {
public:
    explicit Output(Uint32 format) {
        SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "linear");
        surface_ = SDL_CreateRGBSurfaceWithFormat(0, 1280, 720, 32, format);
        renderer_ = surface_ ? SDL_CreateSoftwareRenderer(surface_) : nullptr;
        if (renderer_) raster_ = std::make_unique<SdlRaster>(renderer_);
    }
    ~Output() {
        raster_.reset();
        if (renderer_) SDL_DestroyRenderer(renderer_);
        if (surface_) SDL_FreeSurface(surface_);
        SDL_ResetHint(SDL_HINT_RENDER_SCALE_QUALITY);
    }
    bool ok() const { return raster_ != nullptr; }
    SdlRaster& raster() { return *raster_; }

    // The visible bytes after drawing (an XRGB surface's padding byte is nobody's business).
    std::vector<uint32_t> Draw(const DrawList& list) {
        raster_->Draw(list, {1280, 720}, 1280, 720, Color{0.05f, 0.09f, 0.07f, 1});
        uint32_t mask = surface_->format->Amask
                            ? 0xFFFFFFFFu
                            : (surface_->format->Rmask | surface_->format->Gmask | surface_->format->Bmask);
        std::vector<uint32_t> out;
        out.reserve(size_t(surface_->w) * size_t(surface_->h));
        for (int y = 0; y < surface_->h; ++y) {
            auto* row = reinterpret_cast<const uint32_t*>(static_cast<const Uint8*>(surface_->pixels) +
                                                          y * surface_->pitch);
            for (int x = 0; x < surface_->w; ++x)
                out.push_back(row[x] & mask);
        }
        return out;
    }

private:
    SDL_Surface* surface_ = nullptr;
    SDL_Renderer* renderer_ = nullptr;
    std::unique_ptr<SdlRaster> raster_;
};

size_t Differences(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b) {
    size_t n = 0;
    for (size_t i = 0; i < a.size() && i < b.size(); ++i)
        n += a[i] != b[i];
    return n + (a.size() > b.size() ? a.size() - b.size() : b.size() - a.size());
}

struct Format {
    const char* name;
    Uint32 format;
};
const Format kFormats[] = {{"screenshot RGBA", SDL_PIXELFORMAT_ABGR8888},
                           {"window XRGB", SDL_PIXELFORMAT_RGB888}};

}  // namespace

TEST(SdlRasterTest, RoundedRectanglesStretchedOnceMatchSdlStretchingThemEveryDraw) {
    for (const Format& f : kFormats) {
        Output once(f.format), every(f.format);
        ASSERT_TRUE(once.ok() && every.ok()) << SDL_GetError();
        every.raster().restretchSlices = true;
        for (const RectCase& c : kCases) {
            DrawList list;
            list.commands = {Noise(), RectCommand(c)};
            auto expected = every.Draw(list);
            auto first = once.Draw(list);
            EXPECT_EQ(Differences(first, expected), 0u) << f.name << ", " << c.what;
            // The second draw takes the slices from the cache.
            EXPECT_EQ(Differences(once.Draw(list), expected), 0u) << f.name << ", " << c.what << ", again";
        }
    }
}

TEST(SdlRasterTest, ClippedRoundedRectanglesAndAFullCacheStillMatch) {
    for (const Format& f : kFormats) {
        Output once(f.format), every(f.format);
        ASSERT_TRUE(once.ok() && every.ok()) << SDL_GetError();
        every.raster().restretchSlices = true;
        // A scroll list's mask cutting through panels, and a clip that holds a panel whole.
        DrawList clipped;
        clipped.commands = {Noise(), Clip(DrawCommand::Kind::PushClip, {-400, -200, 500, 260})};
        for (const RectCase& c : kCases)
            clipped.commands.push_back(RectCommand(c));
        clipped.commands.push_back(Clip(DrawCommand::Kind::PopClip));
        clipped.commands.push_back(Clip(DrawCommand::Kind::PushClip, {-560, 90, 400, 120}));
        clipped.commands.push_back(RectCommand(kCases[0]));
        clipped.commands.push_back(Clip(DrawCommand::Kind::PopClip));
        EXPECT_EQ(Differences(once.Draw(clipped), every.Draw(clipped)), 0u) << f.name << ", clipped";

        // A panel that grows frame by frame leaves a new size behind each time, past the cache's budget.
        for (int step = 0; step < 40; ++step) {
            DrawList growing;
            RectCase c = kCases[1];
            c.rect.w = 400 + float(step) * 20;
            c.rect.h = 200 + float(step) * 10;
            c.rect.x = -c.rect.w / 2;
            c.rect.y = -c.rect.h / 2;
            growing.commands = {RectCommand(c)};
            once.Draw(growing);
        }
        DrawList all;
        all.commands = {Noise()};
        for (const RectCase& c : kCases)
            all.commands.push_back(RectCommand(c));
        EXPECT_EQ(Differences(once.Draw(all), every.Draw(all)), 0u) << f.name << ", after the cache filled";
    }
}
