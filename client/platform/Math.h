// Small value types of the engine: 2D vectors, rectangles and colours.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace rv {

// Plain value types for geometry and colour, with most operations usable in constant expressions.
// Vec2 arithmetic returns new values, and its compound assignments are built on the plain
// operators. Products and quotients of two vectors work per component, so a zero component in a
// divisor gives infinity or NaN rather than an error. Equality is exact, with no tolerance for
// rounding.
struct Vec2 {
    float x = 0, y = 0;
    constexpr Vec2() = default;
    constexpr Vec2(float x_, float y_) : x(x_), y(y_) {}
    constexpr Vec2 operator+(Vec2 o) const { return {x + o.x, y + o.y}; }
    constexpr Vec2 operator-(Vec2 o) const { return {x - o.x, y - o.y}; }
    constexpr Vec2 operator*(float s) const { return {x * s, y * s}; }
    constexpr Vec2 operator*(Vec2 o) const { return {x * o.x, y * o.y}; }
    constexpr Vec2 operator/(Vec2 o) const { return {x / o.x, y / o.y}; }
    constexpr Vec2& operator+=(Vec2 o) { return *this = *this + o; }
    constexpr Vec2& operator-=(Vec2 o) { return *this = *this - o; }
    constexpr bool operator==(const Vec2&) const = default;
    float Length() const { return std::sqrt(x * x + y * y); }
    // t is not clamped: from {0, 0} to {10, 4}, 0.25 gives {2.5, 1} and 1.5 overshoots to {15, 6}.
    static Vec2 Lerp(Vec2 a, Vec2 b, float t) { return a + (b - a) * t; }
};

// An axis-aligned rectangle; y grows upward (world and canvas coordinates).
struct Rect {
    float x = 0, y = 0, w = 0, h = 0;  // x, y: the lower-left corner
    constexpr Vec2 Min() const { return {x, y}; }
    constexpr Vec2 Max() const { return {x + w, y + h}; }
    constexpr Vec2 Center() const { return {x + w / 2, y + h / 2}; }
    // All four edges count as inside, so a point on the border shared by two rectangles is in
    // both.
    constexpr bool Contains(Vec2 p) const { return p.x >= x && p.x <= x + w && p.y >= y && p.y <= y + h; }
    // {0, 0, 4, 4} and {3, 1, 5, 2} overlap in {3, 1, 1, 2}. Without an overlap the size is
    // clamped to zero instead of going negative, though the corner may then lie outside one of the
    // inputs.
    Rect Intersect(const Rect& o) const {
        float x0 = std::max(x, o.x), y0 = std::max(y, o.y);
        float x1 = std::min(x + w, o.x + o.w), y1 = std::min(y + h, o.y + o.h);
        return {x0, y0, std::max(0.f, x1 - x0), std::max(0.f, y1 - y0)};
    }
    constexpr bool operator==(const Rect&) const = default;
};

struct Color {
    float r = 1, g = 1, b = 1, a = 1;
    constexpr Color() = default;
    constexpr Color(float r_, float g_, float b_, float a_ = 1) : r(r_), g(g_), b(b_), a(a_) {}
    constexpr bool operator==(const Color&) const = default;
    constexpr Color operator*(const Color& o) const { return {r * o.r, g * o.g, b * o.b, a * o.a}; }
    static constexpr Color White() { return {1, 1, 1, 1}; }
    static constexpr Color Black() { return {0, 0, 0, 1}; }
    static constexpr Color Clear() { return {0, 0, 0, 0}; }
    // Red sits in the highest byte and alpha in the lowest: 0xFF800040 gives r 1, g about 0.502, b
    // 0 and a about 0.251.
    static constexpr Color Rgba8(uint32_t rgba) {
        return {float((rgba >> 24) & 0xFF) / 255.f, float((rgba >> 16) & 0xFF) / 255.f,
                float((rgba >> 8) & 0xFF) / 255.f, float(rgba & 0xFF) / 255.f};
    }
    // Parses "#RRGGBB" or "#RRGGBBAA" (the leading '#' is optional). False on anything else.
    static bool Parse(const char* text, Color& out);
};

inline float Clamp01(float v) { return std::clamp(v, 0.f, 1.f); }

}  // namespace rv
