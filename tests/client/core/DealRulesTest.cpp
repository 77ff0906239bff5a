// The rules of a deal on plain data: the bidding with the forced dealer and the dealer's 14 over a 14, the
// turn order with drop-outs and the end of a trick, trick winners and points, the discards, the refill, the
// dealer's fill and the scoring order. Tables of cases, no engine objects.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "client/core/CoreTestSupport.h"
#include "core/DealRules.h"

namespace rv {
namespace {

using test::C;

// Cards by name for a plain rules question; "" for none.
struct Cards {
    // Keeps the cards alive for as long as ptrs points at them. Both lists share their indices, so
    // place k is the same card in each.
    std::vector<CardPtr> owned;
    std::vector<const Card*> ptrs;
    // An empty name becomes a null entry rather than being left out, so later cards keep their
    // seat or hand place.
    explicit Cards(const std::vector<std::string>& names) {
        for (auto& n : names) {
            owned.push_back(n.empty() ? nullptr : C(n));
            ptrs.push_back(owned.back().get());
        }
    }
};

// Turns places in a hand into card names so that a failed comparison is readable. Each place must
// hold a card, because the pointer is dereferenced without a null check.
std::vector<std::string> NamesAt(const Cards& cards, const std::vector<int>& places) {
    std::vector<std::string> names;
    for (int k : places)
        names.push_back(cards.ptrs[size_t(k)]->name);
    return names;
}

// One round of four bids. Entry 0 of bids, offers and takes belongs to the seat after the dealer
// and entry 3 to the dealer, while doublePenalty is indexed by seat number.
struct BiddingCase {
    const char* what;
    int dealer;
    std::vector<int> bids;            // in bidding order
    std::vector<BidOffer> offers;     // what each seat was offered, in bidding order
    std::vector<bool> takes;          // whether each bid took the bid
    int bidder;                       // the seat that names trumps
    std::vector<bool> doublePenalty;  // per seat
};

TEST(DealRules, Bidding) {
    // The fields are minBet, doublePenalty and forced. As long as nobody has bid, the minimum
    // stays 1; only the dealer's offer then differs, by being forced.
    const BidOffer open{1, false, false}, forced{1, false, true};
    // In the second case dealer 0 bids last, after seats 1, 2 and 3. Seat 1's 14 raises the
    // minimum to 15, which no bid can meet, so seats 2 and 3 pass. The dealer alone is offered 14
    // again, at a double penalty, and by taking it becomes the bidder with the flag set at seat 0.
    const BiddingCase cases[] = {
        {"three passes force the dealer, who may not pass",
         0,
         {0, 0, 0, 6},
         {open, open, open, forced},
         {false, false, false, true},
         0,
         {false, false, false, false}},
        {"the dealer takes a 14 over a 14 with a double penalty; the others can only pass",
         0,
         {14, 0, 0, 14},
         {open, {15, false, false}, {15, false, false}, {14, true, false}},
         {true, false, false, true},
         0,
         {true, false, false, false}},
        {"an equal bid does not take the bid",
         3,
         {0, 9, 0, 9},
         {open, open, {10, false, false}, {10, false, false}},
         {false, true, false, false},
         1,
         {false, false, false, false}},
        {"the highest bid wins, in seat order after the dealer",
         1,
         {7, 9, 8, 0},
         {open, {8, false, false}, {10, false, false}, {10, false, false}},
         {true, true, false, false},
         3,
         {false, false, false, false}},
        {"nobody bid at all: the dealer names trumps",
         2,
         {0, 0, 0, 0},
         {open, open, open, forced},
         {false, false, false, false},
         2,
         {false, false, false, false}},
    };
    for (const auto& c : cases) {
        Bidding b = Bidding::StartedBy(c.dealer);
        for (size_t i = 0; i < c.bids.size(); ++i) {
            ASSERT_FALSE(b.Done()) << c.what;
            // With dealer 3 the seats run 0, 1, 2, 3: the count wraps round the table and the
            // dealer is last.
            EXPECT_EQ(b.Seat(), (c.dealer + 1 + int(i)) % 4) << c.what;
            EXPECT_EQ(b.DealerBids(), i == 3) << c.what;
            // The offer has to be read before Take, which records the bid and moves on to the next
            // seat.
            const BidOffer o = b.Offer();
            EXPECT_EQ(o.minBet, c.offers[i].minBet) << c.what << " bid " << i;
            EXPECT_EQ(o.doublePenalty, c.offers[i].doublePenalty) << c.what << " bid " << i;
            EXPECT_EQ(o.forced, c.offers[i].forced) << c.what << " bid " << i;
            // Take reports whether the bid became the highest. A 9 over a 9 returns false, and so
            // does a pass.
            EXPECT_EQ(b.Take(c.bids[i]), bool(c.takes[i])) << c.what << " bid " << i;
        }
        EXPECT_TRUE(b.Done()) << c.what;
        // In the last case even the forced dealer enters 0. Take accepts it without taking the
        // bid, and Bidder falls back to the dealer.
        EXPECT_EQ(b.Bidder(), c.bidder) << c.what;
        // All four seats are checked, so a flag set on the wrong seat fails as well as a missing
        // one.
        for (int s = 0; s < 4; ++s)
            EXPECT_EQ(b.doublePenalty[size_t(s)], bool(c.doublePenalty[size_t(s)]))
                << c.what << " seat " << s;
    }
}

// The allowed list is in ascending order, since the test collects the bids by counting up from 0.
struct AllowCase {
    BidOffer offer;
    std::vector<int> allowed;  // of 0 (pass) and 6 .. 14
};

TEST(DealRules, WhatAnOfferAllows) {
    // At takes the highest bid so far and whether the dealer is asking. After 8 the next bid is at
    // least 9; after 14 an ordinary seat can only pass, while the dealer may still say 14.
    // ForPanel takes the minimum itself, and a minimum of 1 still allows nothing below 6.
    const AllowCase cases[] = {
        {BidOffer::At(0, false), {0, 6, 7, 8, 9, 10, 11, 12, 13, 14}},
        {BidOffer::At(0, true), {6, 7, 8, 9, 10, 11, 12, 13, 14}},
        {BidOffer::At(8, true), {0, 9, 10, 11, 12, 13, 14}},
        {BidOffer::At(13, false), {0, 14}},
        {BidOffer::At(14, false), {0}},
        {BidOffer::At(14, true), {0, 14}},
        {BidOffer::ForPanel(1, true), {6, 7, 8, 9, 10, 11, 12, 13, 14}},
        {BidOffer::ForPanel(14, true), {0, 14}},
    };
    for (const auto& c : cases) {
        std::vector<int> allowed;
        // The range runs past both ends of the real bids, so 1 to 5 and 15 are shown to be
        // refused.
        for (int bid = 0; bid <= 15; ++bid)
            if (c.offer.Allows(bid)) allowed.push_back(bid);
        EXPECT_EQ(allowed, c.allowed) << c.offer.minBet << (c.offer.forced ? " forced" : "");
    }
    EXPECT_EQ(DealRules::ChipAfterDraw(2), 1) << "the chip moves on before the first deal";
    // One seat back from 0 wraps round to 3 instead of giving -1.
    EXPECT_EQ(DealRules::ChipAfterDraw(0), 3);
    // An index of -1 gives the same seat as 0, so the result is still a valid seat.
    EXPECT_EQ(DealRules::ChipAfterDraw(-1), 3);
}

// Here turn is the seat that has just played and out is indexed by seat; seat and trickOver are
// the expected step.
struct TurnCase {
    const char* what;
    int turn, leader;
    std::array<bool, 4> out;
    int seat;
    bool trickOver;
};

TEST(DealRules, TurnOrderAndTheEndOfATrick) {
    // In the fourth case play moves on from seat 2, passes seat 3, which is out, and reaches seat
    // 0. That is the leader, so the trick ends there although the leader is out too. In the fifth
    // case the step starts from the leader's own seat, so seat 2 plays and the trick goes on.
    const TurnCase cases[] = {
        {"the next seat plays", 1, 1, {false, false, false, false}, 2, false},
        {"a dropped-out seat is passed", 1, 1, {false, false, true, false}, 3, false},
        {"back at the leader: the trick is over", 3, 0, {false, false, false, false}, 0, true},
        {"the trick ends at the leader's seat even when the leader is out",
         2,
         0,
         {true, false, false, true},
         0,
         true},
        {"the leader dropped out: the next seat with cards plays first",
         1,
         1,
         {false, true, false, false},
         2,
         false},
        {"everyone out after the leader: round the table to the end",
         0,
         0,
         {false, true, true, true},
         0,
         true},
    };
    for (const auto& c : cases) {
        const DealRules::TurnStep step = DealRules::NextTurn(c.turn, c.leader, c.out);
        EXPECT_EQ(step.seat, c.seat) << c.what;
        EXPECT_EQ(step.trickOver, c.trickOver) << c.what;
    }
}

// The index in trick is the seat, so winner is both a place in the list and a seat number.
struct TrickCase {
    const char* what;
    Suit trumps;
    std::vector<std::string> trick;  // per seat, "" for none
    int winner;
    int pointsA, pointsB;
};

TEST(DealRules, TrickWinnerAndPoints) {
    // With hearts as trumps 5D is a trump too, ranking just under 5H, and each five is worth five
    // points, so the second case gives 10 to side B. In the fourth case KC wins for side A and
    // takes the jack's point, but the point of 2C stays with seat 1's side, hence 1 and 1.
    const TrickCase cases[] = {
        {"an ace in third place beats an earlier king", Suit::Heart, {"KH", "3H", "AH", "4H"}, 2, 1, 0},
        {"the five of trumps beats the other five played first", Suit::Heart, {"5D", "5H", "", ""}, 1, 0, 10},
        {"the five of trumps played first still wins", Suit::Heart, {"5H", "5D", "", ""}, 0, 10, 0},
        {"the two's point stays with the side that played it", Suit::Club, {"KC", "2C", "JC", ""}, 0, 1, 1},
        {"nobody played: no winner, the deal is over", Suit::Spade, {"", "", "", ""}, -1, 0, 0},
        {"ten and jack go to the winner", Suit::Diamond, {"10D", "QD", "JD", "4D"}, 1, 0, 2},
    };
    // Partners sit opposite each other: seats 0 and 2 are side 0, seats 1 and 3 are side 1.
    const std::vector<int> sides = {0, 1, 0, 1};
    for (const auto& c : cases) {
        Cards trick(c.trick);
        const int w = DealRules::TrickWinner(trick.ptrs, c.trumps);
        EXPECT_EQ(w, c.winner) << c.what;
        // The winner may be -1 here, for a trick in which nobody played; both sides then get 0.
        const std::array<int, 2> points = DealRules::TrickPoints(trick.ptrs, w, sides);
        EXPECT_EQ(points[0], c.pointsA) << c.what;
        EXPECT_EQ(points[1], c.pointsB) << c.what;
    }
}

struct DiscardCase {
    const char* what;
    std::vector<std::string> hand;  // per place, "" for an empty place
    std::vector<std::string> hidden;
    bool hiddenToPile;
    std::vector<std::string> shown;
    int refill;
};

TEST(DealRules, DiscardsAndRefill) {
    // Trumps are hearts plus 5D. The first hand has eight, so two must go: the point cards A, J,
    // 10, 2 and both fives stay, and the queen leaves before the king because the lowest goes
    // first. The third hand has KH, 5D, 9H and 2H, which leaves two places to refill.
    const DiscardCase cases[] = {
        {"eight trumps: the non-trump goes unseen, then the queen and the king are shown",
         {"AH", "JH", "10H", "2H", "5H", "5D", "KH", "QH", "3C"},
         {"3C"},
         false,
         {"QH", "KH"},
         0},
        {"no trumps: the hand is emptied, everything face down",
         {"2C", "3D", "4S", "6C", "7C", "8D", "9S", "3S", "4C"},
         {"2C", "3D", "4S", "6C", "7C", "8D", "9S", "3S", "4C"},
         true,
         {},
         6},
        {"four trumps keep; the rest face down; empty places are passed over",
         {"KH", "", "4S", "5D", "9H", "", "JC", "2H", ""},
         {"4S", "JC"},
         true,
         {},
         2},
        {"seven trumps: the non-trumps vanish and the lowest non-point trump is shown",
         {"3H", "AH", "KH", "QH", "JH", "10H", "9H", "8S", "7C"},
         {"8S", "7C"},
         false,
         {"3H"},
         0},
    };
    for (const auto& c : cases) {
        Cards hand(c.hand);
        const DealRules::DiscardPlan plan = DealRules::PlanDiscards(hand.ptrs, Suit::Heart, 0);
        EXPECT_EQ(NamesAt(hand, plan.hidden), c.hidden) << c.what;
        EXPECT_EQ(plan.hiddenToPile, c.hiddenToPile) << c.what;
        EXPECT_EQ(NamesAt(hand, plan.shown), c.shown) << c.what;
        // Only the shown cards are subtracted, because the hidden ones are not trumps and were
        // never in the count.
        const int kept = DealRules::CountTrumps(hand.ptrs, Suit::Heart) - int(plan.shown.size());
        EXPECT_LE(kept, DealRules::kHandCards) << c.what;
        EXPECT_EQ(DealRules::RefillCount(kept), c.refill) << c.what;
    }
}

// In this deck 2H, 5D and JH are the point cards, with 5D counting as a trump. Among the rest AS
// comes first, although 3C and KD were found before it.
TEST(DealRules, DealerFillOrder) {
    // Point cards first in the order found, then the other trumps from the king down, then the rest.
    Cards deck({"3C", "9H", "KD", "2H", "QH", "5D", "4H", "AS", "JH", "KH"});
    // Sorting a copy of the pointers leaves deck.owned in its first order for the second half of
    // the test.
    std::vector<const Card*> order = deck.ptrs;
    DealRules::OrderDealerFill(std::span<const Card*>(order), Suit::Heart);
    std::vector<std::string> names;
    for (const Card* c : order)
        names.push_back(c->name);
    EXPECT_EQ(names, (std::vector<std::string>{"2H", "5D", "JH", "KH", "QH", "9H", "4H", "AS", "3C", "KD"}));
    // The same order on the deck's own records.
    std::vector<CardPtr> shared = deck.owned;
    DealRules::OrderDealerFill(std::span<CardPtr>(shared), Suit::Heart);
    // Compares the card objects themselves, so both overloads must agree on each place and not
    // merely on names.
    for (size_t k = 0; k < shared.size(); ++k)
        EXPECT_EQ(shared[k].get(), order[k]) << k;
}

struct ScoreCase {
    const char* what;
    int taken, bid;
    bool doublePenalty;
    int score;
};

struct OutcomeCase {
    const char* what;
    int totalA, totalB, bidderSide;
    DealRules::Outcome outcome;
};

TEST(DealRules, ScoringOrder) {
    // A bid that is made scores the points taken, not the bid: 11 on a bid of 9 gives 11. A lost
    // one costs the bid whatever was taken, doubled under the penalty to 2 x 14 = 28. The penalty
    // never raises a win, as the last case shows.
    const ScoreCase scores[] = {
        {"bid 9 made with 9", 9, 9, false, 9},
        {"bid 9 made with 11", 11, 9, false, 11},
        {"bid 9 short by one", 8, 9, false, -9},
        {"the dealer's 14 over a 14 lost with 13", 13, 14, true, -28},
        {"the dealer's 14 over a 14 made", 14, 14, true, 14},
    };
    for (const auto& c : scores)
        EXPECT_EQ(DealRules::BidScore(c.taken, c.bid, c.doublePenalty), c.score) << c.what;

    using O = DealRules::Outcome;
    // The target is 62 and reaching it exactly is enough. The bidding side matters only when both
    // totals are there: in the second case side B bid, yet A wins alone with 62 to 40. At 66 to 63
    // B wins as the bidder despite the lower total.
    const OutcomeCase outcomes[] = {
        {"both below the target", 61, 40, 0, O::Running},
        {"A reached it", 62, 40, 1, O::AWins},
        {"B reached it", 20, 70, 0, O::BWins},
        {"both reached it: the bidding side wins", 66, 63, 1, O::BWins},
        {"both reached it, A bid", 63, 66, 0, O::AWins},
        {"negative totals carry on", -30, 10, 0, O::Running},
    };
    for (const auto& c : outcomes)
        EXPECT_EQ(DealRules::GameOutcome(c.totalA, c.totalB, 62, c.bidderSide), c.outcome) << c.what;
    // Once decided, later deals no longer count.
    EXPECT_TRUE(DealRules::CountsTowardTotals(61, 61, 62));
    // One side at the target is enough to stop the count, whichever side it is.
    EXPECT_FALSE(DealRules::CountsTowardTotals(62, 10, 62));
    EXPECT_FALSE(DealRules::CountsTowardTotals(10, 62, 62));
}

}  // namespace
}  // namespace rv
