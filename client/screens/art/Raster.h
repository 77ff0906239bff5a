// A small software rasteriser for the pictures the game draws by code: anti-aliased paths (lines and
// Bézier curves, non-zero winding), strokes, gradients and alpha blits into a Bitmap. Main thread only.
#pragma once

#include <functional>
#include <vector>

#include "platform/Math.h"
#include "platform/ui/Graphic.h"

namespace rv::art {

struct Pt {
    float x = 0, y = 0;
};

// Pixel coordinates: x to the right, y downward, (0, 0) the top-left corner of the bitmap.
class Path {
public:
    Path& MoveTo(float x, float y);
    Path& LineTo(float x, float y);
    Path& QuadTo(float cx, float cy, float x, float y);
    Path& CubicTo(float c1x, float c1y, float c2x, float c2y, float x, float y);
    Path& Close();
    Path& Rect(float x, float y, float w, float h);
    Path& RoundRect(float x, float y, float w, float h, float r);
    Path& Ellipse(float cx, float cy, float rx, float ry);
    Path& Circle(float cx, float cy, float r) { return Ellipse(cx, cy, r, r); }
    // Appends every contour of `other`, mapped by scale about the origin, rotation (degrees, clockwise on
    // screen) and then translation.
    Path& Append(const Path& other, float scale = 1, float dx = 0, float dy = 0, float degrees = 0);

    const std::vector<std::vector<Pt>>& contours() const { return contours_; }
    bool Empty() const { return contours_.empty(); }
    // The bounding box of every point.
    void Bounds(float& x0, float& y0, float& x1, float& y1) const;
    // Every contour turned the same way round, so that overlapping parts add up instead of cancelling
    // (a shape built from several pieces; it can have no holes).
    Path Union() const;

private:
    std::vector<std::vector<Pt>> contours_;
    Pt start_, cur_;
    bool open_ = false;
};

// Straight-alpha RGBA in 0..1.
using Paint = std::function<Color(float x, float y)>;

Paint Solid(Color c);
// A linear gradient from `a` at p0 to `b` at p1.
Paint Linear(Pt p0, Color a, Pt p1, Color b);
// A radial gradient from `inner` at the centre to `outer` at `radius` and beyond.
Paint Radial(Pt centre, float radius, Color inner, Color outer);

// Fills the path (non-zero winding) with exact horizontal and 8-fold vertical coverage.
void Fill(Bitmap& bmp, const Path& path, const Paint& paint);
inline void Fill(Bitmap& bmp, const Path& path, Color c) {
    Fill(bmp, path, Solid(c));
}
// Strokes every contour of the path as a polyline `width` pixels wide with round joins and caps.
void Stroke(Bitmap& bmp, const Path& path, float width, Color c, bool closed = true);
// Composites `src` over `bmp` at (x, y), its colours multiplied by `tint`. With `mask` set only the
// source's opacity is used (text bitmaps) and the colour comes from `tint`.
void Blit(Bitmap& bmp, const Bitmap& src, int x, int y, Color tint = Color::White(), bool mask = false);
// `src` scaled by `scale` (bilinear), rotated 180° when `flip`, its top-left corner at (x, y).
void BlitScaled(Bitmap& bmp, const Bitmap& src, float x, float y, float scale, Color tint, bool mask,
                bool flip);

// Blends one pixel (straight alpha) of `c` with coverage `cov` over the bitmap.
void BlendPixel(Bitmap& bmp, int x, int y, Color c, float cov);
uint32_t Pack(Color c);
Color Unpack(uint32_t p);

}  // namespace rv::art
