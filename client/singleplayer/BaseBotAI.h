// What the bot strengths share: the play state, the table information a bot receives, the card
// queries, the per-suit hand evaluation and the bid entry point. One bot object per strength, shared by
// every seat of that strength. A bot reads the table through the live game controller
// (BaseGameController::Current) and its seats (BasePlayer), so the same bots play the offline seats and,
// through a seat agent, the user's seat of any controller. Main thread only.
#pragma once

#include <cstdint>
#include <span>

#include "core/Card.h"
#include "platform/GameObject.h"

namespace rv {

class CardVisibility;
class BasePlayer;

enum class AILevel : int32_t { Easy = 0, Medium = 1, Hard = 2, Expert = 3 };

// A bot's bid: 0 = pass; a bid always comes with a suit (0 to 3), a pass with -1.
struct BotBid {
    int bet = 0;
    int suit = -1;
};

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
    virtual void MakeTurn(BasePlayer* player, int levelIA);
    // The seat of `player` in the controller's list; 0 when not found.
    virtual int GetBotIndex(const BasePlayer* player) const;
    virtual void ChangeAIState(const Card* opponentCard1, const Card* opponentCard2, const Card* partnerCard,
                               BasePlayer* player, bool isOpponentOut);
    virtual CardVisibility* GetCardVisibility(int cardType, BasePlayer* player);

    // The bid for `player`, of whom the lowest bid allowed is `currmaxBet`. A bid without a suit (every suit
    // evaluated to nothing) names a random suit, so the deal always gets trumps.
    BotBid ChooseBid(int currmaxBet, const BasePlayer* player);
    virtual void AnalyzeCardInHandForBet(int minBet, bool isDealerBet, int& currentBet, int& suit,
                                         const BasePlayer* player) = 0;
    // The trump suit `player` names once it holds the bid; `suitFromBid` is the suit it chose with its bid.
    virtual int ChooseTrump(const BasePlayer* player, int suitFromBid);
    // The place this bot would play for `player` now, decided at once (used to let a bot play the user's
    // seat through the user's own controls).
    virtual CardVisibility* ChooseCard(BasePlayer* player, int levelIA);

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
    // The same value for any cards (the trumps among them count).
    static int BidValue(std::span<const Card* const> hand, Suit suit);

protected:
    void GatherTableInfo(const BasePlayer* player, int levelIA, const Card*& opponentCard1,
                         const Card*& opponentCard2, const Card*& partnerCard) const;
    // The seat at `index` (modulo 4) of the live controller; none without one.
    BasePlayer* SeatAt(int index) const;
    // The delayed play of a turn: after the pause, the place chosen then (kind >= 0) or the given place.
    void StartPlay(BasePlayer* player, int kind, CardVisibility* place);

private:
    Task PlayAfterDelay(BasePlayer* player, int kind, CardVisibility* place, uint64_t turn);
};

}  // namespace rv
