// The easy bot: bids at random and plays by its own hand only. EasyBot decides on plain data; EasyAI is
// the scene's component that asks it for the seats. Main thread only.
#pragma once

#include "singleplayer/BaseBotAI.h"

namespace rv {

class EasyBot : public BaseBot {
public:
    void ChangeAIState(const Card* opponentCard1, const Card* opponentCard2, const Card* partnerCard,
                       const TableView& table, int me, bool isOpponentOut) override;
    int GetCardVisibility(int cardType, TableView::Places hand, Suit trump) override;
    void AnalyzeCardInHandForBet(int currmaxBet, bool isDealerBet, int& currentBet, int& suit,
                                 const BidSeat& seat) override;
};

class EasyAI : public BaseBotAI {
public:
    static inline EasyAI* Instance = nullptr;

    BaseBot& Decisions() override { return bot_; }

private:
    EasyBot bot_;
    ClassInstance<EasyAI> instanceSlot_{this, Instance};
};

}  // namespace rv
