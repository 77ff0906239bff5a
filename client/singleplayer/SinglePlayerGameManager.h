// The offline game: the user in seat 0 and a bot partner in seat 2 against two bots, from the dealer draw
// through the deals until a partnership reaches the target. Every step runs as a task with fixed pauses.
// The scene factory creates the seats, panels and buttons and hands them over before the first frame.
// Main thread only.
#pragma once

#include <vector>

#include "core/BaseGameController.h"
#include "singleplayer/BaseBotAI.h"

namespace rv {

class SinglePlayer;

class SinglePlayerGameManager : public BaseGameController {
public:
    static inline SinglePlayerGameManager* Instance = nullptr;

    static constexpr double kDrawStartPause = 0.75;
    static constexpr double kAfterDrawPause = 1;
    static constexpr double kShufflePause = 2;
    static constexpr double kAfterDealPause = 1;
    static constexpr double kUserBidPoll = 0.1;
    static constexpr double kBotBidPause = 2;
    static constexpr double kBidStepPause = 0.1;
    static constexpr double kAfterBiddingPause = 1;
    static constexpr double kBotSuitPause = 1.5;
    static constexpr double kDiscardPause = 0.5;
    static constexpr double kDiscardsShownPause = 3;
    static constexpr double kBeforeRefillPause = 1;
    static constexpr double kNextDealPause = 2;

    std::vector<SinglePlayer*> Players;  // the four seats in seat order; set by the scene

    void Start() override;

    // The scene's controls.
    void OnPlayPressed();
    void SelectTypeBot(int type);
    void OnBetSelect(GameObject* button) override;
    void OnSuitSelect(int index) override;
    void RestartGame();
    BasePlayer* GetHighestBetPlayer() const { return HighestBetPlayer; }

    // Steps of the game loop (public so that the seats and tests can drive them).
    void StartGame();
    void SetPlayers();
    void AssignPlayers();
    void ShowBetUI(int minBet, bool isDealer);
    void SuitSelected(int index);
    void OnPressWhenReady();
    void EnableCurrentPlayerTurn();
    void EnableNextPlayerTurn();
    void TurnRoundOver();
    void RoundOver();
    void Reset();

    Task DealerSelection();
    Task StartDealing();
    Task StartBet();
    Task SuitSelection();
    Task DiscardExtraCards();

    BasePlayer* CurrentBidder() const override;
    bool gameOver() const { return gameOver_; }

private:
    void BuildSeatLists();
    void Begin(Task t, const char* name);
    Task NextDealAfterPause();
    int SeatOf(const BasePlayer* p) const;

    ClassInstance<SinglePlayerGameManager> instanceSlot_{this, Instance};
    std::vector<BasePlayer*> _players;
    SinglePlayer* _currentActionPlayer = nullptr;
    bool gameOver_ = false;
    int dealIndex_ = 0;  // deals finished in this game
};

}  // namespace rv
