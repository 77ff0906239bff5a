// Links in a text label: the label's text marks them as <link=ADDRESS>shown text</link>; they are drawn in
// the link colour, and a touch on one opens its address in the browser. The label may change its text at
// any time (a language switch): the links are read again whenever it does. Main thread only.
#pragma once

#include <string>
#include <vector>

#include "platform/GameObject.h"
#include "platform/ui/EventSystem.h"

namespace rv {

class Label;

class OpenHyperlinks : public Component, public IPointerClickHandler {
public:
    struct Link {
        std::string url;
        size_t begin = 0, end = 0;  // byte range in the shown text (markup stripped)
    };

    void Awake() override;
    void LateUpdate() override;
    void OnPointerClick(const PointerEventData& e) override;

    // The address of the link under `canvasPoint`, or empty.
    std::string LinkAt(Vec2 canvasPoint) const;
    const std::vector<Link>& links() const { return links_; }

    // Turns link markup into coloured text; the ranges are those of the text without any markup.
    static std::string Convert(const std::string& marked, std::vector<Link>& links);

private:
    void Refresh();
    Label* label_ = nullptr;
    std::string applied_;  // the text this component last gave the label
    std::vector<Link> links_;
};

void RegisterOpenHyperlinks();

}  // namespace rv
