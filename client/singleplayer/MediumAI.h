// The medium bot, the user's partner: decides the play state and the card together from the cards already
// played in the trick (and, feeding its partner, the strongest trump the opponents hold). MediumBot decides
// on plain data; MediumAI is the scene's component that asks it for the seats. Main thread only.
#pragma once

#include "singleplayer/BaseBotAI.h"

namespace rv {

class MediumBot : public BaseBot {
public:
    // The place chosen for the current turn.
    int _selectedCard = kNone;

    int ChooseCard(const TableView& table, int me, int levelIA) override;
    void ChangeAIState(const Card* opponentCard1, const Card* opponentCard2, const Card* partnerCard,
                       const TableView& table, int me, bool isOpponentOut) override;
    void AnalyzeCardInHandForBet(int minBet, bool isDealerBet, int& currentBet, int& suit,
                                 const BidSeat& seat) override;

    int GetBrutalCardForTurn(TableView::Places hand, Suit trump, const Card* bestCardonTable,
                             const Card* myBestCard, bool getMaxCard, bool isOpponentHasEmptyHand = false);
    int GetLowCardForTurn(TableView::Places hand, Suit trump, const Card* bestCardonTable,
                          const Card* myBestCard, bool isFriendCardBest);
    int GetRuvakCard(TableView::Places hand, Suit trump);
    static const Card* OpponentMaxCard(const TableView& table, int me);
};

class MediumAI : public BaseBotAI {
public:
    static inline MediumAI* Instance = nullptr;

    BaseBot& Decisions() override { return bot_; }

private:
    MediumBot bot_;
    ClassInstance<MediumAI> instanceSlot_{this, Instance};
};

}  // namespace rv
