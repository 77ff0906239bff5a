/*
 * Supplies four named sprites, each with a function that draws its bitmap. The public functions
 * hand a name and a drawing function to Named, which returns the sprite registered under that name
 * or makes and registers one, so a later call finds the earlier sprite. The three user pictures
 * share one figure routine and differ in colours and hair.
 */
#include "services/DefaultPictures.h"

#include <cmath>

#include "platform/Resources.h"

namespace rv::DefaultPictures {

namespace {

constexpr int kSize = 128;

// Red sits in the lowest byte and alpha in the highest: Pack(18, 56, 40) is 0xFF283812.
uint32_t Pack(int r, int g, int b, int a = 255) {
    return uint32_t(r) | (uint32_t(g) << 8) | (uint32_t(b) << 16) | (uint32_t(a) << 24);
}

// A round badge with a head-and-shoulders figure; `hair` adds longer hair at the sides.
std::shared_ptr<Bitmap> Figure(uint32_t background, uint32_t figure, bool hair) {
    auto bmp = std::make_shared<Bitmap>(kSize, kSize, 0);
    const float c = kSize / 2.f;
    for (int y = 0; y < kSize; ++y) {
        for (int x = 0; x < kSize; ++x) {
            // Measured at the pixel's centre, which keeps the badge symmetric: x = 0 gives -63.5
            // and x = 127 gives 63.5.
            float dx = float(x) + 0.5f - c, dy = float(y) + 0.5f - c;
            if (dx * dx + dy * dy > c * c) continue;  // outside the badge stays clear
            uint32_t px = background;
            float hx = dx, hy = dy + 14;  // the head, above the centre
            bool head = hx * hx + hy * hy < 24.f * 24.f;
            float sy = dy - 44;  // the shoulders: an ellipse below
            // The ellipse alone would reach up to dy = 4 and touch the head, which ends at dy =
            // 10; the cut at 14 leaves a gap for the neck.
            bool shoulders = dy > 14 && (dx * dx) / (46.f * 46.f) + (sy * sy) / (40.f * 40.f) < 1;
            bool longHair = hair && dy > -30 && dy < 20 && std::fabs(dx) > 18 && std::fabs(dx) < 30;
            if (head || shoulders || longHair) px = figure;
            bmp->at(x, y) = px;
        }
    }
    return bmp;
}

// The drawing function is a plain function pointer, so the lambdas passed in must not capture
// anything.
SpritePtr Named(const char* name, std::shared_ptr<Bitmap> (*draw)()) {
    if (SpritePtr s = Resources::GetSprite(name)) return s;
    auto s = std::make_shared<Sprite>(name, kSize, kSize, draw);
    Resources::RegisterSprite(name, s);
    return s;
}

}  // namespace

SpritePtr DefaultPicture() {
    return Named("DefaultPicture", [] { return Figure(Pack(84, 104, 96), Pack(196, 210, 202), false); });
}

SpritePtr BoyAvatar() {
    return Named("BoyAvatar", [] { return Figure(Pack(46, 104, 184), Pack(238, 206, 170), false); });
}

SpritePtr GirlAvatar() {
    return Named("GirlAvatar", [] { return Figure(Pack(196, 84, 140), Pack(238, 206, 170), true); });
}

SpritePtr SponsorLogo() {
    return Named("SponsorLogo", [] {
        auto bmp = std::make_shared<Bitmap>(kSize * 2, kSize, Pack(18, 56, 40));
        for (int y = 0; y < bmp->height; ++y)
            for (int x = 0; x < bmp->width; ++x)
                if (x < 6 || y < 6 || x >= bmp->width - 6 || y >= bmp->height - 6)
                    bmp->at(x, y) = Pack(217, 180, 90);
        return bmp;
    });
}

}  // namespace rv::DefaultPictures
