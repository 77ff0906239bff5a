/*
 * Translates cards to trick-order ranks and back, trims sets of trumps held as bit masks, and
 * plays a deal out on those masks. In a compact deal, Play removes a rank from the hand at turn
 * and Advance moves the turn on, closing the trick when it returns to the leader. Settle then
 * skips seats without trumps, so control comes back either with a seat that can play or with the
 * deal over.
 */
#include "core/TrumpOrder.h"

namespace rv {

int TrumpOrder::RankOf(int face, Suit suit, Suit trump) {
    const bool trumpSuit = suit == trump;
    if (face == 5) {
        if (trumpSuit) return Five;
        return Card::SuitToColor(suit) == Card::SuitToColor(trump) ? OtherFive : -1;
    }
    if (!trumpSuit) return -1;
    switch (face) {
        case 1:
            return Ace;
        case 2:
            return Two;
        case 3:
            return Three;
        case 4:
            return Four;
        default:
            // 6 .. 13 follow the five in order.
            return Six + (face - 6);
    }
}

int TrumpOrder::RankOf(const Card* card, Suit trump) {
    return card ? RankOf(card->face, card->suit, trump) : -1;
}

int TrumpOrder::FaceOf(int rank) {
    switch (rank) {
        case Two:
            return 2;
        case Three:
            return 3;
        case Four:
            return 4;
        case OtherFive:
        case Five:
            return 5;
        case Ace:
            return 1;
        default:
            return 6 + (rank - Six);
    }
}

Suit TrumpOrder::SuitOf(int rank, Suit trump) {
    if (rank != OtherFive) return trump;
    // The other suit of the trump colour: hearts and diamonds, spades and clubs are pairs.
    return Suit(int(trump) ^ 1);
}

int TrumpOrder::PointsIn(Mask m) {
    int sum = 0;
    // Each step clears the lowest set bit, so the loop runs once per point card held.
    for (Mask rest = m & kPointRanks; rest; rest &= Mask(rest - 1))
        sum += Points(Lowest(rest));
    return sum;
}

TrumpOrder::Mask TrumpOrder::CutToSix(Mask trumps) {
    while (Count(trumps) > 6) {
        const Mask plain = trumps & Mask(~kPointRanks);
        // There are just six point ranks, so a set of more than six trumps has a plain one to
        // drop; the break keeps the loop finite in any case.
        if (!plain) break;
        trumps &= Mask(~Bit(Lowest(plain)));
    }
    return trumps;
}

TrumpOrder::Mask TrumpOrder::DealerKeeps(Mask trumps) {
    Mask kept = trumps & kPointRanks;
    for (Mask plain = trumps & Mask(~kPointRanks); plain && Count(kept) < 6;) {
        const int top = Highest(plain);
        kept |= Bit(top);
        plain &= Mask(~Bit(top));
    }
    return kept;
}

// ---- compact deal -----------------------------------------------------------------------------------

CompactDeal CompactDeal::Start(const std::array<TrumpOrder::Mask, 4>& hands, int leader) {
    CompactDeal d;
    d.hands = hands;
    d.leader = d.turn = leader;
    d.Settle();
    return d;
}

int CompactDeal::BestSeat() const {
    // Starting at -1 keeps seats that played nothing from winning, while the two, rank 0, still
    // can.
    int best = -1, seat = -1;
    for (int s = 0; s < 4; ++s)
        if (trick[size_t(s)] > best) {
            best = trick[size_t(s)];
            seat = s;
        }
    return seat;
}

int CompactDeal::BestRank() const {
    const int seat = BestSeat();
    return seat < 0 ? -1 : trick[size_t(seat)];
}

void CompactDeal::EndTrick() {
    const int winner = BestSeat();
    // A full round without a card ends the deal.
    if (winner < 0) {
        over = true;
        return;
    }
    for (int s = 0; s < 4; ++s) {
        const int r = trick[size_t(s)];
        if (r < 0) continue;
        // Seat parity picks the partnership. If seat 1 plays the two and seat 2 wins, points[1]
        // gets the two's point and points[0] gets the rest.
        points[size_t((TrumpOrder::PointToWinner(r) ? winner : s) % 2)] += TrumpOrder::Points(r);
    }
    trick = {-1, -1, -1, -1};
    leader = turn = winner;
}

void CompactDeal::Advance() {
    turn = (turn + 1) % 4;
    if (turn == leader) EndTrick();
}

void CompactDeal::Settle() {
    // This ends even with four empty hands: the current trick is closed, then a round without
    // cards sets `over`.
    while (!over && !hands[size_t(turn)])
        Advance();
}

// The rank must be in the hand of the seat at turn; this is not checked here.
void CompactDeal::Play(int rank) {
    hands[size_t(turn)] &= TrumpOrder::Mask(~TrumpOrder::Bit(rank));
    trick[size_t(turn)] = int8_t(rank);
    Advance();
    Settle();
}

}  // namespace rv
