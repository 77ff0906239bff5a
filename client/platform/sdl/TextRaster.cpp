/*
 * Turns a string into a white bitmap whose alpha is the text's coverage, trimmed to the visible
 * pixels. The font surface is converted to one 32-bit layout, then read twice: first to find the
 * bounds, then to copy. Null comes back for empty text, a failed SDL step or no visible ink.
 */
#include "platform/ui/TextRaster.h"

#include <algorithm>

#include "platform/sdl/SdlRaster.h"

namespace rv {

std::shared_ptr<Bitmap> RasterizeText(const std::string& utf8, int pixelSize, bool bold) {
    if (utf8.empty()) return nullptr;
    SDL_Surface* s = FontCache::Get().Render(utf8, pixelSize, bold);
    if (!s) return nullptr;
    SDL_Surface* rgba = SDL_ConvertSurfaceFormat(s, SDL_PIXELFORMAT_ABGR8888, 0);
    SDL_FreeSurface(s);
    if (!rgba) return nullptr;
    // Crop to the ink so that callers can place glyphs by their visible bounds.
    int x0 = rgba->w, y0 = rgba->h, x1 = -1, y1 = -1;
    SDL_LockSurface(rgba);
    auto px = [&](int x, int y) {
        return reinterpret_cast<const uint32_t*>(static_cast<const uint8_t*>(rgba->pixels) +
                                                 y * rgba->pitch)[x];
    };
    for (int y = 0; y < rgba->h; ++y)
        for (int x = 0; x < rgba->w; ++x)
            if ((px(x, y) >> 24) > 8) {
                x0 = std::min(x0, x), x1 = std::max(x1, x);
                y0 = std::min(y0, y), y1 = std::max(y1, y);
            }
    std::shared_ptr<Bitmap> out;
    // If no pixel has alpha above 8, x1 stays -1 and the result is null. Bounds are inclusive: ink
    // in columns 3 to 7 gives a width of 5.
    if (x1 >= x0 && y1 >= y0) {
        out = std::make_shared<Bitmap>(x1 - x0 + 1, y1 - y0 + 1);
        for (int y = y0; y <= y1; ++y)
            for (int x = x0; x <= x1; ++x)
                out->at(x - x0, y - y0) = (px(x, y) & 0xFF000000u) | 0x00FFFFFFu;
    }
    SDL_UnlockSurface(rgba);
    SDL_FreeSurface(rgba);
    return out;
}

}  // namespace rv
