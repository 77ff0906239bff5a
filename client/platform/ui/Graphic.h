// Drawable widgets: pictures (Image) and text (Label), and the draw list they fill. Main thread only.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/GameObject.h"
#include "platform/Math.h"

namespace rv {

// RGBA pixels, 8 bits per channel, straight alpha, rows from the top.
struct Bitmap {
    int width = 0, height = 0;
    std::vector<uint32_t> pixels;  // 0xAABBGGRR in memory order R, G, B, A
    Bitmap() = default;
    Bitmap(int w, int h, uint32_t fill = 0) : width(w), height(h), pixels(size_t(w) * size_t(h), fill) {}
    uint32_t& at(int x, int y) { return pixels[size_t(y) * size_t(width) + size_t(x)]; }
    uint32_t at(int x, int y) const { return pixels[size_t(y) * size_t(width) + size_t(x)]; }
};

// A picture. Its pixels may be made on first use (card faces are drawn by code only when something draws
// them, so a headless game never pays for them), or ahead of it on the application's background worker.
class Sprite {
public:
    using Maker = std::function<std::shared_ptr<Bitmap>()>;
    Sprite(std::string name, int width, int height, Maker maker)
        : name_(std::move(name)), width_(width), height_(height), maker_(std::move(maker)) {}
    Sprite(std::string name, std::shared_ptr<Bitmap> bmp)
        : name_(std::move(name)), width_(bmp ? bmp->width : 0), height_(bmp ? bmp->height : 0),
          bitmap_(std::move(bmp)) {}

    const std::string& name() const { return name_; }
    int width() const { return width_; }
    int height() const { return height_; }
    // Makes the pixels on the background worker, so that the frame that first draws the picture finds them
    // ready (a card face takes milliseconds). The maker then runs off the main thread: it may use only its
    // own data and the fonts. Nothing happens without an application, or once the pixels exist.
    void Prepare() const;
    // The pixels: made now if nothing made them yet, or taken from the worker, waiting only when it is
    // making them at this moment.
    const std::shared_ptr<Bitmap>& bitmap() const;
    // Nine-slice borders in pixels (left, bottom, right, top); all zero for a plain picture.
    float border[4] = {0, 0, 0, 0};

private:
    class Pending;

    std::string name_;
    int width_, height_;
    Maker maker_;
    mutable std::shared_ptr<Bitmap> bitmap_;
    mutable std::shared_ptr<Pending> pending_;
};
using SpritePtr = std::shared_ptr<const Sprite>;

enum class TextAnchor { UpperLeft, UpperCenter, UpperRight, MiddleLeft, MiddleCenter, MiddleRight, LowerLeft,
                        LowerCenter, LowerRight };

// One draw command in canvas units.
struct DrawCommand {
    enum class Kind { Rect, Image, Text, PushClip, PopClip };
    Kind kind = Kind::Rect;
    Rect rect;
    Color color;
    float radius = 0;         // rounded corners (Rect)
    float outline = 0;        // outline width; 0 = filled (Rect)
    SpritePtr sprite;         // Image
    Rect uv{0, 0, 1, 1};      // Image: part of the sprite (fractions, y from the top)
    bool sliced = false;      // Image: nine-slice
    float squeezeX = 1;       // horizontal scale about the centre (spin about the vertical axis)
    float rotation = 0;       // Image: degrees, counter-clockwise about the rect's centre
    // Text
    std::string text;         // already stripped of markup
    std::vector<std::pair<size_t, Color>> colorRuns;  // byte offset where a colour starts
    float fontSize = 24;
    bool bold = false;
    TextAnchor align = TextAnchor::MiddleCenter;
    bool wrap = true;
    float lineSpacing = 1;
};

struct DrawList {
    std::vector<DrawCommand> commands;
};

// Measures text; the platform backend supplies the fonts. Sizes in canvas units.
class TextMetrics {
public:
    virtual ~TextMetrics() = default;
    virtual float Width(const std::string& utf8, float fontSize, bool bold) const = 0;
    virtual float LineHeight(float fontSize) const = 0;
    static const TextMetrics& Get();
    static void Set(const TextMetrics* m);
};

// Splits text into lines that fit `width` (words are kept whole where possible; "\n" breaks).
std::vector<std::string> WrapText(const std::string& text, float fontSize, bool bold, float width, bool wrap);

// The inherited drawing state while walking the tree.
struct DrawState {
    float alpha = 1;
    bool hasClip = false;
    Rect clip;
};

// Base of everything that draws. Receives pointer hits when `raycastTarget` is set.
class Graphic : public Component {
public:
    Color color = Color::White();
    // Multiplied into the drawn colour by the control that owns this graphic (a button's pressed or
    // disabled look), so that `color` stays the designer's colour.
    Color tint = Color::White();
    bool raycastTarget = true;
    virtual void Draw(DrawList& out, const DrawState& st) const = 0;
    void SetColor(Color c) {
        if (color == c) return;
        color = c;
        GameObject::MarkDirty();
    }
    void SetTint(Color c) {
        if (tint == c) return;
        tint = c;
        GameObject::MarkDirty();
    }
};

class Image : public Graphic {
public:
    enum class Type { Simple, Sliced, Filled };
    enum class FillMethod { Horizontal, Vertical };
    SpritePtr sprite;  // none: a plain rectangle in `color`
    Type type = Type::Simple;
    FillMethod fillMethod = FillMethod::Horizontal;
    float fillAmount = 1;  // 0..1 for Filled
    bool fillFromEnd = false;
    bool preserveAspect = false;
    float cornerRadius = 0;  // plain rectangles only
    float outline = 0;       // plain rectangles: draw only an outline this wide

    void SetSprite(SpritePtr s) {
        sprite = std::move(s);
        GameObject::MarkDirty();
    }
    void SetFillAmount(float f) {
        fillAmount = Clamp01(f);
        GameObject::MarkDirty();
    }
    void Draw(DrawList& out, const DrawState& st) const override;
};

// A text label. Rich text: <color=#RRGGBB>, <color=#RRGGBBAA> or <color=NAME> (green, red, ...) ...
// </color>, nestable; <b> and </b> are dropped. Anything else stays as written.
class Label : public Graphic {
public:
    Label() { raycastTarget = false; }
    float fontSize = 24;
    bool bold = false;
    TextAnchor alignment = TextAnchor::MiddleCenter;
    bool wrap = true;
    bool richText = true;
    bool bestFit = false;  // shrink the font (down to half) until the text fits
    float lineSpacing = 1;
    // Draw nothing outside this label's rectangle (an input field's text).
    bool clipToRect = false;
    // The text is drawn this far to the left, in this label's units: a single line of left-aligned text that
    // is wider than its rectangle scrolls this way (an input field keeps its caret in view with it).
    float scrollX = 0;

    const std::string& text() const { return text_; }
    void SetText(std::string t) {
        if (t == text_) return;
        text_ = std::move(t);
        GameObject::MarkDirty();
    }
    // The text without markup, and its colour runs.
    static std::string StripMarkup(const std::string& text, Color base,
                                   std::vector<std::pair<size_t, Color>>* runs);
    // Width and height the text needs at `width` (unbounded when width <= 0).
    Vec2 PreferredSize(float width) const;
    void Draw(DrawList& out, const DrawState& st) const override;

private:
    std::string text_;
};

// Multiplies the opacity of everything below it; can block interaction.
class CanvasGroup : public Component {
public:
    float alpha = 1;
    bool interactable = true;
    bool blocksRaycasts = true;
    void SetAlpha(float a) {
        alpha = Clamp01(a);
        GameObject::MarkDirty();
    }
};

// Clips drawing and pointer hits of its children to its rectangle.
class Mask : public Component {};

// Builds the draw list of the whole world in drawing order (parents before children, siblings in order).
void BuildDrawList(const World& world, DrawList& out);

}  // namespace rv
