// The hard bot: compares its strongest trump with the strongest card of every other seat, counting a seat
// that has not played yet with the strongest trump it holds, and bids by its own estimate of the points it
// can make. HardBot decides on plain data; HardAI is the scene's component that asks it for the seats.
// Main thread only.
#pragma once

#include "singleplayer/BaseBotAI.h"

namespace rv {

class HardBot : public BaseBot {
public:
    void ChangeAIState(const Card* opponentCard1, const Card* opponentCard2, const Card* partnerCard,
                       const TableView& table, int me, bool isOpponentOut) override;
    int GetCardVisibility(int cardType, TableView::Places hand, Suit trump) override;
    void AnalyzeCardInHandForBet(int currmaxBet, bool isDealerBet, int& currentBet, int& suit,
                                 const BidSeat& seat) override;

    // The hard bot's bid value for one trump suit, 0 to 14: a cautious estimate of the points its side
    // takes with that suit as trumps (the implementation says how it is made).
    static int BidValueForSuit(Suit suit, TableView::Places hand, bool isDealer);
};

class HardAI : public BaseBotAI {
public:
    static inline HardAI* instance = nullptr;

    BaseBot& Decisions() override { return bot_; }

    // HardBot::BidValueForSuit for a seat of the scene.
    static int BidValueForSuit(Suit suit, const BasePlayer* player, bool isDealer);

private:
    HardBot bot_;
    ClassInstance<HardAI> instanceSlot_{this, instance};
};

}  // namespace rv
