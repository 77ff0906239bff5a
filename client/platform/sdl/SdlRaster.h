// Draws a draw list with an SDL renderer (window or software surface). Main thread only.
#pragma once

#include <SDL.h>
#include <SDL_ttf.h>

#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>

#include "platform/ui/Graphic.h"

namespace rv {

// What the letterbox leaves of the canvas is drawn in this colour.
inline const Color kCanvasBackground{0.05f, 0.09f, 0.07f, 1};

// The fonts of the game, opened once per pixel size. Any thread: pictures drawn ahead on the background
// thread use the fonts too, so every use of them goes through here, one at a time.
class FontCache {
public:
    static FontCache& Get();
    bool Ready();
    // `utf8` in white, blended; none without the font. The caller frees the surface.
    SDL_Surface* Render(const std::string& utf8, int pixelSize, bool bold);
    bool Size(const std::string& utf8, int pixelSize, bool bold, int* w, int* h);
    // The line height in pixels; 0 without the font.
    int LineSkip(int pixelSize, bool bold);

private:
    FontCache() = default;
    ~FontCache();
    bool ReadyLocked();
    TTF_Font* FontLocked(int pixelSize, bool bold);
    std::mutex mutex_;
    std::map<std::pair<int, bool>, TTF_Font*> fonts_;
    bool initTried_ = false;
    bool ok_ = false;
};

// Text measurement in canvas units with the real fonts.
class TtfMetrics : public TextMetrics {
public:
    float Width(const std::string& utf8, float fontSize, bool bold) const override;
    float LineHeight(float fontSize) const override;

private:
    mutable std::unordered_map<std::string, int> widthCache_[2];
};

class SdlRaster {
public:
    explicit SdlRaster(SDL_Renderer* r) : renderer_(r) {}
    ~SdlRaster();
    SdlRaster(const SdlRaster&) = delete;
    SdlRaster& operator=(const SdlRaster&) = delete;

    // Draws `list` for a canvas of `canvas` units into an output of w x h pixels (letterboxed).
    void Draw(const DrawList& list, Vec2 canvas, int w, int h, Color background);
    // Stretches rounded rectangles' slices on every draw, as SDL alone does (tests compare the two ways).
    bool restretchSlices = false;

private:
    struct Xform {
        float scale, ox, oy;
        Vec2 canvas;
        SDL_FRect Map(const Rect& r) const;
    };
    // A rounded rectangle is drawn in nine slices of a white corner picture (anti-aliased, `radius` and
    // `outline` in pixels): the corners as they are, the edges and the middle stretched from one row or
    // column.
    struct Corner {
        int radius = 0, outline = 0;
        SDL_Texture* tex = nullptr;
        SDL_Surface* pixels = nullptr;  // the same picture, to stretch slices from
    };
    // A stretched slice as SDL's linear scaling makes it on every draw, made once and cut to its visible part
    // (a rounded outline's edges are mostly transparent, its middle entirely).
    struct SliceKey {
        int radius, outline;
        SDL_Rect src;
        int w, h;
        bool operator==(const SliceKey& o) const;
    };
    struct SliceKeyHash {
        size_t operator()(const SliceKey& k) const;
    };
    struct Slice {
        SDL_Texture* tex = nullptr;  // none when nothing of the slice shows
        SDL_Rect ink{};              // the visible part, within the stretched slice
        uint64_t lastUsed = 0;
    };

    SDL_Texture* TextureFor(const std::shared_ptr<Bitmap>& bmp);
    const Corner* CornerFor(int radiusPx, int outlinePx);
    void DrawSlice(const Corner& corner, const SDL_Rect& src, const SDL_Rect& dst, SDL_Color mod);
    const Slice& StretchedSlice(const Corner& corner, const SDL_Rect& src, int w, int h);
    SDL_Texture* TextTexture(const std::string& s, int px, bool bold, int* w, int* h);
    void DrawRect(const DrawCommand& c, const Xform& x);
    void DrawImage(const DrawCommand& c, const Xform& x);
    void DrawText(const DrawCommand& c, const Xform& x);
    void SetClip(const Xform& x);

    SDL_Renderer* renderer_;
    struct BitmapTex {
        std::weak_ptr<Bitmap> owner;
        SDL_Texture* tex;
    };
    std::unordered_map<const Bitmap*, BitmapTex> bitmaps_;
    std::map<std::pair<int, int>, Corner> corners_;
    std::unordered_map<SliceKey, Slice, SliceKeyHash> slices_;
    size_t slicePixels_ = 0;
    uint64_t drawCount_ = 0;
    SDL_Rect outputPx_{};  // the whole output, in pixels
    SDL_Rect clipPx_{};    // where drawing lands now
    struct TextTex {
        SDL_Texture* tex;
        int w, h;
        std::list<std::string>::iterator lru;
    };
    std::unordered_map<std::string, TextTex> texts_;
    std::list<std::string> textLru_;
    std::vector<Rect> clips_;
};

}  // namespace rv
