// Gold cards against a real server, with the server's clock and the game's wall clock on one manual clock:
// the house ad opening a reward period (and closed early, nothing), a card won in an online deal reaching
// the server and coming back gold in the next deal, no card without a period or offline, and the period
// ending when the server's end passes, also across a restart of the game. The user sits at a real table
// whose game runs, and a deal report moves it to its next deal; the online controller is not part of
// this: the deals are run on the deck and the dealer the way it runs them.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <nlohmann/json.hpp>

#include "client/core/CoreTestSupport.h"
#include "core/CardDealer.h"
#include "core/CardDeck.h"
#include "core/PseudoRandom.h"
#include "e2e/support/TablesSupport.h"
#include "platform/ui/Graphic.h"
#include "screens/ScreensHooks.h"
#include "screens/ads/HouseAdService.h"
#include "screens/ads/HouseAdUI.h"
#include "screens/common/Sparkles.h"
#include "screens/gold/GoldCardCongratulations.h"
#include "screens/gold/GoldCardNotifyPopUpUI.h"
#include "screens/gold/GoldCardsUI.h"
#include "server/api/Context.h"
#include "server/api/Results.h"
#include "server/store/Store.h"
#include "server/util/Clock.h"
#include "services/Global.h"
#include "services/RewardPeriod.h"

using namespace rv;
using namespace rv::test;

namespace {

constexpr int64_t kMinute = 60 * 1000;

// The online controller's side of the deck, as it will answer during a deal.
struct OnlineDeal : OnlineState {
    bool HasOnlineController() override { return true; }
    BaseGameController::GameState OnlineControllerState() override {
        return BaseGameController::GameState::StartingCardDistribution;
    }
};
struct ChatRecorder : ChatHooks {
    std::vector<std::string> sent;
    void SendChatCommand(const std::string& message, const std::string& sender) override {
        sent.push_back(message + " from " + sender);
    }
};

struct GoldCardsE2E : TablesTest {
    std::shared_ptr<server::ManualClock> clock =
        std::make_shared<server::ManualClock>(server::SystemClock().NowMs());
    std::shared_ptr<server::Clock> ServerClock() override { return clock; }
    std::string shots;

    void SetUp() override {
        TablesTest::SetUp();
        const char* env = std::getenv("RUVAK_SCREENSHOT_DIR");
        shots = env && *env ? env : "";
        RewardPeriod::SetClock([this] { return clock->NowMs() / 1000; });
        LanguageChosen("device-1");
        StartGame("device-1");
        ASSERT_TRUE(WaitFor("Login"));
        SignUpThroughScreens("goldie", "shiny cards");
        SkipTutorial();
        ASSERT_TRUE(WaitFor("MainMenu"));
    }
    void TearDown() override {
        TablesTest::TearDown();
        RewardPeriod::SetClock(nullptr);
        GoldCardsUI::IsRewardActive = false;
    }
    int64_t UserId() const { return std::stoll(Global::MyProfile->userId); }
    // The game's user as the table helpers know a player.
    Player Me() {
        return {Global::MyProfile->userId, app->prefs().GetString("SessionToken"), "goldie", "device-1"};
    }
    // The user hosts a table whose game runs with three other players; `others` receives them.
    std::string RunningTable(std::vector<Player>& others) {
        Player me = Me();
        std::string room = TableOf(me, false, {{"public", "0"}, {"public", "0"}, {"public", "0"}});
        for (int s = 1; s <= 3; ++s) {
            others.push_back(NewPlayer("gold" + std::to_string(s)));
            JoinSeat(others.back(), room, s);
        }
        DeclareReady(me);
        for (const Player& p : others)
            DeclareReady(p);
        auto named = R("POST", "/Challenge/setPhotonId", {{"RoomId", room}, {"PhotonId", "eu"}}, me);
        EXPECT_EQ(named.value("Error", true), false) << named.dump();
        return room;
    }
    // What seat 0's device reports at the end of a deal: the table's next deal begins.
    void DealReported(const std::vector<Player>& others) {
        server::DealReport report;
        report.seatUsers = {UserId(), std::stoll(others[0].id), std::stoll(others[1].id),
                            std::stoll(others[2].id)};
        report.scores = {7, 7};
        report.bid = 7;
        server::RecordDealReport(srv->api(), report);
    }
    bool ServerSaysActive() {
        auto j = nlohmann::json::parse(ServerRequest("/v2/users/" + Global::MyProfile->userId + "/reward", {},
                                                     app->prefs().GetString("SessionToken")));
        return j["response"]["show_rewards"].get<bool>();
    }
    std::map<std::string, int64_t> ServerCollection() {
        std::map<std::string, int64_t> m;
        for (auto& [card, n] : srv->store().Collectibles(UserId()))
            m[card] = n;
        return m;
    }
    void OpenCollection() {
        Click("MainMenu/GoldCard");
        ASSERT_TRUE(WaitFor("GoldCard"));
        ASSERT_TRUE(RunUntil([] { return GoldCardsUI::instance && GoldCardsUI::instance->loaded(); }));
        ASSERT_TRUE(RunUntil([&] { return !driver->Visible("APIPopUp"); }));
    }
    void BackToMenu() {
        Click("GoldCard/Back");
        ASSERT_TRUE(WaitFor("MainMenu"));
    }
    // Both languages of what the window shows now, when pictures are asked for.
    void Picture(const std::string& name) {
        if (shots.empty()) return;
        for (const char* lang : {"English", "Swedish"}) {
            Global::LoadLanguage(lang);
            app->RunFrame(app->timeUs());
            std::string file = shots + "/" + name + "-" + (lang[0] == 'E' ? "en" : "sv") + ".png";
            ASSERT_TRUE(driver->Screenshot(file, 1280, 720)) << file;
        }
        Global::LoadLanguage("English");
        app->RunFrame(app->timeUs());
    }
    // From the open collection: the house ad, watched for `seconds` (to its end when longer), then closed.
    void WatchHouseAd(double seconds) {
        Click("GoldCard/Reward/AcceptWindow/AdsVideo");
        ASSERT_TRUE(WaitFor("HouseAd"));
        driver->Advance(seconds);
        Click("HouseAd/Close");
        ASSERT_TRUE(RunUntil([&] { return !driver->Visible("HouseAd"); }));
    }
    void StartPeriodThroughTheAd() {
        OpenCollection();
        WatchHouseAd(HouseAdService::kLength + 1);
        ASSERT_TRUE(RunUntil([] { return GoldCardsUI::IsRewardActive; }));
        BackToMenu();
    }
};

TEST_P(GoldCardsE2E, TheHouseAdClosedEarlyGrantsNothingAndWatchedToTheEndOpensAPeriod) {
    OpenCollection();
    EXPECT_TRUE(driver->Visible("GoldCard/Reward/AcceptWindow"));
    Picture("gold-collection-empty");

    Click("GoldCard/Reward/AcceptWindow/AdsVideo");
    ASSERT_TRUE(WaitFor("HouseAd"));
    driver->Advance(4.6);  // the trick is on the table, the gold card glowing
    EXPECT_EQ(driver->Text("HouseAd/Bottom/CountdownText"), "Reward in 16 s");
    EXPECT_TRUE(driver->Visible("HouseAd/Film/GoldGlow"));
    Picture("gold-house-ad");
    driver->Advance(5);
    Click("HouseAd/Close");
    ASSERT_TRUE(RunUntil([&] { return !driver->Visible("HouseAd"); }));
    driver->Advance(2);
    EXPECT_FALSE(GoldCardsUI::IsRewardActive);
    EXPECT_FALSE(ServerSaysActive());
    EXPECT_TRUE(driver->Visible("GoldCard/Reward/AcceptWindow"));

    Click("GoldCard/Reward/AcceptWindow/AdsVideo");
    ASSERT_TRUE(WaitFor("HouseAd"));
    driver->Advance(HouseAdService::kLength + 0.5);
    EXPECT_EQ(driver->Text("HouseAd/Bottom/CountdownText"), "Reward earned!");
    Picture("gold-house-ad-watched");
    ASSERT_TRUE(RunUntil([&] { return ServerSaysActive(); }, 5));
    Click("HouseAd/Close");
    ASSERT_TRUE(RunUntil([] { return GoldCardsUI::IsRewardActive; }));
    app->RunFrame();
    EXPECT_FALSE(driver->Visible("GoldCard/Reward/AcceptWindow"));
    auto* bar = driver->Find("GoldCard/Reward/ProgressBack/ProgressBar")->GetComponent<Image>();
    EXPECT_NEAR(bar->fillAmount, 1.f, 0.01f);
    // The server fixed the end: its period, not one the game chose.
    auto user = srv->store().UserById(UserId());
    ASSERT_TRUE(user->rewardUntil);
    EXPECT_EQ(RewardPeriod::StoredUntil(), *user->rewardUntil / 1000);
    EXPECT_NEAR(RewardPeriod::StoredTotal(), 30 * 60, 2);
    Picture("gold-collection-period");
}

TEST_P(GoldCardsE2E, ACardWonInAnOnlineDealDuringAPeriodReachesTheServerAndIsDealtGoldInTheNextDeal) {
    StartPeriodThroughTheAd();
    GameObject* root = app->world().FindObject("UIRoot");
    GameObject* table = GameObject::Create("Table", root);
    OnlineDeal onlineDeal;
    ChatRecorder chat;
    auto* deck = table->AddComponent<CardDeck>();
    auto* dealer = table->AddComponent<CardDealer>();
    ScreensHooks::Get().InstallOn(deck);
    ScreensHooks::Get().InstallOn(dealer);
    deck->online.Install(&onlineDeal);
    dealer->chat.Install(&chat);
    BasePlayer* me = MakeSeat("Me", true);
    ScreensHooks::Get().InstallOn(me);
    GoldCardCongratulations* win = GoldCardCongratulations::Place(root);
    app->RunFrame();

    // The first deal at a table whose game runs: the slot is the pack position of the card that will be
    // the user's first.
    std::vector<Player> others;
    RunningTable(others);
    PseudoRandom::SetSeed(777);
    deck->InitDeck(-1, true);
    const std::string top = deck->gameDeck.back()->name;
    int slot = 0;
    while (deck->deck[size_t(slot)]->name != top)
        ++slot;
    PseudoRandom::SetSeed(777);
    dealer->ResetDeck(slot, true);
    EXPECT_EQ(CardDeck::NewGoldCardName, top);
    ASSERT_TRUE(WaitFor("GoldCardNotifyPopUp"));
    EXPECT_EQ(driver->Text("GoldCardNotifyPopUp/DataText"), Global::Text("TID_GoldCardNotify"));
    driver->Advance(1.3);
    Picture("gold-notice");

    dealer->DealCards(me, 9, true);
    EXPECT_EQ(CardDeck::NewGoldCardName, "");
    ASSERT_TRUE(RunUntil([&] { return ServerCollection()[top] == 1; }, 10));
    EXPECT_EQ((*Global::MyProfile->GoldCards)[top], 1);
    EXPECT_EQ(chat.sent, std::vector<std::string>{"ReceiveCard from goldie"});
    ASSERT_TRUE(win->cardPanel()->activeSelf());
    EXPECT_TRUE(win->MainParticle->isPlaying());
    EXPECT_EQ(win->currentCard->sprite, deck->deck[size_t(slot)]->Goldimage);
    driver->Advance(0.8);
    Picture("gold-win");
    driver->Advance(5);
    EXPECT_FALSE(win->cardPanel()->activeSelf());

    // The next deal: the card won is dealt with its gold face, every other card with its own.
    DealReported(others);
    dealer->ResetDeck(-1, true);
    for (const CardPtr& c : deck->gameDeck)
        EXPECT_EQ(c->CardSkin, c->name == top ? CardSkin::GoldCard : CardSkin::Default) << c->name;

    // Winning the same card again in deal 1 counts it twice; a second card in that deal does not count.
    Global::Instance->SaveCard(top);
    driver->Advance(1);
    Global::Instance->SaveCard("2C");
    driver->Advance(1);
    EXPECT_EQ(ServerCollection(), (std::map<std::string, int64_t>{{top, 2}}));

    // The collection shows the server's copy: the card lit with the badge "2", every other tile dimmed.
    GameObject::Destroy(table);
    GameObject::Destroy(me->gameObject());
    OpenCollection();
    for (GameObject* tile : GoldCardsUI::instance->listCards) {
        float alpha = tile->GetComponent<Image>()->color.a;
        GameObject* badge = tile->children()[0].get();
        if (tile->name() == top) {
            EXPECT_EQ(alpha, 1.f);
            EXPECT_TRUE(badge->activeSelf());
            EXPECT_EQ(badge->FindDeep("Text")->GetComponent<Label>()->text(), "2");
        } else {
            EXPECT_LT(alpha, 1.f) << tile->name();
            EXPECT_FALSE(badge->activeSelf()) << tile->name();
        }
    }
    EXPECT_EQ(GoldCardsUI::instance->listCards.size(), 52u);
    Picture("gold-collection");
}

TEST_P(GoldCardsE2E, NoCardIsWonWithoutAPeriodOfflineOrWithTheClassicTheme) {
    GameObject* table = GameObject::Create("Table", app->world().FindObject("UIRoot"));
    OnlineDeal onlineDeal;
    auto* deck = table->AddComponent<CardDeck>();
    ScreensHooks::Get().InstallOn(deck);
    deck->online.Install(&onlineDeal);
    std::vector<Player> others;
    std::string room = RunningTable(others);

    deck->InitDeck(10, true);
    EXPECT_EQ(CardDeck::NewGoldCardName, "") << "no period";
    Global::Instance->SaveCard("AH");  // what a client that marked one anyway would send
    driver->Advance(1);
    EXPECT_TRUE(ServerCollection().empty());

    StartPeriodThroughTheAd();
    deck->InitDeck(10, false);
    EXPECT_EQ(CardDeck::NewGoldCardName, "") << "offline";
    Global::SetCardTheme(0);
    deck->InitDeck(10, true);
    EXPECT_EQ(CardDeck::NewGoldCardName, "") << "classic theme";
    Global::SetCardTheme(1);
    deck->InitDeck(10, true);
    EXPECT_EQ(CardDeck::NewGoldCardName, deck->deck[10]->name) << "online, in the period, gold theme";

    // Away from the table (an offline game): the server counts nothing.
    R("GET", "/ApisList/leaveGame", {{"RoomId", room}, {"UserId", Me().id}, {"FairPlayStatus", "0"}}, Me());
    Global::Instance->SaveCard("AH");
    driver->Advance(1);
    EXPECT_TRUE(ServerCollection().empty());
}

TEST_P(GoldCardsE2E, ThePeriodEndsWhenTheServerSaysAlsoAcrossARestartOfTheGame) {
    StartPeriodThroughTheAd();
    clock->Advance(29 * kMinute);

    // A new start of the game on this device: signed in again, the flag from the server, the bar from the
    // stored end.
    StopGame();
    GoldCardsUI::IsRewardActive = false;
    StartGame("device-1");
    ASSERT_TRUE(WaitFor("MainMenu", 30));
    SkipTutorial();
    ASSERT_TRUE(RunUntil([] { return GoldCardsUI::IsRewardActive; }));
    EXPECT_TRUE(ScreensHooks::Get().IsRewardActive());
    OpenCollection();
    EXPECT_FALSE(driver->Visible("GoldCard/Reward/AcceptWindow"));
    auto* bar = driver->Find("GoldCard/Reward/ProgressBack/ProgressBar")->GetComponent<Image>();
    EXPECT_NEAR(bar->fillAmount, 1.f / 30, 0.01f);
    BackToMenu();

    // The server's end passes: the deck marks no more cards at once, and the collection shows it over.
    clock->Advance(2 * kMinute);
    EXPECT_FALSE(ScreensHooks::Get().IsRewardActive());
    EXPECT_FALSE(ServerSaysActive());
    OpenCollection();
    EXPECT_FALSE(GoldCardsUI::IsRewardActive);
    EXPECT_TRUE(driver->Visible("GoldCard/Reward/AcceptWindow"));
    EXPECT_EQ(RewardPeriod::StoredTotal(), -1);
    EXPECT_EQ(RewardPeriod::StoredUntil(), 0);

    // During the cool-down another video starts no period; the server says when the next one can.
    WatchHouseAd(HouseAdService::kLength + 1);
    driver->Advance(2);
    EXPECT_FALSE(GoldCardsUI::IsRewardActive);
    EXPECT_FALSE(ServerSaysActive());
    clock->Advance(10 * kMinute);
    WatchHouseAd(HouseAdService::kLength + 1);
    ASSERT_TRUE(RunUntil([] { return GoldCardsUI::IsRewardActive; }));
    EXPECT_TRUE(ServerSaysActive());
}

// One database is enough: both run the server's side of this in the server's own tests.
INSTANTIATE_TEST_SUITE_P(Sqlite, GoldCardsE2E, ::testing::Values("sqlite"), BackendName);

}  // namespace
