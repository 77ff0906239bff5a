/*
 * Plays complete four-seat games with bots in every seat and no scene, reporting each event to
 * `observers`. Play draws for the dealer, then repeats Deal until the totals decide the game. A
 * deal runs in a fixed order, because each step reads what the one before left in the shared
 * fields: the auction sets bidder_, naming sets trump_, discarding and refilling shape the hands
 * by that suit, and the tricks fill score_ for EndDeal. Cards are plain pointers into pack_, which
 * owns them throughout. RunRulesOnly plays the requested number of games on one table and returns
 * their statistics.
 */
#include "singleplayer/RulesOnlyGame.h"

#include <algorithm>

#include "core/CardDeck.h"
#include "core/CardHand.h"
#include "core/DealRules.h"
#include "core/PseudoRandom.h"
#include "singleplayer/GameLog.h"
#include "singleplayer/SeatAutomation.h"
#include "singleplayer/Simulation.h"

namespace rv {

// ---- a seat -----------------------------------------------------------------------------------------

void RulesOnlyGame::Seat::Take(const Card* card) {
    // Null cards are skipped, so an empty deck or a gap in a copied hand can be passed straight
    // in. Receiving a card also brings the seat back into play.
    if (!card || cards >= kPlaces) return;
    hand[size_t(cards++)] = card;
    out = false;
}

void RulesOnlyGame::Seat::Lay(const Card* card) {
    if (card && piled < kPlaces) pile[size_t(piled++)] = card;
}

// `place` must be below `cards`. Removing place 1 of 4 moves places 2 and 3 down to 1 and 2, then
// clears place 3.
const Card* RulesOnlyGame::Seat::Remove(int place) {
    const Card* card = hand[size_t(place)];
    // The order of the rest stays; packing it changes nothing that anybody reads.
    std::copy(hand.begin() + place + 1, hand.begin() + cards, hand.begin() + place);
    hand[size_t(--cards)] = nullptr;
    return card;
}

// Leaves `out` alone, because PlayTricks empties the hand of a seat it has just marked as out.
void RulesOnlyGame::Seat::EmptyHand() {
    hand = {};
    cards = 0;
}

// ---- the table --------------------------------------------------------------------------------------

RulesOnlyGame::RulesOnlyGame(const std::array<AILevel, 4>& levels, const ExpertSettings& expert)
    : levels_(levels), expertSettings_(expert), pack_(MakePack()) {
    for (int s = 0; s < 4; ++s)
        seats_[size_t(s)].level = levels[size_t(s)];
}

// Seats of the same level share one bot object, so whatever a bot stores in its fields is
// overwritten by the next seat of that level. Play must have created bots_ first.
BaseBot& RulesOnlyGame::BotFor(AILevel level) {
    switch (level) {
        case AILevel::Easy:
            return bots_->easy;
        case AILevel::Medium:
            return bots_->medium;
        case AILevel::Hard:
            return bots_->hard;
        case AILevel::Expert:
            return bots_->expert;
    }
    return bots_->medium;
}

AILevel RulesOnlyGame::LevelOf(int seat) const {
    return levels_[size_t(seat)];
}

int RulesOnlyGame::CardsHeld(int seat) const {
    return seats_[size_t(seat)].cards;
}

// Refills the one shared view_, so the returned reference shows the state at the latest call.
// Before a bidder is known, the bid reads as 0 without a double penalty.
const TableView& RulesOnlyGame::View() {
    view_.trump = trump_;
    view_.dealer = chip_;
    view_.bidder = bidder_;
    view_.bid = bidder_ >= 0 ? seats_[size_t(bidder_)].bet : 0;
    view_.doublePenalty = bidder_ >= 0 && seats_[size_t(bidder_)].doublePenalty;
    view_.trick = trick_;
    view_.leader = leader_;
    for (size_t s = 0; s < seats_.size(); ++s) {
        view_.hands[s] = seats_[s].Hand();
        view_.played[s] = seats_[s].Pile();
        view_.out[s] = seats_[s].out;
    }
    return view_;
}

BidSeat RulesOnlyGame::BidSeatOf(int seat) const {
    const Seat& p = seats_[size_t(seat)];
    BidSeat b;
    b.seat = seat;
    b.dealer = chip_;
    b.isDealer = seat == chip_;
    b.hand = p.Hand();
    b.bet = p.bet;
    b.doublePenalty = p.doublePenalty;
    return b;
}

// Translates plain pointers back to the pack's own records by pack position. The result lives in
// `out`, so two lists passed to the same observer call need two different buffers.
const std::vector<CardPtr>& RulesOnlyGame::Records(TableView::Places cards, std::vector<CardPtr>& out) const {
    out.clear();
    for (const Card* c : cards)
        out.push_back(pack_[size_t(c->PackPosition())]);
    return out;
}

void RulesOnlyGame::BuildDeck(std::string_view purpose) {
    // Read before CardDeck::Sort, so that the report carries the seed from before the deck was
    // ordered.
    const int32_t seedBefore = PseudoRandom::Seed();
    // Starting from pack order each time keeps the new deck independent of how the last one was
    // left.
    for (size_t i = 0; i < deck_.size(); ++i)
        deck_[i] = pack_[i].get();
    CardDeck::Sort(std::span<const Card*>(deck_));
    left_ = int(deck_.size());
    observers.OnDeck(purpose, seedBefore, Records(deck_, records_[0]));
}

// Takes from the end, so the undealt cards are always the first left_ entries of deck_. Refill
// relies on this for the dealer.
const Card* RulesOnlyGame::Draw() {
    return left_ > 0 ? deck_[size_t(--left_)] : nullptr;
}

void RulesOnlyGame::SortUserHand() {
    Seat& user = seats_[0];
    CardHand::SortInHandOrder(std::span<const Card*>(user.hand.data(), size_t(user.cards)));
}

// ---- a game -----------------------------------------------------------------------------------------

void RulesOnlyGame::Play() {
    // New bots for each game, so nothing they remember carries over from the one before.
    bots_.emplace();
    bots_->expert.settings = expertSettings_;
    bots_->expert.memory.hands = this;
    observers.Add(&bots_->expert.memory);
    totals_ = {};
    deals_ = 0;
    chip_ = 0;
    DealerDraw();
    while (Deal()) {
    }
    // The memory belongs to bots_, which the next Play replaces. Left registered, the observer
    // would point at a destroyed object.
    observers.Remove(&bots_->expert.memory);
}

void RulesOnlyGame::DealerDraw() {
    for (Seat& s : seats_) {
        s.EmptyHand();
        s.EmptyPile();
    }
    BuildDeck("dealer_draw");
    // Indexed by face, and faces count from 1, hence the extra entry.
    std::array<bool, Card::kFacesPerSuit + 1> drawn{};
    std::array<const Card*, 4> trick{};
    for (int i = 0; i < 4; ++i) {
        const int seat = (i + chip_) % 4;
        // A face drawn already by an earlier seat is dropped silently, so the four faces all differ.
        const Card* card = nullptr;
        // If seat 0 drew a king, a king that comes up for seat 1 is thrown away and the next card
        // is looked at.
        while ((card = Draw()) && drawn[size_t(card->face)]) {
        }
        if (!card) continue;
        drawn[size_t(card->face)] = true;
        seats_[size_t(seat)].Lay(card);
        trick[size_t(seat)] = card;
        observers.OnDraw(seat, *card);
    }
    // This is not yet the first dealer: Deal moves the chip one seat on before it deals.
    chip_ = DealRules::ChipAfterDraw(DealRules::TrickWinner(trick, Suit::Club));
}

bool RulesOnlyGame::Deal() {
    trick_ = 0;
    for (Seat& s : seats_) {
        s.EmptyHand();
        s.EmptyPile();
        s.bet = DealRules::kNoBid;
        s.doublePenalty = false;
    }
    score_ = {};
    // With the chip now at seat 2, every round below serves seats 3, 0, 1 and then 2.
    chip_ = DealRules::NextSeat(chip_);
    BuildDeck("deal");
    observers.OnDealer(chip_);
    // Three rounds of three cards; the dealer receives last in each round.
    for (int round = 0; round < 3; ++round)
        for (int j = 1; j <= 4; ++j)
            for (int k = 0; k < 3; ++k)
                seats_[size_t((chip_ + j) % 4)].Take(Draw());
    // Sorted before the hands are reported, so the log shows seat 0's cards in the order its bot
    // will see them.
    SortUserHand();
    for (int s = 0; s < 4; ++s)
        observers.OnHand(s, Records(seats_[size_t(s)].Hand(), records_[0]));
    Bid();
    NameTrumps();
    Discard();
    Refill();
    PlayTricks();
    return EndDeal();
}

void RulesOnlyGame::Bid() {
    Bidding bidding = Bidding::StartedBy(chip_);
    bidder_ = -1;
    int userSuit = -1;
    while (!bidding.Done()) {
        const int s = bidding.Seat();
        Seat& p = seats_[size_t(s)];
        const BidOffer offer = bidding.Offer();
        const BotBid bot = BotFor(LevelOf(s)).ChooseBid(offer.minBet, BidSeatOf(s));
        if (s == 0) {
            // The user bids through the panel, which offers only what the rules allow.
            const BidOffer panel = BidOffer::ForPanel(offer.minBet, bidding.DealerBids());
            userSuit = bot.suit;
            // The bot's bid is fitted to what the panel allows, so the bid recorded for seat 0 can
            // differ from the one its bot chose.
            p.bet = SeatAutomation::PanelBid(bot.bet, [&panel](int bid) { return panel.Allows(bid); });
        } else {
            p.bet = bot.bet;
            p.chosenSuit = bot.suit;
        }
        const int bid = p.bet;
        if (bid == DealRules::kMaxBid) p.doublePenalty = offer.doublePenalty;
        observers.OnBid(s, bid, bid == DealRules::kMaxBid && p.doublePenalty);
        // Comes last because it moves the auction on; the seat and its offer have to be read
        // before it.
        bidding.Take(bid);
    }
    bidder_ = bidding.Bidder();
    seats_[0].chosenSuit = userSuit;
}

void RulesOnlyGame::NameTrumps() {
    // bidder_ is used as an index from here on, so the auction must have finished.
    const BidSeat seat = BidSeatOf(bidder_);
    BaseBot& bot = BotFor(LevelOf(bidder_));
    const int chosen = seats_[size_t(bidder_)].chosenSuit;
    trump_ = Suit(bidder_ == 0 ? SeatAutomation::TrumpFor(&bot, seat, chosen) : bot.NameTrump(seat, chosen));
    observers.OnTrump(bidder_, trump_);
}

void RulesOnlyGame::Discard() {
    // From the bidder round the table; the dealer's hand is filled from the deck instead.
    for (const int s : DealRules::SeatsFrom(bidder_)) {
        if (s == chip_) continue;
        Seat& p = seats_[size_t(s)];
        // The plan's numbers are places in this copy. Discards are therefore nulled in `left` and
        // not closed up, or later numbers would point at the wrong cards. Take packs the hand
        // again afterwards.
        const std::array<const Card*, kPlaces> before = p.hand;
        const DealRules::DiscardPlan plan = DealRules::PlanDiscards(before, trump_, 0);
        std::array<const Card*, kPlaces> hidden{}, shown{};
        size_t nHidden = 0, nShown = 0;
        for (const Card* c : before)
            if (c && !DealRules::IsTrump(c, trump_)) hidden[nHidden++] = c;
        std::array<const Card*, kPlaces> left = before;
        for (int k : plan.hidden) {
            if (plan.hiddenToPile) p.Lay(left[size_t(k)]);
            left[size_t(k)] = nullptr;
        }
        for (int k : plan.shown) {
            p.Lay(left[size_t(k)]);
            shown[nShown++] = left[size_t(k)];
            left[size_t(k)] = nullptr;
        }
        p.EmptyHand();
        for (const Card* c : left)
            p.Take(c);
        observers.OnDiscard(s, Records({hidden.data(), nHidden}, records_[0]),
                            Records({shown.data(), nShown}, records_[1]));
    }
    // In the play below each pile grows by one card a trick and is looked up by trick number, so
    // discards must not remain in it.
    for (Seat& p : seats_)
        p.EmptyPile();
}

void RulesOnlyGame::Refill() {
    for (int i = 0; i < 4; ++i) {
        // Starting after the chip puts the dealer last, at i = 3, when the others have already
        // drawn.
        const int s = (chip_ + i + 1) % 4;
        Seat& p = seats_[size_t(s)];
        if (s == chip_) {
            // The dealer takes the rest of the deck and keeps the best six.
            std::array<const Card*, Card::kPackSize> rest{};
            size_t n = 0;
            // left_ is not lowered here. Nobody draws after the dealer, and BuildDeck sets it
            // afresh for the next deal.
            for (int k = 0; k < left_; ++k)
                rest[n++] = deck_[size_t(k)];
            for (const Card* c : p.Hand())
                rest[n++] = c;
            const std::span<const Card*> cards(rest.data(), n);
            DealRules::OrderDealerFill(cards, trump_);
            p.EmptyHand();
            const size_t keep = std::min<size_t>(DealRules::kHandCards, n);
            for (size_t k = 0; k < keep; ++k)
                p.Take(cards[k]);
            // Only the few cards ranked just below the kept ones are considered for showing. They
            // pass through the pile for the report and are cleared before play.
            const size_t shownEnd = std::min<size_t>(keep + DealRules::kDealerFillShown, n);
            for (size_t k = keep; k < shownEnd; ++k)
                if (DealRules::ShownOnDealerPile(cards[k], trump_, s == 0)) p.Lay(cards[k]);
            observers.OnDealerFill(s, Records(p.Hand(), records_[0]), Records(p.Pile(), records_[1]));
            p.EmptyPile();
        } else {
            const int need = DealRules::RefillCount(BaseBot::CountOfPlayableCards(p.Hand(), trump_));
            std::array<const Card*, DealRules::kHandCards> dealt{};
            size_t n = 0;
            for (int k = 0; k < need; ++k) {
                const Card* c = Draw();
                // The deck has run out, so the seat keeps fewer cards and the report lists only
                // those actually dealt.
                if (!c) continue;
                dealt[n++] = c;
                p.Take(c);
            }
            observers.OnRefill(s, Records({dealt.data(), n}, records_[0]));
        }
        if (s == 0) SortUserHand();
    }
}

void RulesOnlyGame::PlayTricks() {
    // The bidder leads the first trick; the winner of each trick leads the next.
    int turn = leader_ = bidder_;
    trick_ = 0;
    static constexpr std::array<int, 4> kSides{0, 1, 0, 1};
    for (;;) {
        Seat& p = seats_[size_t(turn)];
        if (BaseBot::CountOfPlayableCards(p.Hand(), trump_) == 0) {
            // No trump left: this seat is out of the deal.
            p.out = true;
            // An empty hand keeps the remaining cards of this seat out of later views.
            p.EmptyHand();
            observers.OnDropOut(turn, trick_);
        } else {
            const AILevel level = LevelOf(turn);
            const int chosen = BotFor(level).ChooseCard(View(), turn, int(level));
            // The bot may return kNone; OrStrongest then supplies the strongest trump, so Remove
            // gets a real place.
            const Card* card = p.Remove(BaseBot::OrStrongest(chosen, p.Hand(), trump_));
            p.Lay(card);
            observers.OnPlay(turn, trick_, *card);
        }
        // Collected after the turn, so a seat that has just dropped out is already counted when
        // the next one is chosen.
        const std::array<bool, 4> out{seats_[0].out, seats_[1].out, seats_[2].out, seats_[3].out};
        const DealRules::TurnStep next = DealRules::NextTurn(turn, leader_, out);
        if (!next.trickOver) {
            turn = next.seat;
            continue;
        }
        std::array<const Card*, 4> trick{};
        // View is called again because the card just laid must appear in the piles.
        for (int s = 0; s < 4; ++s)
            trick[size_t(s)] = View().PlayedIn(s, trick_);
        const int w = DealRules::TrickWinner(trick, trump_);
        // Nobody played: every seat has dropped out and the deal is over.
        if (w < 0) return;
        const std::array<int, 2> points = DealRules::TrickPoints(trick, w, kSides);
        score_[0] += points[0];
        score_[1] += points[1];
        observers.OnTrick(trick_, w, points[0], points[1]);
        turn = leader_ = w;
        ++trick_;
    }
}

bool RulesOnlyGame::EndDeal() {
    const Seat& bidder = seats_[size_t(bidder_)];
    const int side = DealRules::Partnership(bidder_);
    // Replaces the bidding side's trick points with its result against the bid; the other side
    // keeps what it took. This must happen before the totals are updated.
    score_[size_t(side)] = DealRules::BidScore(score_[size_t(side)], bidder.bet, bidder.doublePenalty);
    if (DealRules::CountsTowardTotals(totals_[0], totals_[1], DealRules::kGameTarget)) {
        totals_[0] += score_[0];
        totals_[1] += score_[1];
    }
    observers.OnDealEnd(deals_++, bidder_, bidder.bet, bidder.doublePenalty, score_[0], score_[1], totals_[0],
                        totals_[1]);
    const DealRules::Outcome outcome =
        DealRules::GameOutcome(totals_[0], totals_[1], DealRules::kGameTarget, side);
    if (outcome == DealRules::Outcome::Running) return true;
    observers.OnGameEnd(outcome == DealRules::Outcome::AWins, totals_[0], totals_[1]);
    return false;
}

// ---- a run ------------------------------------------------------------------------------------------

SimulationResult RunRulesOnly(const SimulationOptions& options) {
    // Declared before the game so that it is destroyed after it: the game's observers hold a
    // pointer to the run's log.
    SimulationRun run(options);
    RulesOnlyGame game(run.Levels(), run.Expert());
    game.observers.Add(&run.log);
    for (int g = 0; g < options.games; ++g) {
        // Must precede Play, whose first act is to build a deck, because this is where a game's
        // own deck seed is set.
        run.BeginGame(g);
        game.Play();
    }
    return run.result;
}

}  // namespace rv
