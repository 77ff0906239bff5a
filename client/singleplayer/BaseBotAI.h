// What the three bot strengths share: the play state, the table information a bot receives, the card
// queries, the per-suit hand evaluation and the bid entry point. One bot object per strength, shared by
// every seat of that strength. Main thread only.
#pragma once

#include <cstdint>

#include "core/Card.h"
#include "platform/GameObject.h"

namespace rv {

class CardVisibility;
class SinglePlayer;
class BasePlayer;

enum class AILevel : int32_t { Easy = 0, Medium = 1, Hard = 2 };

const char* AILevelName(AILevel level);

class BaseBotAI : public Component {
public:
    enum class AIState : int32_t { BrutalTurn = 0, LowTurn = 1, PlayRuvak = 2 };

    static constexpr int MIN_BET_VALUE = 6;
    static constexpr int MAX_BET_VALUE = 14;
    static constexpr int PLAYERS_COUNT = 4;
    // A bot answers its turn after this pause.
    static constexpr double kPlayDelay = 2;

    // The state chosen for the current turn; it keeps its value until a rule sets it.
    AIState AiState = AIState::BrutalTurn;

    static const char* StateName(AIState state);
    // The card kind a state asks for: BrutalTurn 1, LowTurn 0, PlayRuvak 2.
    static int KindOf(AIState state);
    static BaseBotAI* For(AILevel level);

    // Gathers the table information for `levelIA` and sets the play state from it.
    virtual void MakeTurn(SinglePlayer* player, int levelIA);
    // The seat of `player` in the controller's list; 0 when not found.
    virtual int GetBotIndex(const SinglePlayer* player) const;
    virtual void ChangeAIState(const Card* opponentCard1, const Card* opponentCard2, const Card* partnerCard,
                               SinglePlayer* player, bool isOpponentOut);
    virtual CardVisibility* GetCardVisibility(int cardType, SinglePlayer* player);

    // Asks for a bid: writes the seat's Bet (0 = pass) and ChoosedSuit. A bid without a suit (every suit
    // evaluated to nothing) names a random suit, so the deal always gets trumps.
    void MakeBet(int currmaxBet, SinglePlayer* player);
    virtual void AnalyzeCardInHandForBet(int minBet, bool isDealerBet, int& currentBet, int& suit,
                                         SinglePlayer* player) = 0;
    // The place this bot would play for `player` now, decided at once (used to let a bot play seat 0
    // through the user's own controls).
    virtual CardVisibility* ChooseCard(SinglePlayer* player, int levelIA);

    // ---- card queries
    static bool IsCardAce(const Card* card);
    static bool IsCardHigh(const Card* card);
    static bool IsRuvakCard(const Card* card);
    static bool IsRuvakCardsinHand(const BasePlayer* player);
    // The first place of the hand that holds a Ruvak card, or none.
    static CardVisibility* FirstRuvakPlace(const BasePlayer* player);
    static int CountOfRuvakCards(const BasePlayer* player);
    static int CountOfPlayableCards(const BasePlayer* player);
    // `comparableCard` is at least as strong as `anotherCard` (equal faces count both ways).
    static bool IsCardBestThanAnother(const Card* comparableCard, const Card* anotherCard);
    // Shorthand in the bots' rules: a is at least as strong as b.
    static bool Ge(const Card* a, const Card* b) { return IsCardBestThanAnother(a, b); }
    static const Card* GetMaxCard(const BasePlayer* player);
    static const Card* GetMaxOpponentCard(const Card* opponentCard1, const Card* opponentCard2);
    const Card* GetCardFromTable(const BasePlayer* targetPlayer) const;
    const Card* GetCardsByType_Hard(const BasePlayer* player) const;
    static const Card* GetMaxCardInHand_Hard(const BasePlayer* player);
    static CardVisibility* PlaceOf(const BasePlayer* player, const Card* card);
    // The hand's bid value for one trump suit, 0 to 14. `isPartnerBidHigher` has no effect.
    static int CheckCardsForBetWithSuit(Suit suit, const BasePlayer* player, bool isPartnerBidHigher);

protected:
    void GatherTableInfo(const SinglePlayer* player, int levelIA, const Card*& opponentCard1,
                         const Card*& opponentCard2, const Card*& partnerCard) const;
    SinglePlayer* SeatAt(int index) const;
    // The delayed play of a turn: after the pause, the place chosen then (kind >= 0) or the given place.
    void StartPlay(SinglePlayer* player, int kind, CardVisibility* place);

private:
    Task PlayAfterDelay(SinglePlayer* player, int kind, CardVisibility* place, uint64_t turn);
};

}  // namespace rv
