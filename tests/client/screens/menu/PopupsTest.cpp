// The small screens of the start-up and menu scenes on their own (no server): the confirmation's three
// ways out, the tutorial's pages, the search popup's and the splash's text animations, the first-start
// language choice, links in texts, the browser's address check, and the analytics and ads reporters.
#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>

#include "ads_analytics/AdsManager.h"
#include "ads_analytics/EventReportManager.h"
#include "ads_analytics/GameAnalyticManager.h"
#include "client/screens/ScreensTestSupport.h"
#include "client/screens/ads/NoFillAdsService.h"
#include "platform/Browser.h"
#include "platform/TestDriver.h"
#include "platform/ui/Graphic.h"
#include "platform/ui/Template.h"
#include "platform/ui/Widgets.h"
#include "screens/GameScenes.h"
#include "screens/common/ConfirmPopupUI.h"
#include "screens/common/UiCommon.h"
#include "screens/common/WaitingUI.h"
#include "screens/menu/LanguageSelectUI.h"
#include "screens/menu/MainMenuUI.h"
#include "screens/menu/OpenHyperlinks.h"
#include "screens/menu/SettingsUI.h"
#include "screens/menu/TutorialUI.h"
#include "screens/startup/MenuScenes.h"
#include "screens/startup/SplashUI.h"
#include "services/Global.h"

using namespace rv;

namespace {

// Each test builds its own Application on a blank menu scene. The fixture swaps the browser for a
// recorder and reads back the event log, so tests can check both without leaving the process.
struct MenuPopups : ::testing::Test {
    Application app{test::Options("popups")};
    TestDriver driver{app};
    // Addresses handed to the browser handler, in the order they came.
    std::vector<std::string> opened;

    void SetUp() override {
        test::LoadBlankMenuScene(app);
        // Returning true reports the address as opened. The lambda holds this fixture's pointer,
        // so it must be removed again before the fixture is destroyed.
        Browser::SetHandler([this](const std::string& url) {
            opened.push_back(url);
            return true;
        });
    }
    // The handler and the language are set through static calls and would outlast the fixture: the
    // handler would then point at a dead object, and a test that picked Swedish would change the
    // texts the next one sees.
    void TearDown() override {
        Browser::SetHandler(nullptr);
        Global::LoadLanguage("English");
    }
    // Reads the whole log again on each call, one JSON object per line, so a test can compare
    // sizes before and after a step. If the log does not exist yet the result is empty; a line
    // that is not valid JSON throws and fails the test.
    std::vector<nlohmann::json> Events() {
        std::vector<nlohmann::json> out;
        std::ifstream in(app.prefs().dir() + "/events.log");
        for (std::string line; std::getline(in, line);)
            out.push_back(nlohmann::json::parse(line));
        return out;
    }
};

TEST_F(MenuPopups, TheConfirmationRunsTheYesActionOnOkTheNoActionOnCancelOrBackAndNeitherOnClean) {
    // The expected number of calls of each action, for each way of closing. Clean must close the
    // popup without running either action.
    struct Case {
        const char* how;
        int yes, no;
    } cases[] = {{"Ok", 1, 0}, {"Cancel", 0, 1}, {"back", 0, 1}, {"Clean", 0, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.how);
        int yes = 0, no = 0;
        ConfirmPopupUI::ShowUI()->SetDetails(
            "Really?", [&] { ++yes; }, [&] { ++no; });
        app.RunFrame();
        EXPECT_EQ(driver.Text("ConfirmPopup/Panel/Message"), "Really?");
        std::string how = c.how;
        // The back key and Clean have no button; the other two names double as the button's object
        // name in the path.
        if (how == "back")
            driver.PressBack();
        else if (how == "Clean")
            ConfirmPopupUI::Clean();
        else
            ASSERT_TRUE(driver.Click("ConfirmPopup/Panel/Buttons/" + how)) << driver.lastError();
        app.RunFrame();
        EXPECT_FALSE(driver.Visible("ConfirmPopup"));
        EXPECT_EQ(yes, c.yes);
        EXPECT_EQ(no, c.no);
    }
    // A yes action may ask again: the next question gets a popup of its own.
    int second = 0;
    // The second question is asked from inside the first one's yes action, while the first popup
    // is still being answered. Closing the first must not take the new one with it.
    ConfirmPopupUI::ShowUI()->SetDetails(
        "First?", [&] { ConfirmPopupUI::ShowUI()->SetDetails("Second?", [&] { ++second; }); });
    app.RunFrame();
    ASSERT_TRUE(driver.Click("ConfirmPopup/Panel/Buttons/Ok"));
    app.RunFrame();
    // The same path is looked up again, so the new text shows that it now leads to the second
    // popup.
    EXPECT_EQ(driver.Text("ConfirmPopup/Panel/Message"), "Second?");
    ASSERT_TRUE(driver.Click("ConfirmPopup/Panel/Buttons/Ok"));
    EXPECT_EQ(second, 1);
}

TEST_F(MenuPopups, TheTutorialPagesShowTheirSamplesAndEndWithReady) {
    TutorialUI* t = TutorialUI::ShowUI();
    app.RunFrame();
    // An assertion that stops the test, because everything below indexes the slides from 0 to 7.
    ASSERT_EQ(t->slides.size(), 8u);
    auto shown = [&](int page) { return t->slides[size_t(page)]->activeSelf(); };
    EXPECT_TRUE(shown(0));
    EXPECT_FALSE(t->hud->activeSelf());
    // Page 0 was checked above, so seven clicks on Okay lead through indices 1 to 7.
    for (int page = 1; page < 8; ++page) {
        ASSERT_TRUE(driver.Click("Tutorial/Panel/Okay")) << driver.lastError();
        EXPECT_EQ(t->slideNo, page);
        // Checks all eight slides after each click, so a previous slide left active fails as well
        // as a missing one.
        for (int other = 0; other < 8; ++other)
            EXPECT_EQ(shown(other), other == page) << page << " " << other;
        EXPECT_EQ(t->hud->activeSelf(), t->hudOrNot[size_t(page)]) << page;
        for (GameObject* card : t->cards)
            EXPECT_EQ(card->activeSelf(), t->cardsOrNot[size_t(page)]) << page;
        // slideNo counts from zero and the label from one: at index 3 the text is "4 / 8".
        EXPECT_EQ(driver.Text("Tutorial/Panel/PageNumber"), std::to_string(page + 1) + " / 8");
    }
    // Every page with a sample says so, and the samples are used.
    EXPECT_EQ(std::count(t->hudOrNot.begin(), t->hudOrNot.end(), true), 2);
    // The loop above compares the objects with these same tables and would pass if both were all
    // false; the fixed counts rule that out.
    EXPECT_EQ(std::count(t->cardsOrNot.begin(), t->cardsOrNot.end(), true), 3);
    // The last page offers "Ready" instead of "Okay".
    EXPECT_FALSE(driver.Visible("Tutorial/Panel/Okay"));
    ASSERT_TRUE(driver.Click("Tutorial/Panel/Ready"));
    app.RunFrame();
    EXPECT_FALSE(driver.Visible("Tutorial"));

    // Opened again, it starts from the first page.
    t = TutorialUI::ShowUI();
    app.RunFrame();
    ASSERT_TRUE(driver.Click("Tutorial/Panel/Okay"));
    // Called while the tutorial is still open on its second page, so ShowUI itself has to reset
    // the slide, the number and the sample.
    t = TutorialUI::ShowUI();
    app.RunFrame();
    EXPECT_EQ(t->slideNo, 0);
    EXPECT_TRUE(t->slides[0]->activeSelf());
    EXPECT_FALSE(t->slides[1]->activeSelf());
    EXPECT_FALSE(t->hud->activeSelf());
}

// The order matters: the tutorial is opened from the settings' own Help link, so the settings stay
// open beneath it.
TEST_F(MenuPopups, TheTutorialOpensOverTheSettingsWhoseBackWaitsForIt) {
    SettingsUI::ShowUI();
    app.RunFrame();
    ASSERT_TRUE(driver.Click("Settings/Links/List/Help"));
    app.RunFrame();
    ASSERT_TRUE(driver.Visible("Tutorial"));
    // The settings' own back button lies under the tutorial; the back key reaches the tutorial only.
    EXPECT_FALSE(driver.Click("Settings/Back"));
    driver.PressBack();
    app.RunFrame();
    EXPECT_FALSE(driver.Visible("Tutorial"));
    EXPECT_TRUE(driver.Visible("Settings/Switches"));
    // A key press handled by both screens would have closed the settings as well; one press may
    // close one screen.
    EXPECT_FALSE(driver.Visible("MainMenu"));
}

TEST_F(MenuPopups, TheSearchPopupAndTheSplashAnimateTheirTexts) {
    // (No table service in this scene: the popup's quick join and leave are the end-to-end tests' part.)
    WaitingUI::ShowUI();
    // Taken from the language table, so the expected texts follow the wording there.
    const std::string base = Global::Text("TID_SearchingForTable");
    EXPECT_EQ(driver.Text("WaitingPopUp/Panel/WaitingText"), base);
    // The dots run in a cycle of four steps of 0.75 s: one, two, three, none. The fifth step, at
    // 3.75 s, shows one dot again and so proves the wrap.
    for (const char* dots : {".", "..", "...", "", "."}) {
        driver.Advance(0.75);
        EXPECT_EQ(driver.Text("WaitingPopUp/Panel/WaitingText"), base + dots);
    }
    ASSERT_TRUE(driver.Click("WaitingPopUp/Panel/Cancel"));
    app.RunFrame();
    EXPECT_FALSE(driver.Visible("WaitingPopUp"));
    EXPECT_TRUE(driver.Visible("MainMenu"));

    // (Virtual time jumps to the next timer: each step below is one tick of the animation.)
    SplashUI::ShowUI("TID_FetchingData", false);
    // The splash is given the key of the text and shows the translated message, so the expectation
    // needs the same lookup.
    const std::string message = Global::Text("TID_FetchingData");
    for (const char* dots : {".", "..", "...", "", "."}) {
        driver.Advance(0.5);
        EXPECT_EQ(driver.Text("Splash/LoadingText"), message + dots);
    }
}

// Follows loadOrNot through the whole choice: true when the splash appears, false while the
// language list is open, true again after the pick.
TEST_F(MenuPopups, TheLanguageChoiceHoldsTheSplashUntilALanguageIsPicked) {
    SplashUI* splash = SplashUI::ShowUI("TID_Loading", false);
    app.RunFrame();
    ASSERT_TRUE(splash->loadOrNot);
    LanguageSelectUI::ShowUI();
    app.RunFrame();
    EXPECT_FALSE(splash->loadOrNot);
    // In front of the splash, which does not push itself forward meanwhile.
    EXPECT_TRUE(driver.Click("SelectLanguage/Panel/Swedish")) << driver.lastError();
    app.RunFrame();
    EXPECT_TRUE(splash->loadOrNot);
    EXPECT_EQ(Global::CurrentLanguage, "Swedish");
    EXPECT_EQ(app.prefs().GetString("CurrentLanguage"), "Swedish");
    EXPECT_FALSE(driver.Visible("SelectLanguage"));
    bool reported = false;
    // Searches the log instead of comparing all of it, since only this one entry matters here.
    for (auto& e : Events())
        reported = reported || (e["name"] == "Event_Lang-Swedish" && e["value"] == 0);
    EXPECT_TRUE(reported);
}

// Checks the link handling twice: first the conversion of the text alone, then a real label that
// is hit at measured points.
TEST_F(MenuPopups, ALinkInATextOpensItsAddressAndTheRestOfTheTextDoesNot) {
    std::vector<OpenHyperlinks::Link> links;
    std::string shown = OpenHyperlinks::Convert(
        "See <link=https://a.example>here</link> or <link=http://b.example>"
        "<color=#FFFFFFFF>there</color></link>.",
        links);
    // The links are indexed below, so a wrong count has to stop the test here.
    ASSERT_EQ(links.size(), 2u);
    // Only receives the colour runs; the test does not look at them.
    std::vector<std::pair<size_t, Color>> runs;
    std::string plain = Label::StripMarkup(shown, Color::White(), &runs);
    EXPECT_EQ(plain, "See here or there.");
    // begin and end are positions in the text without markup, with end exclusive. "See " has four
    // characters, so the first link is 4 to 8 and the second 12 to 17; the colour tag inside the
    // second must not shift it.
    EXPECT_EQ(plain.substr(links[0].begin, links[0].end - links[0].begin), "here");
    EXPECT_EQ(plain.substr(links[1].begin, links[1].end - links[1].begin), "there");
    EXPECT_EQ(links[1].url, "http://b.example");

    GameObject* o = Templates::InstantiateJson(R"({"name": "Linked", "size": [600, 40],
        "label": {"text": "Open <link=https://www.libsdl.org>libsdl.org</link> now", "size": 24, "align": "left"},
        "components": [{"type": "OpenHyperlinks"}]})",
                                               app.world().FindObject("UIRoot"), "linked label");
    app.RunFrame();
    auto* hl = o->GetComponent<OpenHyperlinks>();
    Rect r = o->WorldRect();
    const TextMetrics& m = TextMetrics::Get();
    // Measured at size 24 like the label itself. The label is left-aligned, so the link starts at
    // the rectangle's left edge plus the width of "Open ".
    float before = m.Width("Open ", 24, false), link = m.Width("libsdl.org", 24, false);
    float y = r.y + r.h / 2;
    EXPECT_EQ(hl->LinkAt({r.x + before + link / 2, y}), "https://www.libsdl.org");
    EXPECT_EQ(hl->LinkAt({r.x + before / 2, y}), "");
    // 30 units past the link's end, where its hit area must already be over.
    EXPECT_EQ(hl->LinkAt({r.x + before + link + 30, y}), "");
    ASSERT_TRUE(driver.ClickAt({r.x + before + link / 2, y}));
    // Both clicks succeed as clicks, but this one falls on "Open"; the single address recorded
    // below shows that it opened nothing.
    ASSERT_TRUE(driver.ClickAt({r.x + 5, y}));
    EXPECT_EQ(opened, std::vector<std::string>{"https://www.libsdl.org"});
}

// Needs no fixture, as the check is a static function of the string alone. It accepts http and
// https in either case, and refuses other schemes, a missing host, blanks or line breaks, and
// anything in front of the scheme.
TEST(BrowserAddress, OnlyWebAddressesAreOpened) {
    struct Case {
        const char* url;
        bool ok;
    } cases[] = {
        {"https://example.com/privacy", true},
        {"http://127.0.0.1:8080/feedback", true},
        {"HTTPS://EXAMPLE.COM", true},
        {"javascript:alert(1)", false},
        {"file:///etc/passwd", false},
        {"https://", false},
        {"https:///path", false},
        {"https://exa mple.com", false},
        {"https://example.com/\n--x", false},
        {"-https://example.com", false},
        {"mailto:someone@example.com", false},
        {"", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Browser::IsOpenable(c.url), c.ok) << c.url;
}

// The three video events share one counter, so their values are 1, 2 and 3 in order of calling,
// whichever event it is.
TEST_F(MenuPopups, TheReportersWriteTheirEventsAndTheVideoCounterRunsAcrossTheThreeVideoEvents) {
    auto* analytics = GameAnalyticManager::Instance();
    ASSERT_NE(analytics, nullptr);
    analytics->WatchRewardAd();
    analytics->WatchRewardAdSucceded();
    analytics->WatchRewardAdFail();
    EventReportManager::Send("Settings");
    std::vector<std::pair<std::string, float>> design;
    std::vector<std::string> custom;
    // Both services write to the same log. Only the design entries are read with a value; a video
    // event appears under both, while the one sent by EventReportManager appears under design
    // only, with the prefix "Event_" and value 0.
    for (auto& e : Events()) {
        if (e["service"] == "design") design.push_back({e["name"], e["value"].get<float>()});
        if (e["service"] == "custom") custom.push_back(e["name"]);
    }
    std::vector<std::pair<std::string, float>> expected = {
        {"watchAdPerSession", 1}, {"watchAdSucceded", 2}, {"watchAdFailed", 3}, {"Event_Settings", 0}};
    EXPECT_EQ(design, expected);
    EXPECT_EQ(custom, (std::vector<std::string>{"watchAdPerSession", "watchAdSucceded", "watchAdFailed"}));
}

TEST_F(MenuPopups, TheAdsWrapperShowsNothingBeforeTheServiceHasReportedAndRunsTheMenusStepAtOnce) {
    AdsManager* ads = AdsManager::Instance;
    ASSERT_NE(ads, nullptr);
    // A fresh wrapper: the service has not reported yet.
    GameObject* o = GameObject::Create("FreshAds");
    // No frame is run before the check, so the flag is seen as the wrapper is created.
    AdsManager* fresh = o->AddComponent<AdsManager>(std::make_unique<test::NoFillAdsService>());
    EXPECT_FALSE(fresh->adLoaded);
    size_t before = Events().size();
    // Puts the scene's own wrapper back to the state before a report; the request must then write
    // no event at all.
    ads->adLoaded = false;
    ads->ShowRewardedAd();
    EXPECT_EQ(Events().size(), before) << "a video was asked for before the service reported";

    // The service's report on availability arms the next attempt.
    ads->service().Init("", {});
    app.RunFrame();
    EXPECT_TRUE(ads->adLoaded);
    ads->ShowRewardedAd();
    // A request uses up the flag, so another one needs a new report first.
    EXPECT_FALSE(ads->adLoaded);
    // One request writes two entries, one design and one custom, both with the same name; that is
    // why looking at the last one is enough.
    ASSERT_EQ(Events().size(), before + 2);
    EXPECT_EQ(Events().back()["name"], "watchAdPerSession");

    int ran = 0;
    ads->OnVideoWasEnd = [&] { ++ran; };
    // The count is checked without a frame in between, so the step has to run inside the call
    // itself.
    ads->ShowMultiplayerAd();
    EXPECT_EQ(ran, 1);
    GameObject::Destroy(o);
}

}  // namespace
