// Rich text of labels: the colour of each run of the text, given as a number or by name, and markup that
// is not ours staying in the text as written.
#include <gtest/gtest.h>

#include "platform/ui/Graphic.h"

namespace rv {
namespace {

TEST(LabelMarkup, ColoursByNumberAndByNameAndUnknownTagsStayAsWritten) {
    const Color base = Color::White();
    struct Case {
        const char* text;
        const char* plain;
        std::vector<std::pair<size_t, Color>> runs;
    };
    const Case cases[] = {
        {"<color=#FF0000FF>a</color>b", "ab", {{0, Color::Rgba8(0xFF0000FF)}, {1, base}}},
        {"<color=green>bo:</color> hi", "bo: hi", {{0, Color::Rgba8(0x008000FF)}, {3, base}}},
        {"x<color=#FFAE00>y<color=red>z</color></color>",
         "xyz",
         {{0, base}, {1, Color::Rgba8(0xFFAE00FF)}, {2, Color::Rgba8(0xFF0000FF)}, {3, base}}},
        {"<color=chartreuse>c</color>", "<color=chartreuse>c", {{0, base}, {19, base}}},
        {"<i>no</i>", "<i>no</i>", {{0, base}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        std::vector<std::pair<size_t, Color>> runs;
        EXPECT_EQ(Label::StripMarkup(c.text, base, &runs), c.plain);
        EXPECT_EQ(runs, c.runs);
    }
}

}  // namespace
}  // namespace rv
