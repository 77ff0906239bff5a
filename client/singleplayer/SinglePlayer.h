// A seat of the offline game: the user's (seat 0) or a bot's. Main thread only.
#pragma once

#include <cstdint>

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
    // Plays the card of this place: to the played pile, face up, with its flight and sound.
    void CardSelected(CardVisibility* card, CardSkin skin);
    void EnableTurn();

    // Changes whenever this seat's turn begins, so that a delayed answer can tell its turn from a later one.
    uint64_t turnSerial() const { return turnSerial_; }
    // Whether the turn that had this serial is still running.
    bool HoldsTurn(uint64_t serial) const;
    int Seat() const;

private:
    uint64_t turnSerial_ = 0;
};

}  // namespace rv
