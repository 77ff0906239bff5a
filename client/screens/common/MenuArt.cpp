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
            float d = std::hypot(float(x) - c, float(y) - c) / c;
            float t = std::clamp(1 - d, 0.f, 1.f);
            float a = t * t * (3 - 2 * t);  // smooth towards the edge, no visible rim
            bmp->at(x, y) = 0x00FFFFFFu | (uint32_t(std::lround(a * 255)) << 24);
        }
    return bmp;
}

void RegisterMenuArt() {
    static bool done = false;
    if (done) return;
    done = true;
    Resources::RegisterSprite(
        kMenuGlow, std::make_shared<Sprite>(kMenuGlow, 256, 256, [] { return DrawMenuGlow(256); }));
}

}  // namespace rv
