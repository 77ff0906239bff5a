/*
 * Pictures are drawn in software here: a Path gathers outlines, and Fill, Stroke and the two blits
 * turn shapes or other bitmaps into pixels. Curves are flattened to short lines as they are added,
 * so contours hold nothing but points and the fillers deal with straight edges alone. Fill works
 * out coverage row by row from edge crossings, Stroke from the distance to each segment. Both then
 * hand colour and coverage to BlendPixel, the single place that writes to the target bitmap, so
 * drawing order decides what ends up on top.
 */
#include "screens/art/Raster.h"

#include <algorithm>
#include <cmath>

namespace rv::art {

namespace {
constexpr int kSub = 8;  // vertical samples per pixel row
constexpr float kPi = 3.14159265358979f;

// One segment for about 2.5 pixels of length, at least 4 and at most 96: a length of 100 gives 40
// segments, a length of 5 gives 4 instead of 2.
int Segments(float approxLength) {
    return std::clamp(int(std::ceil(approxLength / 2.5f)), 4, 96);
}
float Dist(Pt a, Pt b) {
    return std::hypot(b.x - a.x, b.y - a.y);
}
}  // namespace

// ---- paths ---------------------------------------------------------------------------------------------

Path& Path::MoveTo(float x, float y) {
    // An unfinished contour is ended first; the new one then becomes contours_.back(), where
    // LineTo adds its points.
    if (open_) Close();
    contours_.push_back({{x, y}});
    start_ = cur_ = {x, y};
    open_ = true;
    return *this;
}

Path& Path::LineTo(float x, float y) {
    // After Close, cur_ is back at the start of the closed contour, so a further LineTo opens a
    // new contour from there. On a fresh path it starts from (0, 0).
    if (!open_) MoveTo(cur_.x, cur_.y);
    contours_.back().push_back({x, y});
    cur_ = {x, y};
    return *this;
}

Path& Path::QuadTo(float cx, float cy, float x, float y) {
    // The start is copied because each LineTo below moves cur_. The control polygon's length
    // stands in for the curve's; it is never shorter than the curve, so the segment count errs on
    // the fine side.
    Pt p0 = cur_, c{cx, cy}, p1{x, y};
    int n = Segments(Dist(p0, c) + Dist(c, p1));
    for (int i = 1; i <= n; ++i) {
        float t = float(i) / float(n), u = 1 - t;
        LineTo(u * u * p0.x + 2 * u * t * c.x + t * t * p1.x, u * u * p0.y + 2 * u * t * c.y + t * t * p1.y);
    }
    return *this;
}

Path& Path::CubicTo(float c1x, float c1y, float c2x, float c2y, float x, float y) {
    Pt p0 = cur_, c1{c1x, c1y}, c2{c2x, c2y}, p1{x, y};
    int n = Segments(Dist(p0, c1) + Dist(c1, c2) + Dist(c2, p1));
    for (int i = 1; i <= n; ++i) {
        // At i == n, t is exactly 1 and u is 0, so the last point is the requested end with no
        // rounding drift, and the next piece joins on cleanly.
        float t = float(i) / float(n), u = 1 - t;
        float a = u * u * u, b = 3 * u * u * t, c = 3 * u * t * t, d = t * t * t;
        LineTo(a * p0.x + b * c1.x + c * c2.x + d * p1.x, a * p0.y + b * c1.y + c * c2.y + d * p1.y);
    }
    return *this;
}

// Adds no point: Fill links the last point of a contour to the first by itself, and Stroke goes by
// its `closed` argument. What changes is the pen, which returns to the start.
Path& Path::Close() {
    if (open_) {
        cur_ = start_;
        open_ = false;
    }
    return *this;
}

Path& Path::Rect(float x, float y, float w, float h) {
    return MoveTo(x, y).LineTo(x + w, y).LineTo(x + w, y + h).LineTo(x, y + h).Close();
}

Path& Path::RoundRect(float x, float y, float w, float h, float r) {
    // The radius is held to half the shorter side so that opposite corners cannot overlap: a 100 x
    // 40 box with r = 30 gets r = 20.
    r = std::min({r, w / 2, h / 2});
    if (r <= 0) return Rect(x, y, w, h);
    constexpr float k = 0.5523f;  // cubic approximation of a quarter circle
    MoveTo(x + r, y);
    LineTo(x + w - r, y);
    CubicTo(x + w - r + r * k, y, x + w, y + r - r * k, x + w, y + r);
    LineTo(x + w, y + h - r);
    CubicTo(x + w, y + h - r + r * k, x + w - r + r * k, y + h, x + w - r, y + h);
    LineTo(x + r, y + h);
    CubicTo(x + r - r * k, y + h, x, y + h - r + r * k, x, y + h - r);
    LineTo(x, y + r);
    CubicTo(x, y + r - r * k, x + r - r * k, y, x + r, y);
    return Close();
}

Path& Path::Ellipse(float cx, float cy, float rx, float ry) {
    // The larger radius sets the number of points: a circle of radius 10 has a circumference of
    // about 62.8, which gives 26. The loop stops before n because the point at the full turn would
    // repeat the first one.
    int n = std::clamp(int(std::ceil(2 * kPi * std::max(rx, ry) / 2.5f)), 12, 256);
    MoveTo(cx + rx, cy);
    for (int i = 1; i < n; ++i) {
        float a = 2 * kPi * float(i) / float(n);
        LineTo(cx + rx * std::cos(a), cy + ry * std::sin(a));
    }
    return Close();
}

// The pen is not moved to the appended shape: a LineTo after this call starts a new contour at the
// earlier cur_.
Path& Path::Append(const Path& other, float scale, float dx, float dy, float degrees) {
    if (open_) Close();
    float a = degrees * kPi / 180.f, c = std::cos(a), s = std::sin(a);
    for (auto& contour : other.contours_) {
        std::vector<Pt> out;
        out.reserve(contour.size());
        for (Pt p : contour) {
            float x = p.x * scale, y = p.y * scale;
            out.push_back({x * c - y * s + dx, x * s + y * c + dy});
        }
        contours_.push_back(std::move(out));
    }
    return *this;
}

// With no points the box comes out inverted (1e30 to -1e30), so Fill and Stroke test Empty()
// before they call this.
void Path::Bounds(float& x0, float& y0, float& x1, float& y1) const {
    x0 = y0 = 1e30f;
    x1 = y1 = -1e30f;
    for (auto& c : contours_)
        for (Pt p : c) {
            x0 = std::min(x0, p.x), y0 = std::min(y0, p.y);
            x1 = std::max(x1, p.x), y1 = std::max(y1, p.y);
        }
}

Path Path::Union() const {
    Path out = *this;
    out.open_ = false;
    for (auto& c : out.contours_) {
        // Twice the signed area by the shoelace formula; its sign tells the direction. A unit
        // square in the point order Rect uses gives +2 and stays as it is, while the same square
        // listed backwards gives -2 and is reversed.
        float area = 0;
        for (size_t i = 0; i < c.size(); ++i) {
            Pt a = c[i], b = c[(i + 1) % c.size()];
            area += a.x * b.y - b.x * a.y;
        }
        if (area < 0) std::reverse(c.begin(), c.end());
    }
    return out;
}

// ---- paints --------------------------------------------------------------------------------------------

Paint Solid(Color c) {
    return [c](float, float) { return c; };
}

namespace {
// Clamping t is what makes the gradients hold their end colours outside their range.
Color Mix(Color a, Color b, float t) {
    t = Clamp01(t);
    return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t, a.a + (b.a - a.a) * t};
}
}  // namespace

Paint Linear(Pt p0, Color a, Pt p1, Color b) {
    // The point is projected onto the line from p0 to p1: from (0, 0) to (0, 10), a pixel at y =
    // 2.5 gives 25 / 100 = 0.25. The floor on len2 avoids a division by zero when both points
    // coincide, and the result is then `a` everywhere.
    float dx = p1.x - p0.x, dy = p1.y - p0.y, len2 = std::max(1e-6f, dx * dx + dy * dy);
    return [=](float x, float y) { return Mix(a, b, ((x - p0.x) * dx + (y - p0.y) * dy) / len2); };
}

Paint Radial(Pt centre, float radius, Color inner, Color outer) {
    return
        [=](float x, float y) { return Mix(inner, outer, std::hypot(x - centre.x, y - centre.y) / radius); };
}

// ---- pixels --------------------------------------------------------------------------------------------

uint32_t Pack(Color c) {
    // Red goes in the lowest byte and alpha in the highest; Unpack must use the same order.
    // Clamping before rounding keeps each channel within 0..255, so it cannot spill into its
    // neighbour.
    auto b = [](float v) { return uint32_t(std::lround(Clamp01(v) * 255.f)); };
    return b(c.r) | (b(c.g) << 8) | (b(c.b) << 16) | (b(c.a) << 24);
}

Color Unpack(uint32_t p) {
    return {float(p & 0xFF) / 255.f, float((p >> 8) & 0xFF) / 255.f, float((p >> 16) & 0xFF) / 255.f,
            float(p >> 24) / 255.f};
}

void BlendPixel(Bitmap& bmp, int x, int y, Color c, float cov) {
    // Pixels outside the bitmap are ignored, which lets Blit pass positions it has not clipped.
    if (x < 0 || y < 0 || x >= bmp.width || y >= bmp.height) return;
    float sa = Clamp01(c.a * cov);
    if (sa <= 0) return;
    uint32_t& px = bmp.at(x, y);
    Color d = Unpack(px);
    // Source-over for straight alpha: colours are weighted by their alphas, then divided by the
    // resulting alpha. Half-covered red over opaque blue has sa = 0.5, wd = 0.5 and oa = 1, giving
    // (0.5, 0, 0.5, 1). Over a fully transparent pixel wd is 0, so the new colour is kept
    // undarkened.
    float oa = sa + d.a * (1 - sa);
    if (oa <= 0) return;
    float wd = d.a * (1 - sa);
    px = Pack({(c.r * sa + d.r * wd) / oa, (c.g * sa + d.g * wd) / oa, (c.b * sa + d.b * wd) / oa, oa});
}

// ---- filling -------------------------------------------------------------------------------------------

namespace {
// Adds the stretch from a to b, in pixels from the row's left end, to each column in proportion to
// the overlap. With a = 1.25, b = 3.5 and w = 1/8, column 1 gets 0.75/8, column 2 gets 1/8 and
// column 3 gets 0.5/8.
void AddSpan(std::vector<float>& row, float a, float b, float w) {
    const float n = float(row.size());
    a = std::clamp(a, 0.f, n);
    b = std::clamp(b, 0.f, n);
    if (b <= a) return;
    int ia = int(a), ib = int(b);
    if (ia == ib) {
        row[size_t(ia)] += (b - a) * w;
        return;
    }
    row[size_t(ia)] += (float(ia + 1) - a) * w;
    for (int i = ia + 1; i < ib; ++i)
        row[size_t(i)] += w;
    // When b is the row's full width, ib is one past the last column and must not be written.
    if (ib < int(row.size())) row[size_t(ib)] += (b - float(ib)) * w;
}
}  // namespace

void Fill(Bitmap& bmp, const Path& path, const Paint& paint) {
    if (path.Empty() || bmp.width == 0) return;
    float fx0, fy0, fx1, fy1;
    path.Bounds(fx0, fy0, fx1, fy1);
    int bx0 = std::max(0, int(std::floor(fx0))), by0 = std::max(0, int(std::floor(fy0)));
    int bx1 = std::min(bmp.width, int(std::ceil(fx1)) + 1),
        by1 = std::min(bmp.height, int(std::ceil(fy1)) + 1);
    if (bx1 <= bx0 || by1 <= by0) return;

    struct Edge {
        Pt a, b;
        int dir;
    };
    std::vector<Edge> edges;
    for (auto& c : path.contours()) {
        for (size_t i = 0; i < c.size(); ++i) {
            Pt a = c[i], b = c[(i + 1) % c.size()];
            // A horizontal edge crosses no sample line, and keeping it would divide by zero in the
            // slope below.
            if (a.y == b.y) continue;
            // Edges are stored top to bottom for the range test below; dir remembers whether the
            // contour ran down (+1) or up (-1).
            edges.push_back(a.y < b.y ? Edge{a, b, 1} : Edge{b, a, -1});
        }
    }
    std::vector<float> row(size_t(bx1 - bx0));
    std::vector<std::pair<float, int>> xs;
    for (int y = by0; y < by1; ++y) {
        std::fill(row.begin(), row.end(), 0.f);
        bool any = false;
        for (int k = 0; k < kSub; ++k) {
            // Sample lines lie in the middle of each eighth of the row, at 1/16, 3/16 and so on up
            // to 15/16.
            float sy = float(y) + (float(k) + 0.5f) / kSub;
            xs.clear();
            // The upper end of an edge counts and the lower one does not, so a corner shared by
            // two edges running on downward is crossed once, and the winding returns to 0 at the
            // right side.
            for (auto& e : edges)
                if (sy >= e.a.y && sy < e.b.y)
                    xs.push_back({e.a.x + (sy - e.a.y) * (e.b.x - e.a.x) / (e.b.y - e.a.y), e.dir});
            if (xs.empty()) continue;
            std::sort(xs.begin(), xs.end());
            int wind = 0;
            float spanStart = 0;
            // From left to right, a span opens when the winding leaves 0 and ends when it returns.
            // Two nested contours of the same direction run 1, 2, 1, 0 and make one span; opposite
            // directions run 1, 0, 1, 0 and leave a hole.
            for (auto& [x, d] : xs) {
                int before = wind;
                wind += d;
                if (before == 0 && wind != 0) spanStart = x;
                if (before != 0 && wind == 0) {
                    AddSpan(row, spanStart - float(bx0), x - float(bx0), 1.f / kSub);
                    any = true;
                }
            }
        }
        if (!any) continue;
        for (int x = bx0; x < bx1; ++x) {
            float cov = std::min(1.f, row[size_t(x - bx0)]);
            // The paint is evaluated once for a pixel, at its centre; coverage then scales its
            // alpha.
            if (cov > 0.001f) BlendPixel(bmp, x, y, paint(float(x) + 0.5f, float(y) + 0.5f), cov);
        }
    }
}

// `closed` applies to every contour, whether or not Close was called on it.
void Stroke(Bitmap& bmp, const Path& path, float width, Color c, bool closed) {
    if (path.Empty()) return;
    float hw = width / 2;
    float fx0, fy0, fx1, fy1;
    path.Bounds(fx0, fy0, fx1, fy1);
    int bx0 = std::max(0, int(std::floor(fx0 - hw - 1))), by0 = std::max(0, int(std::floor(fy0 - hw - 1)));
    int bx1 = std::min(bmp.width, int(std::ceil(fx1 + hw + 1))),
        by1 = std::min(bmp.height, int(std::ceil(fy1 + hw + 1)));
    if (bx1 <= bx0 || by1 <= by0) return;
    int bw = bx1 - bx0;
    // Coverage is the largest over all segments, so joins and overlaps never darken twice.
    std::vector<float> cov(size_t(bw) * size_t(by1 - by0), 0.f);
    auto segment = [&](Pt a, Pt b) {
        int x0 = std::max(bx0, int(std::floor(std::min(a.x, b.x) - hw - 1)));
        int x1 = std::min(bx1, int(std::ceil(std::max(a.x, b.x) + hw + 1)));
        int y0 = std::max(by0, int(std::floor(std::min(a.y, b.y) - hw - 1)));
        int y1 = std::min(by1, int(std::ceil(std::max(a.y, b.y) + hw + 1)));
        float dx = b.x - a.x, dy = b.y - a.y, len2 = dx * dx + dy * dy;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x) {
                float px = float(x) + 0.5f, py = float(y) + 0.5f;
                // The nearest point on the segment, as a fraction of its length. The clamp to its
                // ends produces the round caps, and a segment of zero length becomes a dot.
                float t = len2 > 0 ? std::clamp(((px - a.x) * dx + (py - a.y) * dy) / len2, 0.f, 1.f) : 0.f;
                float d = std::hypot(px - (a.x + t * dx), py - (a.y + t * dy));
                // Coverage falls from 1 to 0 over one pixel around the edge: at width 4, a
                // distance of 1.5 gives 1, 2 gives 0.5 and 2.5 gives 0.
                float v = Clamp01(hw - d + 0.5f);
                float& slot = cov[size_t(y - by0) * size_t(bw) + size_t(x - bx0)];
                slot = std::max(slot, v);
            }
    };
    for (auto& contour : path.contours()) {
        if (contour.size() == 1) segment(contour[0], contour[0]);
        for (size_t i = 0; i + 1 < contour.size(); ++i)
            segment(contour[i], contour[i + 1]);
        // With two points the closing segment would only retrace the first.
        if (closed && contour.size() > 2) segment(contour.back(), contour.front());
    }
    // Blending waits until all segments are in, so a translucent colour is laid on each pixel
    // once.
    for (int y = by0; y < by1; ++y)
        for (int x = bx0; x < bx1; ++x) {
            float v = cov[size_t(y - by0) * size_t(bw) + size_t(x - bx0)];
            if (v > 0.001f) BlendPixel(bmp, x, y, c, v);
        }
}

void Blit(Bitmap& bmp, const Bitmap& src, int x, int y, Color tint, bool mask) {
    for (int sy = 0; sy < src.height; ++sy)
        for (int sx = 0; sx < src.width; ++sx) {
            Color s = Unpack(src.at(sx, sy));
            Color c = mask ? Color{tint.r, tint.g, tint.b, tint.a * s.a} : s * tint;
            BlendPixel(bmp, x + sx, y + sy, c, 1);
        }
}

void BlitScaled(Bitmap& bmp, const Bitmap& src, float x, float y, float scale, Color tint, bool mask,
                bool flip) {
    if (src.width == 0 || scale <= 0) return;
    float w = float(src.width) * scale, h = float(src.height) * scale;
    auto sample = [&](float u, float v) {
        // Bilinear, with transparent black outside the source.
        u -= 0.5f, v -= 0.5f;
        // Source pixel centres lie at .5, hence the shift above: u = 0.5 reads column 0 alone, and
        // u = 1 mixes columns 0 and 1 equally.
        int iu = int(std::floor(u)), iv = int(std::floor(v));
        float fu = u - float(iu), fv = v - float(iv);
        Color acc{0, 0, 0, 0};
        float wsum = 0;
        for (int j = 0; j < 2; ++j)
            for (int i = 0; i < 2; ++i) {
                int px = iu + i, py = iv + j;
                float wgt = (i ? fu : 1 - fu) * (j ? fv : 1 - fv);
                // Counted before the bounds test, so neighbours outside the source still weigh in
                // as transparent and the picture's border fades out softly.
                wsum += wgt;
                if (px < 0 || py < 0 || px >= src.width || py >= src.height) continue;
                Color c = Unpack(src.at(px, py));
                // Colours are summed multiplied by alpha and divided back afterwards. Opaque red
                // beside a transparent pixel at equal weights thus gives pure red at alpha 0.5,
                // not a darkened red.
                acc.r += c.r * c.a * wgt, acc.g += c.g * c.a * wgt, acc.b += c.b * c.a * wgt,
                    acc.a += c.a * wgt;
            }
        if (acc.a > 0) acc.r /= acc.a, acc.g /= acc.a, acc.b /= acc.a;
        acc.a /= std::max(wsum, 1e-6f);
        return acc;
    };
    int x0 = std::max(0, int(std::floor(x))), y0 = std::max(0, int(std::floor(y)));
    int x1 = std::min(bmp.width, int(std::ceil(x + w))), y1 = std::min(bmp.height, int(std::ceil(y + h)));
    for (int py = y0; py < y1; ++py)
        for (int px = x0; px < x1; ++px) {
            // Works back from each target pixel to its place in the source, so enlarging leaves no
            // gaps.
            float u = (float(px) + 0.5f - x) / scale, v = (float(py) + 0.5f - y) / scale;
            if (flip) u = float(src.width) - u, v = float(src.height) - v;
            Color s = sample(u, v);
            Color c = mask ? Color{tint.r, tint.g, tint.b, tint.a * s.a} : s * tint;
            BlendPixel(bmp, px, py, c, 1);
        }
}

}  // namespace rv::art
