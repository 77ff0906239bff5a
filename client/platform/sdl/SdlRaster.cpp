/*
 * Turns a list of draw commands into SDL renderer calls and measures text with the same fonts it
 * draws. Draw fits the canvas into the output, then hands each command to the rectangle, image or
 * text routine, or changes the clip stack. Those routines share one canvas-to-pixel transform and
 * draw from textures cached by bitmap, corner shape, stretched slice or text, tinting them at draw
 * time. Font access goes through a mutex-guarded singleton, which serves both the text textures
 * and the measurements. The raster's caches hold textures of one renderer, so the raster has to be
 * destroyed before that renderer.
 */
#include "platform/sdl/SdlRaster.h"

#include <algorithm>
#include <cmath>

#include "platform/Log.h"
#include "platform/Resources.h"

namespace rv {

// ---- fonts ---------------------------------------------------------------------------------------------------

FontCache& FontCache::Get() {
    static FontCache f;
    return f;
}

FontCache::~FontCache() {
    // A font that failed to open is stored as null, hence the check.
    for (auto& [k, f] : fonts_)
        if (f) TTF_CloseFont(f);
}

bool FontCache::Ready() {
    std::lock_guard lock(mutex_);
    return ReadyLocked();
}

// The caller must hold mutex_. It is not recursive, so code already under the lock has to call
// this and not Ready(). The outcome of the first attempt is kept: after a failure, later calls
// return false without trying or logging again.
bool FontCache::ReadyLocked() {
    if (!initTried_) {
        initTried_ = true;
        ok_ = TTF_WasInit() || TTF_Init() == 0;
        if (!ok_) Log::Errorf("Text rendering unavailable: ", TTF_GetError());
    }
    return ok_;
}

// The caller must hold mutex_. The size is clamped before the key is built, so requests for 2 and
// 4 pixels share one entry. The font stays owned by the cache, and callers must not close it.
TTF_Font* FontCache::FontLocked(int pixelSize, bool bold) {
    if (!ReadyLocked()) return nullptr;
    pixelSize = std::clamp(pixelSize, 4, 400);
    auto key = std::make_pair(pixelSize, bold);
    if (auto it = fonts_.find(key); it != fonts_.end()) return it->second;
    auto path = Resources::Find(bold ? "fonts/DejaVuSans-Bold" : "fonts/DejaVuSans", {".ttf"});
    TTF_Font* f = path ? TTF_OpenFont(path->c_str(), pixelSize) : nullptr;
    if (!f) Log::Errorf("Cannot open the game font under ", Resources::Root(), "/fonts");
    if (f) TTF_SetFontHinting(f, TTF_HINTING_LIGHT);
    // A null result is stored too, so a missing font file is looked up and logged once per size
    // and weight instead of on each call.
    fonts_[key] = f;
    return f;
}

SDL_Surface* FontCache::Render(const std::string& utf8, int pixelSize, bool bold) {
    std::lock_guard lock(mutex_);
    TTF_Font* f = FontLocked(pixelSize, bold);
    // White lets one picture serve every text colour: the texture's colour mod multiplies it, and
    // white times a colour is that colour.
    return f ? TTF_RenderUTF8_Blended(f, utf8.c_str(), SDL_Color{255, 255, 255, 255}) : nullptr;
}

bool FontCache::Size(const std::string& utf8, int pixelSize, bool bold, int* w, int* h) {
    std::lock_guard lock(mutex_);
    TTF_Font* f = FontLocked(pixelSize, bold);
    return f && TTF_SizeUTF8(f, utf8.c_str(), w, h) == 0;
}

int FontCache::LineSkip(int pixelSize, bool bold) {
    std::lock_guard lock(mutex_);
    TTF_Font* f = FontLocked(pixelSize, bold);
    return f ? TTF_FontLineSkip(f) : 0;
}

namespace {
constexpr int kMeasureSize = 64;
}

// Each string is measured once per weight at kMeasureSize and scaled linearly, so the cache needs
// no entry per font size. A string 320 pixels wide at 64 is 320 * 16 / 64 = 80 units wide at font
// size 16.
float TtfMetrics::Width(const std::string& s, float fontSize, bool bold) const {
    if (s.empty()) return 0;
    auto& cache = widthCache_[bold ? 1 : 0];
    int w;
    if (auto it = cache.find(s); it != cache.end()) {
        w = it->second;
    } else {
        int h = 0;
        w = 0;
        // Without a font, each byte counts as 0.55 of the font size: 10 bytes give 352 at size 64,
        // or 88 at size 16.
        if (!FontCache::Get().Size(s, kMeasureSize, bold, &w, &h))
            w = int(float(s.size()) * kMeasureSize * 0.55f);
        // The whole cache is dropped when it grows past the limit. This is why w is a copy and not
        // a reference into the map.
        if (cache.size() > 20000) cache.clear();
        cache.emplace(s, w);
    }
    return float(w) * fontSize / kMeasureSize;
}

float TtfMetrics::LineHeight(float fontSize) const {
    int lineSkip = FontCache::Get().LineSkip(kMeasureSize, false);
    float skip = lineSkip > 0 ? float(lineSkip) : kMeasureSize * 1.2f;
    return skip * fontSize / kMeasureSize;
}

// ---- raster ------------------------------------------------------------------------------------------------

SdlRaster::~SdlRaster() {
    for (auto& [k, t] : bitmaps_) SDL_DestroyTexture(t.tex);
    for (auto& [k, c] : corners_) {
        SDL_DestroyTexture(c.tex);
        SDL_FreeSurface(c.pixels);
    }
    for (auto& [k, s] : slices_)
        SDL_DestroyTexture(s.tex);
    for (auto& [k, t] : texts_) SDL_DestroyTexture(t.tex);
}

// Canvas coordinates have their origin in the centre with y up, and a rect's x and y name its
// bottom left corner; pixels start at the top left with y down. With a canvas of 800 x 600, scale
// 2 and no offset, the rect {0, 0, 100, 50} has its bottom edge at pixel row 600 and becomes {800,
// 500, 200, 100}.
SDL_FRect SdlRaster::Xform::Map(const Rect& r) const {
    float x0 = ox + (r.x + canvas.x / 2) * scale;
    float y1 = oy + (canvas.y / 2 - r.y) * scale;  // bottom edge in pixels
    return SDL_FRect{x0, y1 - r.h * scale, r.w * scale, r.h * scale};
}

// Textures are keyed by the bitmap's address, and the weak pointer tells whether that address
// still belongs to the same bitmap. Pixels are uploaded only when the texture is made, so changing
// a live bitmap's pixels afterwards does not change what is drawn. Returns null for a missing or
// empty bitmap.
SDL_Texture* SdlRaster::TextureFor(const std::shared_ptr<Bitmap>& bmp) {
    if (!bmp || bmp->width <= 0 || bmp->height <= 0) return nullptr;
    auto it = bitmaps_.find(bmp.get());
    if (it != bitmaps_.end()) {
        if (!it->second.owner.expired()) return it->second.tex;
        SDL_DestroyTexture(it->second.tex);  // address reused by a new bitmap
        bitmaps_.erase(it);
    }
    // Forget textures of bitmaps that are gone.
    if (bitmaps_.size() > 256) {
        for (auto i = bitmaps_.begin(); i != bitmaps_.end();) {
            if (i->second.owner.expired()) {
                SDL_DestroyTexture(i->second.tex);
                i = bitmaps_.erase(i);
            } else {
                ++i;
            }
        }
    }
    SDL_Texture* t = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ABGR8888, SDL_TEXTUREACCESS_STATIC, bmp->width,
                                       bmp->height);
    if (!t) return nullptr;
    // The row pitch of width * 4 means the bitmap's pixels are four bytes each, with no padding
    // between rows.
    SDL_UpdateTexture(t, nullptr, bmp->pixels.data(), bmp->width * 4);
    SDL_SetTextureBlendMode(t, SDL_BLENDMODE_BLEND);
    SDL_SetTextureScaleMode(t, SDL_ScaleModeLinear);
    bitmaps_[bmp.get()] = {bmp, t};
    return t;
}

// The entry is added before anything can fail, so a shape that could not be made keeps a null
// texture and later calls return null without retrying. Pointers to entries stay valid because a
// std::map does not move its elements and nothing is erased before the destructor.
const SdlRaster::Corner* SdlRaster::CornerFor(int radius, int outline) {
    auto key = std::make_pair(radius, outline);
    if (auto it = corners_.find(key); it != corners_.end()) return it->second.tex ? &it->second : nullptr;
    // A white rounded square of side 2r + 2 with anti-aliased edges; drawn as nine slices.
    int side = 2 * radius + 2;
    Corner& c = corners_[key];
    c.radius = radius;
    c.outline = outline;
    c.pixels = SDL_CreateRGBSurfaceWithFormat(0, side, side, 32, SDL_PIXELFORMAT_ARGB8888);
    if (!c.pixels) return nullptr;
    float mid = float(side) / 2.f;
    for (int y = 0; y < side; ++y) {
        auto* row = reinterpret_cast<uint32_t*>(static_cast<Uint8*>(c.pixels->pixels) + y * c.pixels->pitch);
        for (int x = 0; x < side; ++x) {
            // Distance from the rounded square's edge (negative inside).
            float dx = std::max(std::fabs(float(x) + 0.5f - mid) - 1.f, 0.f);
            float dy = std::max(std::fabs(float(y) + 0.5f - mid) - 1.f, 0.f);
            float d = std::sqrt(dx * dx + dy * dy) - float(radius);
            // Coverage falls from 1 to 0 over the one pixel around the edge. With radius 4, the
            // pixel at (0, 4) has d = -0.5 and is opaque; the one at (0, 0) has d of about 0.95
            // and is empty.
            float a = std::clamp(0.5f - d, 0.f, 1.f);
            // The second ramp cuts out the inside, leaving a ring `outline` pixels wide. With
            // radius 4 and outline 1, x = 0 on the middle row has d = -0.5 and stays opaque, while
            // x = 1 has d = -1.5 and drops to 0.
            if (outline > 0) a *= std::clamp(d + float(outline) + 0.5f, 0.f, 1.f);
            uint32_t alpha = uint32_t(a * 255.f + 0.5f);
            // The colour stays white even where alpha is 0, so linear stretching cannot pull a
            // dark fringe into the edges.
            row[x] = (alpha << 24) | 0x00FFFFFF;
        }
    }
    c.tex = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STATIC, side, side);
    if (!c.tex) return nullptr;
    SDL_UpdateTexture(c.tex, nullptr, c.pixels->pixels, c.pixels->pitch);
    SDL_SetTextureBlendMode(c.tex, SDL_BLENDMODE_BLEND);
    return &c;
}

// SDL_Rect has no equality operator, so its fields are compared one by one. The hash below has to
// use no field that is left out here, or equal keys could land in different buckets.
bool SdlRaster::SliceKey::operator==(const SliceKey& o) const {
    return radius == o.radius && outline == o.outline && src.x == o.src.x && src.y == o.src.y &&
           src.w == o.src.w && src.h == o.src.h && w == o.w && h == o.h;
}

size_t SdlRaster::SliceKeyHash::operator()(const SliceKey& k) const {
    size_t h = 0;
    for (int v : {k.radius, k.outline, k.src.x, k.src.y, k.src.w, k.src.h, k.w, k.h})
        h = h * 1000003u ^ std::hash<int>()(v);
    return h;
}

// Returns the cached stretch of `src` to w x h, making it on first use. The reference survives
// later insertions, since unordered_map does not move its elements, but a later call may evict the
// slice in another Draw, so it should not be kept.
const SdlRaster::Slice& SdlRaster::StretchedSlice(const Corner& corner, const SDL_Rect& src, int w, int h) {
    SliceKey key{corner.radius, corner.outline, src, w, h};
    if (auto it = slices_.find(key); it != slices_.end()) {
        it->second.lastUsed = drawCount_;
        return it->second;
    }
    // Slices of rectangles whose size keeps changing would pile up: past the budget, keep this frame's only.
    constexpr size_t kSliceBudgetPixels = size_t(4) << 20;
    if (slicePixels_ > kSliceBudgetPixels) {
        for (auto i = slices_.begin(); i != slices_.end();) {
            // drawCount_ goes up once per Draw, so a match means the slice was already used in the
            // current one and would likely have to be stretched again in the next.
            if (i->second.lastUsed == drawCount_) {
                ++i;
                continue;
            }
            slicePixels_ -= size_t(i->second.ink.w) * size_t(i->second.ink.h);
            SDL_DestroyTexture(i->second.tex);
            i = slices_.erase(i);
        }
    }
    Slice& slice = slices_[key];
    slice.lastUsed = drawCount_;
    // The same stretch as SDL's own scaled copy: linear, into a picture of the corner's format, before the
    // colour and blending are applied.
    SDL_Surface* tmp = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_ARGB8888);
    if (!tmp) return slice;
    SDL_Rect from = src;
    if (SDL_SoftStretchLinear(corner.pixels, &from, tmp, nullptr) == 0) {
        // The bounds start inverted, so x1 stays at -1 and below x0 when no pixel has any alpha.
        // Such a slice is cached without a texture, which spares both the stretch and the copy
        // next time.
        int x0 = w, y0 = h, x1 = -1, y1 = -1;
        for (int y = 0; y < h; ++y) {
            const auto* row =
                reinterpret_cast<const uint32_t*>(static_cast<const Uint8*>(tmp->pixels) + y * tmp->pitch);
            for (int x = 0; x < w; ++x)
                if (row[x] >> 24) {
                    x0 = std::min(x0, x), x1 = std::max(x1, x);
                    y0 = std::min(y0, y), y1 = std::max(y1, y);
                }
        }
        if (x1 >= x0) {
            slice.ink = {x0, y0, x1 - x0 + 1, y1 - y0 + 1};
            slice.tex = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STATIC,
                                          slice.ink.w, slice.ink.h);
            if (slice.tex) {
                // The upload starts at the first visible pixel but keeps the pitch of the whole
                // picture, so each step goes down one full row and the columns outside the ink are
                // skipped.
                SDL_UpdateTexture(slice.tex, nullptr,
                                  static_cast<const Uint8*>(tmp->pixels) + y0 * tmp->pitch + x0 * 4,
                                  tmp->pitch);
                SDL_SetTextureBlendMode(slice.tex, SDL_BLENDMODE_BLEND);
                slicePixels_ += size_t(slice.ink.w) * size_t(slice.ink.h);
            }
        }
    }
    SDL_FreeSurface(tmp);
    return slice;
}

// Corners usually arrive at their own size and are copied directly; the edges and the middle are
// what gets stretched. The corner texture must already carry the colour and alpha mods, as the
// direct copy relies on them.
void SdlRaster::DrawSlice(const Corner& corner, const SDL_Rect& src, const SDL_Rect& dst, SDL_Color mod) {
    SDL_ScaleMode mode = SDL_ScaleModeNearest;
    // CornerFor sets no scale mode, so the texture has the one SDL gave it at creation and it has
    // to be asked for.
    SDL_GetTextureScaleMode(corner.tex, &mode);
    bool inside = dst.x >= clipPx_.x && dst.y >= clipPx_.y && dst.x + dst.w <= clipPx_.x + clipPx_.w &&
                  dst.y + dst.h <= clipPx_.y + clipPx_.h;
    // Stretching costs far more than copying. A slice that is clipped is stretched from the part of it that
    // shows, and nearest scaling blends while it stretches: those are left to SDL as they are.
    if ((src.w == dst.w && src.h == dst.h) || mode != SDL_ScaleModeLinear || !inside || restretchSlices) {
        SDL_RenderCopy(renderer_, corner.tex, &src, &dst);
        return;
    }
    const Slice& slice = StretchedSlice(corner, src, dst.w, dst.h);
    if (!slice.tex) return;  // fully transparent: blending it changes nothing
    // Mods belong to a texture, and this one may last have been used for a rectangle of another
    // colour, so they are set before each copy.
    SDL_SetTextureColorMod(slice.tex, mod.r, mod.g, mod.b);
    SDL_SetTextureAlphaMod(slice.tex, mod.a);
    SDL_Rect from{0, 0, slice.ink.w, slice.ink.h};
    // The ink offset puts the trimmed picture back where it lay within the full slice.
    SDL_Rect to{dst.x + slice.ink.x, dst.y + slice.ink.y, slice.ink.w, slice.ink.h};
    SDL_RenderCopy(renderer_, slice.tex, &from, &to);
}

// Plain rectangles are filled directly; those with a radius or an outline are assembled from nine
// slices of a corner picture, which DrawSlice copies or stretches.
void SdlRaster::DrawRect(const DrawCommand& c, const Xform& x) {
    SDL_FRect r = x.Map(c.rect);
    // The width shrinks around the centre. The sign is dropped because a mirrored rectangle looks
    // the same.
    if (c.squeezeX != 1) {
        float w = r.w * std::fabs(c.squeezeX);
        r.x += (r.w - w) / 2;
        r.w = w;
    }
    int rad = int(std::lround(c.radius * x.scale));
    int outline = int(std::lround(c.outline * x.scale));
    // A thin outline on a small output would round to 0 and turn into a filled shape, so it keeps
    // at least one pixel.
    if (c.outline > 0 && outline < 1) outline = 1;
    rad = std::min(rad, int(std::min(r.w, r.h) / 2));
    auto r8 = [](float v) { return Uint8(std::clamp(v, 0.f, 1.f) * 255.f + 0.5f); };
    if (rad <= 0 && outline <= 0) {
        SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_BLEND);
        SDL_SetRenderDrawColor(renderer_, r8(c.color.r), r8(c.color.g), r8(c.color.b), r8(c.color.a));
        SDL_RenderFillRectF(renderer_, &r);
        return;
    }
    // An outline with square corners still needs a corner picture, and the smallest has radius 1.
    rad = std::max(rad, 1);
    const Corner* corner = CornerFor(rad, outline);
    if (!corner) return;
    SDL_Color mod{r8(c.color.r), r8(c.color.g), r8(c.color.b), r8(c.color.a)};
    SDL_SetTextureColorMod(corner->tex, mod.r, mod.g, mod.b);
    SDL_SetTextureAlphaMod(corner->tex, mod.a);
    // Slice edges on whole pixels, so that neighbouring slices neither overlap nor leave gaps.
    int side = 2 * rad + 2;
    int e = rad + 1;
    int x0 = int(std::lround(r.x)), y0 = int(std::lround(r.y));
    // The far edges are rounded as positions, not as rounded widths, so two rectangles that share
    // an edge also meet on the same pixel.
    int x3 = int(std::lround(r.x + r.w)), y3 = int(std::lround(r.y + r.h));
    // With radius 4, e is 5: a rectangle from 10 to 30 gives 10, 15, 25, 30. One from 0 to 8 gives
    // 0, 5, 3, 8, where the inner edges cross; the next step sets both to 4 and the middle column
    // disappears.
    int xs[4] = {x0, std::min(x0 + e, x3), std::max(x3 - e, x0), x3};
    int ys[4] = {y0, std::min(y0 + e, y3), std::max(y3 - e, y0), y3};
    if (xs[1] > xs[2]) xs[1] = xs[2] = (x0 + x3) / 2;
    if (ys[1] > ys[2]) ys[1] = ys[2] = (y0 + y3) / 2;
    int us[4] = {0, e, side - e, side};
    for (int j = 0; j < 3; ++j) {
        for (int i = 0; i < 3; ++i) {
            SDL_Rect src{us[i], us[j], us[i + 1] - us[i], us[j + 1] - us[j]};
            // side - e equals e, so the middle source column is empty as computed. It is replaced
            // by the single column e - 1, which lies in the flat core and can be stretched without
            // changing its profile. The middle row works the same way.
            if (i == 1) src = {e - 1, src.y, 1, src.h};
            if (j == 1) src = {src.x, e - 1, src.w, 1};
            // A corner cut short (a rect smaller than two radii) takes the matching part of the corner.
            if (i == 0) src.w = std::min(src.w, xs[1] - xs[0]);
            if (i == 2) {
                int w = xs[3] - xs[2];
                // The right corner keeps its outer columns, where the curve is. With radius 4 and
                // only 4 pixels of room, src goes from x = 5, width 5 to x = 6, width 4. The
                // bottom row does the same vertically.
                src.x += src.w - std::min(src.w, w);
                src.w = std::min(src.w, w);
            }
            if (j == 0) src.h = std::min(src.h, ys[1] - ys[0]);
            if (j == 2) {
                int h = ys[3] - ys[2];
                src.y += src.h - std::min(src.h, h);
                src.h = std::min(src.h, h);
            }
            SDL_Rect dst{xs[i], ys[j], xs[i + 1] - xs[i], ys[j + 1] - ys[j]};
            if (dst.w <= 0 || dst.h <= 0 || src.w <= 0 || src.h <= 0) continue;
            DrawSlice(*corner, src, dst, mod);
        }
    }
}

void SdlRaster::DrawImage(const DrawCommand& c, const Xform& x) {
    if (!c.sprite) return;
    SDL_Texture* t = TextureFor(c.sprite->bitmap());
    if (!t) return;
    const Bitmap& bmp = *c.sprite->bitmap();
    auto r8 = [](float v) { return Uint8(std::clamp(v, 0.f, 1.f) * 255.f + 0.5f); };
    SDL_SetTextureColorMod(t, r8(c.color.r), r8(c.color.g), r8(c.color.b));
    SDL_SetTextureAlphaMod(t, r8(c.color.a));
    SDL_FRect dst = x.Map(c.rect);
    bool flip = c.squeezeX < 0;
    if (c.squeezeX != 1) {
        float w = dst.w * std::fabs(c.squeezeX);
        dst.x += (dst.w - w) / 2;
        dst.w = w;
    }
    // A squeeze near 0 shows the image edge-on, and below half a pixel nothing is drawn.
    if (dst.w < 0.5f) return;
    const float* b = c.sprite->border;
    bool sliced = c.sliced && (b[0] > 0 || b[1] > 0 || b[2] > 0 || b[3] > 0);
    // uv holds fractions of the bitmap, with y counted from its top row. The size is kept at one
    // pixel or more so that a tiny region still has something to sample.
    if (!sliced) {
        SDL_Rect src{int(c.uv.x * float(bmp.width)), int(c.uv.y * float(bmp.height)),
                     std::max(1, int(std::lround(c.uv.w * float(bmp.width)))),
                     std::max(1, int(std::lround(c.uv.h * float(bmp.height))))};
        // SDL turns clockwise for positive angles, so the negation makes a positive rotation
        // counterclockwise, about the centre of dst.
        SDL_RenderCopyExF(renderer_, t, &src, &dst, -double(c.rotation), nullptr,
                          flip ? SDL_FLIP_HORIZONTAL : SDL_FLIP_NONE);
        return;
    }
    // Nine slices: borders keep their size (in canvas units = sprite pixels / 2 for our 2x art).
    float sx[4] = {0, b[0], float(bmp.width) - b[2], float(bmp.width)};
    float sy[4] = {0, b[3], float(bmp.height) - b[1], float(bmp.height)};
    // At scale 2, a border of 20 sprite pixels covers 20 output pixels, which is 10 canvas units.
    float k = x.scale * 0.5f;
    float dx[4] = {dst.x, dst.x + b[0] * k, dst.x + dst.w - b[2] * k, dst.x + dst.w};
    float dy[4] = {dst.y, dst.y + b[3] * k, dst.y + dst.h - b[1] * k, dst.y + dst.h};
    for (int j = 0; j < 3; ++j)
        for (int i = 0; i < 3; ++i) {
            SDL_Rect src{int(sx[i]), int(sy[j]), int(sx[i + 1] - sx[i]), int(sy[j + 1] - sy[j])};
            SDL_FRect d{dx[i], dy[j], dx[i + 1] - dx[i], dy[j + 1] - dy[j]};
            // When the rect is smaller than its two borders together, the middle column or row
            // comes out negative and is skipped.
            if (src.w <= 0 || src.h <= 0 || d.w <= 0 || d.h <= 0) continue;
            SDL_RenderCopyF(renderer_, t, &src, &d);
        }
}

// Returns a white texture owned by the cache, with its size in w and h, or null when the text
// cannot be rendered. texts_ and textLru_ must change together: each entry holds an iterator to
// its own key in the list, most recently used first.
SDL_Texture* SdlRaster::TextTexture(const std::string& s, int px, bool bold, int* w, int* h) {
    // The weight letter ends the digits of the size, so size 1 with text "2" ("1r2") cannot be
    // confused with size 12 ("12r").
    std::string key = std::to_string(px) + (bold ? "b" : "r") + s;
    if (auto it = texts_.find(key); it != texts_.end()) {
        // splice moves the node without copying it, so the iterator stored in the entry stays
        // valid.
        textLru_.splice(textLru_.begin(), textLru_, it->second.lru);
        *w = it->second.w;
        *h = it->second.h;
        return it->second.tex;
    }
    SDL_Surface* surf = FontCache::Get().Render(s, px, bold);
    if (!surf) return nullptr;
    SDL_Texture* t = SDL_CreateTextureFromSurface(renderer_, surf);
    *w = surf->w;
    *h = surf->h;
    SDL_FreeSurface(surf);
    if (!t) return nullptr;
    SDL_SetTextureBlendMode(t, SDL_BLENDMODE_BLEND);
    textLru_.push_front(key);
    texts_[key] = {t, *w, *h, textLru_.begin()};
    // The new key is at the front and removal starts at the back, so the texture about to be
    // returned is not the one destroyed.
    while (texts_.size() > 600) {
        auto old = texts_.find(textLru_.back());
        SDL_DestroyTexture(old->second.tex);
        texts_.erase(old);
        textLru_.pop_back();
    }
    return t;
}

void SdlRaster::DrawText(const DrawCommand& c, const Xform& x) {
    const TextMetrics& m = TextMetrics::Get();
    int px = std::max(4, int(std::lround(c.fontSize * x.scale)));
    // Fonts open at whole pixel sizes of at least 4, so the picture is scaled back to the wanted
    // size. Font size 10 at scale 0.2 wants 2 pixels but renders at 4; pxScale is 2, and a texture
    // 30 pixels wide is drawn 15 wide.
    float pxScale = float(px) / (c.fontSize * x.scale);  // actual vs wanted pixel size
    auto lines = WrapText(c.text, c.fontSize, c.bold, c.rect.w, c.wrap);
    float lineH = m.LineHeight(c.fontSize) * c.lineSpacing;
    float total = lineH * float(lines.size());
    // The alignment value counts row by row from the top left: 5 gives column 2 and row 1, which
    // is right-aligned and vertically centred.
    int col = int(c.align) % 3, row = int(c.align) / 3;
    // Top of the text block in canvas units (y up).
    float top = row == 0 ? c.rect.y + c.rect.h : row == 1 ? c.rect.y + c.rect.h / 2 + total / 2 : c.rect.y + total;
    auto r8 = [](float v) { return Uint8(std::clamp(v, 0.f, 1.f) * 255.f + 0.5f); };
    size_t searchFrom = 0;
    for (size_t li = 0; li < lines.size(); ++li) {
        const std::string& line = lines[li];
        // Colour runs use byte offsets into the whole text, so each wrapped line has to be located
        // there. Searching on from the end of the previous line makes a repeated line match its
        // own occurrence and not the first one.
        size_t lineStart = c.text.find(line, searchFrom);
        if (lineStart == std::string::npos) lineStart = searchFrom;
        searchFrom = lineStart + line.size();
        float lw = m.Width(line, c.fontSize, c.bold);
        float left = col == 0 ? c.rect.x : col == 1 ? c.rect.x + (c.rect.w - lw) / 2 : c.rect.x + c.rect.w - lw;
        float yTop = top - lineH * float(li);
        // Split the line at colour changes.
        size_t pos = 0;
        float penX = left;
        while (pos < line.size()) {
            size_t abs = lineStart + pos;
            Color color = c.color;
            size_t next = line.size();
            // The runs must be sorted by offset: the last one starting at or before this byte sets
            // the colour, and the first one after it ends the segment. For "Hello" at offset 10
            // with a run at 12, "He" gets the base colour and "llo" the run's. That next run
            // starts beyond abs, so pos moves forward each time.
            for (size_t r = 0; r < c.colorRuns.size(); ++r) {
                if (c.colorRuns[r].first <= abs) color = c.colorRuns[r].second;
                if (c.colorRuns[r].first > abs) {
                    next = std::min(next, c.colorRuns[r].first - lineStart);
                    break;
                }
            }
            std::string seg = line.substr(pos, next - pos);
            int tw = 0, th = 0;
            SDL_Texture* t = seg.empty() ? nullptr : TextTexture(seg, px, c.bold, &tw, &th);
            float segW = m.Width(seg, c.fontSize, c.bold);
            if (t) {
                SDL_SetTextureColorMod(t, r8(color.r), r8(color.g), r8(color.b));
                SDL_SetTextureAlphaMod(t, r8(color.a));
                // Only the x of this mapping is kept; the size and y are replaced below, which
                // centre the picture vertically in its line.
                SDL_FRect dst = x.Map(Rect{penX, yTop - lineH, 0, 0});
                dst.w = float(tw) / pxScale;
                dst.h = float(th) / pxScale;
                dst.y = x.oy + (x.canvas.y / 2 - yTop) * x.scale + (lineH * x.scale - dst.h) / 2;
                SDL_RenderCopyF(renderer_, t, nullptr, &dst);
            }
            // The pen advances by the measured width and not the texture's, which keeps the
            // segments consistent with the line width used for alignment.
            penX += segW;
            pos = next;
        }
    }
}

// Applies the top of clips_ to the renderer and updates clipPx_, which DrawSlice reads to tell
// whether a slice is fully visible. Both have to change together, so it is called after each push
// and pop.
void SdlRaster::SetClip(const Xform& x) {
    if (clips_.empty()) {
        SDL_RenderSetClipRect(renderer_, nullptr);
        clipPx_ = outputPx_;
        return;
    }
    SDL_FRect f = x.Map(clips_.back());
    SDL_Rect r{int(std::floor(f.x)), int(std::floor(f.y)), int(std::ceil(f.w)), int(std::ceil(f.h))};
    SDL_RenderSetClipRect(renderer_, &r);
    // With nothing left of the output, the empty rectangle makes DrawSlice treat each slice as not
    // fully inside.
    if (!SDL_IntersectRect(&r, &outputPx_, &clipPx_)) clipPx_ = {0, 0, 0, 0};
}

void SdlRaster::Draw(const DrawList& list, Vec2 canvas, int w, int h, Color bg) {
    Xform x;
    x.canvas = canvas;
    // The smaller ratio fits the whole canvas, and the spare space is split evenly. A canvas of
    // 800 x 600 in 1000 x 600 pixels gets scale 1 and a bar of 100 pixels on each side.
    x.scale = std::min(float(w) / canvas.x, float(h) / canvas.y);
    x.ox = (float(w) - canvas.x * x.scale) / 2;
    x.oy = (float(h) - canvas.y * x.scale) / 2;
    // This has to come before any drawing, because the slice cache uses the count to recognise
    // slices of the current Draw.
    ++drawCount_;
    outputPx_ = clipPx_ = {0, 0, w, h};
    SDL_RenderSetClipRect(renderer_, nullptr);
    SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
    // The whole output is cleared to black first, and the background then covers only the canvas
    // area, which leaves the letterbox bars black.
    SDL_RenderClear(renderer_);
    auto r8 = [](float v) { return Uint8(std::clamp(v, 0.f, 1.f) * 255.f + 0.5f); };
    SDL_SetRenderDrawColor(renderer_, r8(bg.r), r8(bg.g), r8(bg.b), 255);
    SDL_FRect all{x.ox, x.oy, canvas.x * x.scale, canvas.y * x.scale};
    SDL_RenderFillRectF(renderer_, &all);
    // Clips left by an earlier list without matching pops must not carry over into this one.
    clips_.clear();
    for (const DrawCommand& c : list.commands) {
        switch (c.kind) {
            case DrawCommand::Kind::Rect:
                DrawRect(c, x);
                break;
            case DrawCommand::Kind::Image:
                DrawImage(c, x);
                break;
            case DrawCommand::Kind::Text:
                DrawText(c, x);
                break;
            case DrawCommand::Kind::PushClip:
                clips_.push_back(c.rect);
                SetClip(x);
                break;
            case DrawCommand::Kind::PopClip:
                // A pop without a push is ignored, and SetClip then selects the whole output.
                if (!clips_.empty()) clips_.pop_back();
                SetClip(x);
                break;
        }
    }
    SDL_RenderSetClipRect(renderer_, nullptr);
}

}  // namespace rv
