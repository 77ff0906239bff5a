// The rewarded-video wrapper and the gold-card screens without a server: every report of the ads service and
// what the game does with it, the house ad closed early and watched to its end, the "no fill" service's
// message, the notice's fade and its reward handler, the theme choice and the win animation.
#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>

#include "ads_analytics/AdsManager.h"
#include "ads_analytics/GameAnalyticManager.h"
#include "client/screens/ScreensTestSupport.h"
#include "client/screens/ads/NoFillAdsService.h"
#include "core/CardDealer.h"
#include "core/CardDeck.h"
#include "platform/TestDriver.h"
#include "platform/ui/Widgets.h"
#include "screens/ScreensHooks.h"
#include "screens/ads/HouseAdService.h"
#include "screens/ads/HouseAdUI.h"
#include "screens/common/Sparkles.h"
#include "screens/gold/CardSelectionUI.h"
#include "screens/gold/GoldCardCongratulations.h"
#include "screens/gold/GoldCardNotifyPopUpUI.h"
#include "screens/menu/SettingsUI.h"
#include "services/Api.h"
#include "services/Global.h"

using namespace rv;

namespace {

struct GoldScreens : ::testing::Test {
    Application app{test::Options("gold")};
    TestDriver driver{app};

    void SetUp() override { test::LoadBlankMenuScene(app); }
    std::vector<std::string> EventNames() {
        std::vector<std::string> out;
        std::ifstream in(app.prefs().dir() + "/events.log");
        for (std::string line; std::getline(in, line);) {
            auto e = nlohmann::json::parse(line);
            if (e["service"] == "design")
                out.push_back(e["name"].get<std::string>() + "=" +
                              std::to_string(int(e["value"].get<float>())));
        }
        return out;
    }
    std::string PopupText() { return driver.Text("APIErrorPopUp/Panel/MessageText"); }
};

TEST_F(GoldScreens, EveryReportOfTheAdsServiceReachesTheGameAsWritten) {
    AdsManager* ads = AdsManager::Instance;
    ASSERT_NE(ads, nullptr);
    app.RunFrame();  // the house ad's first reports: initialised, a video loaded
    auto& l = ads->service().listener;
    struct Case {
        const char* report;
        std::function<void()> fire;
        bool adLoadedAfter;
        bool popup;
        int watched, ended;
        std::vector<std::string> events;
    };
    std::vector<Case> cases = {
        {"loaded", [&] { l.availabilityChanged(true); }, true, false, 0, 0, {}},
        {"no video for now", [&] { l.availabilityChanged(false); }, true, false, 0, 0, {}},
        {"failed to load", [&] { l.loadFailed(508, "network"); }, false, false, 0, 0, {}},
        {"shown", [&] { l.opened(); }, false, false, 0, 0, {}},
        {"clicked", [&] { l.clicked(); }, false, false, 0, 0, {}},
        {"closed", [&] { l.closed(); }, false, false, 0, 0, {}},
        {"rewarded", [&] { l.rewarded(); }, false, false, 1, 1, {"watchAdSucceded=1"}},
        {"failed to show", [&] { l.showFailed(520, "broken"); }, false, true, 0, 1, {"watchAdFailed=1"}},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.report);
        // A clean slate: no popup, no events, no loaded video.
        if (auto* p = driver.Find("APIErrorPopUp")) GameObject::Destroy(p);
        app.RunFrame();
        std::remove((app.prefs().dir() + "/events.log").c_str());
        if (auto* a = GameAnalyticManager::Instance()) a->watchAd = 1;
        ads->adLoaded = false;
        int watched = 0, ended = 0;
        int id = ads->OnVideoWatch.AddListener([&] { ++watched; });
        ads->OnVideoWasEnd = [&] { ++ended; };
        c.fire();
        app.RunFrame();
        EXPECT_EQ(ads->adLoaded, c.adLoadedAfter);
        EXPECT_EQ(driver.Visible("APIErrorPopUp"), c.popup);
        if (c.popup) {
            EXPECT_EQ(PopupText(), Global::Text("TID_NoAdsAvailable"));
        }
        EXPECT_EQ(watched, c.watched);
        EXPECT_EQ(ended, c.ended);
        EXPECT_EQ(EventNames(), c.events);
        ads->OnVideoWatch.RemoveListener(id);
        ads->OnVideoWasEnd = nullptr;
    }
}

TEST_F(GoldScreens, TheHouseAdGrantsTheRewardOnlyWhenWatchedToItsEnd) {
    AdsManager* ads = AdsManager::Instance;
    int watched = 0;
    ads->OnVideoWatch.AddListener([&] { ++watched; });
    app.RunFrame();
    ASSERT_TRUE(ads->adLoaded);

    // Closed with a second and a half to go: nothing, and the next video is ready.
    ads->ShowRewardedAd();
    ASSERT_TRUE(driver.WaitFor("HouseAd", 2));
    EXPECT_FALSE(ads->adLoaded);
    driver.Advance(HouseAdService::kLength - 1.5);
    EXPECT_EQ(driver.Text("HouseAd/Bottom/CountdownText"), "Reward in 2 s");
    ASSERT_TRUE(driver.Click("HouseAd/Close"));
    app.RunFrame();
    app.RunFrame();
    EXPECT_FALSE(driver.Visible("HouseAd"));
    EXPECT_EQ(watched, 0);
    EXPECT_TRUE(ads->adLoaded);

    // The back key closes it too, early, for nothing.
    ads->ShowRewardedAd();
    ASSERT_TRUE(driver.WaitFor("HouseAd", 2));
    driver.Advance(3);
    driver.PressBack();
    app.RunFrame();
    app.RunFrame();
    EXPECT_FALSE(driver.Visible("HouseAd"));
    EXPECT_EQ(watched, 0);

    // A pause stops the clock of the ad: what the user did not see does not count.
    ads->ShowRewardedAd();
    ASSERT_TRUE(driver.WaitFor("HouseAd", 2));
    ads->OnApplicationPause(true);
    driver.Advance(HouseAdService::kLength + 5);
    EXPECT_EQ(watched, 0);
    ads->OnApplicationPause(false);
    // Watched to the end: the reward once, before the user closes it.
    driver.Advance(HouseAdService::kLength + 0.5);
    EXPECT_EQ(watched, 1);
    EXPECT_EQ(driver.Text("HouseAd/Bottom/CountdownText"), Global::Text("TID_HouseAdRewardEarned"));
    ASSERT_TRUE(driver.Click("HouseAd/Close"));
    driver.Advance(1);
    EXPECT_EQ(watched, 1);
    EXPECT_TRUE(ads->adLoaded);
}

struct NoFill : GoldScreens {
    test::NoFillAdsService* service = nullptr;
    void SetUp() override {
        // The wrapper exists before the scene makes its own, so the scene keeps this one.
        GameObject* o = GameObject::Create("AdsManager");
        GameObject::DontDestroyOnLoad(o);
        auto s = std::make_unique<test::NoFillAdsService>();
        service = s.get();
        o->AddComponent<AdsManager>(std::move(s));
        GoldScreens::SetUp();
    }
};

TEST_F(NoFill, AVideoAskedForWithoutFillShowsTheNoAdsMessageAndGrantsNothing) {
    AdsManager* ads = AdsManager::Instance;
    ASSERT_EQ(&ads->service(), service);
    int watched = 0, ended = 0;
    ads->OnVideoWatch.AddListener([&] { ++watched; });
    ads->OnVideoWasEnd = [&] { ++ended; };
    app.RunFrame();  // "no fill" reported
    ASSERT_TRUE(ads->adLoaded);
    ads->ShowRewardedAd();
    app.RunFrame();
    ASSERT_TRUE(driver.Visible("APIErrorPopUp"));
    EXPECT_EQ(PopupText(), "No video is available right now. Please try again later.");
    EXPECT_EQ(watched, 0);
    EXPECT_EQ(ended, 1);
    EXPECT_FALSE(ads->adLoaded);
    EXPECT_EQ(EventNames(), (std::vector<std::string>{"watchAdPerSession=1", "watchAdFailed=2"}));
}

TEST_F(GoldScreens, TheNoticeFadesAwayByItselfAndItsRewardHandlerOutlivesIt) {
    AdsManager* ads = AdsManager::Instance;
    GoldCardNotifyPopUpUI* notice = GoldCardNotifyPopUpUI::ShowUI();
    notice->SetText("A gold card!");
    EXPECT_FALSE(driver.Find("GoldCardNotifyPopUp/AdsButton")->GetComponent<Button>()->interactable());
    double shown = app.time();
    ASSERT_TRUE(driver.RunUntil([&] { return !GoldCardNotifyPopUpUI::IsShown(); }, 10));
    double lasted = app.time() - shown;
    EXPECT_NEAR(lasted, 0.5 + 2.0 / 3 + 2.5 + 2.0 / 3, 0.1) << lasted;

    // The offer: the button works, starts the video and closes the notice at once.
    app.RunFrame();
    ASSERT_TRUE(ads->adLoaded);
    GoldCardNotifyPopUpUI::ShowUI()->ActivateButton();
    EXPECT_EQ(driver.Text("GoldCardNotifyPopUp/DataText"), Global::Text("TID_ActivateGoldCardsNotify"));
    driver.Advance(1.5);
    ASSERT_TRUE(driver.Click("GoldCardNotifyPopUp/AdsButton"));
    app.RunFrame();
    EXPECT_FALSE(GoldCardNotifyPopUpUI::IsShown());
    ASSERT_TRUE(driver.WaitFor("HouseAd", 2));
    // Both notices left their handler; watching the video runs and removes them (the period start itself
    // fails quietly here, without a server).
    int mine = 0;
    ads->OnVideoWatch.AddListener([&] { ++mine; });
    driver.Advance(HouseAdService::kLength + 0.5);
    EXPECT_EQ(mine, 1);
    ads->OnVideoWatch.RemoveAllListeners();
}

TEST_F(GoldScreens, TheThemeChoiceStoresTheThemeAndMarksIt) {
    EXPECT_EQ(Global::GetCardTheme(), 1);  // nothing stored: gold cards
    CardSelectionUI::ShowUI();
    app.RunFrame();
    EXPECT_TRUE(driver.Visible("CardsSelection/GoldenCards/GoldCardSelector"));
    EXPECT_FALSE(driver.Visible("CardsSelection/Default/ClassicCardSelector"));
    ASSERT_TRUE(driver.Click("CardsSelection/Default"));
    EXPECT_EQ(app.prefs().GetInt("CARD_THEME", -1), 0);
    EXPECT_FALSE(driver.Visible("CardsSelection/GoldenCards/GoldCardSelector"));
    EXPECT_TRUE(driver.Visible("CardsSelection/Default/ClassicCardSelector"));
    EXPECT_EQ(ScreensHooks::Get().CardTheme(), 0);
    ASSERT_TRUE(driver.Click("CardsSelection/GoldenCards"));
    EXPECT_EQ(Global::GetCardTheme(), 1);
    EXPECT_TRUE(driver.Visible("CardsSelection/GoldenCards/GoldCardSelector"));
    driver.PressBack();
    ASSERT_TRUE(driver.WaitFor("Settings", 2));
    EXPECT_FALSE(driver.Visible("CardsSelection"));
}

TEST_F(GoldScreens, TheWinAnimationShowsTheWonCardsGoldFaceAndGoesAgain) {
    GameObject* root = app.world().FindObject("UIRoot");
    GameObject* table = GameObject::Create("Table", root);
    auto* deck = table->AddComponent<CardDeck>();
    auto* dealer = table->AddComponent<CardDealer>();
    ScreensHooks::Get().InstallOn(deck);
    GoldCardCongratulations* win = GoldCardCongratulations::Place(root);
    app.RunFrame();
    EXPECT_FALSE(win->cardPanel()->activeSelf());
    EXPECT_FALSE(win->MainParticle->gameObject()->activeSelf());

    dealer->OnGoldCardSelected.Invoke("QS");
    SpritePtr queen;
    for (auto& c : deck->deck)
        if (c->name == "QS") queen = c->Goldimage;
    ASSERT_NE(queen, nullptr);
    EXPECT_TRUE(win->cardPanel()->activeSelf());
    EXPECT_EQ(win->currentCard->sprite, queen);
    EXPECT_TRUE(win->MainParticle->isPlaying());
    EXPECT_TRUE(win->BackParticle->isPlaying());
    driver.Advance(0.5 + 2.5);  // in, and the effects have stopped
    EXPECT_FALSE(win->MainParticle->isPlaying());
    EXPECT_TRUE(win->cardPanel()->activeSelf());
    driver.Advance(1.6);
    EXPECT_FALSE(win->cardPanel()->activeSelf()) << app.time();
    EXPECT_FALSE(win->MainParticle->gameObject()->activeSelf());

    // A name the deck does not know shows no card; while inactive it does not listen.
    dealer->OnGoldCardSelected.Invoke("XX");
    EXPECT_FALSE(win->currentCard->gameObject()->activeSelf());
    driver.Advance(5);
    win->gameObject()->SetActive(false);
    dealer->OnGoldCardSelected.Invoke("QS");
    EXPECT_FALSE(win->cardPanel()->activeSelf());
}

}  // namespace
