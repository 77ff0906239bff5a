// Template readers: every key of a template is taken by some reader or reported, widgets that refer to their
// children are wired once the tree exists, and names that code binds to are reported when missing.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "platform/Application.h"
#include "platform/ui/Behaviours.h"
#include "platform/ui/Template.h"
#include "platform/ui/Widgets.h"

using namespace rv;

namespace {

// Each test gets a live application and an empty record of template mismatches. The tests build
// trees from JSON text, then take the record to see which keys or names were reported. Because
// that record is reached through static calls, it outlives a single test, so it is emptied both
// before and after the test body and recording is left off at the end.
struct Templating : ::testing::Test {
    static void SetUpTestSuite() { RegisterBehaviours(); }
    // The lambda runs at once, so the options are complete when the application is built. The
    // member is constructed before SetUp and destroyed after TearDown, once for each test.
    Application app{[] {
        AppOptions o;
        // The process id keeps test processes running side by side out of each other's directory.
        o.configDir = ::testing::TempDir() + "rv-templates-" + std::to_string(::getpid());
        // A directory left by an earlier test of the same process is no error here. If creating it
        // fails, this overload throws and the fixture is not built.
        std::filesystem::create_directories(o.configDir);
        return o;
    }()};
    void SetUp() override {
        Templates::RecordMismatches(true);
        // Drops whatever was recorded earlier, since the tests compare exact counts.
        Templates::TakeMismatches();
    }
    void TearDown() override {
        Templates::TakeMismatches();
        Templates::RecordMismatches(false);
    }
};

TEST_F(Templating, EveryKeyIsTakenBySomeReaderOrReported) {
    struct Case {
        const char* what;
        const char* json;
        std::vector<std::string> reported;  // the keys, in the order the nodes are read
    };
    // The first case must report nothing, so a key newly supported by a reader belongs there too.
    // Which keys are taken depends on the type: "columns" passes on the grid in that case but is
    // reported on a vertical layout. In the last case B's "colour" comes before "x" of its child
    // C, which fixes the order as parent before child.
    const Case cases[] = {
        {"every widget kind with its keys",
         R"({"name": "All", "anchor": "stretch", "pivot": [0, 1], "pos": [1, 2], "size": [3, 4], "scale": [1, 1],
             "tag": "T", "active": true,
             "canvasGroup": {"alpha": 0.5, "interactable": false, "blocksRaycasts": false},
             "image": {"color": "#102030", "radius": 4, "outline": 1, "preserveAspect": true, "raycast": false,
                       "type": "filled", "fill": 0.5, "fillMethod": "vertical", "fillFromEnd": true},
             "mask": true, "scroll": {"vertical": false, "horizontal": true, "content": "Content"},
             "layout": {"type": "grid", "cell": [10, 10], "cellSpacing": [1, 1], "columns": 2, "spacing": 3,
                        "padding": [1, 2, 3, 4], "align": "center", "controlWidth": true, "controlHeight": true,
                        "expandWidth": true, "expandHeight": true},
             "fitter": {"width": true, "height": false},
             "layoutElement": {"minWidth": 1, "minHeight": 1, "preferredWidth": 2, "preferredHeight": 2,
                               "ignoreLayout": true},
             "components": [{"type": "AlphaTween", "minAlpha": 0.2, "maxAlpha": 0.8}],
             "children": [
               {"name": "Content", "label": {"text": "x", "size": 20, "bold": true, "color": "#FFFFFF",
                                            "align": "left", "wrap": false, "bestFit": true, "rich": false,
                                            "raycast": true}},
               {"name": "Check", "button": {"interactable": true, "onClick": "Check"},
                "toggle": {"onChange": "Check", "graphic": "Mark", "isOn": true},
                "children": [{"name": "Mark"}]},
               {"name": "Field", "input": {"contentType": "email", "limit": 8, "onEndEdit": "Field",
                                           "text": "Text", "placeholder": "Hint"},
                "children": [{"name": "Text", "label": {}}, {"name": "Hint", "label": {"tid": "TID_Hint"}}]}]})",
         {}},
        {"a misspelt node key", R"({"name": "A", "szie": [1, 2]})", {"szie"}},
        {"a misspelt widget key", R"({"name": "A", "label": {"txet": "x"}})", {"txet"}},
        {"a key of a grid on a vertical layout",
         R"({"name": "A", "layout": {"type": "vertical", "columns": 3}})",
         {"columns"}},
        {"a misspelt component key",
         R"({"name": "A", "components": [{"type": "Rotate", "sped": 3}]})",
         {"sped"}},
        {"a button given as true", R"({"name": "A", "button": true})", {}},
        {"keys of children, deepest last",
         R"({"name": "A", "children": [{"name": "B", "colour": "#FFF", "children": [{"name": "C", "x": 1}]}]})",
         {"colour", "x"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        GameObject* o = Templates::InstantiateJson(c.json, nullptr, "case");
        std::vector<std::string> mismatches = Templates::TakeMismatches();
        // The sizes must match before the loop below indexes both lists, so a mismatch ends the
        // test here. The message checks for an empty list first, because mismatches[0] would not
        // exist then.
        ASSERT_EQ(mismatches.size(), c.reported.size()) << (mismatches.empty() ? "" : mismatches[0]);
        // The key is looked for together with its quotes: a bare x could match a letter anywhere
        // in the message, 'x' hardly can.
        for (size_t i = 0; i < c.reported.size(); ++i)
            EXPECT_NE(mismatches[i].find("'" + c.reported[i] + "'"), std::string::npos) << mismatches[i];
        GameObject::Destroy(o);
        // A frame runs after Destroy, before the next case builds its tree.
        app.RunFrame();
    }
}

TEST_F(Templating, WidgetsThatNameAChildAreWiredToItOnceTheTreeExists) {
    // The children come after the widgets that name them.
    GameObject* o = Templates::InstantiateJson(
        R"({"name": "Form", "children": [
              {"name": "Field", "input": {"text": "Text", "placeholder": "Hint"},
               "children": [{"name": "Text", "label": {}}, {"name": "Hint", "label": {"text": "name"}}]},
              {"name": "Check", "toggle": {"graphic": "Mark", "isOn": true}, "children": [{"name": "Mark"}]},
              {"name": "List", "scroll": {"content": "Rows"}, "children": [{"name": "Rows"}]}]})",
        nullptr, "form");
    // The lookups are chained without null checks, so a node renamed in the JSON above has to be
    // renamed here as well.
    auto* field = o->FindDeep("Field")->GetComponent<InputField>();
    EXPECT_EQ(field->textComponent, o->FindDeep("Text")->GetComponent<Label>());
    EXPECT_EQ(field->placeholder, o->FindDeep("Hint")->GetComponent<Label>());
    auto* toggle = o->FindDeep("Check")->GetComponent<Toggle>();
    // A toggle's graphic and a scroll's content are the objects themselves, while the input field
    // above holds the Label components of its children.
    EXPECT_EQ(toggle->graphic, o->FindDeep("Mark"));
    EXPECT_TRUE(toggle->isOn());
    EXPECT_EQ(o->FindDeep("List")->GetComponent<ScrollRect>()->content, o->FindDeep("Rows"));
    // Keys that refer to children count as taken, so wiring them leaves no report.
    EXPECT_TRUE(Templates::TakeMismatches().empty());

    // A widget that names a child it does not have fails, naming the key.
    try {
        Templates::InstantiateJson(R"({"name": "Bad", "toggle": {"graphic": "Nowhere"}})", nullptr, "bad");
        // Reached only when nothing was thrown; without it a silently accepted template would
        // pass.
        ADD_FAILURE() << "a toggle without its graphic was built";
    } catch (const TemplateError& e) {
        // The message has to quote the key "graphic"; the missing child's name, Nowhere, is not
        // checked.
        EXPECT_NE(std::string(e.what()).find("'graphic'"), std::string::npos) << e.what();
    }
}

TEST_F(Templating, NamesThatCodeBindsToAreReportedWhenMissing) {
    GameObject* o = Templates::InstantiateJson(
        R"({"name": "Panel", "children": [{"name": "Title", "label": {}}, {"name": "Box", "children": [{"name": "Inner"}]}]})",
        nullptr, "panel");
    EXPECT_EQ(FindWidget<Label>(o, "Title"), o->FindDeep("Title")->GetComponent<Label>());
    EXPECT_EQ(FindNamed(o, "Box"), o->FindDeep("Box"));
    EXPECT_EQ(FindNamed(o, "Box/Inner"), o->FindDeep("Inner"));
    // Successful lookups record nothing, so the four reports counted below come from the failing
    // calls alone.
    EXPECT_TRUE(Templates::TakeMismatches().empty());

    EXPECT_EQ(FindWidget<Label>(o, "Subtitle"), nullptr);  // no such object
    EXPECT_EQ(FindWidget<Label>(o, "Box"), nullptr);       // an object without a label
    EXPECT_EQ(FindNamed(o, "Footer"), nullptr);
    EXPECT_EQ(FindNamed(o, "Inner/Box"), nullptr);  // a path goes down from the root only
    std::vector<std::string> m = Templates::TakeMismatches();
    // One report for each failed lookup, in the order of the calls. The count is asserted because
    // m[3] is read below.
    ASSERT_EQ(m.size(), 4u);
    EXPECT_NE(m[0].find("'Subtitle'"), std::string::npos) << m[0];
    // Box exists and was found by FindNamed above; it is reported here because it has no Label.
    EXPECT_NE(m[1].find("'Box'"), std::string::npos) << m[1];
    EXPECT_NE(m[2].find("'Footer'"), std::string::npos) << m[2];
    // A failed path is reported whole, not just the part that was not found.
    EXPECT_NE(m[3].find("'Inner/Box'"), std::string::npos) << m[3];

    // Not recording: still logged, not kept.
    Templates::RecordMismatches(false);
    FindNamed(o, "Footer");
    // Recording is switched on again before the list is taken, so an empty result shows that the
    // lookup was not kept, not merely that recording was off.
    Templates::RecordMismatches(true);
    EXPECT_TRUE(Templates::TakeMismatches().empty());
}

}  // namespace
