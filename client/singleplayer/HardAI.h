// The hard bot: compares its strongest trump with the strongest card of every other seat, counting a seat
// that has not played yet with the strongest trump it holds, and bids by its own estimate of the points it
// can make. Main thread only.
#pragma once

#include "singleplayer/BaseBotAI.h"

namespace rv {

class HardAI : public BaseBotAI {
public:
    static inline HardAI* instance = nullptr;

    void MakeTurn(BasePlayer* player, int levelAi) override;
    void ChangeAIState(const Card* opponentCard1, const Card* opponentCard2, const Card* partnerCard,
                       BasePlayer* player, bool isOpponentOut) override;
    CardVisibility* GetCardVisibility(int cardType, BasePlayer* player) override;
    void AnalyzeCardInHandForBet(int currmaxBet, bool isDealerBet, int& currentBet, int& suit,
                                 const BasePlayer* player) override;

    // The hard bot's bid value for one trump suit, 0 to 14: a cautious estimate of the points its side
    // takes with that suit as trumps (the implementation says how it is made).
    static int BidValueForSuit(Suit suit, const BasePlayer* player, bool isDealer);

private:
    ClassInstance<HardAI> instanceSlot_{this, instance};
};

}  // namespace rv
