// Checks that screen tests share: every shown label of a screen fits its box, runs into no other text, and
// runs neither under a picture drawn over it nor into a control it is not part of; and a picture is not
// blank.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <unordered_set>
#include <vector>

#include "platform/GameObject.h"
#include "platform/ui/Graphic.h"
#include "platform/ui/Widgets.h"

namespace rv::test {

// The text's box as labels draw it: the wrapped block placed by the label's alignment.
inline Rect TextBox(const Label& l, const std::string& text, float size, const Rect& r) {
    const TextMetrics& m = TextMetrics::Get();
    auto lines = WrapText(text, size, l.bold, r.w, l.wrap);
    float lineH = m.LineHeight(size) * l.lineSpacing;
    float total = lineH * float(lines.size());
    float wmax = 0;
    for (auto& line : lines)
        wmax = std::max(wmax, m.Width(line, size, l.bold));
    int col = int(l.alignment) % 3, row = int(l.alignment) / 3;
    float top = row == 0 ? r.y + r.h : row == 1 ? r.y + r.h / 2 + total / 2 : r.y + total;
    float left = col == 0 ? r.x : col == 1 ? r.x + (r.w - wmax) / 2 : r.x + r.w - wmax;
    return {left, top - total, wmax, total};
}

// The font size a label ends up drawn at (best-fit labels shrink, down to half).
inline float DrawnSize(const Label& l, const std::string& text, const Rect& r) {
    float size = l.fontSize * l.gameObject()->lossyScale().y;
    if (!l.bestFit) return size;
    const TextMetrics& m = TextMetrics::Get();
    float s = size;
    for (int i = 0; i < 12; ++i) {
        auto lines = WrapText(text, s, l.bold, r.w, l.wrap);
        float wmax = 0;
        for (auto& line : lines)
            wmax = std::max(wmax, m.Width(line, s, l.bold));
        if (m.LineHeight(s) * l.lineSpacing * float(lines.size()) <= r.h + 0.5f && wmax <= r.w + 0.5f) break;
        s *= 0.94f;
        if (s < size * 0.5f) break;
    }
    return s;
}

// Distinct colours of the picture, counted up to `limit`.
inline size_t DistinctColours(const Bitmap& bmp, size_t limit) {
    std::unordered_set<uint32_t> seen;
    for (size_t i = 0; i < bmp.pixels.size() && seen.size() < limit; i += 7)
        seen.insert(bmp.pixels[i]);
    return seen.size();
}

struct Placed {
    Rect box;
    std::string path;
    size_t order;  // drawing order within the screen
};

inline bool IsAncestor(const GameObject* a, const GameObject* of) {
    for (const GameObject* o = of->parent(); o; o = o->parent())
        if (o == a) return true;
    return false;
}

// The opacity that the canvas groups above an object leave it.
inline float GroupAlpha(const GameObject* o) {
    float a = 1;
    for (; o; o = o->parent())
        if (auto* g = o->GetComponent<CanvasGroup>()) a *= g->alpha;
    return a;
}

// What the masks above an object leave visible of a rectangle.
inline Rect Masked(const GameObject* o, Rect r) {
    for (const GameObject* p = o->parent(); p; p = p->parent())
        if (p->GetComponent<Mask>()) r = r.Intersect(p->WorldRect());
    return r;
}

// The parts of the screen a picture covers as it is drawn: its turned rectangle's bounds, or, for an
// outline, its four edges.
inline std::vector<Rect> Covered(const Image& img) {
    DrawList list;
    DrawState st;
    st.alpha = GroupAlpha(img.gameObject());
    img.Draw(list, st);
    std::vector<Rect> out;
    for (const DrawCommand& c : list.commands) {
        Rect r = c.rect;
        if (c.squeezeX != 1) {
            float w = r.w * std::fabs(c.squeezeX);
            r = {r.x + (r.w - w) / 2, r.y, w, r.h};
        }
        if (c.rotation != 0) {
            float a = c.rotation * 3.14159265f / 180.f, cs = std::fabs(std::cos(a)),
                  sn = std::fabs(std::sin(a));
            Vec2 m = r.Center();
            float w = r.w * cs + r.h * sn, h = r.w * sn + r.h * cs;
            r = {m.x - w / 2, m.y - h / 2, w, h};
        }
        if (c.kind == DrawCommand::Kind::Rect && c.outline > 0 && c.rotation == 0) {
            float t = c.outline;
            out.push_back({r.x, r.y, r.w, t});
            out.push_back({r.x, r.y + r.h - t, r.w, t});
            out.push_back({r.x, r.y, t, r.h});
            out.push_back({r.x + r.w - t, r.y, t, r.h});
        } else {
            out.push_back(r);
        }
    }
    for (Rect& r : out)
        r = Masked(img.gameObject(), r);
    return out;
}

inline bool Overlap(const Rect& a, const Rect& b) {
    Rect o = a.Intersect(b);
    return o.w * o.h >= 4.f;
}

// Every shown label of one screen fits its box; no two texts of the screen overlap, and no text runs under
// a picture drawn over it or into a control (button, toggle, input field) that it is not part of.
inline void CheckLabels(GameObject* screen, const std::string& where) {
    std::vector<Graphic*> graphics;
    screen->GetComponentsInChildren(graphics, false);
    std::vector<Placed> placed;
    std::vector<Label*> shownLabels;
    for (size_t order = 0; order < graphics.size(); ++order) {
        auto* l = dynamic_cast<Label*>(graphics[order]);
        if (!l || !l->isActiveAndEnabled() || l->text().empty() || GroupAlpha(l->gameObject()) <= 0.001f)
            continue;
        std::vector<std::pair<size_t, Color>> runs;
        std::string text = l->richText ? Label::StripMarkup(l->text(), Color::White(), &runs) : l->text();
        Rect r = l->gameObject()->WorldRect();
        float size = DrawnSize(*l, text, r);
        Rect box = TextBox(*l, text, size, r);
        std::string path = l->gameObject()->Path();
        // A clipped label (an input field's text) shows what fits and scrolls the rest.
        if (l->clipToRect) box = box.Intersect(r);
        EXPECT_LE(box.w, r.w + 1) << where << ": '" << text << "' is wider than " << path;
        EXPECT_LE(box.h, r.h + 1) << where << ": '" << text << "' is taller than " << path;
        EXPECT_GE(box.x, -641.f) << where << ": " << path << " leaves the screen";
        EXPECT_LE(box.x + box.w, 641.f) << where << ": " << path << " leaves the screen";
        placed.push_back({Masked(l->gameObject(), box), path, order});
        shownLabels.push_back(l);
    }
    for (size_t i = 0; i < placed.size(); ++i)
        for (size_t j = i + 1; j < placed.size(); ++j) {
            Rect o = placed[i].box.Intersect(placed[j].box);
            EXPECT_LT(o.w * o.h, 4.f) << where << ": " << placed[i].path << " runs into " << placed[j].path;
        }
    for (size_t order = 0; order < graphics.size(); ++order) {
        auto* img = dynamic_cast<Image*>(graphics[order]);
        if (!img || !img->isActiveAndEnabled()) continue;
        const GameObject* o = img->gameObject();
        const bool control =
            o->GetComponent<Button>() || o->GetComponent<Toggle>() || o->GetComponent<InputField>();
        auto covered = Covered(*img);
        for (size_t i = 0; i < placed.size(); ++i) {
            const GameObject* lo = shownLabels[i]->gameObject();
            // A picture drawn before the text is its background, unless it is a control the text is not
            // part of.
            bool over = order > placed[i].order && lo != o;
            bool into = control && lo != o && !IsAncestor(o, lo);
            if (!over && !into) continue;
            for (const Rect& c : covered)
                EXPECT_FALSE(Overlap(placed[i].box, c)) << where << ": " << placed[i].path << " runs "
                                                        << (over ? "under " : "into ") << o->Path();
        }
    }
}

}  // namespace rv::test
