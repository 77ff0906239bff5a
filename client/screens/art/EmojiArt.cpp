/*
 * Draws the chat's eight emoji as vector shapes and offers them to the resources by name. A
 * request for a name under "emoji/" is matched against the numbers 1 to 8, and the sprite it gets
 * carries a function that calls DrawEmoji for its picture. DrawEmoji paints a shaded disc, then
 * lays the features of that number over it, so the order of the calls is the order of the layers.
 * Face turns fractions of the picture's side into pixels, which lets the same numbers serve every
 * size.
 */
#include "screens/art/EmojiArt.h"

#include "platform/Resources.h"
#include "screens/art/CardArt.h"
#include "screens/art/Raster.h"

namespace rv::art {

namespace {

constexpr int kEmojiPixels = 128;
const Color kInk{0.32f, 0.2f, 0.08f};
const Color kMouth{0.45f, 0.12f, 0.1f};

// Coordinates of a face in units of its size: (0, 0) the top-left corner, (1, 1) the bottom-right one.
struct Face {
    // Held by reference, so the bitmap must outlive the Face.
    Bitmap& bmp;
    float s;
    // Serves x, y, radii and line widths alike, which holds only because DrawEmoji makes square
    // bitmaps. At size 128, 0.5 becomes pixel 64.
    float X(float u) const { return u * s; }
    void Disc(Color inner, Color outer, Color rim) const {
        Path disc;
        // A radius of 0.46 leaves 0.04 of the side free at each edge, room for the 0.025 rim. The
        // gradient's centre lies up and to the left, so the light seems to come from there.
        disc.Circle(X(0.5f), X(0.5f), X(0.46f));
        Fill(bmp, disc, Radial({X(0.4f), X(0.34f)}, X(0.62f), inner, outer));
        Stroke(bmp, disc, X(0.025f), rim);
    }
    void Eye(float cx, float cy, float rx, float ry) const {
        Path p;
        p.Ellipse(X(cx), X(cy), X(rx), X(ry));
        Fill(bmp, p, kInk);
        Path shine;
        // Offsets and radius follow the eye's own radii, so the highlight keeps its place in eyes
        // of any shape. For the smiling face's left eye it lands at (0.345, 0.372).
        shine.Circle(X(cx - rx * 0.3f), X(cy - ry * 0.35f), X(rx * 0.35f));
        Fill(bmp, shine, Color{1, 1, 1, 0.85f});
    }
    // A curve from (x0, y) to (x1, y) through (cx, cy): a smile when cy lies below y, a frown above.
    void Arc(float x0, float y, float x1, float cx, float cy, float width) const {
        Path p;
        // The curve goes only halfway to its control point: with y 0.6 and cy 0.82 the smile's
        // lowest point is 0.71.
        p.MoveTo(X(x0), X(y)).QuadTo(X(cx), X(cy), X(x1), X(y));
        Stroke(bmp, p, X(width), kInk, false);
    }
    void Brow(float x0, float y0, float x1, float y1) const {
        Path p;
        p.MoveTo(X(x0), X(y0)).LineTo(X(x1), X(y1));
        Stroke(bmp, p, X(0.05f), kInk, false);
    }
    void Heart(float cx, float cy, float size) const {
        Path p;
        // The suit shape is centred on the origin, so it is scaled first and (cx, cy) becomes the
        // heart's middle.
        p.Append(SuitShape(0), X(size), X(cx), X(cy));
        Fill(bmp, p, Color{0.9f, 0.12f, 0.22f});
    }
};

const Color kYellowIn{1.f, 0.93f, 0.45f}, kYellowOut{0.98f, 0.72f, 0.12f}, kYellowRim{0.78f, 0.5f, 0.05f};

}  // namespace

// Does no range check. The prefix must stay the same as the one given to RegisterSpriteMaker.
std::string EmojiSpriteName(int number) {
    return "emoji/" + std::to_string(number);
}

std::shared_ptr<Bitmap> DrawEmoji(int number, int size) {
    auto bmp = std::make_shared<Bitmap>(size, size);
    // An unknown number gives a bitmap with nothing drawn on it, not null. A ninth emoji needs
    // this limit, the switch and the loop in RegisterEmojiArt changed together.
    if (number < 1 || number > 8) return bmp;
    Face f{*bmp, float(size)};
    if (number == 5)
        f.Disc({1.f, 0.62f, 0.4f}, {0.88f, 0.25f, 0.12f}, {0.6f, 0.12f, 0.05f});
    else
        f.Disc(kYellowIn, kYellowOut, kYellowRim);
    switch (number) {
        case 1:  // smiling
            f.Eye(0.36f, 0.4f, 0.05f, 0.08f);
            f.Eye(0.64f, 0.4f, 0.05f, 0.08f);
            f.Arc(0.3f, 0.6f, 0.7f, 0.5f, 0.82f, 0.055f);
            break;
        case 2: {  // laughing: eyes shut tight, mouth wide open
            f.Arc(0.26f, 0.42f, 0.44f, 0.35f, 0.28f, 0.05f);
            f.Arc(0.56f, 0.42f, 0.74f, 0.65f, 0.28f, 0.05f);
            Path mouth;
            // The flat top edge is the upper lip; the cubic runs back from right to left and sags
            // to about 0.785.
            mouth.MoveTo(f.X(0.26f), f.X(0.56f))
                .LineTo(f.X(0.74f), f.X(0.56f))
                .CubicTo(f.X(0.72f), f.X(0.86f), f.X(0.28f), f.X(0.86f), f.X(0.26f), f.X(0.56f))
                .Close();
            Fill(*bmp, mouth, kMouth);
            Path tongue;
            tongue.Ellipse(f.X(0.5f), f.X(0.74f), f.X(0.12f), f.X(0.06f));
            Fill(*bmp, tongue, Color{0.95f, 0.42f, 0.45f});
            break;
        }
        case 3:  // winking
            f.Eye(0.36f, 0.4f, 0.05f, 0.08f);
            f.Arc(0.56f, 0.42f, 0.72f, 0.64f, 0.48f, 0.05f);
            f.Arc(0.32f, 0.62f, 0.7f, 0.54f, 0.8f, 0.055f);
            break;
        case 4: {  // sad, with a tear
            f.Eye(0.36f, 0.42f, 0.045f, 0.065f);
            f.Eye(0.64f, 0.42f, 0.045f, 0.065f);
            f.Arc(0.34f, 0.74f, 0.66f, 0.5f, 0.6f, 0.05f);
            Path tear;
            // The tip starts at 0.5, just under the right eye, whose lower edge is at 0.485.
            tear.MoveTo(f.X(0.67f), f.X(0.5f))
                .CubicTo(f.X(0.74f), f.X(0.6f), f.X(0.72f), f.X(0.66f), f.X(0.67f), f.X(0.66f))
                .CubicTo(f.X(0.62f), f.X(0.66f), f.X(0.6f), f.X(0.6f), f.X(0.67f), f.X(0.5f))
                .Close();
            Fill(*bmp, tear, Color{0.35f, 0.65f, 0.98f});
            break;
        }
        case 5:  // angry
            // The inner ends are lower (0.38 against 0.3), which makes the scowl.
            f.Brow(0.25f, 0.3f, 0.43f, 0.38f);
            f.Brow(0.75f, 0.3f, 0.57f, 0.38f);
            f.Eye(0.37f, 0.46f, 0.045f, 0.055f);
            f.Eye(0.63f, 0.46f, 0.045f, 0.055f);
            f.Arc(0.33f, 0.74f, 0.67f, 0.5f, 0.6f, 0.06f);
            break;
        case 6: {  // surprised
            f.Eye(0.36f, 0.38f, 0.06f, 0.09f);
            f.Eye(0.64f, 0.38f, 0.06f, 0.09f);
            Path mouth;
            mouth.Ellipse(f.X(0.5f), f.X(0.7f), f.X(0.09f), f.X(0.11f));
            Fill(*bmp, mouth, kMouth);
            break;
        }
        case 7:  // in love: heart eyes
            f.Heart(0.35f, 0.4f, 0.2f);
            f.Heart(0.65f, 0.4f, 0.2f);
            f.Arc(0.3f, 0.62f, 0.7f, 0.5f, 0.84f, 0.055f);
            break;
        case 8: {  // cool: sunglasses and a smirk
            Path glasses;
            glasses.RoundRect(f.X(0.2f), f.X(0.33f), f.X(0.27f), f.X(0.16f), f.X(0.05f));
            glasses.RoundRect(f.X(0.53f), f.X(0.33f), f.X(0.27f), f.X(0.16f), f.X(0.05f));
            // The bridge and side arms reach 0.01 to 0.02 into the lenses, so the joined outline
            // has no gaps.
            glasses.Rect(f.X(0.45f), f.X(0.36f), f.X(0.1f), f.X(0.035f));
            glasses.Rect(f.X(0.1f), f.X(0.35f), f.X(0.11f), f.X(0.03f));
            glasses.Rect(f.X(0.79f), f.X(0.35f), f.X(0.11f), f.X(0.03f));
            Fill(*bmp, glasses.Union(), Color{0.1f, 0.1f, 0.12f});
            Path glint;
            glint.MoveTo(f.X(0.25f), f.X(0.37f))
                .LineTo(f.X(0.31f), f.X(0.37f))
                .LineTo(f.X(0.27f), f.X(0.44f))
                .Close();
            Fill(*bmp, glint, Color{1, 1, 1, 0.6f});
            // The control point is right of the middle (0.58 against 0.53), which makes the smile
            // lopsided.
            f.Arc(0.36f, 0.66f, 0.7f, 0.58f, 0.8f, 0.055f);
            break;
        }
        default:
            break;
    }
    return bmp;
}

void RegisterEmojiArt() {
    Resources::RegisterSpriteMaker("emoji/", [](const std::string& name) -> SpritePtr {
        for (int n = 1; n <= 8; ++n)
            if (name == EmojiSpriteName(n))
                return std::make_shared<Sprite>(name, kEmojiPixels, kEmojiPixels,
                                                [n] { return DrawEmoji(n, kEmojiPixels); });
        return nullptr;
    });
}

}  // namespace rv::art
