// The medium bot, the user's partner: decides the play state and the card together from the cards already
// played in the trick (and, feeding its partner, the strongest trump the opponents hold). Main thread only.
#pragma once

#include "singleplayer/BaseBotAI.h"

namespace rv {

class MediumAI : public BaseBotAI {
public:
    static inline MediumAI* Instance = nullptr;

    // The place chosen for the current turn.
    CardVisibility* _selectedCard = nullptr;

    void MakeTurn(BasePlayer* player, int levelAi) override;
    void ChangeAIState(const Card* opponentCard1, const Card* opponentCard2, const Card* partnerCard,
                       BasePlayer* player, bool isOpponentOut) override;
    CardVisibility* ChooseCard(BasePlayer* player, int levelIA) override;
    void AnalyzeCardInHandForBet(int minBet, bool isDealerBet, int& currentBet, int& suit,
                                 const BasePlayer* player) override;

    CardVisibility* GetBrutalCardForTurn(BasePlayer* player, const Card* bestCardonTable,
                                         const Card* myBestCard, bool getMaxCard,
                                         bool isOpponentHasEmptyHand = false);
    CardVisibility* GetLowCardForTurn(BasePlayer* player, const Card* bestCardonTable, const Card* myBestCard,
                                      bool isFriendCardBest);
    CardVisibility* GetRuvakCard(BasePlayer* player);
    const Card* OpponentMaxCard(BasePlayer* player);

private:
    ClassInstance<MediumAI> instanceSlot_{this, Instance};
};

}  // namespace rv
