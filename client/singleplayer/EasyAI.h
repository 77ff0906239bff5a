// The easy bot: bids at random and plays by its own hand only. Main thread only.
#pragma once

#include "singleplayer/BaseBotAI.h"

namespace rv {

class EasyAI : public BaseBotAI {
public:
    static inline EasyAI* Instance = nullptr;

    void MakeTurn(BasePlayer* player, int levelAi) override;
    void ChangeAIState(const Card* opponentCard1, const Card* opponentCard2, const Card* partnerCard,
                       BasePlayer* player, bool isOpponentOut) override;
    CardVisibility* GetCardVisibility(int cardType, BasePlayer* player) override;
    void AnalyzeCardInHandForBet(int currmaxBet, bool isDealerBet, int& currentBet, int& suit,
                                 const BasePlayer* player) override;

private:
    ClassInstance<EasyAI> instanceSlot_{this, Instance};
};

}  // namespace rv
