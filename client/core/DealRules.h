// The rules of one deal as plain functions and small values: the bidding (lowest bid, the dealer's forced
// bid, the dealer's 14 over a 14 and its penalty, who takes the bid), the trumps, the discards and the
// refill, the turn order with its drop-outs, the end of a trick and of a deal, and the scoring order. They
// read only what they are given (cards by pointer, seats by number), so the offline and the online
// controller, a rules-only game runner and a bot's playouts ask them the same questions without any engine
// object. Seats are 0 to 3 in playing order; partnership A holds seats 0 and 2. Pure: any thread.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "core/Card.h"

namespace rv {

struct DealRules {
    static constexpr int kSeats = 4;
    static constexpr int kPass = 0;
    static constexpr int kNoBid = -1;
    static constexpr int kMinBid = 6;
    static constexpr int kMaxBid = 14;
    // A hand is cut down to this many trumps and refilled to this many cards.
    static constexpr int kHandCards = 6;
    // After the dealer's six, at most this many cards are laid out on the dealer's pile.
    static constexpr int kDealerFillShown = 9;
    // Points in a deal: every point card is a trump.
    static constexpr int kDealPoints = 14;
    // The first partnership to reach this total wins the game.
    static constexpr int kGameTarget = 62;

    static int NextSeat(int seat) { return (seat + 1) % kSeats; }
    // 0 for partnership A (seats 0 and 2), 1 for B.
    static int Partnership(int seat) { return seat % 2; }
    // The four seats in turn order, starting at `first`.
    static std::array<int, kSeats> SeatsFrom(int first);

    // ---- dealer
    // The chip after the dealer draw that `drawWinner` won (-1: nobody, counts as seat 0). Every deal first
    // moves the chip on by one seat, so the winner of the draw deals the first deal.
    static int ChipAfterDraw(int drawWinner);

    // ---- cards
    // A trump: a card of the trump suit, or the other five of its colour. False for none.
    static bool IsTrump(const Card* card, Suit trump) {
        return card && (card->suit == trump || (card->face == 5 && card->color == Card::SuitToColor(trump)));
    }
    // Ace, two, five, ten or jack of trumps, or the other five of the trump colour.
    static bool IsPointCard(const Card* card, Suit trump) {
        return IsTrump(card, trump) && PointsOf(card).points;
    }
    // Points by face alone: 1 for faces 1, 2, 10, 11; 5 for a five; 0 otherwise and for none.
    static int CardPoint(const Card* card) { return PointsOf(card).points; }
    // The points a played card gives and whether they go to the trick's winner: a two's point stays with
    // the partnership that played it.
    struct CardPoints {
        int points = 0;
        bool toWinner = true;
    };
    static CardPoints PointsOf(const Card* card) {
        if (!card) return {};
        switch (card->face) {
            case 1:
            case 10:
            case 11:
                return {1, true};
            case 2:
                return {1, false};
            case 5:
                return {5, true};
            default:
                return {};
        }
    }
    static int CountTrumps(std::span<const Card* const> cards, Suit trump);

    // ---- tricks and turns
    // The position of the winner of a trick (one card or none per position), or -1 when nobody played in it:
    // every seat has dropped out and the deal is over. An ace beats everything; otherwise the higher face;
    // of the two fives, the five of the trump suit.
    static int TrickWinner(std::span<const Card* const> trick, Suit trump);
    // The points of a trick for partnerships A and B; `sides` gives each position's partnership.
    static std::array<int, 2> TrickPoints(std::span<const Card* const> trick, int winner,
                                          std::span<const int> sides);
    // Where the turn goes after seat `turn` has played or dropped out: past every seat that has dropped out
    // (`out`) to the next seat that plays, or to the end of the trick when it is back at the seat of the
    // trick's `leader` (even when the leader has dropped out). Every seat from `turn` up to, not including,
    // `seat` ends its turn on the way.
    struct TurnStep {
        int seat = 0;
        bool trickOver = false;
    };
    static TurnStep NextTurn(int turn, int leader, const std::array<bool, kSeats>& out);

    // ---- discards and refill
    // How a hand (one card or none per place) is cut to its trumps once trumps are named. `hidden`: the
    // places of the non-trumps, in the order they go; they lie face down on the played pile only when
    // `hiddenToPile` (six trumps or fewer), else they vanish unseen. `shown`: the places of the surplus
    // trumps laid face up, in order, until six remain (the lowest non-point trumps, the last place first).
    struct DiscardPlan {
        std::vector<int> hidden;
        bool hiddenToPile = true;
        std::vector<int> shown;
    };
    static DiscardPlan PlanDiscards(std::span<const Card* const> places, Suit trump, int minLeftCards);
    // The cards a seat other than the dealer is given in the refill.
    static int RefillCount(int trumpsHeld);
    // The dealer's fill: reorders the deal's remaining cards (the dealer's own added at the end) in place:
    // point cards first in the order found, then the other trumps from the king down, then the rest. The
    // dealer keeps the first kHandCards; of the next kDealerFillShown, every player sees the trumps and the
    // user, as dealer, the rest too. Defined for CardPtr and const Card*.
    template <class C>
    static void OrderDealerFill(std::span<C> deck, Suit trump);
    // Whether a card the dealer leaves after its six is laid face up on its pile: every trump; the rest only
    // when the dealer is the user, who sees its own cards.
    static bool ShownOnDealerPile(const Card* card, Suit trump, bool dealerIsUser) {
        return IsTrump(card, trump) || dealerIsUser;
    }

    // ---- bid and score
    // The bidding side's deal score after the bid rule: short of the bid it loses the bid, twice over after
    // a dealer's 14 over a 14.
    static int BidScore(int taken, int bid, bool doublePenalty);
    // Deal scores are added to the totals only while the game is undecided (both below the target).
    static bool CountsTowardTotals(int totalA, int totalB, int target);
    enum class Outcome { Running, AWins, BWins };
    // After the totals were updated: over when a partnership reached the target; when both did in the same
    // deal, the bidding side of that deal wins (`bidderSide` 0 or 1; -1 when none: the higher total).
    static Outcome GameOutcome(int totalA, int totalB, int target, int bidderSide);

    static bool IsSuitIndex(int index) { return index >= 0 && index <= 3; }
};

// What a seat may bid on its turn in the bidding.
struct BidOffer {
    int minBet = 1;              // the lowest bid allowed; above kMaxBid only a pass is left
    bool doublePenalty = false;  // a 14 now is the dealer's 14 over a 14: it takes the bid, lost twice over
    bool forced = false;         // the dealer after three passes: may not pass

    // The offer for a seat facing `highest`; `dealer`: the seat bids last.
    static BidOffer At(int highest, bool dealer);
    // The offer behind a bid panel shown with `minBet` (the dealer cannot pass when nobody bid).
    static BidOffer ForPanel(int minBet, bool dealer);
    // Whether the bid (kPass or kMinBid..kMaxBid) may be made.
    bool Allows(int bid) const;
};

// One bidding round: each seat bids once, from the seat after the dealer round to the dealer. Plain data,
// cheap to copy.
struct Bidding {
    int dealer = 0;
    int taken = 0;         // bids made so far
    int highest = 0;       // the highest bid so far (0: nobody bid)
    int highestSeat = -1;  // the seat that holds it
    std::array<int, DealRules::kSeats> bids{DealRules::kNoBid, DealRules::kNoBid, DealRules::kNoBid,
                                            DealRules::kNoBid};
    std::array<bool, DealRules::kSeats> doublePenalty{};  // a seat's 14 counts double if lost

    static Bidding StartedBy(int dealer);
    bool Done() const { return taken == DealRules::kSeats; }
    // The seat whose bid is due, and whether it is the dealer's (the last).
    int Seat() const { return (dealer + 1 + taken) % DealRules::kSeats; }
    bool DealerBids() const { return taken == DealRules::kSeats - 1; }
    BidOffer Offer() const { return BidOffer::At(highest, DealerBids()); }
    // Records the due seat's bid; true when it takes the bid: a higher bid does, an equal one does not,
    // except the dealer's 14 over a 14.
    bool Take(int bid);
    // Once done: the seat that names trumps; the dealer when nobody bid.
    int Bidder() const;
};

}  // namespace rv
