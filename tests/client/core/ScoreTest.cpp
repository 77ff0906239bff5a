// Scoring: tricks, the bid rule, the totals, the end of the game and the results sequence.
#include <gtest/gtest.h>

#include "client/core/CoreTestSupport.h"
#include "core/BaseGameController.h"
#include "core/ScoreManager.h"

namespace rv {
namespace {

using test::C;
using test::MakeSeat;

// Feeds points to a ScoreManager for two teams, seats 0 and 2 as A and seats 1 and 3 as B, and
// checks what closing a deal makes of them. AddScore collects the deal's points, either directly
// for a player or from a trick in the seats' piles. AddFinalScore then applies the bid of the
// static HighestBetPlayer, updates the totals and sets off the timed displays. The deal scores
// have to be cleared by Reset or ResetRound before the next deal.
struct ScoreFixture : test::CoreFixture {
    std::vector<BasePlayer*> seats;
    ScoreManager* score = Hooked(GameObject::Create("Score")->AddComponent<ScoreManager>());
    ScoreFixture() {
        for (int i = 0; i < 4; ++i)
            seats.push_back(Hooked(MakeSeat("Seat" + std::to_string(i), i == 0)));
        score->teamA = {seats[0], seats[2]};
        score->teamB = {seats[1], seats[3]};
        app.RunFrame();
    }
};

// One deal, from the totals before it to the totals after it. The points taken add up to 14 in
// each row.
struct BidCase {
    const char* what;
    int totalA, totalB;  // before the deal
    int bidder;          // seat
    int bid;
    bool doublePenalty;
    int takenA, takenB;  // points taken in the deal
    int scoreA, scoreB;  // deal scores after the bid rule
    int finalA, finalB;
    bool over;
    bool aWins;
};

TEST_F(ScoreFixture, BidRuleTotalsAndTheEndOfTheGame) {
    // A side that takes at least its bid scores what it took; one that falls short loses the bid,
    // or twice the bid under double penalty, so 13 points on a bid of 14 give -28. The other side
    // keeps its points either way. When both totals reach the target the bidder's side wins even
    // with less, as B does with 63 against 66.
    const BidCase cases[] = {
        {"bid 9 made with 9", 0, 0, 0, 9, false, 9, 5, 9, 5, 9, 5, false, false},
        {"bid 9 failed with 8", 0, 0, 2, 9, false, 8, 6, -9, 6, -9, 6, false, false},
        {"opponents' bid failed", 10, 20, 1, 10, false, 5, 9, 5, -10, 15, 10, false, false},
        {"double-penalty 14 lost with 13", 0, 0, 3, 14, true, 1, 13, 1, -28, 1, -28, false, false},
        {"double-penalty 14 made", 0, 0, 3, 14, true, 0, 14, 0, 14, 0, 14, false, false},
        {"both reach the target: the bidder's side wins", 60, 55, 1, 8, false, 6, 8, 6, 8, 66, 63, true,
         false},
        {"both reach the target, A bid", 55, 60, 0, 7, false, 7, 7, 7, 7, 62, 67, true, true},
        {"A reaches the target", 58, 10, 1, 6, false, 4, 10, 4, 10, 62, 20, true, true},
        {"B reaches the target after a failed A bid", 20, 55, 2, 10, false, 7, 7, -10, 7, 10, 62, true,
         false},
        {"negative totals carry on", -20, 5, 0, 12, false, 3, 11, -12, 11, -32, 16, false, false},
        {"a decided game adds nothing more", 70, 30, 0, 6, false, 9, 5, 9, 5, 70, 30, true, true},
    };
    for (const auto& c : cases) {
        // Reset comes before the case's values. Without it the 9 points of the first row would
        // join the 8 of the second, and 17 would make a bid that should fail.
        score->Reset();
        score->TeamAScoreFinal = c.totalA;
        score->TeamBScoreFinal = c.totalB;
        BasePlayer* bidder = seats[size_t(c.bidder)];
        bidder->Bet = c.bid;
        bidder->DoublePenalty = c.doublePenalty;
        BaseGameController::HighestBetPlayer = bidder;
        // Seats 0 and 1 only stand for their teams. In the second row seat 2 holds the bid, and
        // the points credited to seat 0 count towards it.
        score->AddScore(seats[0], c.takenA);
        score->AddScore(seats[1], c.takenB);
        score->AddFinalScore(1);
        EXPECT_EQ(score->TeamAScore, c.scoreA) << c.what;
        EXPECT_EQ(score->TeamBScore, c.scoreB) << c.what;
        EXPECT_EQ(score->TeamAScoreFinal, c.finalA) << c.what;
        EXPECT_EQ(score->TeamBScoreFinal, c.finalB) << c.what;
        EXPECT_EQ(score->IsGameEnd(), c.over) << c.what;
        // The winner is compared only in a decided game; aWins carries no meaning in the other
        // rows.
        if (c.over) {
            EXPECT_EQ(score->teamAWon(), c.aWins) << c.what;
            EXPECT_EQ(ScoreManager::AllowShowRateUs, c.aWins) << c.what;
        }
        bidder->DoublePenalty = false;
        // Closing a deal can leave timed displays pending, so they are stopped before the next
        // case.
        score->StopAllCoroutines();
    }
}

TEST_F(ScoreFixture, TrickPointsGoToTheWinnerExceptTheTwo) {
    BaseGameController::BetSuit = Suit::Spade;
    // Seat 1 (B) wins with the ace; A's two still scores for A; B's five goes to B.
    seats[0]->AddCardInPlayed(C("2S"), true, false);
    seats[1]->AddCardInPlayed(C("AS"), true, false);
    // Seat 2 belongs to A, but this point goes to B with the trick.
    seats[2]->AddCardInPlayed(C("10S"), true, false);
    // 5C is the other black five, so it counts under Spade.
    seats[3]->AddCardInPlayed(C("5C"), true, false);
    score->ResetRound();
    score->AddScore(seats, 0);
    EXPECT_EQ(score->TeamAScore, 1);
    EXPECT_EQ(score->TeamBScore, 1 + 1 + 5);
    // A trick nobody played scores nothing.
    score->AddScore(seats, 3);
    // No pile reaches place 3, so the sum stays at 1 + 7 = 8.
    EXPECT_EQ(score->TeamAScore + score->TeamBScore, 8);
}

TEST_F(ScoreFixture, ClosingADealFillsTheScorePanelAndShowsTheRoundForFourSeconds) {
    auto* label = GameObject::Create("RoundScore")->AddComponent<Label>();
    // Despite its name, this label shows both sides' numbers, A's first.
    score->teamAScore = label;
    score->Reset();
    EXPECT_TRUE(hooks.Called("Final(0,0)"));
    EXPECT_TRUE(hooks.Called("ResetUI()"));
    BaseGameController::HighestBetPlayer = seats[1];
    seats[1]->Bet = 7;
    score->AddScore(seats[0], 3);
    score->AddScore(seats[1], 11);
    score->AddFinalScore(1);
    EXPECT_TRUE(hooks.Called("Row(3,11,1)"));
    EXPECT_TRUE(hooks.Called("Final(3,11)"));
    EXPECT_EQ(label->text(), "3 | <color=#BF730FFF>11</color>");
    EXPECT_TRUE(label->gameObject()->activeSelf());
    // The two checks, at 3.9 and at 3.9 + 0.2 = 4.1 seconds, enclose the moment the label is
    // hidden.
    app.RunFor(3.9);
    EXPECT_TRUE(label->gameObject()->activeSelf());
    app.RunFor(0.2);
    EXPECT_FALSE(label->gameObject()->activeSelf());
}

TEST_F(ScoreFixture, OfflineResultsReportTheGameThenShowTheScreenAfterThreeSeconds) {
    hooks.me->userId = "u42";
    BaseGameController::HighestBetPlayer = seats[0];
    seats[0]->Bet = 6;
    // 58 + 6 = 64 ends the game with this deal.
    score->TeamAScoreFinal = 58;
    score->AddScore(seats[0], 6);
    score->AddFinalScore(1);
    ASSERT_TRUE(score->IsGameEnd());
    // The report goes out at once, while the results screen still waits.
    EXPECT_TRUE(hooks.Called("PlayerEndsGame(u42,)"));
    EXPECT_FALSE(hooks.Called("ResultsShown()"));
    app.RunFor(2.9);
    EXPECT_FALSE(hooks.Called("ResultsOpen()"));
    // Waits for the sequence's own flag, as the calls checked below come in the course of it.
    app.RunUntil([&] { return !score->showingResults(); }, 1);
    EXPECT_TRUE(hooks.Called("Points(64,0,0)"));
    EXPECT_TRUE(hooks.Called("ResultsShown()"));
    EXPECT_EQ(hooks.sounds.back(), "WinGame");
}

TEST_F(ScoreFixture, OnlineAchievementsForTheUsersOwnBid) {
    BaseGameController::HighestBetPlayer = seats[0];
    seats[0]->Bet = 14;
    // The two achievements have separate conditions: the full bid of 14 made, and a bid that was
    // forced.
    seats[0]->ForcedBet = true;
    score->AddScore(seats[0], 14);
    score->AddFinalScore(0);
    EXPECT_TRUE(hooks.Called("HomeRun()"));
    EXPECT_TRUE(hooks.Called("Forcer()"));
    // Called searches the recorded calls, so the two from the first deal must go before their
    // absence can be checked.
    hooks.calls.clear();
    // Not for a partner's bid, and never offline.
    BaseGameController::HighestBetPlayer = seats[2];
    seats[2]->Bet = 14;
    // Without this the deal score would run on to 14 + 14 = 28.
    score->ResetRound();
    score->AddScore(seats[0], 14);
    score->AddFinalScore(0);
    // Seat 0 still has its bid of 14 and ForcedBet from the first deal, so only the argument 1 of
    // AddFinalScore differs.
    BaseGameController::HighestBetPlayer = seats[0];
    score->ResetRound();
    score->AddScore(seats[0], 14);
    score->AddFinalScore(1);
    EXPECT_FALSE(hooks.Called("HomeRun()"));
    EXPECT_FALSE(hooks.Called("Forcer()"));
}

}  // namespace
}  // namespace rv
