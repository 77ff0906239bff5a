/*
 * Lays out the world, builds its draw list and rasterises it with SDL's software renderer into a
 * memory surface, then copies the pixels into a Bitmap. RenderFrame owns the surface and lends it
 * to RenderToSurface; SaveFramePng encodes the result. A null bitmap carries an SDL failure up to
 * the caller.
 */
#include "platform/sdl/SoftwareFrame.h"

#include <SDL.h>

#include <cstring>

#include "platform/GameObject.h"
#include "platform/Log.h"
#include "platform/Resources.h"
#include "platform/sdl/SdlRaster.h"
#include "platform/ui/Widgets.h"

namespace rv {

namespace {
bool RenderToSurface(World& world, SDL_Surface* surf) {
    SDL_Renderer* r = SDL_CreateSoftwareRenderer(surf);
    if (!r) {
        Log::Errorf("Software renderer: ", SDL_GetError());
        return false;
    }
    {
        // The inner block ends the raster's life before its renderer is destroyed.
        SdlRaster raster(r);
        RunLayout(world);
        DrawList list;
        BuildDrawList(world, list);
        raster.Draw(list, world.CanvasSize(), surf->w, surf->h, kCanvasBackground);
        // SDL may batch draw calls; presenting flushes them into the surface before its pixels are
        // read.
        SDL_RenderPresent(r);
    }
    SDL_DestroyRenderer(r);
    return true;
}
}  // namespace

std::shared_ptr<Bitmap> RenderFrame(World& world, int w, int h) {
    SDL_Surface* surf = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_ABGR8888);
    if (!surf) return nullptr;
    std::shared_ptr<Bitmap> bmp;
    if (RenderToSurface(world, surf)) {
        // The surface's pixel format is the bitmap's (R, G, B, A in memory).
        bmp = std::make_shared<Bitmap>(w, h);
        // Rows are copied one at a time because the surface's pitch may exceed w * 4 bytes.
        for (int y = 0; y < h; ++y)
            std::memcpy(&bmp->pixels[size_t(y) * size_t(w)],
                        static_cast<const Uint8*>(surf->pixels) + y * surf->pitch, size_t(w) * 4);
    }
    SDL_FreeSurface(surf);
    return bmp;
}

bool SaveFramePng(World& world, const std::string& path, int w, int h) {
    auto bmp = RenderFrame(world, w, h);
    bool ok = bmp && ImageCodec::SavePng(*bmp, path);
    if (!ok) Log::Errorf("Cannot write screenshot ", path, ": ", SDL_GetError());
    return ok;
}

}  // namespace rv
