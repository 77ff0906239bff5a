/*
 * Draws the medals, the meter's dial and its needle as filled and stroked paths whose proportions
 * are scaled from the pixel size passed in. RegisterProfileArt gives Resources a maker for names
 * that begin with the medal prefix, and two sprites under fixed names. Each sprite holds a lambda
 * that calls the matching draw function with the sprite's own size. In these drawings y grows
 * downwards, so a negative sine lies above the centre.
 */
#include "screens/profile/ProfileArt.h"

#include <cmath>

#include "platform/Resources.h"
#include "screens/art/Raster.h"

namespace rv {

namespace {

constexpr float kPi = 3.14159265f;

struct Metal {
    Color light, mid, dark;
};

const Metal kMetals[3] = {
    {{0.93f, 0.70f, 0.48f}, {0.72f, 0.45f, 0.22f}, {0.45f, 0.26f, 0.10f}},  // bronze
    {{0.96f, 0.97f, 0.98f}, {0.72f, 0.75f, 0.78f}, {0.42f, 0.45f, 0.50f}},  // silver
    {{1.00f, 0.93f, 0.62f}, {0.88f, 0.69f, 0.25f}, {0.55f, 0.38f, 0.06f}},  // gold
};

// Ten corners, 36 degrees apart, alternate between the outer and the inner radius. The first, at
// -90 degrees, is the outer point (cx, cy - outer), so the star stands upright.
art::Path Star(float cx, float cy, float outer, float inner) {
    art::Path p;
    for (int i = 0; i < 10; ++i) {
        float r = i % 2 == 0 ? outer : inner;
        float a = -kPi / 2 + float(i) * kPi / 5;
        float x = cx + r * std::cos(a), y = cy + r * std::sin(a);
        if (i == 0)
            p.MoveTo(x, y);
        else
            p.LineTo(x, y);
    }
    return p.Close();
}

SpritePtr Make(const std::string& name, int w, int h, Sprite::Maker draw) {
    return std::make_shared<Sprite>(name, w, h, std::move(draw));
}

}  // namespace

std::string MedalSpriteName(int medal) {
    return "medal/" + std::to_string(medal);
}

std::shared_ptr<Bitmap> DrawMedal(int medal, int size) {
    auto bmp = std::make_shared<Bitmap>(size, size);
    // Medals 4 to 6 reuse the metals of 1 to 3: medal 5 gives (5 - 1) % 3 = 1, silver. The number
    // must be at least 1, or the index turns negative.
    const Metal& m = kMetals[(medal - 1) % 3];
    const float s = float(size), c = s / 2;
    // Two ribbon tails behind the disc.
    const Color ribbon = medal <= 3 ? Color{0.16f, 0.45f, 0.72f} : Color{0.72f, 0.16f, 0.22f};
    for (int side : {-1, 1}) {
        art::Path tail;
        float x0 = c + float(side) * s * 0.08f, x1 = c + float(side) * s * 0.34f;
        tail.MoveTo(x0, c)
            .LineTo(x1, s * 0.98f)
            .LineTo(c + float(side) * s * 0.2f, s * 0.86f)
            .LineTo(c + float(side) * s * 0.06f, s * 0.98f);
        tail.Close();
        art::Fill(*bmp, tail, ribbon);
    }
    art::Path disc;
    disc.Circle(c, s * 0.42f, s * 0.36f);
    // The gradient's centre sits left of and above the disc's own, so the light seems to fall from
    // the upper left.
    art::Fill(*bmp, disc, art::Radial({c - s * 0.1f, s * 0.3f}, s * 0.45f, m.light, m.mid));
    art::Stroke(*bmp, disc, s * 0.05f, m.dark);
    art::Path rim;
    rim.Circle(c, s * 0.42f, s * 0.27f);
    art::Stroke(*bmp, rim, s * 0.025f, Color{m.dark.r, m.dark.g, m.dark.b, 0.6f});
    if (medal > 3) art::Fill(*bmp, Star(c, s * 0.42f, s * 0.2f, s * 0.085f), m.dark);
    return bmp;
}

std::shared_ptr<Bitmap> DrawMeterDial(int width, int height) {
    auto bmp = std::make_shared<Bitmap>(width, height);
    const float w = float(width), h = float(height);
    // The smaller of half the width and the hub's height limits the radius, so the arc fits both
    // ways. At 240 by 130, cy is 119.6 and r about 112.
    const float cx = w / 2, cy = h * 0.92f, r = std::min(w / 2, cy) * 0.94f, band = r * 0.26f;
    // Calm on the left, wild on the right, in small steps of colour.
    const int steps = 36;
    for (int i = 0; i < steps; ++i) {
        float t0 = float(i) / steps, t1 = float(i + 1) / steps;
        // From pi to two pi the angle runs from the left end over the top to the right end. The
        // extra 0.01 radian makes each segment overlap the next, which covers the joints.
        float a0 = kPi + t0 * kPi, a1 = kPi + t1 * kPi + 0.01f;
        // Red rises through the first half, turning green to yellow; green then falls from 0.78 to
        // about 0.17 at the last step, ending in red.
        Color col = t0 < 0.5f ? Color{0.2f + 1.6f * t0 * 0.9f, 0.78f, 0.3f}
                              : Color{0.95f, 0.78f - (t0 - 0.5f) * 1.3f, 0.2f};
        art::Path seg;
        seg.MoveTo(cx + r * std::cos(a0), cy + r * std::sin(a0))
            .LineTo(cx + r * std::cos(a1), cy + r * std::sin(a1))
            .LineTo(cx + (r - band) * std::cos(a1), cy + (r - band) * std::sin(a1))
            .LineTo(cx + (r - band) * std::cos(a0), cy + (r - band) * std::sin(a0))
            .Close();
        art::Fill(*bmp, seg, col);
    }
    art::Path hub;
    hub.Circle(cx, cy, r * 0.1f);
    art::Fill(*bmp, hub, Color{0.96f, 0.94f, 0.9f});
    return bmp;
}

std::shared_ptr<Bitmap> DrawMeterNeedle(int size) {
    auto bmp = std::make_shared<Bitmap>(size, size);
    const float s = float(size), c = s / 2;
    art::Path needle;
    needle.MoveTo(c, c - s * 0.035f).LineTo(s * 0.97f, c).LineTo(c, c + s * 0.035f).Close();
    art::Fill(*bmp, needle, Color{0.96f, 0.94f, 0.9f});
    art::Path hub;
    hub.Circle(c, c, s * 0.06f);
    art::Fill(*bmp, hub, Color{0.85f, 0.71f, 0.35f});
    return bmp;
}

void RegisterProfileArt() {
    static bool done = false;
    if (done) return;
    done = true;
    Resources::RegisterSpriteMaker("medal/", [](const std::string& name) -> SpritePtr {
        // Skips the six characters of "medal/". Text that is no number reads as 0, so the range
        // check turns it down as well.
        int medal = std::atoi(name.c_str() + 6);
        if (medal < 1 || medal > 6) return nullptr;
        return Make(name, 96, 96, [medal] { return DrawMedal(medal, 96); });
    });
    Resources::RegisterSprite(kMeterDial, Make(kMeterDial, 240, 130, [] { return DrawMeterDial(240, 130); }));
    Resources::RegisterSprite(kMeterNeedle,
                              Make(kMeterNeedle, 200, 200, [] { return DrawMeterNeedle(200); }));
}

}  // namespace rv
