// The language file loader and the language state of Global.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include "client/services/ServicesTestSupport.h"
#include "platform/Application.h"
#include "platform/Prefs.h"
#include "platform/Resources.h"
#include "services/Global.h"
#include "services/Language.h"

using namespace rv;

// Checks how the text of a language file becomes a table of ids and texts, and how Global takes
// such a table on. The parser is fed literal strings. The fixture then writes a small language
// file into a temporary folder, registers that folder as a search root and lets Global load the
// file by name. Global's language state is static and outlives each test, so teardown loads
// English again. The last test reads the English and Swedish files and compares their ids.
TEST(LanguageFile, EntriesAreParsedByTheFileRules) {
    struct Case {
        const char* what;
        const char* file;
        LanguageTable expect;
    } cases[] = {
        {"plain entries", "TID_A~Alpha\nTID_B~Beta", {{"TID_A", "Alpha"}, {"TID_B", "Beta"}}},
        {"CR before LF is not part of the text",
         "TID_A~Alpha\r\nTID_B~Beta\r\n",
         {{"TID_A", "Alpha"}, {"TID_B", "Beta"}}},
        {"underscore is a line break", "TID_A~two_lines", {{"TID_A", "two\nlines"}}},
        {"a second tilde ends the text", "TID_A~kept~dropped~too", {{"TID_A", "kept"}}},
        {"entries without a tilde and blank lines are skipped",
         "no tilde here\n\nTID_A~Alpha\n\r\n",
         {{"TID_A", "Alpha"}}},
        {"an empty id is skipped", "~orphan\nTID_A~Alpha", {{"TID_A", "Alpha"}}},
        {"an empty text is a text", "TID_A~", {{"TID_A", ""}}},
        {"a repeated id takes the later text", "TID_A~first\nTID_A~second", {{"TID_A", "second"}}},
        {"spaces are kept as written", "TID_A~ padded ", {{"TID_A", " padded "}}},
        {"an empty file gives an empty table", "", {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ParseLanguageFile(c.file), c.expect) << c.what;
}

struct LanguageFixture : ::testing::Test {
    // TestTempDir empties and recreates the folder, so a test does not see files left there by the
    // one before.
    std::string dir = TestTempDir("lang");
    Application app{TestAppOptions("lang-app")};
    void SetUp() override {
        std::filesystem::create_directories(dir + "/Files/Languages");
        // The stream is a temporary that closes at the end of the statement, so the file is
        // complete before anything loads it. Its first entry has both an underscore and a CR LF
        // ending, so one loaded text shows both rules.
        std::ofstream(dir + "/Files/Languages/Testish.txt") << "TID_FailedToConnect~No line_Try later\r\n"
                                                               "TID_Hi~Hello\r\n";
        Resources::AddSearchRoot(dir);
    }
    void TearDown() override {
        // The test's folder leaves the search first, then English is loaded without it.
        Resources::ClearSearchRoots();
        Global::LoadLanguage("English");
    }
};

TEST_F(LanguageFixture, LoadingALanguageReplacesTableNameStoredChoiceAndConnectionText) {
    // The file does not carry this id, so it can disappear only if loading replaces the table
    // instead of adding to it.
    Global::LanguageData["TID_Stale"] = "from before";
    Global::LoadLanguage("Testish");
    EXPECT_EQ(Global::CurrentLanguage, "Testish");
    EXPECT_EQ(app.prefs().GetString("CurrentLanguage"), "Testish");
    EXPECT_EQ(Global::ConnectionFailedText, "No line\nTry later");
    EXPECT_EQ(Global::Text("TID_Hi"), "Hello");
    EXPECT_FALSE(Global::HasText("TID_Stale"));
    // A missing id reads as the id itself.
    EXPECT_EQ(Global::Text("TID_NotThere"), "TID_NotThere");
}

TEST_F(LanguageFixture, AMissingFileLeavesAnEmptyTableButKeepsAReadableConnectionMessage) {
    Global::LoadLanguage("Testish");
    // No file of this name was written. Loading Testish first gives this call a filled table to
    // empty and a message to keep.
    Global::LoadLanguage("Klingon");
    EXPECT_TRUE(Global::LanguageData.empty());
    EXPECT_EQ(Global::CurrentLanguage, "Klingon");
    EXPECT_EQ(app.prefs().GetString("CurrentLanguage"), "Klingon");
    // The last good message stays rather than showing "TID_FailedToConnect".
    EXPECT_EQ(Global::ConnectionFailedText, "No line\nTry later");
}

TEST_F(LanguageFixture, StoredVolumesAndLanguageAreReadWithTheirDefaults) {
    Global::ReadStoredSettings();
    EXPECT_EQ(Global::MusicValue, 1.f);
    EXPECT_EQ(Global::SoundValue, 1.f);
    EXPECT_EQ(Global::CurrentLanguage, "English");
    // Zero is a real setting and must come back as 0, not be taken for a missing value, which
    // would read as 1.
    app.prefs().SetFloat("SoundValue", 0);
    app.prefs().SetString("CurrentLanguage", "Swedish");
    Global::ReadStoredSettings();
    EXPECT_EQ(Global::SoundValue, 0.f);
    EXPECT_EQ(Global::MusicValue, 1.f);
    EXPECT_EQ(Global::CurrentLanguage, "Swedish");
    // SoundValue is static, so the 0 read above would otherwise carry over into later tests.
    Global::SoundValue = 1;
}

// The shipped files: both languages carry the same ids, each once, and every text is non-empty.
TEST(LanguageFiles, EnglishAndSwedishCarryTheSameIdsOnce) {
    std::map<std::string, std::set<std::string>> ids;
    for (const char* lang : {"English", "Swedish"}) {
        auto text = Resources::ReadText(std::string("Files/Languages/") + lang, {".txt"});
        ASSERT_TRUE(text) << lang;
        std::istringstream in(*text);
        std::string line;
        int n = 0;
        while (std::getline(in, line)) {
            ++n;
            if (line.empty()) continue;
            auto tilde = line.find('~');
            ASSERT_NE(tilde, std::string::npos) << lang << " line " << n;
            std::string id = line.substr(0, tilde);
            EXPECT_TRUE(ids[lang].insert(id).second) << lang << ": " << id << " repeated";
            // A line that ends at its tilde has no text: "TID_A~" has size 6 and its tilde at 5,
            // and 6 is not greater than 5 + 1.
            EXPECT_GT(line.size(), tilde + 1) << lang << ": " << id << " has no text";
        }
    }
    EXPECT_EQ(ids["English"], ids["Swedish"]);
}
