/*
 * Rewrites a label's link markup into coloured text and remembers which bytes of the visible text
 * belong to which address. Refresh does this at Awake and again in LateUpdate whenever the label
 * holds a text this component did not put there. A click repeats the label's line layout, finds
 * the link whose stretch of a line lies under the point and opens its address.
 */
#include "screens/menu/OpenHyperlinks.h"

#include <nlohmann/json.hpp>

#include "platform/Browser.h"
#include "platform/ui/Graphic.h"
#include "platform/ui/Template.h"

namespace rv {

namespace {
constexpr const char* kLinkColor = "<color=#E8C874FF>";
}

std::string OpenHyperlinks::Convert(const std::string& marked, std::vector<Link>& links) {
    links.clear();
    std::string out;
    size_t pos = 0;
    while (true) {
        size_t open = marked.find("<link=", pos);
        size_t close = open == std::string::npos ? open : marked.find('>', open);
        size_t endTag = close == std::string::npos ? close : marked.find("</link>", close);
        // An unfinished link, with no closing bracket or end tag, is copied as it stands, together
        // with the rest of the text.
        if (endTag == std::string::npos) {
            out += marked.substr(pos);
            break;
        }
        out += marked.substr(pos, open - pos);
        Link link;
        // 6 is the length of "<link=". In "See <link=u>here</link>", open is 4 and close is 11, so
        // the address is the 1 byte at 10.
        link.url = marked.substr(open + 6, close - open - 6);
        std::string shown = marked.substr(close + 1, endTag - close - 1);
        std::vector<std::pair<size_t, Color>> runs;
        // Measured on the stripped output, so colour tags of earlier links do not shift the range.
        // In "See <link=u>here</link>" the link begins at 4 and ends at 8.
        link.begin = Label::StripMarkup(out, Color::White(), &runs).size();
        link.end = link.begin + Label::StripMarkup(shown, Color::White(), &runs).size();
        out += kLinkColor + shown + "</color>";
        links.push_back(std::move(link));
        pos = endTag + 7;
    }
    return out;
}

void OpenHyperlinks::Awake() {
    label_ = gameObject()->GetComponent<Label>();
    // The label has to be a raycast target for touches to reach it.
    if (label_) label_->raycastTarget = true;
    Refresh();
}

void OpenHyperlinks::LateUpdate() {
    Refresh();
}

void OpenHyperlinks::Refresh() {
    // Comparing with applied_ matters: converting our own output again would find no link markup
    // and empty links_.
    if (!label_ || label_->text() == applied_) return;
    applied_ = Convert(label_->text(), links_);
    label_->SetText(applied_);
}

std::string OpenHyperlinks::LinkAt(Vec2 p) const {
    if (!label_ || links_.empty()) return {};
    std::vector<std::pair<size_t, Color>> runs;
    std::string text = Label::StripMarkup(label_->text(), Color::White(), &runs);
    Rect rect = gameObject()->WorldRect();
    float size = label_->fontSize * gameObject()->lossyScale().y;
    const TextMetrics& m = TextMetrics::Get();
    auto lines = WrapText(text, size, label_->bold, rect.w, label_->wrap);
    float lineH = m.LineHeight(size) * label_->lineSpacing;
    float total = lineH * float(lines.size());
    // The alignment packs row and column into one number: 5 gives column 2 (right) and row 1
    // (middle). World y grows upwards, so lines go down from top.
    int col = int(label_->alignment) % 3, row = int(label_->alignment) / 3;
    // Laid out the way labels are drawn: the block's top, then each line's left edge.
    float top = row == 0 ? rect.y + rect.h : row == 1 ? rect.y + rect.h / 2 + total / 2 : rect.y + total;
    size_t searchFrom = 0;
    for (size_t li = 0; li < lines.size(); ++li) {
        const std::string& line = lines[li];
        // Link ranges count bytes of the whole text, so each line's start is looked up there.
        // Searching from the end of the previous line keeps a repeated line from matching its
        // earlier copy.
        size_t lineStart = text.find(line, searchFrom);
        if (lineStart == std::string::npos) lineStart = searchFrom;
        searchFrom = lineStart + line.size();
        float yTop = top - lineH * float(li);
        if (p.y > yTop || p.y < yTop - lineH) continue;
        float lw = m.Width(line, size, label_->bold);
        float left = col == 0 ? rect.x : col == 1 ? rect.x + (rect.w - lw) / 2 : rect.x + rect.w - lw;
        for (const Link& link : links_) {
            // The part of the link on this line. A link over bytes 4 to 12 that wraps at 8 can be
            // touched at 4 to 8 here and at 8 to 12 on the next line.
            size_t a = std::max(link.begin, lineStart), b = std::min(link.end, lineStart + line.size());
            if (a >= b) continue;
            float x0 = left + m.Width(line.substr(0, a - lineStart), size, label_->bold);
            float x1 = left + m.Width(line.substr(0, b - lineStart), size, label_->bold);
            if (p.x >= x0 && p.x <= x1) return link.url;
        }
    }
    return {};
}

void OpenHyperlinks::OnPointerClick(const PointerEventData& e) {
    std::string url = LinkAt(e.position);
    if (!url.empty()) Browser::Open(url);
}

void RegisterOpenHyperlinks() {
    Templates::RegisterComponent("OpenHyperlinks", [](GameObject* o, const TemplateFields&) -> Component* {
        return o->AddComponent<OpenHyperlinks>();
    });
}

}  // namespace rv
