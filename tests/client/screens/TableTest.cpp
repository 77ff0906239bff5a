// The offline table played through its screen, headless and in virtual time: the strength choice and Play,
// the bid and trump panels, taps and swipes on the cards, the results and a new game.
#include <gtest/gtest.h>

#include <condition_variable>
#include <map>
#include <mutex>

#include "client/screens/ScreensTestSupport.h"
#include "client/screens/TablePlayer.h"
#include "client/services/ScriptedServer.h"
#include "core/BasePlayer.h"
#include "core/CardVisibility.h"
#include "core/GameRuleManager.h"
#include "core/PlayerProfile.h"
#include "core/ScoreManager.h"
#include "platform/Audio.h"
#include "platform/Log.h"
#include "platform/Prefs.h"
#include "platform/ui/Graphic.h"
#include "screens/GameOverResultsUI.h"
#include "screens/GameScenes.h"
#include "screens/LeaveTableWarningUI.h"
#include "screens/ScoreDropdownUI.h"
#include "screens/SinglePlayerHudUI.h"
#include "screens/audio/SoundController.h"
#include "screens/menu/MainMenuUI.h"
#include "screens/menu/RateUsUI.h"
#include "screens/startup/MenuScenes.h"
#include "screens/table/TrickWinnerMark.h"
#include "services/ApiList.h"
#include "services/Global.h"
#include "singleplayer/SinglePlayerGameManager.h"

using namespace rv;

namespace {

struct TableFixture : ::testing::Test {
    Application app{test::Options("table")};
    test::TablePlayer player{app};
    TestDriver& driver = player.driver();
    void SetUp() override {
        Global::LoadLanguage("English");
        SoundController::SetSoundSwitch(true);
        RegisterGameScenes(app);
        app.LoadScene("SinglePlayer");
        app.RunFrame();
    }
    std::string Label(const std::string& path) { return driver.Text(path); }
};

TEST_F(TableFixture, AWholeGamePlayedThroughTheScreenEndsInTheResultsAndRestartStartsANewOne) {
    ASSERT_TRUE(driver.Visible("PlayButton"));
    ASSERT_TRUE(driver.Click("LevelHard")) << driver.lastError();
    ASSERT_TRUE(driver.Click("LevelEasy")) << driver.lastError();
    auto* mgr = SinglePlayerGameManager::Instance;
    EXPECT_EQ(mgr->Players[1]->AiLevel, AILevel::Easy);
    EXPECT_EQ(mgr->Players[3]->AiLevel, AILevel::Easy);
    EXPECT_EQ(mgr->Players[2]->AiLevel, AILevel::Medium);
    ASSERT_TRUE(driver.Click("Play")) << driver.lastError();
    EXPECT_FALSE(driver.Visible("PlayButton"));

    // Watch the score panel and the seat panels while the game goes on.
    int dealsSeen = 0, trickChecks = 0;
    auto* score = ScoreManager::instance;
    auto each = [&] {
        if (auto* panel = ScoreDropdownUI::instance) dealsSeen = std::max(dealsSeen, panel->totalLabels);
        // In trick play the cards of earlier tricks are darker than those of the latest trick.
        if (mgr->State != BaseGameController::GameState::GamePlay) return;
        int latest = -1;
        for (auto* seat : mgr->Players)
            for (size_t k = 0; k < seat->Played->hand.size(); ++k)
                if (seat->Played->hand[k]->card) latest = std::max(latest, int(k));
        for (auto* seat : mgr->Players)
            for (size_t k = 0; k < seat->Played->hand.size(); ++k) {
                if (!seat->Played->hand[k]->card) continue;
                Color tint = seat->Played->hand[k]->gameObject()->GetComponent<Image>()->tint;
                EXPECT_EQ(tint == Color::White(), int(k) == latest) << "trick " << k << " of " << latest;
                ++trickChecks;
            }
    };
    ASSERT_TRUE(player.PlayToResults(4 * 3600, each)) << "the game did not end";
    EXPECT_GT(player.cardsPlayed, 0);
    EXPECT_GT(player.taps, 0);
    EXPECT_GT(player.swipes, 0);
    EXPECT_GT(player.bids, 0);

    // The results match the score and name the user's partnership as winners or runners.
    auto* results = GameOverResultsUI::instance;
    ASSERT_NE(results, nullptr);
    bool aWon = score->teamAWon();
    int winnerTotal = aWon ? score->TeamAScoreFinal : score->TeamBScoreFinal;
    int runnerTotal = aWon ? score->TeamBScoreFinal : score->TeamAScoreFinal;
    EXPECT_EQ(Label("WinnerPoints"), std::to_string(winnerTotal));
    EXPECT_EQ(Label("RunnerPoints"), std::to_string(runnerTotal));
    EXPECT_EQ(Label("GameOverSinglePlayerResults/Window/Title"),
              Global::Text(aWon ? "TID_YouWon" : "TID_YouLost"));
    EXPECT_EQ(Label(aWon ? "WinnerName0" : "RunnerName0"), "You");
    EXPECT_EQ(Label(aWon ? "WinnerName1" : "RunnerName1"), "Bot2");
    EXPECT_EQ(Label("Team1Total"), std::to_string(score->TeamAScoreFinal));
    EXPECT_EQ(Label("Team2Total"), std::to_string(score->TeamBScoreFinal));
    EXPECT_GE(ScoreDropdownUI::instance->totalLabels, 1);
    EXPECT_EQ(int(ScoreDropdownUI::instance->scoreList.size()), ScoreDropdownUI::instance->totalLabels);
    EXPECT_GE(dealsSeen, 1);
    EXPECT_GT(trickChecks, 0);

    // Every moment of the game had its sound on the special source.
    std::map<std::string, int> played;
    for (auto& p : app.audio().history())
        if (p.source == "Special") ++played[p.clip];
    for (const char* s : {"CardShuffle", "CardDeal", "YourTurn", "CardTurn"})
        EXPECT_GT(played[s], 0) << s;
    EXPECT_GT(played["Betting"] + played["Pass"], 0);
    EXPECT_EQ(played[aWon ? "WinGame" : "LoseGame"], 1);

    ASSERT_TRUE(driver.Click("Restart")) << driver.lastError();
    app.RunFrame();
    EXPECT_TRUE(driver.Visible("PlayButton"));
    EXPECT_FALSE(driver.Visible("GameOverSinglePlayerResults"));
    EXPECT_EQ(SinglePlayerGameManager::Instance->State, BaseGameController::GameState::Ready);
    ASSERT_TRUE(driver.Click("Play")) << driver.lastError();
    EXPECT_EQ(Label("Team1Total"), "0");
    EXPECT_TRUE(driver.RunUntil([&] { return player.Asked() != test::TablePlayer::Ask::Nothing; }, 120))
        << "the new game never asked the user anything";
}

TEST_F(TableFixture, TheBidPanelOffersOnlyWhatTheRulesAllowAndTheLeaveButtonAsksFirst) {
    ASSERT_TRUE(driver.Click("Play"));
    ASSERT_TRUE(driver.RunUntil([&] { return driver.Visible("BetUI"); }, 600));
    auto* mgr = SinglePlayerGameManager::Instance;
    GameObject* panel = driver.Find("BetUI");
    // Each button's mark is shown exactly when the button is disabled.
    for (int b : {6, 7, 8, 9, 10, 11, 12, 13, 14, 0}) {
        GameObject* button = panel->Find(std::to_string(b));
        ASSERT_NE(button, nullptr) << b;
        bool enabled = button->GetComponent<Button>()->IsInteractable();
        EXPECT_EQ(button->Find("line")->activeSelf(), !enabled) << b;
    }
    // The back key opens the leave warning; staying keeps the game, the bid panel still waits.
    driver.PressBack();
    ASSERT_TRUE(driver.Visible("LeaveTableWarningPopUp"));
    ASSERT_TRUE(driver.Click("LeaveTableWarningPopUp/Window/Cancel")) << driver.lastError();
    app.RunFrame();
    EXPECT_FALSE(driver.Visible("LeaveTableWarningPopUp"));
    EXPECT_TRUE(driver.Visible("BetUI"));
    EXPECT_EQ(mgr, SinglePlayerGameManager::Instance);
    // Leaving for real goes back to the menus (the start scene where there are no menus).
    ASSERT_TRUE(driver.Click("LeaveGame"));
    ASSERT_TRUE(driver.Click("LeaveTableWarningPopUp/Window/Ok")) << driver.lastError();
    app.RunFrame();
    EXPECT_EQ(app.activeScene(), app.HasScene("UIs") ? "UIs" : "Start");
    EXPECT_EQ(SinglePlayerGameManager::Instance, nullptr);
}

// Each strength button sets the opponents (the partner stays medium), marks itself alone, and its label is
// translated.
TEST_F(TableFixture, EachStrengthButtonSetsTheOpponentsAndMarksItself) {
    struct Case {
        const char* button;
        AILevel opponents;
        const char* english;
        const char* swedish;
    };
    const Case cases[] = {{"LevelExpert", AILevel::Expert, "Expert", "Expert"},
                          {"LevelEasy", AILevel::Easy, "Easy", "Lätt"},
                          {"LevelHard", AILevel::Hard, "Hard", "Svår"},
                          {"LevelMedium", AILevel::Medium, "Medium", "Medel"}};
    auto* mgr = SinglePlayerGameManager::Instance;
    for (const Case& c : cases) {
        ASSERT_TRUE(driver.Click(c.button)) << driver.lastError();
        EXPECT_EQ(mgr->Players[1]->AiLevel, c.opponents) << c.button;
        EXPECT_EQ(mgr->Players[3]->AiLevel, c.opponents) << c.button;
        EXPECT_EQ(mgr->Players[2]->AiLevel, AILevel::Medium) << c.button;
        for (const Case& other : cases)
            EXPECT_EQ(driver.Visible(std::string(other.button) + "/Selected"), &other == &c)
                << c.button << " pressed, " << other.button;
        EXPECT_EQ(Label(std::string(c.button) + "/Text"), c.english);
        Global::LoadLanguage("Swedish");
        app.RunFrame();
        EXPECT_EQ(Label(std::string(c.button) + "/Text"), c.swedish);
        Global::LoadLanguage("English");
        app.RunFrame();
    }
}

TEST_F(TableFixture, ALanguageSwitchReachesTheTableByTheNextFrame) {
    ASSERT_TRUE(driver.Click("Play"));
    ASSERT_TRUE(driver.RunUntil([&] { return driver.Visible("BetUI"); }, 600));
    PlayerProfile* bot = SinglePlayerGameManager::Instance->Players[1]->Profile;
    ASSERT_FALSE(bot->logTid.empty());
    EXPECT_EQ(Label("BetUI/Title"), "Place your bid");
    Global::LoadLanguage("Swedish");
    app.RunFrame();
    EXPECT_EQ(Label("BetUI/Title"), "Lägg ditt bud");
    EXPECT_EQ(Label("UsLabel"), "Vi");
    EXPECT_EQ(bot->log->text(), Global::Text(bot->logTid) + bot->logExtra);
    EXPECT_EQ(SinglePlayerGameManager::Instance->Players[0]->Profile->name->text(), "Du");
    Global::LoadLanguage("English");
}

}  // namespace

namespace {

TEST_F(TableFixture, ScorePanelGrowsUpToItsLimitOpensByItsRowsAndIgnoresRowsItHasAlready) {
    auto* panel = ScoreDropdownUI::instance;
    ASSERT_NE(panel, nullptr);
    panel->ResetUI();
    app.RunFrame();
    const float closedY = panel->startingYOfDropDown, height = panel->startingSizeOfDropDown;
    // With no rows the panel does not open.
    ASSERT_TRUE(driver.Click("DropIt"));
    EXPECT_FALSE(panel->panelOpenOrClosed);

    const int rows = panel->maxLables + 2;
    for (int deal = 0; deal < rows; ++deal) {
        BaseGameController::CurrentGameRound = deal;
        panel->AddElementToDropDown(deal, 14 - deal, false);
    }
    // A deal whose row exists already (a restored history) adds nothing.
    BaseGameController::CurrentGameRound = 1;
    panel->AddElementToDropDown(99, 99, false);
    EXPECT_EQ(panel->totalLabels, rows);
    ASSERT_EQ(int(panel->scoreList.size()), rows);
    EXPECT_EQ(panel->scoreList[2], "2,12");
    EXPECT_FLOAT_EQ(panel->gameObject()->rect().sizeDelta.y,
                    height + panel->sizeIncrement * float(panel->maxLables));

    ASSERT_TRUE(driver.Click("DropIt"));
    EXPECT_TRUE(panel->panelOpenOrClosed);
    EXPECT_TRUE(driver.Visible("CloseDropDown"));
    ASSERT_TRUE(driver.RunUntil([&] { return !panel->moving(); }, 5));
    EXPECT_FLOAT_EQ(panel->gameObject()->rect().anchoredPosition.y,
                    closedY - panel->sizeIncrement * float(panel->maxLables));
    ASSERT_TRUE(driver.Click("CloseDropDown"));
    ASSERT_TRUE(driver.RunUntil([&] { return !panel->moving(); }, 5));
    EXPECT_FALSE(panel->panelOpenOrClosed);
    EXPECT_FALSE(driver.Visible("CloseDropDown"));
    EXPECT_FLOAT_EQ(panel->gameObject()->rect().anchoredPosition.y, closedY);

    panel->ResetUI();
    app.RunFrame();
    EXPECT_EQ(panel->totalLabels, 0);
    EXPECT_TRUE(panel->scoreList.empty());
    EXPECT_FLOAT_EQ(panel->gameObject()->rect().sizeDelta.y, height);
    BaseGameController::CurrentGameRound = 0;
}

TEST_F(TableFixture, TheSoundButtonSwitchesEffectsOffAndStoresIt) {
    ASSERT_TRUE(driver.Click("Sound"));
    EXPECT_FLOAT_EQ(Global::SoundValue, 0.f);
    EXPECT_FLOAT_EQ(app.prefs().GetFloat("SoundValue", -1), 0.f);
    EXPECT_TRUE(driver.Visible("SoundOff"));
    app.audio().ClearHistory();
    ASSERT_TRUE(driver.Click("Play"));
    ASSERT_TRUE(driver.RunUntil([&] { return driver.Visible("BetUI"); }, 600));
    // The game's effects went out at volume 0, the clicks at their own volume.
    int effects = 0, clicks = 0;
    for (auto& p : app.audio().history()) {
        if (p.source == "Special") {
            ++effects;
            EXPECT_FLOAT_EQ(p.volume, 0.f) << p.clip;
        } else if (p.source == "Button") {
            ++clicks;
            EXPECT_GT(p.volume, 0.f);
        }
    }
    EXPECT_GT(effects, 0);
    EXPECT_GT(clicks, 0);
    ASSERT_TRUE(driver.Click("Sound"));
    EXPECT_FLOAT_EQ(Global::SoundValue, 1.f);
    EXPECT_FALSE(driver.Visible("SoundOff"));
}

}  // namespace

namespace {

// The end of a signed-in offline game is reported to the server in the background. Here the server takes
// the report and does not answer until told to: the results still come after their pause, the player can
// leave them, and the report completes afterwards without showing anything.
TEST(TableReport, TheResultsComeOnTimeWhileTheServerHoldsTheEndOfGameReport) {
    std::mutex m;
    std::condition_variable cv;
    bool answer = false;
    auto release = [&] {
        std::lock_guard l(m);
        answer = true;
        cv.notify_all();
    };
    test::ScriptedServer server([&](const test::RecordedRequest& rq) {
        if (rq.Path() == "/v2/users/end_game") {
            std::unique_lock l(m);
            cv.wait(l, [&] { return answer; });
        }
        return test::ScriptedReply{200, R"({"Response": {"Error": false, "Status": 1}})"};
    });
    struct ReleaseAtExit {
        std::function<void()> f;
        ~ReleaseAtExit() { f(); }
    } releaseAtExit{release};

    Application app{test::Options("table-report")};
    test::TablePlayer player{app};
    TestDriver& driver = player.driver();
    std::vector<std::string> lines;
    auto previousSink = Log::SetSink([&](Log::Level, std::string_view l) { lines.emplace_back(l); });
    ApiList::SetServerAddress(server.Url());
    Global::LoadLanguage("English");
    RegisterGameScenes(app);
    // The long-lived objects come from the start scene, as in the game.
    app.RegisterScene("Boot", [] { CreateLongLivedObjects(); });
    app.LoadScene("Boot");
    app.RunFrame();
    Global::MyProfile->userId = "7";
    app.LoadScene("SinglePlayer");
    app.RunFrame();

    ASSERT_TRUE(driver.Click("Play")) << driver.lastError();
    // Far past the target already: the first deal ends the game.
    ScoreManager::instance->TeamAScoreFinal = 80;
    auto over = [] { return ScoreManager::instance->showingResults(); };
    while (!over()) {
        ASSERT_TRUE(driver.RunUntil(
            [&] { return over() || player.Asked() != test::TablePlayer::Ask::Nothing; }, 3600));
        if (!over()) {
            ASSERT_TRUE(player.Act()) << driver.lastError();
        }
    }
    const double end = app.time();
    ASSERT_TRUE(driver.RunUntil([&] { return player.Asked() == test::TablePlayer::Ask::Results; },
                                ScoreManager::kResultsPause + 1))
        << "the results waited for the server";
    EXPECT_LE(app.time() - end, ScoreManager::kResultsPause + 0.1);
    ASSERT_EQ(server.Count(), 1u);
    EXPECT_EQ(server.Last().Path(), "/v2/users/end_game");

    // Leaving the table does not end the report; its answer shows no message over the menus.
    ASSERT_TRUE(driver.Click("Home")) << driver.lastError();
    app.RunFrame();
    EXPECT_NE(app.activeScene(), "SinglePlayer");
    release();
    auto reported = [&] {
        return std::find(lines.begin(), lines.end(),
                         "End of the offline game reported: /v2/users/end_game") != lines.end();
    };
    EXPECT_TRUE(driver.RunUntil(reported, 10));
    EXPECT_FALSE(driver.Visible("APIErrorPopUp"));
    Log::SetSink(previousSink);
    Global::MyProfile = std::make_shared<ProfileInfo>();
    ApiList::SetServerAddress(ApiList::DefaultServerAddress);
}

}  // namespace

namespace {

// The rating prompt belongs to the way out of a game the player has just won, and to no later game: not to
// a game abandoned after a restart, whose table starts without it.
TEST_F(TableFixture, TheRatingPromptComesOnlyOnTheWayOutOfAGameJustWon) {
    auto winAGame = [&] {
        ASSERT_TRUE(driver.Click("Play")) << driver.lastError();
        // Far past the target already: the first deal ends the game, and the user's side wins it.
        ScoreManager::instance->TeamAScoreFinal = 80;
        ASSERT_TRUE(player.PlayToResults(3600));
        ASSERT_TRUE(ScoreManager::instance->teamAWon());
    };
    // What the main menu shows when the way out of the table leads to it.
    auto menuPrompts = [&] {
        EXPECT_NE(app.activeScene(), "SinglePlayer");
        MainMenuUI::ShowUI();
        app.RunFrame();
        bool prompted = driver.Visible("RateUs");
        RateUsUI::Clean();
        MainMenuUI::Clean();
        app.RunFrame();
        return prompted;
    };

    winAGame();
    ASSERT_TRUE(driver.Click("Home")) << driver.lastError();
    app.RunFrame();
    EXPECT_TRUE(menuPrompts()) << "no prompt after the game just won";

    app.LoadScene("SinglePlayer");
    app.RunFrame();
    winAGame();
    ASSERT_TRUE(driver.Click("Restart")) << driver.lastError();
    app.RunFrame();
    ASSERT_TRUE(driver.Click("Play")) << driver.lastError();
    ASSERT_TRUE(driver.RunUntil([&] { return player.Asked() != test::TablePlayer::Ask::Nothing; }, 600));
    ASSERT_TRUE(driver.Click("LeaveGame"));
    ASSERT_TRUE(driver.Click("LeaveTableWarningPopUp/Window/Ok")) << driver.lastError();
    app.RunFrame();
    EXPECT_FALSE(menuPrompts()) << "the prompt came after an abandoned game";
}

}  // namespace

namespace {

// A deal as a new player follows it: when a trick ends, a mark rings its winning card for a moment once
// the last card has landed, and from the first trick to the last the deal's points stand beside the bid.
TEST_F(TableFixture, EachTricksWinnerIsMarkedAndTheDealsPointsStandBesideTheBid) {
    auto* mgr = SinglePlayerGameManager::Instance;
    auto* score = ScoreManager::instance;
    ASSERT_TRUE(driver.Find("TrickWinner") && driver.Find("DealPoints")) << "the table has no marks";
    auto* mark = driver.Find("TrickWinner")->GetComponent<TrickWinnerMark>();
    ASSERT_TRUE(driver.Click("Play"));
    int marked = 0, stripChecks = 0, tricksSeen = 0;
    double markedSince = -1;
    auto watch = [&] {
        // The strip: shown exactly while the bid stands on the table and the trump lies in the middle.
        const BasePlayer* bidder = BaseGameController::HighestBetPlayer;
        const bool inPlay = bidder && bidder->finalBetShown() && mgr->SuitObject->activeSelf();
        EXPECT_EQ(driver.Visible("DealPoints/Strip"), inPlay);
        if (inPlay) {
            const std::string bid = " <color=#E8C15AFF>/ " + std::to_string(bidder->Bet) + "</color>";
            const bool aBids = score->IsTeamA(bidder);
            EXPECT_EQ(Label("DealPoints/Strip/Team1"),
                      std::to_string(score->TeamAScore) + (aBids ? bid : ""));
            EXPECT_EQ(Label("DealPoints/Strip/Team2"),
                      std::to_string(score->TeamBScore) + (aBids ? "" : bid));
            ++stripChecks;
        }
        // The mark: on the winner's card of the trick just ended, around that card, for its moment only.
        if (mark->markedSeat() < 0) {
            markedSince = -1;
            return;
        }
        const int trick = mark->markedTrick();
        EXPECT_EQ(mark->markedSeat(),
                  GameRuleManager::GetTurnWinnerIndex(mgr->BasePlayers, trick, BaseGameController::BetSuit));
        EXPECT_EQ(trick, mgr->TurnCounter - 1);
        CardVisibility* card = mgr->Players[size_t(mark->markedSeat())]->Played->hand[size_t(trick)];
        EXPECT_FALSE(card->animating());
        Rect ring = driver.Find("TrickWinner/Ring")->WorldRect(), c = card->gameObject()->WorldRect();
        EXPECT_TRUE(ring.x < c.x && ring.y < c.y && ring.x + ring.w > c.x + c.w &&
                    ring.y + ring.h > c.y + c.h);
        if (markedSince < 0) {
            markedSince = app.time();
            ++marked;
        }
        EXPECT_LE(app.time() - markedSince, TrickWinnerMark::kSeconds + 0.1);
    };
    // Frame by frame through the first deal, answering the user's questions.
    const int firstDeal = BaseGameController::CurrentGameRound;
    while (BaseGameController::CurrentGameRound == firstDeal && !ScoreManager::instance->showingResults()) {
        ASSERT_LT(app.time(), 3600) << "the deal did not end";
        if (player.Asked() != test::TablePlayer::Ask::Nothing) {
            ASSERT_TRUE(player.Act()) << driver.lastError();
            continue;
        }
        tricksSeen = std::max(tricksSeen, mgr->TurnCounter);
        app.RunFrame();
        watch();
    }
    EXPECT_GT(tricksSeen, 0);
    EXPECT_EQ(marked, tricksSeen) << "every trick's winner is marked once";
    EXPECT_GT(stripChecks, 0);
    // The deal is over: the strip goes before the bid rule can show a lost bid's penalty as points.
    app.RunFrame();
    EXPECT_FALSE(driver.Visible("DealPoints/Strip"));
}

// The dealer chip, the trump and the bid marker of every seat, dealer or not, keep clear of the score bar,
// the deal's points below it and the table's two buttons.
TEST_F(TableFixture, NoSeatsChipTrumpOrBidMarkerTouchesTheScoreBarOrTheButtons) {
    auto* mgr = SinglePlayerGameManager::Instance;
    std::vector<std::pair<std::string, Rect>> hud;
    for (const char* path : {"ScoreDropdown/Header", "DealPoints", "LeaveGame", "Sound"})
        hud.push_back({path, driver.Find(path)->WorldRect()});
    for (int s = 0; s < 4; ++s)
        for (bool dealer : {false, true}) {
            SinglePlayer* seat = mgr->Players[size_t(s)];
            seat->SetDealerStatus(dealer);
            seat->Profile->ShowSuit(mgr->SuitImages[0]);
            std::vector<GameObject*> marks = {seat->Profile->chip, seat->Profile->suit->gameObject()};
            app.RunFrame();
            for (GameObject* m : marks)
                for (auto& [path, r] : hud)
                    if (m->activeInHierarchy()) {
                        Rect o = m->WorldRect().Intersect(r);
                        EXPECT_LT(o.w * o.h, 1.f) << "seat " << s << (dealer ? " (dealer) " : " ")
                                                  << m->name() << " touches " << path;
                    }
            seat->ShowFinalBet(9);
            app.RunFrame();
            for (auto& [path, r] : hud) {
                Rect o = seat->FinalBetContainer->WorldRect().Intersect(r);
                EXPECT_LT(o.w * o.h, 1.f)
                    << "seat " << s << (dealer ? " (dealer)" : "") << " bid marker touches " << path;
            }
            seat->HideFinalBet();
            seat->SetDealerStatus(false);
        }
}

}  // namespace
