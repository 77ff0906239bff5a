#include "singleplayer/ExpertAI.h"

#include <algorithm>

#include "core/BaseGameController.h"
#include "core/BasePlayer.h"
#include "core/CardDealer.h"
#include "core/CardHand.h"
#include "core/CardVisibility.h"

namespace rv {

// ---- memory of the table ----------------------------------------------------------------------------

void ExpertAI::TableMemory::OnDealer(int seat) {
    *this = TableMemory();
    dealer = seat;
    bidding = Bidding::StartedBy(seat);
}

void ExpertAI::TableMemory::OnBid(int seat, int bid, bool) {
    if (dealer < 0 || bidding.Done() || bidding.Seat() != seat) return;
    offered[size_t(seat)] = bidding.Offer().minBet;
    bidding.Take(bid);
}

void ExpertAI::TableMemory::OnDiscard(int seat, const std::vector<CardPtr>& hidden,
                                      const std::vector<CardPtr>& shown) {
    (void)hidden;  // face down: only how many, which the hand's count shows
    if (seat < 0 || seat >= DealRules::kSeats) return;
    const BaseGameController* game = BaseGameController::Current;
    if (game && size_t(seat) < game->BasePlayers.size() && game->BasePlayers[size_t(seat)]->Hand)
        kept[size_t(seat)] = game->BasePlayers[size_t(seat)]->Hand->TotalCardsCount();
    for (const CardPtr& c : shown)
        surplus.push_back(c->PackPosition());
}

void ExpertAI::TableMemory::OnRefill(int seat, const std::vector<CardPtr>& cards) {
    // Face down to everybody but their holder: only how many.
    if (seat >= 0 && seat < DealRules::kSeats) refill[size_t(seat)] = int(cards.size());
}

void ExpertAI::TableMemory::OnDealerFill(int seat, const std::vector<CardPtr>& kept,
                                         const std::vector<CardPtr>& shown) {
    (void)seat, (void)kept;  // the dealer's six are face down
    // Every seat sees the trumps left on the pile; the user, as dealer, the other cards too (its own).
    for (const CardPtr& c : shown)
        if (DealRules::IsTrump(c.get(), BaseGameController::BetSuit)) dealerLeft.push_back(c->PackPosition());
}

// ---- the component ----------------------------------------------------------------------------------

void ExpertAI::Start() {
    Attach();
}

void ExpertAI::Attach() {
    if (BaseGameController::Current && controller_ != BaseGameController::Current) {
        controller_ = BaseGameController::Current;
        controller_->observers.Add(&memory);
    }
    if (CardDealer::Instance && dealer_ != CardDealer::Instance) {
        dealer_ = CardDealer::Instance;
        dealer_->observers.Add(&memory);
    }
}

void ExpertAI::OnDestroy() {
    // Only while they are still alive: a table scene may take them down first.
    if (controller_ && controller_ == BaseGameController::Current) controller_->observers.Remove(&memory);
    if (dealer_ && dealer_ == CardDealer::Instance) dealer_->observers.Remove(&memory);
    controller_ = nullptr;
    dealer_ = nullptr;
}

namespace {

int SeatOf(const BaseGameController& game, const BasePlayer* player) {
    for (size_t i = 0; i < game.BasePlayers.size(); ++i)
        if (game.BasePlayers[i] == player) return int(i);
    return -1;
}

const Card* PlayedIn(const BasePlayer* seat, int trick) {
    if (!seat || !seat->Played || trick < 0 || size_t(trick) >= seat->Played->hand.size()) return nullptr;
    return seat->Played->hand[size_t(trick)]->card.get();
}

}  // namespace

PlayView ExpertAI::ViewForPlay(const BasePlayer* player) const {
    PlayView v;
    const BaseGameController* game = BaseGameController::Current;
    if (!game || game->BasePlayers.size() != size_t(DealRules::kSeats)) return v;
    const Suit trump = BaseGameController::BetSuit;
    v.me = std::max(0, SeatOf(*game, player));
    v.trump = trump;
    v.dealer = game->Chip;
    if (const BasePlayer* bidder = BaseGameController::HighestBetPlayer) {
        v.bidder = std::max(0, SeatOf(*game, bidder));
        v.bid = bidder->Bet;
        v.doublePenalty = bidder->DoublePenalty;
    }
    for (const CardPtr& c : player->Hand->Cards()) {
        const int r = TrumpOrder::RankOf(c.get(), trump);
        if (r >= 0) v.hand |= TrumpOrder::Bit(r);
    }
    // The table: every card played so far lies face up, trick k at place k of its seat's pile.
    const int current = game->TurnCounter;
    static constexpr std::array<int, 4> kSides{0, 1, 0, 1};
    for (int t = 0; t <= current; ++t) {
        std::array<const Card*, 4> trick{};
        for (int s = 0; s < DealRules::kSeats; ++s) {
            trick[size_t(s)] = PlayedIn(game->BasePlayers[size_t(s)], t);
            const int r = TrumpOrder::RankOf(trick[size_t(s)], trump);
            if (r < 0) continue;
            v.played[size_t(s)] |= TrumpOrder::Bit(r);
            if (t == current) v.trick[size_t(s)] = int8_t(r);
        }
        if (t == current) break;
        const int winner = DealRules::TrickWinner(trick, trump);
        const auto points = DealRules::TrickPoints(trick, winner, kSides);
        v.points[0] += points[0];
        v.points[1] += points[1];
    }
    for (int s = 0; s < DealRules::kSeats; ++s) {
        const BasePlayer* seat = game->BasePlayers[size_t(s)];
        v.out[size_t(s)] = seat->IsEmptyHand;
        v.handCards[size_t(s)] = seat->Hand ? seat->Hand->TotalCardsCount() : 0;
    }
    v.leader = game->PrevTurnPlayerIndex;

    // What was shown before the play.
    if (memory.dealer == v.dealer) {
        v.kept = memory.kept;
        v.refill = memory.refill;
        v.bids = memory.bidding.bids;
        v.offered = memory.offered;
        for (int p : memory.surplus) {
            const int r =
                TrumpOrder::RankOf(p % Card::kFacesPerSuit + 1, Suit(p / Card::kFacesPerSuit), trump);
            if (r < 0) continue;
            v.gone |= TrumpOrder::Bit(r);
            ++v.surplusShown;
        }
        for (int p : memory.dealerLeft) {
            const int r =
                TrumpOrder::RankOf(p % Card::kFacesPerSuit + 1, Suit(p / Card::kFacesPerSuit), trump);
            if (r < 0) continue;
            v.gone |= TrumpOrder::Bit(r);
            v.dealerLeftBest = std::max(v.dealerLeftBest, r);
        }
    }
    return v;
}

BidView ExpertAI::ViewForBid(int minBet, bool isDealer, const BasePlayer* player) const {
    BidView v;
    const BaseGameController* game = BaseGameController::Current;
    if (game) {
        v.me = std::max(0, SeatOf(*game, player));
        v.dealer = game->Chip;
    }
    for (const CardPtr& c : player->Hand->Cards())
        v.hand.push_back(c->PackPosition());
    v.offer = BidOffer::ForPanel(minBet, isDealer);
    if (memory.dealer == v.dealer) {
        v.bids = memory.bidding.bids;
        v.offered = memory.offered;
        v.highestSeat = memory.bidding.highestSeat;
        v.offer.doublePenalty = isDealer && memory.bidding.highest == DealRules::kMaxBid;
    }
    return v;
}

void ExpertAI::AnalyzeCardInHandForBet(int minBet, bool isDealerBet, int& currentBet, int& suit,
                                       const BasePlayer* player) {
    Attach();
    currentBet = 0;
    suit = -1;
    if (!player || !player->Hand) return;
    const ExpertBid bid = ChooseExpertBid(ViewForBid(minBet, isDealerBet, player), settings);
    currentBet = bid.bet;
    suit = bid.suit;
}

int ExpertAI::ChooseTrump(const BasePlayer* player, int suitFromBid) {
    Attach();
    if (!player || !player->Hand || player->Bet < DealRules::kMinBid) return suitFromBid;
    BidView view = ViewForBid(player->Bet, player->IsDealer, player);
    view.offer.doublePenalty = player->DoublePenalty;
    return ChooseExpertTrump(view, player->Bet, player->DoublePenalty, settings);
}

CardVisibility* ExpertAI::ChooseCard(BasePlayer* player, int) {
    Attach();
    if (!player || !player->Hand) return nullptr;
    const int rank = ChooseExpertCard(ViewForPlay(player), settings);
    if (rank < 0) return nullptr;
    for (CardVisibility* place : player->Hand->hand)
        if (TrumpOrder::RankOf(place->card.get(), BaseGameController::BetSuit) == rank) return place;
    return nullptr;
}

void ExpertAI::MakeTurn(BasePlayer* player, int levelAi) {
    StartPlay(player, -1, ChooseCard(player, levelAi));
}

}  // namespace rv
