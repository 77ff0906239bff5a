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

    void MakeTurn(SinglePlayer* player, int levelAi) override;
    void ChangeAIState(const Card* opponentCard1, const Card* opponentCard2, const Card* partnerCard,
                       SinglePlayer* player, bool isOpponentOut) override;
    CardVisibility* ChooseCard(SinglePlayer* player, int levelIA) override;
    void AnalyzeCardInHandForBet(int minBet, bool isDealerBet, int& currentBet, int& suit,
                                 SinglePlayer* player) override;

    CardVisibility* GetBrutalCardForTurn(SinglePlayer* player, const Card* bestCardonTable,
                                         const Card* myBestCard, bool getMaxCard,
                                         bool isOpponentHasEmptyHand = false);
    CardVisibility* GetLowCardForTurn(SinglePlayer* player, const Card* bestCardonTable,
                                      const Card* myBestCard, bool isFriendCardBest);
    CardVisibility* GetRuvakCard(SinglePlayer* player);
    const Card* OpponentMaxCard(SinglePlayer* player);

private:
    ClassInstance<MediumAI> instanceSlot_{this, Instance};
};

}  // namespace rv
