// A seat of the offline game: the user's (seat 0) or a bot's. Main thread only.
#pragma once

#include "core/BasePlayer.h"
#include "singleplayer/BaseBotAI.h"

namespace rv {

class SinglePlayer : public BasePlayer {
public:
    AILevel AiLevel = AILevel::Medium;  // not used for seat 0
    int ChoosedSuit = -1;               // the trump suit chosen while bidding; -1 when none

    // Asks this seat's bot for a bid; `currmaxBet` is the lowest bid allowed.
    void MakeBet(int currmaxBet);
    void ChooseSuit();
    void MakeTurn();
    // The user's card choice: a first click raises the card, a second click or an upward swipe plays it.
    void OnCardSelect(CardVisibility* card);
    // Plays the card of this place (bots always show the ordinary face), then the turn moves on.
    void CardSelected(CardVisibility* card, CardSkin skin) override;
    void EnableTurn();

    int Seat() const;
};

}  // namespace rv
