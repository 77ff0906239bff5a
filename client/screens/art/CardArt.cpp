/*
 * Draws the pictures of the card table in code: card faces and backs, suit icons, avatars, the
 * dealer chip, the felt, glows and shadows. RegisterArt ties name prefixes such as "card/" to
 * makers, which check a name and return a sprite that carries its drawing function, or null. Each
 * Draw function returns a new bitmap built up from back to front, so the order of its fills and
 * strokes matters. PrepareTableArt registers the makers and then asks for the table's pictures
 * ahead of use.
 */
#include "screens/art/CardArt.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/Resources.h"
#include "platform/ui/TextRaster.h"
#include "screens/art/EmojiArt.h"

namespace rv::art {

namespace {

// The position of a letter is the suit number: 0 heart, 1 diamond, 2 spade, 3 club. kSuitNames,
// IsRedSuit and SuitShape rely on the same order, so a change here has to be made in all of them.
constexpr const char* kSuitLetters = "HDSC";
constexpr const char* kSuitNames[] = {"Heart", "Diamond", "Spade", "Club"};

// The palette of the table.
const Color kCream{0.984f, 0.965f, 0.914f};
const Color kCreamEdge{0.80f, 0.75f, 0.64f};
const Color kRed{0.78f, 0.09f, 0.13f};
const Color kBlack{0.11f, 0.11f, 0.13f};
// The inks for gold faces are separate from kRed and kBlack: a darker red and a brown that stand
// out against the metal.
const Color kGoldRed{0.55f, 0.07f, 0.09f};
const Color kGoldBlack{0.20f, 0.13f, 0.03f};
const Color kGoldLight{1.0f, 0.93f, 0.62f};
const Color kGoldMid{0.88f, 0.69f, 0.25f};
const Color kGoldDark{0.55f, 0.38f, 0.06f};
const Color kBackRed{0.45f, 0.07f, 0.13f};
const Color kBackLine{0.62f, 0.17f, 0.24f};

Color WithAlpha(Color c, float a) {
    return {c.r, c.g, c.b, a};
}

// Clamps t first, so a value outside 0 to 1 gives one of the end colours. Alpha is blended along
// with the rest.
Color Lerp(Color a, Color b, float t) {
    t = Clamp01(t);
    return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t, a.a + (b.a - a.a) * t};
}

std::string RankText(int face) {
    switch (face) {
        case 1:
            return "A";
        case 11:
            return "J";
        case 12:
            return "Q";
        case 13:
            return "K";
        default:
            return std::to_string(face);
    }
}

// Draws text so that its ink is centred on (cx, cy) and at most `maxW` wide; `flip` turns it upside down.
void DrawText(Bitmap& bmp, const std::string& text, int px, bool bold, float cx, float cy, float maxW,
              Color c, bool flip = false) {
    // Text that cannot be rasterized is left out. The scale never exceeds 1, so narrow text keeps
    // its size and wide text shrinks in both directions: glyphs 60 wide with maxW 42 are drawn at
    // 0.7, which also lowers their height.
    auto glyphs = RasterizeText(text, px, bold);
    if (!glyphs) return;
    float scale = std::min(1.f, maxW / float(glyphs->width));
    float w = float(glyphs->width) * scale, h = float(glyphs->height) * scale;
    BlitScaled(bmp, *glyphs, cx - w / 2, cy - h / 2, scale, c, true, flip);
}

// SuitShape is drawn in a box about one unit wide around the origin, so size is roughly the height
// in pixels and (cx, cy) the middle of the symbol, also when it is turned.
void FillSuit(Bitmap& bmp, int suit, float cx, float cy, float size, Color c, bool upsideDown = false) {
    Path p;
    p.Append(SuitShape(suit), size, cx, cy, upsideDown ? 180.f : 0.f);
    Fill(bmp, p, c);
}

// The corner index: rank above a small suit symbol, in the top-left corner and (turned) bottom-right.
void DrawIndexes(Bitmap& bmp, int suit, int face, Color ink) {
    // Both corners use the same offsets, the second measured from the right and bottom edges. A
    // rank at (27, 30) therefore has its twin at (W - 27, H - 30), and the card looks the same
    // from either side of the table.
    const float cx = 27, rankY = 30, suitY = 70;
    std::string rank = RankText(face);
    DrawText(bmp, rank, 46, true, cx, rankY, 42, ink);
    FillSuit(bmp, suit, cx, suitY, 30, ink);
    const float W = float(bmp.width), H = float(bmp.height);
    DrawText(bmp, rank, 46, true, W - cx, H - rankY, 42, ink, true);
    FillSuit(bmp, suit, W - cx, H - suitY, 30, ink, true);
}

// Pip positions of the number cards, in columns (-1, 0, 1) and rows (-1 top to 1 bottom).
struct Pip {
    // Units of the layout, not pixels; DrawCardFace multiplies them by its column and row spacing.
    float col, row;
};
std::vector<Pip> PipLayout(int face) {
    // Nine and ten have four rows in the outer columns, at -1, -1/3, 1/3 and 1, which are evenly
    // spaced. The two middle pips of the ten sit at -2/3 and 2/3, halfway between the outer rows,
    // just as the middle pip of the seven at -0.5 is halfway between -1 and 0.
    const float t = 1.f / 3.f;
    switch (face) {
        case 2:
            return {{0, -1}, {0, 1}};
        case 3:
            return {{0, -1}, {0, 0}, {0, 1}};
        case 4:
            return {{-1, -1}, {1, -1}, {-1, 1}, {1, 1}};
        case 5:
            return {{-1, -1}, {1, -1}, {0, 0}, {-1, 1}, {1, 1}};
        case 6:
            return {{-1, -1}, {1, -1}, {-1, 0}, {1, 0}, {-1, 1}, {1, 1}};
        case 7:
            return {{-1, -1}, {1, -1}, {0, -0.5f}, {-1, 0}, {1, 0}, {-1, 1}, {1, 1}};
        case 8:
            return {{-1, -1}, {1, -1}, {0, -0.5f}, {-1, 0}, {1, 0}, {0, 0.5f}, {-1, 1}, {1, 1}};
        case 9:
            return {{-1, -1}, {1, -1}, {-1, -t}, {1, -t}, {0, 0}, {-1, t}, {1, t}, {-1, 1}, {1, 1}};
        case 10:
            return {{-1, -1}, {1, -1}, {0, -2 * t}, {-1, -t}, {1, -t},
                    {-1, t},  {1, t},  {0, 2 * t},  {-1, 1},  {1, 1}};
        default:
            // The ace and the court cards have no pips here; DrawCardFace draws them in branches
            // of their own.
            return {};
    }
}

// A crown for the king, a tiara for the queen, a plumed cap for the jack: the emblem above the letter.
void DrawCourtEmblem(Bitmap& bmp, int face, float cx, float cy, float s, Color ink, Color accent) {
    // The emblem is laid out in multiples of s, its half width, with y growing downwards. With s =
    // 30 and cy = 32, as DrawCourt calls it, the crown's middle point is at 32 - 16.5 = 15.5 and
    // its base at 45.5. Each emblem is filled with the accent, outlined, and only then given its
    // ink details, which would otherwise be covered.
    Path p;
    if (face == 13) {
        p.MoveTo(cx - s, cy + s * 0.45f)
            .LineTo(cx - s, cy - s * 0.25f)
            .LineTo(cx - s * 0.5f, cy + s * 0.1f)
            .LineTo(cx, cy - s * 0.55f)
            .LineTo(cx + s * 0.5f, cy + s * 0.1f)
            .LineTo(cx + s, cy - s * 0.25f)
            .LineTo(cx + s, cy + s * 0.45f)
            .Close();
        Fill(bmp, p, accent);
        Stroke(bmp, p, 2.5f, ink);
        // One ball for each point of the crown. The middle point is higher than the outer ones, so
        // its ball is raised to 0.62 instead of 0.32.
        for (float dx : {-1.f, 0.f, 1.f}) {
            Path j;
            j.Circle(cx + dx * s, cy + (dx == 0 ? -s * 0.62f : -s * 0.32f), s * 0.11f);
            Fill(bmp, j, ink);
        }
        Path band;
        band.Rect(cx - s, cy + s * 0.3f, 2 * s, s * 0.15f);
        Fill(bmp, band, ink);
    } else if (face == 12) {
        p.MoveTo(cx - s * 0.95f, cy + s * 0.4f)
            .QuadTo(cx - s * 0.9f, cy - s * 0.1f, cx - s * 0.55f, cy - s * 0.2f)
            .QuadTo(cx - s * 0.35f, cy + s * 0.05f, cx, cy - s * 0.5f)
            .QuadTo(cx + s * 0.35f, cy + s * 0.05f, cx + s * 0.55f, cy - s * 0.2f)
            .QuadTo(cx + s * 0.9f, cy - s * 0.1f, cx + s * 0.95f, cy + s * 0.4f)
            .Close();
        Fill(bmp, p, accent);
        Stroke(bmp, p, 2.5f, ink);
        for (float dx : {-0.55f, 0.f, 0.55f}) {
            Path j;
            j.Circle(cx + dx * s, cy + (dx == 0 ? -s * 0.58f : -s * 0.28f), s * 0.1f);
            Fill(bmp, j, ink);
        }
        Path gem;
        gem.Circle(cx, cy + s * 0.12f, s * 0.13f);
        Fill(bmp, gem, ink);
    } else {
        // A cap with a feather.
        p.MoveTo(cx - s * 0.9f, cy + s * 0.4f)
            .CubicTo(cx - s * 0.9f, cy - s * 0.35f, cx + s * 0.6f, cy - s * 0.45f, cx + s * 0.85f,
                     cy + s * 0.4f)
            .Close();
        Fill(bmp, p, accent);
        Stroke(bmp, p, 2.5f, ink);
        Path feather;
        feather.MoveTo(cx + s * 0.1f, cy - s * 0.1f)
            .CubicTo(cx + s * 0.5f, cy - s * 0.9f, cx + s * 1.1f, cy - s * 0.8f, cx + s * 1.15f,
                     cy - s * 0.7f)
            .CubicTo(cx + s * 0.9f, cy - s * 0.45f, cx + s * 0.55f, cy - s * 0.2f, cx + s * 0.1f,
                     cy - s * 0.1f)
            .Close();
        Fill(bmp, feather, ink);
        Path band;
        band.Rect(cx - s * 0.9f, cy + s * 0.28f, s * 1.75f, s * 0.14f);
        Fill(bmp, band, ink);
    }
}

// The picture of a court card: a framed panel, its upper half (emblem, letter, suit) repeated upside down.
void DrawCourt(Bitmap& bmp, int suit, int face, Color ink, Color panel, Color accent, Color frame) {
    // The panel keeps 46 pixels clear at the sides and 40 above and below, so that the corner
    // indexes stay in view beside it.
    const int fx = 46, fy = 40, fw = bmp.width - 2 * fx, fh = bmp.height - 2 * fy;
    Path box;
    box.RoundRect(float(fx), float(fy), float(fw), float(fh), 8);
    Fill(bmp, box, panel);
    // The upper half is drawn once into a bitmap of its own, with coordinates that start at the
    // panel's corner, and then copied twice. This keeps both halves alike whatever the emblem.
    Bitmap half(fw, fh / 2);
    const float hx = float(fw) / 2;
    DrawCourtEmblem(half, face, hx, 32, 30, ink, accent);
    // Letter and suit share one row without overlapping: the letter is at most 66 wide around hx -
    // 24 and so ends at hx + 9, where the 42 wide suit around hx + 30 begins.
    DrawText(half, RankText(face), 60, true, hx - 24, 90, 66, ink);
    FillSuit(half, suit, hx + 30, 90, 42, ink);
    Blit(bmp, half, fx, fy);
    // The start is counted from the panel's bottom because fh / 2 rounds down. With fh = 161 each
    // half has 80 rows, the lower one starts at row 81, and the row left between them is where the
    // divider runs.
    BlitScaled(bmp, half, float(fx), float(fy + fh - fh / 2), 1, Color::White(), false, true);
    Path divider;
    divider.MoveTo(float(fx + 12), float(fy + fh / 2)).LineTo(float(fx + fw - 12), float(fy + fh / 2));
    Stroke(bmp, divider, 1.5f, WithAlpha(ink, 0.5f), false);
    // The frame comes after both halves, so nothing they draw near the edge can cover it.
    Stroke(bmp, box, 3, frame);
    Path inner;
    inner.RoundRect(float(fx + 5), float(fy + 5), float(fw - 10), float(fh - 10), 5);
    Stroke(bmp, inner, 1.2f, WithAlpha(frame, 0.7f));
}

// A four-pointed sparkle for the gold faces.
void Sparkle(Bitmap& bmp, float cx, float cy, float r, Color c) {
    // All four curves have their control point in the centre, which pulls the sides inwards.
    // Halfway along, a side is only r / 4 from the centre in x and in y: with r = 11 the points
    // reach 11 pixels out, the waist 2.75.
    Path p;
    p.MoveTo(cx, cy - r)
        .QuadTo(cx, cy, cx + r, cy)
        .QuadTo(cx, cy, cx, cy + r)
        .QuadTo(cx, cy, cx - r, cy)
        .QuadTo(cx, cy, cx, cy - r)
        .Close();
    Fill(bmp, p, c);
}

// The width and height given here have to agree with the bitmap that the maker draws; the
// registrations below pass the same numbers to both.
SpritePtr MakeSprite(const std::string& name, int w, int h, Sprite::Maker maker) {
    return std::make_shared<Sprite>(name, w, h, std::move(maker));
}

int SuitFromLetter(char c) {
    const char* p = std::strchr(kSuitLetters, c);
    // strchr also finds the terminating zero, so without the test of c a zero character would come
    // back as suit 4.
    return p && c ? int(p - kSuitLetters) : -1;
}

}  // namespace

bool IsRedSuit(int suit) {
    return suit == 0 || suit == 1;
}

// The outline lies within -0.5 to 0.5 on both axes with y growing downwards, so callers scale it
// by the wanted size in pixels. A number other than 0, 1 or 2 gives the club.
Path SuitShape(int suit) {
    Path p;
    switch (suit) {
        case 0:  // heart
            p.MoveTo(0, 0.48f)
                .CubicTo(-0.2f, 0.3f, -0.5f, 0.1f, -0.5f, -0.16f)
                .CubicTo(-0.5f, -0.36f, -0.37f, -0.48f, -0.25f, -0.48f)
                .CubicTo(-0.12f, -0.48f, -0.03f, -0.4f, 0, -0.27f)
                .CubicTo(0.03f, -0.4f, 0.12f, -0.48f, 0.25f, -0.48f)
                .CubicTo(0.37f, -0.48f, 0.5f, -0.36f, 0.5f, -0.16f)
                .CubicTo(0.5f, 0.1f, 0.2f, 0.3f, 0, 0.48f)
                .Close();
            return p;
        case 1:  // diamond
            p.MoveTo(0, -0.5f)
                .QuadTo(0.14f, -0.2f, 0.4f, 0)
                .QuadTo(0.14f, 0.2f, 0, 0.5f)
                .QuadTo(-0.14f, 0.2f, -0.4f, 0)
                .QuadTo(-0.14f, -0.2f, 0, -0.5f)
                .Close();
            return p;
        case 2: {  // spade: an upturned heart on a flared stem
            p.MoveTo(0, -0.5f)
                .CubicTo(-0.18f, -0.32f, -0.5f, -0.14f, -0.5f, 0.1f)
                .CubicTo(-0.5f, 0.28f, -0.36f, 0.38f, -0.24f, 0.38f)
                .CubicTo(-0.12f, 0.38f, -0.04f, 0.31f, 0, 0.2f)
                .CubicTo(0.04f, 0.31f, 0.12f, 0.38f, 0.24f, 0.38f)
                .CubicTo(0.36f, 0.38f, 0.5f, 0.28f, 0.5f, 0.1f)
                .CubicTo(0.5f, -0.14f, 0.18f, -0.32f, 0, -0.5f)
                .Close();
            p.MoveTo(-0.04f, 0.2f)
                .QuadTo(-0.05f, 0.42f, -0.2f, 0.5f)
                .LineTo(0.2f, 0.5f)
                .QuadTo(0.05f, 0.42f, 0.04f, 0.2f)
                .Close();
            // The stem reaches up into the leaves. Union joins the two outlines into one, so the
            // overlap is filled like the rest of the symbol.
            return p.Union();
        }
        default: {  // club: three leaves on a flared stem
            p.Circle(0, -0.24f, 0.235f);
            p.Circle(-0.25f, 0.1f, 0.235f);
            p.Circle(0.25f, 0.1f, 0.235f);
            // The three leaves do not reach the point between them: (0, 0.03) is 0.27 from the
            // centre of the top leaf, whose radius is 0.235. This small circle closes the gap.
            p.Circle(0, 0.03f, 0.14f);
            p.MoveTo(-0.04f, 0.1f)
                .QuadTo(-0.05f, 0.42f, -0.2f, 0.5f)
                .LineTo(0.2f, 0.5f)
                .QuadTo(0.05f, 0.42f, 0.04f, 0.1f)
                .Close();
            return p.Union();
        }
    }
}

// Builds the names that the "card/" maker in RegisterArt takes apart again: suit 2, face 13 in
// gold gives "card/gold/S/13". A suit out of range becomes '?', which the maker refuses, so such a
// card has no sprite rather than a wrong one.
std::string CardSpriteName(int suit, int face, bool gold) {
    std::string s = gold ? "card/gold/" : "card/face/";
    s += (suit >= 0 && suit < 4) ? kSuitLetters[suit] : '?';
    return s + "/" + std::to_string(face);
}

std::string SuitSpriteName(int suit) {
    return std::string("suit/") + ((suit >= 0 && suit < 4) ? kSuitNames[suit] : "None");
}

std::shared_ptr<Bitmap> DrawCardFace(int suit, int face, bool gold) {
    auto bmp = std::make_shared<Bitmap>(kCardW, kCardH);
    const float W = kCardW, H = kCardH;
    Path outline;
    // The inset of 1.5 is half the width of the gold edge's stroke of 3, which leaves room for the
    // outer half of the line inside the bitmap.
    outline.RoundRect(1.5f, 1.5f, W - 3, H - 3, 18);
    const bool red = IsRedSuit(suit);
    Color ink;
    if (gold) {
        // A diagonal sweep of light over the gold, so that the face reads as metal at a glance.
        Paint metal = [&](float x, float y) {
            // Runs from 0 in the top-left corner to 1 in the bottom-right one, so points of equal
            // t form diagonal bands.
            float t = (x / W + y / H) / 2;
            // A soft peak at t = 0.38: there it is 1, at a distance of 0.1 about 0.61, at 0.24
            // only 0.06. At most 0.55 of the highlight colour is mixed in, so the gold below still
            // shows.
            float sheen = std::exp(-std::pow((t - 0.38f) * 7.f, 2.f));
            // Light gold darkens to the middle tone at t = 0.5 and then brightens again, but only
            // by 0.5 * 1.4 = 0.7 of the way, so the lower corner stays deeper than the upper one.
            Color base =
                t < 0.5f ? Lerp(kGoldLight, kGoldMid, t * 2) : Lerp(kGoldMid, kGoldLight, (t - 0.5f) * 1.4f);
            return Lerp(base, Color{1, 0.98f, 0.86f}, sheen * 0.55f);
        };
        Fill(*bmp, outline, metal);
        Stroke(*bmp, outline, 3, kGoldDark);
        Path inner;
        inner.RoundRect(9, 9, W - 18, H - 18, 12);
        Stroke(*bmp, inner, 1.6f, WithAlpha(kGoldDark, 0.8f));
        ink = red ? kGoldRed : kGoldBlack;
        // The sparkles take the top-right and bottom-left corners, the two that the indexes leave
        // free.
        Sparkle(*bmp, W - 30, 34, 11, Color{1, 1, 0.95f, 0.95f});
        Sparkle(*bmp, 30, H - 34, 11, Color{1, 1, 0.95f, 0.95f});
    } else {
        Fill(*bmp, outline, Linear({0, 0}, kCream, {0, H}, Color{0.96f, 0.94f, 0.88f}));
        Stroke(*bmp, outline, 2.5f, kCreamEdge);
        ink = red ? kRed : kBlack;
    }
    DrawIndexes(*bmp, suit, face, ink);

    const float cx = W / 2, cy = H / 2;
    if (face == 1) {
        if (gold) {
            Path ring;
            ring.Circle(cx, cy, 66);
            Stroke(*bmp, ring, 3, WithAlpha(kGoldDark, 0.9f));
        }
        // The spade is drawn larger than the other aces. At 118 it reaches 59 above and below the
        // centre, which still fits inside the gold ring of radius 66.
        FillSuit(*bmp, suit, cx, cy, suit == 2 ? 118 : 104, ink);
    } else if (face >= 11) {
        // On gold the panel is only 0.55 opaque, so the sweep of metal stays visible through it.
        Color panel = gold ? Color{1, 0.95f, 0.75f, 0.55f}
                           : (red ? Color{0.98f, 0.88f, 0.86f} : Color{0.88f, 0.9f, 0.94f});
        Color accent = gold ? kGoldLight : Color{0.95f, 0.78f, 0.25f};
        Color frame = gold ? kGoldDark : ink;
        DrawCourt(*bmp, suit, face, ink, panel, accent, frame);
    } else {
        const float colX = 46, rowY = 102, pip = 42;
        // Row and column become offsets from the card's centre: the seven's middle pip at (0,
        // -0.5) lands 51 above it, the bottom row 102 below. Pips below the middle are turned
        // upside down, those on the middle row stay upright. A face without a layout gets its
        // indexes only.
        for (Pip p : PipLayout(face))
            FillSuit(*bmp, suit, cx + p.col * colX, cy + p.row * rowY, pip, ink, p.row > 0.01f);
    }
    return bmp;
}

std::shared_ptr<Bitmap> DrawCardBack() {
    auto bmp = std::make_shared<Bitmap>(kCardW, kCardH);
    const float W = kCardW, H = kCardH;
    Path outline;
    outline.RoundRect(1.5f, 1.5f, W - 3, H - 3, 18);
    Fill(*bmp, outline, kCream);
    Stroke(*bmp, outline, 2.5f, kCreamEdge);
    Path field;
    field.RoundRect(14, 14, W - 28, H - 28, 10);
    // A lattice of fine diagonal lines over the burgundy, computed per pixel so the lines stay smooth.
    Paint lattice = [&](float x, float y) {
        const float step = 22;
        auto line = [&](float v) {
            // Takes the distance from v to the nearest multiple of 22, from either side: 43 and 45
            // are both 1 away from 44. The result is 1 up to a distance of 0.6 and fades to 0 at
            // 1.6, which gives the line its smooth edge.
            float m = std::fmod(std::fabs(v), step);
            float d = std::min(m, step - m);
            return Clamp01(1.6f - d);
        };
        // x + y is constant along one diagonal and x - y along the other, so the larger of the two
        // gives the crossing lines. Since 1000 leaves 10 when divided by 22, the second set is
        // also shifted by 10.
        float l = std::max(line(x + y), line(x - y + 1000));
        float glow = 1 - std::hypot(x - W / 2, y - H / 2) / (H * 0.7f);
        Color base = Lerp(kBackRed, Color{0.58f, 0.12f, 0.19f}, glow);
        return Lerp(base, kBackLine, l);
    };
    Fill(*bmp, field, lattice);
    Stroke(*bmp, field, 2.5f, Color{0.9f, 0.78f, 0.45f});
    Path medallion;
    medallion.Ellipse(W / 2, H / 2, 56, 72);
    Fill(*bmp, medallion, Radial({W / 2, H / 2}, 72, Color{0.6f, 0.1f, 0.18f}, kBackRed));
    Stroke(*bmp, medallion, 3, Color{0.9f, 0.78f, 0.45f});
    const Color cream{0.98f, 0.93f, 0.8f};
    // The four suits sit upright around the middle of the medallion: heart above, spade below,
    // diamond left and club right.
    FillSuit(*bmp, 0, W / 2, H / 2 - 32, 30, cream);
    FillSuit(*bmp, 2, W / 2, H / 2 + 32, 30, cream);
    FillSuit(*bmp, 1, W / 2 - 28, H / 2, 28, cream);
    FillSuit(*bmp, 3, W / 2 + 28, H / 2, 28, cream);
    return bmp;
}

std::shared_ptr<Bitmap> DrawSuitIcon(int suit, int size) {
    auto bmp = std::make_shared<Bitmap>(size, size);
    float s = float(size);
    Color ink = IsRedSuit(suit) ? kRed : kBlack;
    Path disc;
    // Two pixels are left around the disc for its rim. At the registered size of 128 the rim is
    // 3.84 wide, and its outer half of 1.92 just fits.
    disc.Circle(s / 2, s / 2, s / 2 - 2);
    Fill(*bmp, disc,
         Radial({s * 0.4f, s * 0.35f}, s * 0.7f, Color{1, 0.99f, 0.95f}, Color{0.9f, 0.87f, 0.78f}));
    Stroke(*bmp, disc, s * 0.03f, Color{0.85f, 0.68f, 0.27f});
    FillSuit(*bmp, suit, s / 2, s / 2 + s * 0.01f, s * 0.58f, ink);
    return bmp;
}

std::shared_ptr<Bitmap> DrawDealerChip(int size) {
    auto bmp = std::make_shared<Bitmap>(size, size);
    float s = float(size), c = s / 2;
    Path disc;
    disc.Circle(c, c, c - 2);
    Fill(*bmp, disc, Color{0.93f, 0.93f, 0.9f});
    // Edge inserts as on a casino chip.
    for (int i = 0; i < 8; ++i) {
        // The inserts are 45 degrees apart. Each spans 0.17 radians to either side of its angle,
        // close to 20 degrees in all, and runs from near the edge inwards to 0.74 of the radius,
        // which leaves a pale ring before the red centre at 0.66.
        float a = float(i) * 3.14159265f / 4;
        Path seg;
        float r0 = c - 3, r1 = c * 0.74f, da = 0.17f;
        seg.MoveTo(c + r0 * std::cos(a - da), c + r0 * std::sin(a - da))
            .LineTo(c + r0 * std::cos(a + da), c + r0 * std::sin(a + da))
            .LineTo(c + r1 * std::cos(a + da), c + r1 * std::sin(a + da))
            .LineTo(c + r1 * std::cos(a - da), c + r1 * std::sin(a - da))
            .Close();
        Fill(*bmp, seg, Color{0.72f, 0.1f, 0.14f});
    }
    Path inner;
    inner.Circle(c, c, c * 0.66f);
    Fill(*bmp, inner, Color{0.72f, 0.1f, 0.14f});
    Path innerRing;
    innerRing.Circle(c, c, c * 0.58f);
    Stroke(*bmp, innerRing, s * 0.025f, Color{0.98f, 0.9f, 0.7f});
    Stroke(*bmp, disc, s * 0.02f, Color{0.4f, 0.05f, 0.08f});
    DrawText(*bmp, "D", int(s * 0.62f), true, c, c, s * 0.6f, Color{0.99f, 0.96f, 0.88f});
    return bmp;
}

std::shared_ptr<Bitmap> DrawAvatar(Avatar kind, int size) {
    auto bmp = std::make_shared<Bitmap>(size, size);
    float s = float(size), c = s / 2;
    Color bgIn, bgOut, shirt, hair;
    const Color skin{0.96f, 0.8f, 0.66f};
    switch (kind) {
        case Avatar::Boy:
            bgIn = {0.55f, 0.75f, 0.95f}, bgOut = {0.25f, 0.45f, 0.75f};
            shirt = {0.15f, 0.35f, 0.7f}, hair = {0.36f, 0.22f, 0.1f};
            break;
        case Avatar::Girl:
            bgIn = {0.98f, 0.75f, 0.85f}, bgOut = {0.8f, 0.4f, 0.6f};
            shirt = {0.75f, 0.2f, 0.45f}, hair = {0.55f, 0.3f, 0.12f};
            break;
        default:
            bgIn = {0.82f, 0.84f, 0.86f}, bgOut = {0.55f, 0.58f, 0.62f};
            shirt = {0.42f, 0.45f, 0.5f}, hair = {0.42f, 0.45f, 0.5f};
            break;
    }
    Path disc;
    disc.Circle(c, c, c - 1);
    Fill(*bmp, disc, Radial({c, c * 0.8f}, c * 1.1f, bgIn, bgOut));
    // Everything below is clipped to the disc by drawing into a layer and masking it.
    Bitmap layer(size, size);
    // The default avatar uses the shirt colour for neck and head as well and gets no hair or face,
    // so it reads as a single silhouette.
    const bool plain = kind == Avatar::Default;
    // Long hair goes into the layer first, so that shoulders, neck and head all lie in front of
    // it; the fringe is added over the head further down.
    if (kind == Avatar::Girl) {
        Path longHair;
        longHair.RoundRect(c - s * 0.27f, c - s * 0.28f, s * 0.54f, s * 0.62f, s * 0.24f);
        Fill(layer, longHair, hair);
    }
    Path body;
    // The centre is below the bottom of the picture, so only the top of the ellipse shows, from
    // 0.72 of the height down, as shoulders.
    body.Ellipse(c, s * 1.02f, s * 0.4f, s * 0.3f);
    Fill(layer, body, shirt);
    Path neck;
    neck.Rect(c - s * 0.07f, c + s * 0.08f, s * 0.14f, s * 0.14f);
    Fill(layer, neck, plain ? shirt : Color{0.9f, 0.72f, 0.58f});
    Path head;
    head.Ellipse(c, c - s * 0.06f, s * 0.19f, s * 0.22f);
    Fill(layer, head, plain ? shirt : skin);
    if (!plain) {
        Path top;
        if (kind == Avatar::Boy) {
            top.MoveTo(c - s * 0.2f, c - s * 0.08f)
                .CubicTo(c - s * 0.22f, c - s * 0.36f, c + s * 0.22f, c - s * 0.36f, c + s * 0.2f,
                         c - s * 0.08f)
                .CubicTo(c + s * 0.12f, c - s * 0.2f, c - s * 0.05f, c - s * 0.16f, c - s * 0.2f,
                         c - s * 0.08f)
                .Close();
        } else {
            top.MoveTo(c - s * 0.21f, c)
                .CubicTo(c - s * 0.24f, c - s * 0.38f, c + s * 0.24f, c - s * 0.38f, c + s * 0.21f, c)
                .CubicTo(c + s * 0.15f, c - s * 0.18f, c - s * 0.02f, c - s * 0.22f, c - s * 0.21f, c)
                .Close();
        }
        Fill(layer, top, hair);
        for (float dx : {-0.07f, 0.07f}) {
            Path eye;
            eye.Circle(c + dx * s, c - s * 0.05f, s * 0.022f);
            Fill(layer, eye, Color{0.2f, 0.15f, 0.12f});
        }
        Path smile;
        smile.MoveTo(c - s * 0.06f, c + s * 0.05f).QuadTo(c, c + s * 0.1f, c + s * 0.06f, c + s * 0.05f);
        Stroke(layer, smile, s * 0.018f, Color{0.6f, 0.25f, 0.2f}, false);
    }
    // Mask the layer with the disc's own coverage.
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            Color l = Unpack(layer.at(x, y));
            float d = std::hypot(float(x) + 0.5f - c, float(y) + 0.5f - c);
            // Coverage of a disc of radius c - 1, measured at pixel centres. At size 192 the
            // radius is 95: a pixel 94.5 from the centre counts fully, one at 95 by half, one at
            // 95.5 not at all.
            float m = Clamp01(c - 1 - d + 0.5f);
            if (l.a > 0 && m > 0) BlendPixel(*bmp, x, y, l, m);
        }
    // The white rim is drawn after the masked layer, so it also runs over the shoulders where they
    // meet the edge.
    Stroke(*bmp, disc, s * 0.03f, Color{1, 1, 1, 0.9f});
    return bmp;
}

std::shared_ptr<Bitmap> DrawFelt(int width, int height) {
    auto bmp = std::make_shared<Bitmap>(width, height);
    const float w = float(width), h = float(height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            // The light falls on the middle of the table and the edges darken (no grain: it would only blur
            // when the picture is scaled, and it makes screenshots large).
            float dx = (float(x) - w / 2) / (w * 0.62f), dy = (float(y) - h * 0.48f) / (h * 0.7f);
            // Is 1 slightly above the middle of the table and falls with the squared distance. The
            // middle of the left edge still gets about 0.35, while the corners come out below 0
            // and are clamped to the darkest green.
            float v = Clamp01(1 - (dx * dx + dy * dy));
            Color c{0.04f + 0.09f * v, 0.22f + 0.22f * v, 0.13f + 0.12f * v, 1};
            bmp->at(x, y) = Pack(c);
        }
    return bmp;
}

std::shared_ptr<Bitmap> DrawGlow(int width, int height) {
    auto bmp = std::make_shared<Bitmap>(width, height);
    const float w = float(width), h = float(height), r = std::min(w, h) * 0.22f;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            // Distance outside a rounded rectangle inset by the glow's reach.
            float qx = std::max(0.f, std::fabs(float(x) + 0.5f - w / 2) - (w / 2 - r));
            // Both distances are 0 inside the inner rectangle, which therefore glows at full
            // strength; beyond its corners they combine into a round falloff. At 320 by 160 the
            // reach r is 35.2, so the fade takes up the outermost 35.2 pixels.
            float qy = std::max(0.f, std::fabs(float(y) + 0.5f - h / 2) - (h / 2 - r));
            float d = std::hypot(qx, qy) / r;
            // The test of d is needed as well as the fade: past the reach 1 - d is negative, and
            // std::pow gives no number for a negative base with a fractional exponent.
            float a = d < 1 ? std::pow(1 - d, 1.6f) : 0.f;
            bmp->at(x, y) = Pack({1, 0.86f, 0.35f, a});
        }
    return bmp;
}

std::shared_ptr<Bitmap> DrawSparkle(int size) {
    auto bmp = std::make_shared<Bitmap>(size, size);
    float c = float(size) / 2;
    Sparkle(*bmp, c, c, c * 0.95f, Color{1, 1, 1, 1});
    return bmp;
}

std::shared_ptr<Bitmap> DrawShadow(int width, int height) {
    auto bmp = std::make_shared<Bitmap>(width, height);
    const float w = float(width), h = float(height), r = std::min(w, h) * 0.25f;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            float qx = std::max(0.f, std::fabs(float(x) + 0.5f - w / 2) - (w / 2 - r));
            float qy = std::max(0.f, std::fabs(float(y) + 0.5f - h / 2) - (h / 2 - r));
            float d = std::hypot(qx, qy) / r;
            // The same shape as in DrawGlow, but black, at most 0.45 opaque and with a squared
            // fade: halfway through its reach about 0.11 is left.
            bmp->at(x, y) = Pack({0, 0, 0, d < 1 ? 0.45f * (1 - d) * (1 - d) : 0.f});
        }
    return bmp;
}

void PrepareTableArt() {
    // The makers have to be registered before the first GetSprite below, as they are what turns
    // these names into sprites.
    RegisterArt();
    // The felt first and here: the table's first frame cannot draw without it, and made beside the worker's
    // pictures it would take twice as long on a machine with two cores.
    if (SpritePtr felt = Resources::GetSprite(kFelt)) felt->bitmap();
    // The list comes to 63 names: these seven, four suits and 52 plain faces. Gold faces and the
    // sparkle are not in it and are left until something asks for them.
    std::vector<std::string> names{kCardBack,  kDealerChip, kTurnGlow,     kSoftShadow,
                                   kAvatarBoy, kAvatarGirl, kAvatarDefault};
    for (int suit = 0; suit < 4; ++suit)
        names.push_back(SuitSpriteName(suit));
    for (int suit = 0; suit < 4; ++suit)
        for (int face = 1; face <= 13; ++face)
            names.push_back(CardSpriteName(suit, face, false));
    for (const auto& name : names)
        if (SpritePtr sprite = Resources::GetSprite(name)) sprite->Prepare();
}

void RegisterArt() {
    // Lets every caller register without asking whether it has been done: the makers are added by
    // the first call and later ones return at once.
    static bool done = false;
    if (done) return;
    done = true;
    RegisterEmojiArt();
    // "card/face/H/1", "card/gold/S/13"; anything malformed gets no picture.
    Resources::RegisterSpriteMaker("card/", [](const std::string& name) -> SpritePtr {
        // The back shares the prefix but not the pattern of suit and face, so it has to be matched
        // before the name is taken apart.
        if (name == kCardBack) return MakeSprite(name, kCardW, kCardH, [] { return DrawCardBack(); });
        bool gold = name.rfind("card/gold/", 0) == 0;
        if (!gold && name.rfind("card/face/", 0) != 0) return nullptr;
        // "card/gold/" and "card/face/" are both ten characters long, so one offset serves for
        // both and leaves, for example, "S/13".
        std::string rest = name.substr(10);
        if (rest.size() < 3 || rest[1] != '/') return nullptr;
        int suit = SuitFromLetter(rest[0]);
        char* end = nullptr;
        long face = std::strtol(rest.c_str() + 2, &end, 10);
        // The number must end where the name ends: "S/13x" stops at the x and "S/x" at once, and
        // both are refused. The range check also makes the later cast to int lossless.
        if (suit < 0 || *end || face < 1 || face > 13) return nullptr;
        return MakeSprite(name, kCardW, kCardH,
                          [suit, face, gold] { return DrawCardFace(suit, int(face), gold); });
    });
    Resources::RegisterSpriteMaker("suit/", [](const std::string& name) -> SpritePtr {
        // Compares with the names that SuitSpriteName builds, so the two cannot drift apart.
        // "suit/None" matches none of them and gets no sprite.
        for (int s = 0; s < 4; ++s)
            if (name == SuitSpriteName(s))
                return MakeSprite(name, 128, 128, [s] { return DrawSuitIcon(s, 128); });
        return nullptr;
    });
    Resources::RegisterSpriteMaker("avatar/", [](const std::string& name) -> SpritePtr {
        // Has no value until one of the names matches; any other name returns before it is read.
        Avatar kind;
        if (name == kAvatarBoy)
            kind = Avatar::Boy;
        else if (name == kAvatarGirl)
            kind = Avatar::Girl;
        else if (name == kAvatarDefault)
            kind = Avatar::Default;
        else
            return nullptr;
        return MakeSprite(name, 192, 192, [kind] { return DrawAvatar(kind, 192); });
    });
    Resources::RegisterSpriteMaker("ui/", [](const std::string& name) -> SpritePtr {
        // As with the other entries, the size appears twice, once for the sprite and once for its
        // drawing, and both have to be changed together.
        if (name == kDealerChip) return MakeSprite(name, 96, 96, [] { return DrawDealerChip(96); });
        if (name == kTurnGlow) return MakeSprite(name, 320, 160, [] { return DrawGlow(320, 160); });
        if (name == kSoftShadow) return MakeSprite(name, 128, 160, [] { return DrawShadow(128, 160); });
        if (name == kSparkle) return MakeSprite(name, 64, 64, [] { return DrawSparkle(64); });
        return nullptr;
    });
    Resources::RegisterSpriteMaker("table/", [](const std::string& name) -> SpritePtr {
        if (name == kFelt) return MakeSprite(name, 1280, 720, [] { return DrawFelt(1280, 720); });
        return nullptr;
    });
}

}  // namespace rv::art
