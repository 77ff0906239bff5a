/*
 * Keeps the points of the deal in progress for both partnerships, folds them into the game totals
 * and drives the results screen. Tricks feed the round scores through AddScore; AddFinalScore then
 * applies the bid rule and adds to the totals, and IsGameEnd judges those totals and starts the
 * results coroutine. AddFinalScore also records whether the game is offline, which the results
 * sequence reads later, so it has to run before IsGameEnd. It leaves the round scores standing, so
 * ResetRound must come before the next deal's first trick.
 */
#include "core/ScoreManager.h"

#include <algorithm>
#include <array>

#include "core/BaseGameController.h"
#include "core/BasePlayer.h"
#include "core/DealRules.h"
#include "core/GameRuleManager.h"
#include "core/Hooks.h"
#include "platform/Log.h"
#include "platform/ui/Graphic.h"

namespace rv {

bool ScoreManager::IsTeamA(const BasePlayer* player) const {
    return std::find(teamA.begin(), teamA.end(), player) != teamA.end();
}

void ScoreManager::Awake() {
    AllowShowRateUs = false;
}

void ScoreManager::Reset() {
    AllowShowRateUs = false;
    TeamAScoreFinal = 0;
    TeamBScoreFinal = 0;
    views->ScoreDropdownSetFinalScore(0, 0);
    views->ScoreDropdownResetUI();
    ResetRound();
}

void ScoreManager::ResetRound() {
    TeamAScore = 0;
    TeamBScore = 0;
    if (winnerText) winnerText->SetText("");
}

void ScoreManager::AddScore(const BasePlayer* player, int score) {
    if (IsTeamA(player)) {
        TeamAScore += score;
    } else {
        TeamBScore += score;
    }
}

void ScoreManager::AddScore(const std::vector<BasePlayer*>& players, int turnCount) {
    const std::vector<const Card*> trick = GameRuleManager::TrickCards(players, turnCount);
    const int w = DealRules::TrickWinner(trick, BaseGameController::BetSuit);
    // A negative winner means that nobody took the trick, so neither side gets points.
    if (w < 0) return;
    // Entry i is the side of players[i], 0 for A and 1 for B, so it lines up with the trick's
    // cards and with the winner's index.
    std::vector<int> sides(players.size());
    for (size_t i = 0; i < players.size(); ++i)
        sides[i] = IsTeamA(players[i]) ? 0 : 1;
    const std::array<int, 2> points = DealRules::TrickPoints(trick, w, sides);
    TeamAScore += points[0];
    TeamBScore += points[1];
}

void ScoreManager::UpdateScore(const BasePlayer* betPlayer, int bet) {
    if (!betPlayer) return;
    // A reference, so the bid rule rewrites the bidder's side in place; the other side keeps its
    // trick points as they are.
    int& score = IsTeamA(betPlayer) ? TeamAScore : TeamBScore;
    score = DealRules::BidScore(score, bet, betPlayer->DoublePenalty);
}

void ScoreManager::UpdateScoreAccordingToBet(bool isSinglePlayer) {
    const BasePlayer* bidder = BaseGameController::HighestBetPlayer;
    const int bid = bidder ? bidder->Bet : 0;
    // Must precede the sums below, which take the scores after the bid rule. Without a bidder the
    // call changes nothing and the trick points count as they stand.
    UpdateScore(bidder, bid);
    // Tested against the totals as they were before this deal; both sides' points are added or
    // neither's.
    if (DealRules::CountsTowardTotals(TeamAScoreFinal, TeamBScoreFinal, minScoreToComplete)) {
        TeamAScoreFinal += TeamAScore;
        TeamBScoreFinal += TeamBScore;
    }
    if (!isSinglePlayer && bidder && bidder->IsMainPlayer) {
        if (bid == 14 && TeamAScore == 14) reports->SetHomeRunValue();
        if (bidder->ForcedBet && TeamAScore > 0) reports->SetForcerValue();
    }
}

void ScoreManager::AddFinalScore(int status) {
    singlePlayer_ = status == 1;
    UpdateScoreAccordingToBet(singlePlayer_);
    views->ScoreDropdownAddElement(TeamAScore, TeamBScore, true);
    views->ScoreDropdownSetFinalScore(TeamAScoreFinal, TeamBScoreFinal);
    if (teamAScore) {
        teamAScore->SetText(std::to_string(TeamAScore) + " | <color=#BF730FFF>" + std::to_string(TeamBScore) +
                            "</color>");
        teamAScore->gameObject()->SetActive(true);
        // Without this the previous deal's timer would hide the new text early: with deals closed
        // 3 s apart, the second score would vanish after 1 s instead of 4.
        if (hideRound_.Running()) StopCoroutine(hideRound_);
        hideRound_ = StartCoroutine(HideRoundScore(), "hide round score");
    }
}

Task ScoreManager::HideRoundScore() {
    co_await WaitForSeconds(kRoundScoreSeconds);
    if (teamAScore) teamAScore->gameObject()->SetActive(false);
}

bool ScoreManager::IsGameEnd() {
    const int a = TeamAScoreFinal, b = TeamBScoreFinal;
    const BasePlayer* bidder = BaseGameController::HighestBetPlayer;
    // The bidder's side goes in as 0 or 1, or -1 when there is no bidder.
    const DealRules::Outcome outcome =
        DealRules::GameOutcome(a, b, minScoreToComplete, bidder ? (IsTeamA(bidder) ? 0 : 1) : -1);
    if (outcome == DealRules::Outcome::Running) return false;
    const bool aWins = outcome == DealRules::Outcome::AWins;
    teamAWon_ = aWins;
    AllowShowRateUs = aWins;
    std::vector<BasePlayer*> winners = aWins ? teamA : teamB;
    std::vector<BasePlayer*> runners = aWins ? teamB : teamA;
    // The winners go first, whichever side they are: with totals of 30 and 52 and B winning, the
    // screen gets 52, 30, then teamB, teamA. Each call that finds the game over starts another
    // sequence, so call it once per finished game.
    results_ = StartCoroutine(ShowScoreScreen(aWins ? a : b, aWins ? b : a, std::move(winners),
                                              std::move(runners), aWins ? "WinGame" : "LoseGame"),
                              "results");
    return true;
}

// The lists and the sound name are taken by value because the coroutine outlives the call that
// started it. Offline, one pause comes before the screen opens; online, the screen opens at once,
// is enabled after a pause, and the profile is fetched after another.
Task ScoreManager::ShowScoreScreen(int aScore, int bScore, std::vector<BasePlayer*> aMembers,
                                   std::vector<BasePlayer*> bMembers, std::string soundName) {
    ScoreViews& screens = *views;
    const bool online = !singlePlayer_;
    auto me = profiles->MyProfile();
    if (!online) {
        // The report runs in the background: with the server slow or out of reach the results still come
        // after their pause. (The id is named: GCC 12 frees a conditional's temporary in a coroutine twice.)
        std::string userId = me ? me->userId : std::string();
        reports->PostPlayerEndsGame(std::move(userId), this->online->SelectedRoomId());
        co_await WaitForSeconds(kResultsPause);
    } else {
        screens.HudLaunchButtonCooldown();
    }
    screens.ResultsOpen();
    screens.ResultsSetPoints(aScore, bScore, online);
    // Noted before the fetch below, so that a level gained in this game shows as a difference: 7
    // here and 8 afterwards brings up the level-up display.
    currentLevel = me ? me->currentLevel : 0;
    screens.ResultsSetPlayers(aMembers, bMembers, online);
    if (online) co_await WaitForSeconds(kResultsPause);
    screens.ResultsEnableScreen();
    sound->PlaySound(soundName);
    if (online) {
        co_await WaitForSeconds(kResultsPause);
        Task fetch = profiles->FetchProfile(me);
        co_await fetch;
        if (me && me->currentLevel > currentLevel) screens.ResultsShowLevelUp(me->currentLevel, me->picture);
    }
}

}  // namespace rv
