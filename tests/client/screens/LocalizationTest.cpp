// Labels that follow the current language, and the vocabulary of the language files.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <regex>
#include <set>

#include "client/screens/ScreensTestSupport.h"
#include "platform/Resources.h"
#include "platform/TestDriver.h"
#include "platform/ui/Graphic.h"
#include "platform/ui/Template.h"
#include "screens/LocalizationUI.h"
#include "services/Global.h"
#include "services/Language.h"

using namespace rv;

namespace {

// Each test gets a new fixture, and so its own application and panel, while the search root, the
// registered components and the current language are shared by the whole process.
struct LocalizationFixture : ::testing::Test {
    static void SetUpTestSuite() {
        Resources::AddSearchRoot(std::string(RUVAK_TEST_DIR) + "/client/screens/fixtures");
        // Registered before any panel is built, because the template below names its components by
        // type string.
        RegisterLocalizationComponents();
    }
    Application app{test::Options("loc")};
    GameObject* root = nullptr;
    void SetUp() override {
        Global::LoadLanguage("Testish");
        // The children cover the separate cases: an id on the label itself, an id with prefix and
        // suffix, an id with no text, a component without an id, and a label that starts with rich
        // text off.
        root = Templates::InstantiateJson(R"({"name": "Panel", "children": [
            {"name": "Title", "label": {"text": "x", "tid": "TID_Title"}},
            {"name": "Framed", "label": {"text": "x"},
             "components": [{"type": "LocalizationUI", "tid": "TID_Title", "prefix": "[", "suffix": "]"}]},
            {"name": "Two", "label": {"tid": "TID_Two"}},
            {"name": "Missing", "label": {"text": "kept", "tid": "TID_NoSuchText"}},
            {"name": "Plain", "label": {"text": "no id"}, "components": [{"type": "LocalizationUI"}]},
            {"name": "Rich", "label": {"text": "x", "rich": false},
             "components": [{"type": "LocalizationUiTextMesh", "tid": "TID_Rich", "suffix": "!"}]}
        ]})",
                                          nullptr, "test panel");
    }
    // The language is global and outlives the fixture, so it is put back for the tests that run
    // next.
    void TearDown() override { Global::LoadLanguage("English"); }
    // Neither lookup is checked, so the name must be that of a panel child with a label.
    Label* L(const char* name) { return root->Find(name)->GetComponent<Label>(); }
};

TEST_F(LocalizationFixture, LabelsShowTheirLanguageAndFollowASwitchByTheNextFrame) {
    app.RunFrame();
    struct Case {
        const char* label;
        const char* english;
        const char* swedish;
    } cases[] = {
        {"Title", "Table for four", "Bord för fyra"},
        {"Framed", "[Table for four]", "[Bord för fyra]"},
        {"Two", "First line\nsecond line", "Första raden\nandra raden"},
        {"Missing", "kept", "kept"},  // a failed lookup keeps the text
        {"Plain", "no id", "no id"},
        {"Rich", "Trumps: <color=#FF0000FF>hearts</color>\nnext!",
         "Trumf: <color=#FF0000FF>hjärter</color>\nnästa!"},
    };
    for (auto& c : cases) {
        EXPECT_EQ(L(c.label)->text(), c.english) << c.label;
        EXPECT_TRUE(L(c.label)->enabled()) << c.label;
    }
    // The template sets rich to false, so the component must have turned it on; otherwise the
    // colour tags would show as plain text.
    EXPECT_TRUE(L("Rich")->richText);

    // The panel is not rebuilt: the same labels must change their text within the single frame
    // that follows.
    Global::LoadLanguage("Othish");
    app.RunFrame();
    for (auto& c : cases)
        EXPECT_EQ(L(c.label)->text(), c.swedish) << c.label;

    // A label made after the switch starts in the new language too.
    GameObject* late =
        Templates::InstantiateJson(R"({"name": "Late", "label": {"tid": "TID_Title"}})", root, "late");
    app.RunFrame();
    EXPECT_EQ(late->GetComponent<Label>()->text(), "Bord för fyra");
}

TEST_F(LocalizationFixture, ChangingTheIdAppliesAtOnce) {
    app.RunFrame();
    auto* loc = root->Find("Missing")->GetComponent<LocalizationUI>();
    // No frame runs between this call and the check, so the new text must be set within the call:
    // empty prefix, "Table for four", then " 9".
    loc->SetTid("TID_Title", "", " 9");
    EXPECT_EQ(L("Missing")->text(), "Table for four 9");
}

// Every text id that a screen template of the game names, and every id of the game's vocabulary, has a line
// in both language files.
std::set<std::string> TemplateIds() {
    std::set<std::string> ids;
    // A std::function held by name, so that the lambda can call itself for nested objects and
    // arrays.
    std::function<void(const nlohmann::json&)> walk = [&](const nlohmann::json& j) {
        if (j.is_object()) {
            for (auto& [k, v] : j.items()) {
                // Only string values count as ids, and the set keeps an id used by several
                // templates once.
                if (k == "tid" && v.is_string()) ids.insert(v.get<std::string>());
                walk(v);
            }
        } else if (j.is_array()) {
            for (auto& v : j)
                walk(v);
        }
    };
    // Subfolders are not searched, and a file that is not valid JSON makes the parse throw, which
    // fails the test.
    for (auto& e : std::filesystem::directory_iterator(Resources::Root() + "/screens")) {
        std::ifstream in(e.path());
        walk(nlohmann::json::parse(in));
    }
    return ids;
}

// The ids that the table's code looks up itself (log lines, results, score labels).
const char* kCodeIds[] = {"TID_Ready", "TID_Draws", "TID_Bidding", "TID_Bet",    "TID_Passed",
                          "TID_Plays", "TID_You",   "TID_YouWon",  "TID_YouLost"};

TEST(LanguageFilesTest, BothLanguagesCarryEveryIdTheScreensUse) {
    auto ids = TemplateIds();
    for (const char* id : kCodeIds)
        ids.insert(id);
    for (const char* lang : {"English", "Swedish"}) {
        auto text = Resources::ReadText(std::string("Files/Languages/") + lang, {".txt", ""});
        // Stops the test here, since the text is dereferenced next.
        ASSERT_TRUE(text) << lang;
        LanguageTable table = ParseLanguageFile(*text, lang);
        for (auto& id : ids) {
            auto it = table.find(id);
            // An id with an empty text counts as lacking. The check does not stop the loop, so one
            // run names every gap.
            EXPECT_TRUE(it != table.end() && !it->second.empty()) << lang << " lacks " << id;
        }
    }
}

}  // namespace
