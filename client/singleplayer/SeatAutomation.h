// Lets a bot of a chosen strength take the user's decisions in seat 0 (tests, simulator): it answers the
// bid panel, the trump panel and the user's turns through the same controls the screens use (OnBetSelect,
// OnSuitSelect, OnCardSelect), so the game loop it drives is the real one. Main thread only.
#pragma once

#include "platform/GameObject.h"
#include "singleplayer/BaseBotAI.h"
#include "singleplayer/UserSeatAgent.h"

namespace rv {

class SinglePlayerGameManager;

class SeatAutomation : public Component, public UserSeatAgent {
public:
    AILevel level = AILevel::Medium;
    // How long the "user" looks at the table before answering.
    double thinkSeconds = 0;

    // Installs this object as the controller's agent for seat 0.
    void Attach(SinglePlayerGameManager* manager);

    void OnBidRequested(int minBet, bool isDealer) override;
    void OnSuitRequested() override;
    void OnTurnStarted() override;

    int bidsAnswered() const { return bids_; }
    int cardsPlayed() const { return cards_; }

private:
    Task Think();
    Task AnswerBid(int minBet);
    Task AnswerSuit();
    Task AnswerTurn(uint64_t turn);
    GameObject* ButtonFor(int bet) const;

    SinglePlayerGameManager* manager_ = nullptr;
    int chosenSuit_ = -1;
    int bids_ = 0;
    int cards_ = 0;
};

}  // namespace rv
