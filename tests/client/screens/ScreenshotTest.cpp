// Drives the offline table to the moments a player sees most and writes a 1280x720 picture of each, in both
// languages: the bid panel, a raised card in trick play, the trump choice, the open score panel and the
// results. With RUVAK_SCREENSHOT_DIR set the pictures go there (docs/screenshots is made this way); the
// test checks that each picture is what it should be.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <set>

#include "client/screens/ScreensTestSupport.h"
#include "client/screens/TablePlayer.h"
#include "core/PseudoRandom.h"
#include "platform/Random.h"
#include "platform/Resources.h"
#include "screens/GameScenes.h"
#include "screens/ScoreDropdownUI.h"
#include "screens/table/TrickWinnerMark.h"
#include "services/Global.h"
#include "singleplayer/SinglePlayer.h"
#include "singleplayer/SinglePlayerGameManager.h"

using namespace rv;

namespace {

struct Shots : ::testing::Test {
    Application app{test::Options("shots")};
    test::TablePlayer player{app};
    TestDriver& driver = player.driver();
    std::string dir;
    std::set<std::string> written;

    void SetUp() override {
        const char* env = std::getenv("RUVAK_SCREENSHOT_DIR");
        dir = env && *env ? env : test::TempDir("shots-out");
        std::filesystem::create_directories(dir);
        Random::InitState(7);
        PseudoRandom::SetSeed(20261);
        RegisterGameScenes(app);
        app.LoadScene("SinglePlayer");
        app.RunFrame();
    }
    void TearDown() override { Global::LoadLanguage("English"); }

    // One picture per language of what the table shows now. The frames that apply the language do not let
    // the clock move on, so that a short-lived moment (a trick winner's mark) is still there.
    void Take(const std::string& name) {
        for (const char* lang : {"English", "Swedish"}) {
            Global::LoadLanguage(lang);
            app.RunFrame(app.timeUs());
            std::string file = dir + "/" + name + "-" + (lang[0] == 'E' ? "en" : "sv") + ".png";
            ASSERT_TRUE(driver.Screenshot(file, 1280, 720)) << file;
            auto bmp = ImageCodec::LoadFile(file);
            ASSERT_TRUE(bmp) << file;
            EXPECT_EQ(bmp->width, 1280);
            EXPECT_EQ(bmp->height, 720);
            written.insert(file);
        }
        Global::LoadLanguage("English");
        app.RunFrame(app.timeUs());
    }
    // Waits until the user is asked `ask`, answering every other question on the way.
    bool PlayUntil(test::TablePlayer::Ask ask, double seconds) {
        double end = app.time() + seconds;
        while (app.time() < end) {
            if (!driver.RunUntil([&] { return player.Asked() != test::TablePlayer::Ask::Nothing; },
                                 end - app.time()))
                return false;
            if (player.Asked() == ask) return true;
            if (player.Asked() == test::TablePlayer::Ask::Results) return false;
            player.Act();
        }
        return false;
    }
    // Plays on until `moment` holds, answering every question on the way.
    bool PlayUntilMoment(const std::function<bool()>& moment, double seconds) {
        double end = app.time() + seconds;
        while (app.time() < end) {
            if (!driver.RunUntil(
                    [&] { return moment() || player.Asked() != test::TablePlayer::Ask::Nothing; },
                    end - app.time()))
                return false;
            if (moment()) return true;
            if (player.Asked() == test::TablePlayer::Ask::Results) return false;
            player.Act();
        }
        return false;
    }
    // Bids the highest bid offered, so that the user names trumps.
    void BidHighest() {
        GameObject* panel = driver.Find("BetUI");
        for (int b = 14; b >= 6; --b) {
            GameObject* button = panel->Find(std::to_string(b));
            if (button->GetComponent<Button>()->IsInteractable()) {
                ASSERT_TRUE(driver.ClickObject(button));
                return;
            }
        }
        player.Bid();
    }
};

TEST_F(Shots, TheTableAtItsMainMomentsInBothLanguages) {
    ASSERT_TRUE(driver.Click("Play"));
    ASSERT_TRUE(PlayUntil(test::TablePlayer::Ask::Bid, 600));
    Take("bidding");

    // Keep bidding high until the user holds the bid and is asked for trumps.
    bool asked = false;
    for (int step = 0; step < 400 && !asked; ++step) {
        ASSERT_TRUE(driver.RunUntil([&] { return player.Asked() != test::TablePlayer::Ask::Nothing; }, 600));
        switch (player.Asked()) {
            case test::TablePlayer::Ask::Bid:
                BidHighest();
                break;
            case test::TablePlayer::Ask::Trump:
                asked = true;
                break;
            case test::TablePlayer::Ask::Results:
                FAIL() << "the game ended before the user named trumps";
            default:
                player.Act();
        }
    }
    ASSERT_TRUE(asked) << "the user never named trumps";
    Take("trump-choice");
    player.Trump();

    ASSERT_TRUE(PlayUntil(test::TablePlayer::Ask::Card, 600));
    // A trick in progress looks best once a card or two lie on the table: play one and wait for the next
    // turn.
    player.PlayCard();
    ASSERT_TRUE(PlayUntil(test::TablePlayer::Ask::Card, 600));
    driver.Advance(0.4);  // the last card played has landed
    CardVisibility* place = player.FirstPlayable();
    ASSERT_TRUE(driver.ClickAt(test::TablePlayer::VisiblePart(place, false)));
    ASSERT_TRUE(place->isHighlighted);
    Take("trick-raised-card");

    // A trick just taken: its winner marked, the deal's points beside the bid.
    ASSERT_TRUE(driver.Find("TrickWinner"));
    auto* mark = driver.Find("TrickWinner")->GetComponent<TrickWinnerMark>();
    ASSERT_TRUE(PlayUntilMoment([&] { return mark->markedSeat() >= 0; }, 600));
    EXPECT_TRUE(driver.Visible("DealPoints/Strip"));
    Take("trick-winner");

    // The partner holds the bid, a trick or two into the deal: its bid marker beside its panel.
    auto* mgr = SinglePlayerGameManager::Instance;
    ASSERT_TRUE(PlayUntilMoment(
        [&] {
            return BaseGameController::HighestBetPlayer == mgr->Players[2] &&
                   mgr->Players[2]->finalBetShown() && mgr->TurnCounter >= 2 && mark->markedSeat() >= 0;
        },
        4 * 3600));
    Take("partner-bid");

    // After a few deals the score panel has rows to show.
    while (ScoreDropdownUI::instance->totalLabels < 3) {
        ASSERT_TRUE(PlayUntil(test::TablePlayer::Ask::Bid, 900));
        player.Bid();
    }
    ASSERT_TRUE(driver.RunUntil([&] { return !driver.Visible("BetUI"); }, 5));
    ASSERT_TRUE(driver.Click("DropIt"));
    ASSERT_TRUE(driver.RunUntil([] { return !ScoreDropdownUI::instance->moving(); }, 5));
    EXPECT_TRUE(ScoreDropdownUI::instance->panelOpenOrClosed);
    Take("score-panel");
    ASSERT_TRUE(driver.Click("CloseDropDown"));

    ASSERT_TRUE(player.PlayToResults(4 * 3600));
    app.RunFrame();
    Take("results");
    EXPECT_EQ(written.size(), 14u);
}

}  // namespace

// The strength choice before a game, with the expert chosen.
TEST_F(Shots, TheStrengthChoiceInBothLanguages) {
    ASSERT_TRUE(driver.Click("LevelExpert")) << driver.lastError();
    EXPECT_EQ(SinglePlayerGameManager::Instance->Players[1]->AiLevel, AILevel::Expert);
    Take("strength-choice");
    EXPECT_EQ(written.size(), 2u);
}
