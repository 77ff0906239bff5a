// The decisions of a bot strength on plain data (TableView, BidSeat): its bid, its trump suit and its card,
// with what the strengths share: the play state, the table information a strength receives, the card
// queries and the per-suit hand evaluation. The scene's bot components (BaseBotAI and the strengths) ask
// these for the seats of the offline table, and the rules-only game runner asks the same ones, so a
// strength decides in one place. A decision names a place of the seat's hand. Random numbers come from the
// platform's general source (Random), as the table's bots have always drawn them. Main thread only.
#pragma once

#include <cstdint>

#include "core/Card.h"
#include "singleplayer/TableView.h"

namespace rv {

enum class AILevel : int32_t { Easy = 0, Medium = 1, Hard = 2, Expert = 3 };

// A bot's bid: 0 = pass; a bid always comes with a suit (0 to 3), a pass with -1.
struct BotBid {
    int bet = 0;
    int suit = -1;
};

const char* AILevelName(AILevel level);

class BaseBot {
public:
    enum class AIState : int32_t { BrutalTurn = 0, LowTurn = 1, PlayRuvak = 2 };

    static constexpr int MIN_BET_VALUE = 6;
    static constexpr int MAX_BET_VALUE = 14;
    static constexpr int PLAYERS_COUNT = 4;
    // No place of the hand.
    static constexpr int kNone = -1;

    virtual ~BaseBot() = default;

    // The state chosen for the current turn; it keeps its value until a rule sets it. One bot object serves
    // every seat of its strength, so the seats share it.
    AIState AiState = AIState::BrutalTurn;

    static const char* StateName(AIState state);
    // The card kind a state asks for: BrutalTurn 1, LowTurn 0, PlayRuvak 2.
    static int KindOf(AIState state);

    // ---- bidding and trumps
    // The bid for `seat`, of whom the lowest bid allowed is `currmaxBet`. A bid without a suit (every suit
    // evaluated to nothing) names a random suit, so the deal always gets trumps.
    BotBid ChooseBid(int currmaxBet, const BidSeat& seat);
    virtual void AnalyzeCardInHandForBet(int minBet, bool isDealerBet, int& currentBet, int& suit,
                                         const BidSeat& seat) = 0;
    // The trump suit `seat` names once it holds the bid; `suitFromBid` is the suit it chose with its bid.
    virtual int ChooseTrump(const BidSeat& seat, int suitFromBid);
    // The trump suit a bot's own seat names: the suit it chose with its bid, or a random one when it has
    // none (a bidder always names trumps); then ChooseTrump.
    int NameTrump(const BidSeat& seat, int suitFromBid);

    // ---- play
    // The place of the hand of seat `me` to play now, or kNone. `levelIA` says which table information
    // the rules get (GatherTableInfo); the base sets the play state from it (ChangeAIState) and takes the
    // place for that state's kind of card (GetCardVisibility).
    virtual int ChooseCard(const TableView& table, int me, int levelIA);
    virtual void ChangeAIState(const Card* opponentCard1, const Card* opponentCard2, const Card* partnerCard,
                               const TableView& table, int me, bool isOpponentOut);
    virtual int GetCardVisibility(int cardType, TableView::Places hand, Suit trump);
    // The place a seat plays when its rules chose none although it holds trumps: its strongest trump. No
    // rule may leave such a seat without a card, or the deal would wait forever.
    static int OrStrongest(int place, TableView::Places hand, Suit trump);

    // ---- card queries (non-trumps are ignored where a trump is asked for)
    static bool IsCardAce(const Card* card, Suit trump);
    static bool IsCardHigh(const Card* card, Suit trump);
    static bool IsRuvakCard(const Card* card, Suit trump);
    static bool IsRuvakCardsinHand(TableView::Places hand, Suit trump);
    // The first place that holds a Ruvak card, or kNone.
    static int FirstRuvakPlace(TableView::Places hand, Suit trump);
    static int CountOfRuvakCards(TableView::Places hand, Suit trump);
    static int CountOfPlayableCards(TableView::Places hand, Suit trump);
    // `comparableCard` is at least as strong as `anotherCard` (equal faces count both ways).
    static bool IsCardBestThanAnother(const Card* comparableCard, const Card* anotherCard, Suit trump);
    static bool Ge(const Card* a, const Card* b, Suit trump) { return IsCardBestThanAnother(a, b, trump); }
    // The strongest trump: the first trump ace, otherwise the highest face (the first of equals).
    static const Card* GetMaxCard(TableView::Places hand, Suit trump);
    static const Card* GetMaxOpponentCard(const Card* opponentCard1, const Card* opponentCard2, Suit trump);
    // The place of `card`, or kNone.
    static int PlaceOf(TableView::Places hand, const Card* card);
    // The hand's bid value for one trump suit, 0 to 14 (the trumps among the cards count).
    static int BidValue(TableView::Places hand, Suit suit);

protected:
    // The three cards the play rules compare, for the strength `levelIA`: medium sees the cards played in
    // this trick; hard also counts a seat that has not played with the strongest trump it holds; easy (and
    // any other level) none.
    static void GatherTableInfo(const TableView& table, int me, int levelIA, const Card*& opponentCard1,
                                const Card*& opponentCard2, const Card*& partnerCard);
    static int SeatAt(int index) { return ((index % PLAYERS_COUNT) + PLAYERS_COUNT) % PLAYERS_COUNT; }
};

}  // namespace rv
