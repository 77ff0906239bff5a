// The score of the two partnerships: the points of the current deal trick by trick, the game totals after
// the bid rule, the end of the game and the results sequence. Partnership A is always the user's (seats 0
// and 2). One per game scene. Main thread only.
#pragma once

#include <string>
#include <vector>

#include "core/DealRules.h"
#include "core/Hook.h"
#include "platform/GameObject.h"

namespace rv {

class BasePlayer;
class Label;
class OnlineState;
class ProfileHooks;
class ScoreReports;
class ScoreViews;
class SoundHooks;

class ScoreManager : public Component {
public:
    static inline ScoreManager* instance = nullptr;
    // Set at the end of a game that partnership A won, cleared when a new game's table starts: the main
    // menu offers the rating dialog once, on the way out of the game just won and of no later one.
    static inline bool AllowShowRateUs = false;

    static constexpr double kRoundScoreSeconds = 4;
    static constexpr double kResultsPause = 3;

    std::vector<BasePlayer*> teamA;  // seats 0 and 2
    std::vector<BasePlayer*> teamB;  // seats 1 and 3; any seat not in teamA counts here
    int TeamAScore = 0;
    int TeamBScore = 0;
    int TeamAScoreFinal = 0;
    int TeamBScoreFinal = 0;
    int minScoreToComplete = DealRules::kGameTarget;
    Label* teamAScore = nullptr;  // a finished deal's points, shown for a few seconds
    Label* winnerText = nullptr;  // cleared at every deal
    int currentLevel = 0;         // the user's level before the results

    // Installed by the scene: the score panel and the results screen, the achievements and the server's
    // record of the game, the results' sound, the user's profile and the selected table.
    Hook<ScoreViews> views;
    Hook<ScoreReports> reports;
    Hook<SoundHooks> sound;
    Hook<ProfileHooks> profiles;
    Hook<OnlineState> online;

    void Awake() override;
    void Reset();
    void ResetRound();
    // Scores trick `turnCount`: its points go to the winner's side, a two's point to the side that played it.
    void AddScore(const std::vector<BasePlayer*>& players, int turnCount);
    void AddScore(const BasePlayer* player, int score);
    // Closes the deal: the bid rule, a row on the score panel, the deal's points for a few seconds.
    // `status` is 1 in the offline game, 0 online.
    void AddFinalScore(int status);
    void UpdateScoreAccordingToBet(bool isSinglePlayer);
    void UpdateScore(const BasePlayer* betPlayer, int bet);
    // Whether the game is over; when it is, starts the results sequence.
    bool IsGameEnd();
    Task ShowScoreScreen(int aScore, int bScore, std::vector<BasePlayer*> aMembers,
                         std::vector<BasePlayer*> bMembers, std::string soundName);
    Task HideRoundScore();

    bool IsTeamA(const BasePlayer* player) const;
    // After IsGameEnd returned true: whether partnership A won.
    bool teamAWon() const { return teamAWon_; }
    bool showingResults() const { return results_.Running(); }
    const TaskHandle& resultsTask() const { return results_; }

private:
    ClassInstance<ScoreManager> instanceSlot_{this, instance};
    bool singlePlayer_ = true;
    bool teamAWon_ = false;
    TaskHandle results_;
    TaskHandle hideRound_;
};

}  // namespace rv
