#include "core/DealRules.h"

#include <algorithm>
#include <utility>

namespace rv {

namespace {
const Card* Ptr(const Card* card) {
    return card;
}
const Card* Ptr(const CardPtr& card) {
    return card.get();
}
}  // namespace

std::array<int, DealRules::kSeats> DealRules::SeatsFrom(int first) {
    std::array<int, kSeats> seats{};
    for (int i = 0; i < kSeats; ++i)
        seats[size_t(i)] = (first + i) % kSeats;
    return seats;
}

int DealRules::ChipAfterDraw(int drawWinner) {
    return ((drawWinner < 0 ? 0 : drawWinner) + kSeats - 1) % kSeats;
}

int DealRules::CountTrumps(std::span<const Card* const> cards, Suit trump) {
    return int(
        std::count_if(cards.begin(), cards.end(), [trump](const Card* c) { return IsTrump(c, trump); }));
}

int DealRules::TrickWinner(std::span<const Card* const> trick, Suit trump) {
    int winner = -1;
    const Card* best = nullptr;
    for (size_t i = 0; i < trick.size(); ++i) {
        const Card* card = trick[i];
        if (!card) continue;
        // Only one ace can be in a trick, and it beats everything.
        if (card->face == 1) return int(i);
        if (!best || card->face > best->face) {
            best = card;
            winner = int(i);
        } else if (card->face == best->face && card->suit == trump) {
            // Equal faces are the two fives: the five of the trump suit wins whichever came first.
            best = card;
            winner = int(i);
        }
    }
    return winner;
}

std::array<int, 2> DealRules::TrickPoints(std::span<const Card* const> trick, int winner,
                                          std::span<const int> sides) {
    std::array<int, 2> points{};
    if (winner < 0) return points;
    for (size_t i = 0; i < trick.size(); ++i) {
        const CardPoints p = PointsOf(trick[i]);
        points[size_t(sides[p.toWinner ? size_t(winner) : i])] += p.points;
    }
    return points;
}

DealRules::TurnStep DealRules::NextTurn(int turn, int leader, const std::array<bool, kSeats>& out) {
    int seat = turn;
    for (;;) {
        seat = NextSeat(seat);
        // The trick ends when the turn is back at its leader's seat, even if the leader dropped out.
        if (seat == leader) return {seat, true};
        if (!out[size_t(seat)]) return {seat, false};
    }
}

DealRules::DiscardPlan DealRules::PlanDiscards(std::span<const Card* const> places, Suit trump,
                                               int minLeftCards) {
    DiscardPlan plan;
    std::vector<const Card*> hand(places.begin(), places.end());
    const int trumps = CountTrumps(hand, trump);

    // Non-trumps go. With six trumps or fewer they lie face down on the pile; with more they vanish unseen,
    // so that turning the pile face up shows only the surplus trumps.
    plan.hiddenToPile = trumps <= kHandCards;
    int left = int(hand.size());
    for (size_t k = 0; k < hand.size(); ++k) {
        if (!hand[k] || IsTrump(hand[k], trump)) continue;
        plan.hidden.push_back(int(k));
        hand[k] = nullptr;
        --left;
        if (left <= minLeftCards) break;
    }

    // Above six trumps the lowest non-point trumps are laid face up, one per pass, until six remain.
    static constexpr int kSurplusOrder[] = {3, 4, 6, 7, 8, 9, 12, 13};
    const int remaining = CountTrumps(hand, trump);
    for (int pass = 0; pass < remaining - kHandCards; ++pass) {
        int found = -1;
        for (int face : kSurplusOrder) {
            for (int k = int(hand.size()) - 1; k >= 0 && found < 0; --k)
                if (hand[size_t(k)] && hand[size_t(k)]->face == face) found = k;
            if (found >= 0) break;
        }
        if (found < 0) continue;
        plan.shown.push_back(found);
        hand[size_t(found)] = nullptr;
    }
    return plan;
}

int DealRules::RefillCount(int trumpsHeld) {
    return std::max(0, kHandCards - trumpsHeld);
}

template <class C>
void DealRules::OrderDealerFill(std::span<C> deck, Suit trump) {
    for (size_t p = 0; p + 1 < deck.size(); ++p) {
        if (IsPointCard(Ptr(deck[p]), trump)) continue;
        for (size_t q = p + 1; q < deck.size(); ++q) {
            const Card* a = Ptr(deck[p]);
            const Card* b = Ptr(deck[q]);
            const bool aTrump = IsTrump(a, trump), bTrump = IsTrump(b, trump);
            if (IsPointCard(b, trump) || (!aTrump && bTrump) || (aTrump && bTrump && b->face > a->face)) {
                std::swap(deck[p], deck[q]);
                if (IsPointCard(Ptr(deck[p]), trump)) break;
            }
        }
    }
}

template void DealRules::OrderDealerFill<CardPtr>(std::span<CardPtr>, Suit);
template void DealRules::OrderDealerFill<const Card*>(std::span<const Card*>, Suit);

int DealRules::BidScore(int taken, int bid, bool doublePenalty) {
    if (taken >= bid) return taken;
    return doublePenalty ? -2 * bid : -bid;
}

bool DealRules::CountsTowardTotals(int totalA, int totalB, int target) {
    return totalA < target && totalB < target;
}

DealRules::Outcome DealRules::GameOutcome(int totalA, int totalB, int target, int bidderSide) {
    if (totalA < target && totalB < target) return Outcome::Running;
    bool aWins;
    if (totalA >= target && totalB < target) {
        aWins = true;
    } else if (totalB >= target && totalA < target) {
        aWins = false;
    } else {
        // Both reached the target in the same deal: the bidding side of that deal wins.
        aWins = bidderSide >= 0 ? bidderSide == 0 : totalA >= totalB;
    }
    return aWins ? Outcome::AWins : Outcome::BWins;
}

// ---- bidding ----------------------------------------------------------------------------------------

BidOffer BidOffer::At(int highest, bool dealer) {
    BidOffer offer;
    offer.minBet = highest + 1;
    if (offer.minBet > DealRules::kMaxBid && dealer) {
        // The dealer may take over a bid of 14 by bidding 14 too.
        offer.minBet = DealRules::kMaxBid;
        offer.doublePenalty = true;
    }
    offer.forced = offer.minBet < DealRules::kMinBid && dealer;
    return offer;
}

BidOffer BidOffer::ForPanel(int minBet, bool dealer) {
    BidOffer offer;
    offer.minBet = minBet;
    offer.forced = minBet < DealRules::kMinBid && dealer;
    return offer;
}

bool BidOffer::Allows(int bid) const {
    if (bid == DealRules::kPass) return !forced;
    return bid >= DealRules::kMinBid && bid <= DealRules::kMaxBid && bid >= minBet;
}

Bidding Bidding::StartedBy(int dealer) {
    Bidding b;
    b.dealer = dealer;
    return b;
}

bool Bidding::Take(int bid) {
    const int seat = Seat();
    const BidOffer offer = Offer();
    bids[size_t(seat)] = bid;
    doublePenalty[size_t(seat)] = bid == DealRules::kMaxBid && offer.doublePenalty;
    ++taken;
    // Only a higher bid takes the bid; an equal one does not, except the dealer's 14 over a 14.
    if (bid > highest || (bid == DealRules::kMaxBid && offer.doublePenalty)) {
        highest = bid;
        highestSeat = seat;
        return true;
    }
    return false;
}

int Bidding::Bidder() const {
    return highest < DealRules::kMinBid ? dealer : highestSeat;
}

}  // namespace rv
