/*
 * Feeds the expert search: TableMemory collects what the controller and the dealer report,
 * ViewForPlay and ViewForBid join it with the table data, and the decisions pass those views to
 * the search and turn its answer into a hand index, a bid or a suit. The memory counts only while
 * its dealer is the dealer of the table being read; otherwise the view keeps its defaults.
 * ExpertAI registers the memory as an observer and counts the hands for it, so it has to be
 * attached before a deal starts for the memory to be complete.
 */
#include "singleplayer/ExpertAI.h"

#include <algorithm>

#include "core/BaseGameController.h"
#include "core/BasePlayer.h"
#include "core/CardDealer.h"
#include "core/CardHand.h"

namespace rv {

// ---- memory of the table ----------------------------------------------------------------------------

void ExpertBot::TableMemory::OnDealer(int seat) {
    // The reset clears the whole deal, but the pointer to the hand counter belongs to the
    // component and must outlive it, or OnDiscard could not count.
    const HandCounts* counts = hands;
    *this = TableMemory();
    hands = counts;
    dealer = seat;
    bidding = Bidding::StartedBy(seat);
}

void ExpertBot::TableMemory::OnBid(int seat, int bid, bool) {
    // Bids are taken only in turn: one reported before the dealer is known, after the bidding is
    // done or for another seat is dropped.
    if (dealer < 0 || bidding.Done() || bidding.Seat() != seat) return;
    // Read before Take, which moves the bidding on; afterwards the offer would no longer be this
    // seat's.
    offered[size_t(seat)] = bidding.Offer().minBet;
    bidding.Take(bid);
}

void ExpertBot::TableMemory::OnDiscard(int seat, const std::vector<CardPtr>& hidden,
                                       const std::vector<CardPtr>& shown) {
    (void)hidden;  // face down: only how many, which the hand's count shows
    if (seat < 0 || seat >= DealRules::kSeats) return;
    // Counts the hand at the moment of the report, so the report must come after the discards left
    // the hand and before the refill reached it. A count of -1 means unknown, and the sampler
    // treats it so.
    if (hands) kept[size_t(seat)] = hands->CardsHeld(seat);
    for (const CardPtr& c : shown)
        surplus.push_back(c->PackPosition());
}

void ExpertBot::TableMemory::OnRefill(int seat, const std::vector<CardPtr>& cards) {
    // Face down to everybody but their holder: only how many.
    if (seat >= 0 && seat < DealRules::kSeats) refill[size_t(seat)] = int(cards.size());
}

void ExpertBot::TableMemory::OnDealerFill(int seat, const std::vector<CardPtr>& kept,
                                          const std::vector<CardPtr>& shown) {
    (void)seat, (void)kept;  // the dealer's six are face down
    for (const CardPtr& c : shown)
        dealerLeft.push_back(c->PackPosition());
}

// ---- views ------------------------------------------------------------------------------------------

PlayView ExpertBot::ViewForPlay(const TableView& table, int me) const {
    PlayView v;
    const Suit trump = table.trump;
    v.me = me;
    v.trump = trump;
    v.dealer = table.dealer;
    if (table.bidder >= 0) {
        v.bidder = table.bidder;
        v.bid = table.bid;
        v.doublePenalty = table.doublePenalty;
    }
    for (const Card* c : table.hands[size_t(me)]) {
        // Cards with a negative rank are left out, so the mask holds trumps only.
        const int r = TrumpOrder::RankOf(c, trump);
        if (r >= 0) v.hand |= TrumpOrder::Bit(r);
    }
    // The table: every card played so far lies face up, trick k at place k of its seat's pile.
    const int current = table.trick;
    // Partners sit opposite each other: seats 0 and 2 are side 0, seats 1 and 3 are side 1.
    static constexpr std::array<int, 4> kSides{0, 1, 0, 1};
    // Replays the deal from the piles. Finished tricks are scored again from their cards, so the
    // points need no other source; the trick in progress goes into v.trick as well.
    for (int t = 0; t <= current; ++t) {
        std::array<const Card*, 4> trick{};
        for (int s = 0; s < DealRules::kSeats; ++s) {
            trick[size_t(s)] = table.PlayedIn(s, t);
            const int r = TrumpOrder::RankOf(trick[size_t(s)], trump);
            if (r < 0) continue;
            v.played[size_t(s)] |= TrumpOrder::Bit(r);
            if (t == current) v.trick[size_t(s)] = int8_t(r);
        }
        // The trick in progress has no winner yet, so it must not reach the scoring.
        if (t == current) break;
        const int winner = DealRules::TrickWinner(trick, trump);
        const auto points = DealRules::TrickPoints(trick, winner, kSides);
        v.points[0] += points[0];
        v.points[1] += points[1];
    }
    for (int s = 0; s < DealRules::kSeats; ++s) {
        const TableView::Places hand = table.hands[size_t(s)];
        v.out[size_t(s)] = table.out[size_t(s)];
        // Only the number of filled places is taken from the hands, never which cards they hold.
        v.handCards[size_t(s)] =
            int(std::count_if(hand.begin(), hand.end(), [](const Card* c) { return c; }));
    }
    v.leader = table.leader;

    // What was shown before the play.
    if (memory.dealer == v.dealer) {
        v.kept = memory.kept;
        v.refill = memory.refill;
        v.bids = memory.bidding.bids;
        v.offered = memory.offered;
        for (int p : memory.surplus) {
            // Undoes the pack position: position 0 is face 1 of suit 0, and the suit goes up by
            // one after each kFacesPerSuit positions.
            const int r =
                TrumpOrder::RankOf(p % Card::kFacesPerSuit + 1, Suit(p / Card::kFacesPerSuit), trump);
            if (r < 0) continue;
            v.gone |= TrumpOrder::Bit(r);
            // Only trumps are counted; the sampler adds them to the kept ones to learn how many
            // trumps the deal gave out.
            ++v.surplusShown;
        }
        for (int p : memory.dealerLeft) {
            const int r =
                TrumpOrder::RankOf(p % Card::kFacesPerSuit + 1, Suit(p / Card::kFacesPerSuit), trump);
            if (r < 0) continue;
            v.gone |= TrumpOrder::Bit(r);
            // The highest rank left face up limits which plain trumps the dealer can still hold.
            v.dealerLeftBest = std::max(v.dealerLeftBest, r);
        }
    }
    return v;
}

BidView ExpertBot::ViewForBid(int minBet, bool isDealer, const BidSeat& seat) const {
    BidView v;
    v.me = seat.seat;
    v.dealer = seat.dealer;
    for (const Card* c : seat.hand)
        if (c) v.hand.push_back(c->PackPosition());
    v.offer = BidOffer::ForPanel(minBet, isDealer);
    if (memory.dealer == v.dealer) {
        v.bids = memory.bidding.bids;
        v.offered = memory.offered;
        v.highestSeat = memory.bidding.highestSeat;
        // Replaces the panel's value once the bidding is known: the double penalty is on offer
        // only to the dealer, and only over a bid that is already the highest possible.
        v.offer.doublePenalty = isDealer && memory.bidding.highest == DealRules::kMaxBid;
    }
    return v;
}

// ---- decisions --------------------------------------------------------------------------------------

void ExpertBot::AnalyzeCardInHandForBet(int minBet, bool isDealerBet, int& currentBet, int& suit,
                                        const BidSeat& seat) {
    const ExpertBid bid = ChooseExpertBid(ViewForBid(minBet, isDealerBet, seat), settings);
    currentBet = bid.bet;
    suit = bid.suit;
}

int ExpertBot::ChooseTrump(const BidSeat& seat, int suitFromBid) {
    // Below the lowest real bid there is nothing to score a suit against, so the earlier suit
    // stands.
    if (seat.bet < DealRules::kMinBid) return suitFromBid;
    BidView view = ViewForBid(seat.bet, seat.isDealer, seat);
    // The seat's actual penalty, not the one the panel would offer; it also goes into the hash
    // that seeds the search.
    view.offer.doublePenalty = seat.doublePenalty;
    return ChooseExpertTrump(view, seat.bet, seat.doublePenalty, settings);
}

int ExpertBot::ChooseCard(const TableView& table, int me, int) {
    const int rank = ChooseExpertCard(ViewForPlay(table, me), settings);
    if (rank < 0) return kNone;
    const TableView::Places hand = table.hands[size_t(me)];
    // The search answers with a trump rank. A rank names one card of the trump set, so the first
    // match is the card.
    for (size_t k = 0; k < hand.size(); ++k)
        if (TrumpOrder::RankOf(hand[k], table.trump) == rank) return int(k);
    return kNone;
}

// ---- the component ----------------------------------------------------------------------------------

void ExpertAI::Start() {
    Attach();
}

// Runs before every decision and may be repeated: comparing the stored pointers adds the memory
// once to each controller or dealer, and again when a new one has taken its place.
void ExpertAI::Attach() {
    bot_.memory.hands = this;
    if (BaseGameController::Current && controller_ != BaseGameController::Current) {
        controller_ = BaseGameController::Current;
        controller_->observers.Add(&bot_.memory);
    }
    if (CardDealer::Instance && dealer_ != CardDealer::Instance) {
        dealer_ = CardDealer::Instance;
        dealer_->observers.Add(&bot_.memory);
    }
}

void ExpertAI::OnDestroy() {
    // Only while they are still alive: a table scene may take them down first.
    if (controller_ && controller_ == BaseGameController::Current)
        controller_->observers.Remove(&bot_.memory);
    if (dealer_ && dealer_ == CardDealer::Instance) dealer_->observers.Remove(&bot_.memory);
    controller_ = nullptr;
    dealer_ = nullptr;
}

// A bot that joins late starts listening here; reports made before that are not heard, and the
// views then fall back on their defaults.
BaseBot& ExpertAI::Decisions() {
    Attach();
    return bot_;
}

int ExpertAI::CardsHeld(int seat) const {
    const BaseGameController* game = BaseGameController::Current;
    if (!game || seat < 0 || size_t(seat) >= game->BasePlayers.size()) return -1;
    const BasePlayer* p = game->BasePlayers[size_t(seat)];
    return p && p->Hand ? p->Hand->TotalCardsCount() : -1;
}

PlayView ExpertAI::ViewForPlay(const BasePlayer* player) {
    const BaseGameController* game = BaseGameController::Current;
    // The views and the search index four seats, so a table of any other size gets an empty view.
    if (!game || game->BasePlayers.size() != size_t(DealRules::kSeats)) return {};
    return bot_.ViewForPlay(ReadTable(player), GetBotIndex(player));
}

BidView ExpertAI::ViewForBid(int minBet, bool isDealer, const BasePlayer* player) {
    return bot_.ViewForBid(minBet, isDealer, ReadBidSeat(player));
}

}  // namespace rv
