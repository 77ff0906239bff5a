// A compact form of one deal's trumps for fast rules-only play (a bot's playouts): each of the fourteen
// trumps has a rank in trick order, from the two (0) to the ace (13), and a set of trumps is a 14-bit mask
// of ranks. The trick winner is the highest rank, the points and who scores them follow from the rank, and
// the cut of a hand to six trumps and the dealer's keep work on masks, all as DealRules has them (the tests
// hold the two side by side). Pure: any thread.
#pragma once

#include <array>
#include <bit>
#include <cstdint>

#include "core/Card.h"

namespace rv {

struct TrumpOrder {
    using Mask = uint16_t;
    static constexpr int kTrumps = 14;
    static constexpr Mask kAll = (1u << kTrumps) - 1;

    // Ranks in trick order. Of the two fives, the five of the trump suit beats the other one.
    enum Rank : int {
        Two = 0,
        Three,
        Four,
        OtherFive,
        Five,
        Six,
        Seven,
        Eight,
        Nine,
        Ten,
        Jack,
        Queen,
        King,
        Ace,
    };

    // The rank of a card when `trump` is trumps; -1 for a non-trump or none.
    static int RankOf(const Card* card, Suit trump);
    static int RankOf(int face, Suit suit, Suit trump);
    // The card a rank stands for.
    static int FaceOf(int rank);
    static Suit SuitOf(int rank, Suit trump);
    static int PackPositionOf(int rank, Suit trump) {
        return Card::PackPosition(SuitOf(rank, trump), FaceOf(rank));
    }

    // Points of a rank, and whether they go to the trick's winner (the two's point stays with its player).
    static int Points(int rank) { return kPoints[size_t(rank)]; }
    static bool PointToWinner(int rank) { return rank != Two; }
    static constexpr Mask kPointRanks =
        (1u << Two) | (1u << OtherFive) | (1u << Five) | (1u << Ten) | (1u << Jack) | (1u << Ace);

    static Mask Bit(int rank) { return Mask(1u << rank); }
    static int Count(Mask m) { return std::popcount(unsigned(m)); }
    static int Highest(Mask m) { return m ? int(std::bit_width(unsigned(m))) - 1 : -1; }
    static int Lowest(Mask m) { return m ? std::countr_zero(unsigned(m)) : -1; }
    static int PointsIn(Mask m);

    // The trumps a hand keeps when trumps are named: all of them up to six; above six the lowest non-point
    // trumps go (face up) until six remain.
    static Mask CutToSix(Mask trumps);
    // The dealer's six from the trumps of the whole rest of the deck: every point card, then the highest
    // other trumps. The trumps beyond those are left face up on the dealer's pile (nine at most, which every
    // deal's fourteen trumps stay within).
    static Mask DealerKeeps(Mask trumps);

private:
    static constexpr std::array<int, kTrumps> kPoints{1, 0, 0, 5, 5, 0, 0, 0, 0, 1, 1, 0, 0, 1};
};

// One deal's play in compact form: four hands of trumps, the trick being played, the turn and the points.
// A seat whose turn comes without a trump drops out; a trick ends when the turn is back at its leader's seat;
// the trick's winner leads the next one; the deal ends with a trick that nobody played in.
struct CompactDeal {
    std::array<TrumpOrder::Mask, 4> hands{};
    std::array<int8_t, 4> trick{-1, -1, -1, -1};  // the rank each seat played in this trick, -1: none
    int leader = 0;
    int turn = 0;
    std::array<int, 2> points{};  // partnership A (seats 0, 2) and B
    bool over = false;

    // A deal whose first trick `leader` leads.
    static CompactDeal Start(const std::array<TrumpOrder::Mask, 4>& hands, int leader);
    // Drops out every seat whose turn comes without a trump (ending tricks and the deal on the way), so that
    // `turn` is a seat that must play, unless the deal is over.
    void Settle();
    // The seat at turn plays `rank` from its hand, then the deal settles.
    void Play(int rank);
    // The best rank in the trick so far and its seat (-1, -1 when none).
    int BestRank() const;
    int BestSeat() const;

private:
    void Advance();
    void EndTrick();
};

}  // namespace rv
