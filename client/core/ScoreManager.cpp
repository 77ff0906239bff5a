#include "core/ScoreManager.h"

#include <algorithm>

#include "core/BaseGameController.h"
#include "core/BasePlayer.h"
#include "core/CoreHooks.h"
#include "core/GameRuleManager.h"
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
    auto& hooks = CoreHooks::Get();
    hooks.ScoreDropdownSetFinalScore(0, 0);
    hooks.ScoreDropdownResetUI();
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
    int w = GameRuleManager::GetTurnWinnerIndex(players, turnCount, BaseGameController::BetSuit);
    if (w < 0) return;
    const BasePlayer* winner = players[size_t(w)];
    for (const BasePlayer* p : players) {
        bool toWinner = true;
        int points = GameRuleManager::GetCardPointFromPlayer(p, turnCount, toWinner);
        if (points) AddScore(toWinner ? winner : p, points);
    }
}

void ScoreManager::UpdateScore(const BasePlayer* betPlayer, int bet) {
    if (!betPlayer) return;
    int& score = IsTeamA(betPlayer) ? TeamAScore : TeamBScore;
    if (score < bet) score = betPlayer->DoublePenalty ? -2 * bet : -bet;
}

void ScoreManager::UpdateScoreAccordingToBet(bool isSinglePlayer) {
    const BasePlayer* bidder = BaseGameController::HighestBetPlayer;
    const int bid = bidder ? bidder->Bet : 0;
    UpdateScore(bidder, bid);
    // Once a game is decided, later deal scores are not added.
    if (TeamAScoreFinal < minScoreToComplete && TeamBScoreFinal < minScoreToComplete) {
        TeamAScoreFinal += TeamAScore;
        TeamBScoreFinal += TeamBScore;
    }
    if (!isSinglePlayer && bidder && bidder->IsMainPlayer) {
        auto& hooks = CoreHooks::Get();
        if (bid == 14 && TeamAScore == 14) hooks.SetHomeRunValue();
        if (bidder->ForcedBet && TeamAScore > 0) hooks.SetForcerValue();
    }
}

void ScoreManager::AddFinalScore(int status) {
    singlePlayer_ = status == 1;
    UpdateScoreAccordingToBet(singlePlayer_);
    auto& hooks = CoreHooks::Get();
    hooks.ScoreDropdownAddElement(TeamAScore, TeamBScore, true);
    hooks.ScoreDropdownSetFinalScore(TeamAScoreFinal, TeamBScoreFinal);
    if (teamAScore) {
        teamAScore->SetText(std::to_string(TeamAScore) + " | <color=#BF730FFF>" + std::to_string(TeamBScore) +
                            "</color>");
        teamAScore->gameObject()->SetActive(true);
        if (hideRound_.Running()) StopCoroutine(hideRound_);
        hideRound_ = StartCoroutine(HideRoundScore(), "hide round score");
    }
}

Task ScoreManager::HideRoundScore() {
    co_await WaitForSeconds(kRoundScoreSeconds);
    if (teamAScore) teamAScore->gameObject()->SetActive(false);
}

bool ScoreManager::IsGameEnd() {
    const int t = minScoreToComplete;
    const int a = TeamAScoreFinal, b = TeamBScoreFinal;
    if (a < t && b < t) return false;
    bool aWins;
    if (a >= t && b < t) {
        aWins = true;
    } else if (b >= t && a < t) {
        aWins = false;
    } else {
        // Both reached the target in the same deal: the bidding side of that deal wins.
        const BasePlayer* bidder = BaseGameController::HighestBetPlayer;
        aWins = bidder ? IsTeamA(bidder) : a >= b;
    }
    teamAWon_ = aWins;
    AllowShowRateUs = aWins;
    std::vector<BasePlayer*> winners = aWins ? teamA : teamB;
    std::vector<BasePlayer*> runners = aWins ? teamB : teamA;
    results_ = StartCoroutine(ShowScoreScreen(aWins ? a : b, aWins ? b : a, std::move(winners),
                                              std::move(runners), aWins ? "WinGame" : "LoseGame"),
                              "results");
    return true;
}

Task ScoreManager::ShowScoreScreen(int aScore, int bScore, std::vector<BasePlayer*> aMembers,
                                   std::vector<BasePlayer*> bMembers, std::string soundName) {
    auto& hooks = CoreHooks::Get();
    const bool online = !singlePlayer_;
    auto me = hooks.MyProfile();
    if (!online) {
        // The report runs in the background: with the server slow or out of reach the results still come
        // after their pause.
        hooks.PostPlayerEndsGame(me ? me->userId : std::string(), hooks.SelectedRoomId());
        co_await WaitForSeconds(kResultsPause);
    } else {
        hooks.HudLaunchButtonCooldown();
    }
    hooks.ResultsOpen();
    hooks.ResultsSetPoints(aScore, bScore, online);
    currentLevel = me ? me->currentLevel : 0;
    hooks.ResultsSetPlayers(aMembers, bMembers, online);
    if (online) co_await WaitForSeconds(kResultsPause);
    hooks.ResultsEnableScreen();
    hooks.PlaySound(soundName);
    if (online) {
        co_await WaitForSeconds(kResultsPause);
        Task fetch = hooks.FetchProfile(me);
        co_await fetch;
        if (me && me->currentLevel > currentLevel) hooks.ResultsShowLevelUp(me->currentLevel, me->picture);
    }
}

}  // namespace rv
