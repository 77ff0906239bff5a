/*
 * Implements the image codec with SDL_image. Loading converts a decoded surface into a Bitmap;
 * saving wraps a Bitmap's pixels in a temporary surface and encodes that to a file or to memory.
 */
#include "platform/media/SdlImageCodec.h"

#include <SDL.h>
#include <SDL_image.h>

#include <cstring>
#include <vector>

namespace rv {

namespace {

// Takes ownership of `s` and accepts null, so a failed load passes straight through as null.
std::shared_ptr<Bitmap> FromSurface(SDL_Surface* s) {
    if (!s) return nullptr;
    SDL_Surface* conv = SDL_ConvertSurfaceFormat(s, SDL_PIXELFORMAT_ABGR8888, 0);
    SDL_FreeSurface(s);
    if (!conv) return nullptr;
    auto bmp = std::make_shared<Bitmap>(conv->w, conv->h);
    // Copied row by row, because a surface row may be padded beyond width * 4 bytes.
    for (int y = 0; y < conv->h; ++y)
        std::memcpy(&bmp->pixels[size_t(y) * size_t(conv->w)],
                    static_cast<Uint8*>(conv->pixels) + y * conv->pitch, size_t(conv->w) * 4);
    SDL_FreeSurface(conv);
    return bmp;
}

// The surface borrows the bitmap's pixels, so the bitmap must outlive it.
SDL_Surface* ToSurface(const Bitmap& bmp) {
    return SDL_CreateRGBSurfaceWithFormatFrom(const_cast<uint32_t*>(bmp.pixels.data()), bmp.width, bmp.height,
                                              32, bmp.width * 4, SDL_PIXELFORMAT_ABGR8888);
}

std::string Save(const Bitmap& bmp, bool jpeg, int quality) {
    SDL_Surface* s = ToSurface(bmp);
    if (!s) return {};
    // The memory stream cannot grow, so room is reserved up front: 54096 bytes for 100 x 100
    // pixels, whose raw data is 40000.
    std::vector<char> buf(size_t(bmp.width) * size_t(bmp.height) * 5 + 4096);
    SDL_RWops* rw = SDL_RWFromMem(buf.data(), int(buf.size()));
    int rc = jpeg ? IMG_SaveJPG_RW(s, rw, 0, quality) : IMG_SavePNG_RW(s, rw, 0);
    // The write position is the encoded length; it must be read before closing.
    Sint64 n = SDL_RWtell(rw);
    SDL_RWclose(rw);
    SDL_FreeSurface(s);
    if (rc != 0 || n <= 0) return {};
    return std::string(buf.data(), size_t(n));
}

class SdlImageLibrary : public ImageCodec::Library {
public:
    std::shared_ptr<Bitmap> LoadFile(const std::string& path) const override {
        return FromSurface(IMG_Load(path.c_str()));
    }
    std::shared_ptr<Bitmap> Decode(const std::string& bytes) const override {
        SDL_RWops* rw = SDL_RWFromConstMem(bytes.data(), int(bytes.size()));
        // The 1 makes SDL_image close the stream, also on failure.
        return FromSurface(IMG_Load_RW(rw, 1));
    }
    bool SavePng(const Bitmap& bmp, const std::string& path) const override {
        SDL_Surface* s = ToSurface(bmp);
        if (!s) return false;
        bool ok = IMG_SavePNG(s, path.c_str()) == 0;
        SDL_FreeSurface(s);
        return ok;
    }
    std::string EncodePng(const Bitmap& bmp) const override { return Save(bmp, false, 0); }
    std::string EncodeJpeg(const Bitmap& bmp, int quality) const override { return Save(bmp, true, quality); }
};

}  // namespace

const ImageCodec::Library& SdlImageCodec() {
    // Built on the first call and kept until the program ends, so the reference stays valid.
    static const SdlImageLibrary library;
    return library;
}

}  // namespace rv
