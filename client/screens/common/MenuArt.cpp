/*
 * Computes the menu pictures pixel by pixel as white shapes with varying alpha. RegisterMenuArt
 * gives Resources a sprite and a drawing function for each name. The marks are tested in
 * coordinates from 0 to 1 with y growing downwards, so their shapes do not depend on the pixel
 * size.
 */
#include "screens/common/MenuArt.h"

#include <algorithm>
#include <cmath>

#include "platform/Resources.h"

namespace rv {

std::shared_ptr<Bitmap> DrawMenuGlow(int size) {
    auto bmp = std::make_shared<Bitmap>(size, size, 0u);
    float c = (float(size) - 1) / 2;
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            // The distance is 0 in the centre, 1 at the middle of each side and above 1 in the
            // corners, where the clamp below gives full transparency.
            float d = std::hypot(float(x) - c, float(y) - c) / c;
            float t = std::clamp(1 - d, 0.f, 1.f);
            float a = t * t * (3 - 2 * t);  // smooth towards the edge, no visible rim
            // Alpha sits in the top byte. Halfway out, t = 0.5 gives a = 0.5 and alpha 128.
            bmp->at(x, y) = 0x00FFFFFFu | (uint32_t(std::lround(a * 255)) << 24);
        }
    return bmp;
}

namespace {

bool InRoundRect(float x, float y, float x0, float y0, float x1, float y1, float r) {
    // The nearest point of the rectangle shrunk by r; lying within r of it rounds the corners. r
    // must not exceed half of either side, or the clamp limits would cross.
    float cx = std::clamp(x, x0 + r, x1 - r), cy = std::clamp(y, y0 + r, y1 - r);
    return x >= x0 && x <= x1 && y >= y0 && y <= y1 && std::hypot(x - cx, y - cy) <= r;
}

bool InStar(float x, float y) {
    // A five-pointed star around (0.5, 0.54): ten corners, outer and inner in turn; even-odd fill.
    float px[10], py[10];
    for (int i = 0; i < 10; ++i) {
        float r = i % 2 ? 0.19f : 0.46f;
        // Starts at the top corner, (0.5, 0.08), and goes on in steps of 36 degrees.
        float a = -3.14159265f / 2 + float(i) * 3.14159265f / 5;
        px[i] = 0.5f + r * std::cos(a);
        py[i] = 0.54f + r * std::sin(a);
    }
    bool inside = false;
    // Each edge crossed to the right of the point flips the result. The y test passes over
    // horizontal edges, so the division is never by zero.
    for (int i = 0, j = 9; i < 10; j = i++)
        if ((py[i] > y) != (py[j] > y) && x < (px[j] - px[i]) * (y - py[i]) / (py[j] - py[i]) + px[i])
            inside = !inside;
    return inside;
}

bool InMark(const std::string& kind, float x, float y) {
    if (kind == kMenuChair)
        return InRoundRect(x, y, 0.26f, 0.1f, 0.74f, 0.52f, 0.08f) ||  // back
               InRoundRect(x, y, 0.18f, 0.5f, 0.82f, 0.64f, 0.05f) ||  // seat
               InRoundRect(x, y, 0.22f, 0.6f, 0.3f, 0.92f, 0.03f) ||
               InRoundRect(x, y, 0.7f, 0.6f, 0.78f, 0.92f, 0.03f);
    if (kind == kMenuLock) {
        float ring = std::hypot(x - 0.5f, y - 0.4f);
        // The half ring reaches down to 0.45, past the body's top at 0.42, so no gap shows between
        // them.
        bool shackle = y <= 0.45f && ring >= 0.15f && ring <= 0.24f;
        return shackle || InRoundRect(x, y, 0.2f, 0.42f, 0.8f, 0.9f, 0.08f);
    }
    // A kind that is neither chair nor lock is drawn as the star.
    return InStar(x, y);
}

}  // namespace

std::shared_ptr<Bitmap> DrawMenuMark(const std::string& kind, int size) {
    auto bmp = std::make_shared<Bitmap>(size, size, 0u);
    // Four samples a pixel for smooth edges.
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            int hits = 0;
            for (int s = 0; s < 4; ++s)
                hits += InMark(kind, (float(x) + 0.25f + 0.5f * float(s % 2)) / float(size),
                               (float(y) + 0.25f + 0.5f * float(s / 2)) / float(size));
            // 0 to 4 hits give alpha 0, 63, 127, 191 or 255.
            bmp->at(x, y) = 0x00FFFFFFu | (uint32_t(hits * 255 / 4) << 24);
        }
    return bmp;
}

void RegisterMenuArt() {
    static bool done = false;
    if (done) return;
    done = true;
    Resources::RegisterSprite(
        kMenuGlow, std::make_shared<Sprite>(kMenuGlow, 256, 256, [] { return DrawMenuGlow(256); }));
    for (const char* mark : {kMenuChair, kMenuLock, kMenuStar}) {
        // The lambda captures its own copy of the name, because it can run after this loop has
        // ended.
        std::string name = mark;
        Resources::RegisterSprite(
            name, std::make_shared<Sprite>(name, 96, 96, [name] { return DrawMenuMark(name, 96); }));
    }
}

}  // namespace rv
