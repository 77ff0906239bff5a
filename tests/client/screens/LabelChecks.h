// Checks that screen tests share: every shown label of a screen fits its box and runs into no other, and a
// picture is not blank.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <unordered_set>
#include <vector>

#include "platform/GameObject.h"
#include "platform/ui/Graphic.h"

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
};

// Every shown label of one screen fits its box, and no two texts of the screen overlap.
inline void CheckLabels(GameObject* screen, const std::string& where) {
    std::vector<Label*> labels;
    screen->GetComponentsInChildren(labels, false);
    std::vector<Placed> placed;
    for (Label* l : labels) {
        if (!l->isActiveAndEnabled() || l->text().empty()) continue;
        std::vector<std::pair<size_t, Color>> runs;
        std::string text = l->richText ? Label::StripMarkup(l->text(), Color::White(), &runs) : l->text();
        Rect r = l->gameObject()->WorldRect();
        float size = DrawnSize(*l, text, r);
        Rect box = TextBox(*l, text, size, r);
        std::string path = l->gameObject()->Path();
        EXPECT_LE(box.w, r.w + 1) << where << ": '" << text << "' is wider than " << path;
        EXPECT_LE(box.h, r.h + 1) << where << ": '" << text << "' is taller than " << path;
        EXPECT_GE(box.x, -641.f) << where << ": " << path << " leaves the screen";
        EXPECT_LE(box.x + box.w, 641.f) << where << ": " << path << " leaves the screen";
        placed.push_back({box, path});
    }
    for (size_t i = 0; i < placed.size(); ++i)
        for (size_t j = i + 1; j < placed.size(); ++j) {
            Rect o = placed[i].box.Intersect(placed[j].box);
            EXPECT_LT(o.w * o.h, 4.f) << where << ": " << placed[i].path << " runs into " << placed[j].path;
        }
}

}  // namespace rv::test
