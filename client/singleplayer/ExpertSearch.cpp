/*
 * Scores cards and bids by sampling what the seat cannot see and playing each sample out. For a
 * card, TrumpSampler works out how many trumps each other seat can hold, Sample deals them, and
 * ChooseExpertCard plays every candidate on the same deals. For a bid, ExpectedBidScores deals
 * whole hands, runs the discards and refills, and tries all four suits. Both weigh a sample by how
 * well it fits the bids heard and share PlayoutCard as the rule for every seat. The random stream
 * is seeded from the settings and a hash of the view, so the same view gives the same samples.
 */
#include "singleplayer/ExpertSearch.h"

#include <algorithm>
#include <chrono>
#include <cmath>

#include "singleplayer/BaseBot.h"

namespace rv {

using Bits = TrumpOrder::Mask;

namespace {

constexpr int kSeats = DealRules::kSeats;
// Cards each seat gets in the deal; the bid search cuts the shuffled unseen cards into blocks of
// this size.
constexpr int kDealCards = 9;
// With this chance a playout plays a random card instead of its rule, so that the samples do not all
// follow one line of play.
constexpr double kPlayoutNoise = 0.05;

// The shifted copies of h make the result depend on the order of the values, so two fields that
// swap values give another hash.
uint64_t Mix(uint64_t h, uint64_t v) {
    h ^= v + 0x9E3779B97F4A7C15ull + (h << 6) + (h >> 2);
    return h * 0xBF58476D1CE4E5B9ull;
}

const Card* PackCard(int position) {
    // Built on the first call and kept, so the plain pointers handed out stay valid.
    static const std::vector<CardPtr> pack = MakePack();
    return pack[size_t(position)].get();
}

// The bid value of a set of trumps (the medium bot's evaluation), for reading what a bid says.
int TrumpValue(Bits trumps, Suit trump) {
    const Card* cards[TrumpOrder::kTrumps];
    size_t n = 0;
    // m & (m - 1) clears the lowest set bit; the loops over a mask in this code walk the ranks
    // upwards this way.
    for (Bits m = trumps; m; m &= Bits(m - 1))
        cards[n++] = PackCard(TrumpOrder::PackPositionOf(TrumpOrder::Lowest(m), trump));
    return BaseBot::BidValue(std::span<const Card* const>(cards, n), trump);
}

// How likely a bid is for a hand worth `margin` more than it needs; never zero, since the other bots do
// not all bid by that evaluation.
double Likelihood(double margin) {
    // Runs from 0.15 to 1: a margin of 0 gives 0.575, 2 gives about 0.90 and -2 about 0.25.
    return 0.15 + 0.85 / (1.0 + std::exp(-margin));
}

Bits Above(int rank) {
    // For rank 3, (2 << 3) - 1 is 15, which clears ranks 0 to 3 and keeps those strictly above. A
    // negative rank means there is nothing to beat, so every trump qualifies.
    return rank < 0 ? TrumpOrder::kAll : Bits(TrumpOrder::kAll & ~Bits((2u << rank) - 1));
}

bool Forced(const std::array<int, 4>& offered, int seat, int dealer) {
    // A dealer offered less than the lowest real bid had to bid, so its bid says nothing about its
    // hand.
    return seat == dealer && offered[size_t(seat)] < DealRules::kMinBid;
}

class Deadline {
public:
    explicit Deadline(double ms) : ms_(ms), start_(std::chrono::steady_clock::now()) {}
    bool Passed() const {
        // No limit set: the clock is never read, and the result depends on the view and the
        // settings alone.
        if (ms_ <= 0) return false;
        return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start_).count() >=
               ms_;
    }

private:
    double ms_;
    std::chrono::steady_clock::time_point start_;
};

}  // namespace

uint64_t SearchRng::Next() {
    // splitmix64
    uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

// Only the bidding side's points go through the bid rule; the other side keeps what it took. If
// the scores come to 9 and 5, the result is 4 for the first side and -4 for the other.
int DealUtility(const std::array<int, 2>& points, int side, int bidderSide, int bid, bool doublePenalty) {
    std::array<int, 2> score = points;
    score[size_t(bidderSide)] = DealRules::BidScore(points[size_t(bidderSide)], bid, doublePenalty);
    return score[size_t(side)] - score[size_t(1 - side)];
}

// ---- playouts ---------------------------------------------------------------------------------------

int PlayoutCard(const CompactDeal& d, SearchRng& rng) {
    const int s = d.turn;
    const Bits h = d.hands[size_t(s)];
    // With a single bit left the card is forced, so no random number is spent on it.
    if (!(h & Bits(h - 1))) return TrumpOrder::Lowest(h);
    if (rng.Uniform() < kPlayoutNoise) {
        // Drops the lowest trump pick times: ranks 2, 5 and 9 with a pick of 2 lose 2 and 5, and 9
        // is played.
        int pick = rng.Below(TrumpOrder::Count(h));
        Bits m = h;
        while (pick--)
            m &= Bits(m - 1);
        return TrumpOrder::Lowest(m);
    }
    const int side = s & 1;
    const int bestSeat = d.BestSeat();
    const int best = bestSeat < 0 ? -1 : d.trick[size_t(bestSeat)];
    // othersTop covers all three other hands and matters when leading; the two "after" values
    // cover only the seats that still play to this trick. All stay at -1 when there is nobody to
    // count.
    int oppAfter = -1, mateAfter = -1, othersTop = -1;
    for (int k = 1; k < kSeats; ++k)
        othersTop = std::max(othersTop, TrumpOrder::Highest(d.hands[size_t((s + k) % kSeats)]));
    // The seats still to play in this trick: up to, not including, its leader's seat.
    for (int k = 1; k < kSeats && bestSeat >= 0; ++k) {
        const int q = (s + k) % kSeats;
        // The leader and those after it have already played. With leader 1 and seat 3 to play,
        // seat 0 is looked at and seat 1 ends the loop.
        if (q == d.leader) break;
        const int top = TrumpOrder::Highest(d.hands[size_t(q)]);
        if ((q & 1) == side) {
            mateAfter = std::max(mateAfter, top);
        } else {
            oppAfter = std::max(oppAfter, top);
        }
    }
    // Cheap cards: no points, or the two (its point stays with us whoever wins).
    const Bits cheap = h & Bits(~TrumpOrder::kPointRanks | TrumpOrder::Bit(TrumpOrder::Two));
    // The card to give away: a cheap one, else a ten or jack, and only then the lowest of what is
    // left, so that the fives go last.
    auto low = [&] {
        if (cheap) return TrumpOrder::Lowest(cheap);
        const Bits small = h & Bits(TrumpOrder::Bit(TrumpOrder::Ten) | TrumpOrder::Bit(TrumpOrder::Jack));
        return TrumpOrder::Lowest(small ? small : h);
    };
    if (bestSeat < 0) {
        const int myTop = TrumpOrder::Highest(h);
        // Leads its top trump only when no other hand can beat it; otherwise it leads low.
        return myTop > othersTop ? myTop : low();
    }
    if ((bestSeat & 1) == side) {
        if (best > oppAfter) {
            // The partner's card holds: give it points.
            for (int r : {TrumpOrder::Five, TrumpOrder::OtherFive, TrumpOrder::Ten, TrumpOrder::Jack})
                if (h & TrumpOrder::Bit(r)) return r;
            return low();
        }
        // The partner leads the trick but a later opponent can beat it: take over with the lowest
        // trump that no later opponent tops, or give up a low card.
        const Bits beat = h & Above(oppAfter);
        return beat ? TrumpOrder::Lowest(beat) : low();
    }
    // An opponent holds the trick, so a card must beat both the best one on the table and
    // everything the opponents after this seat hold.
    const int target = std::max(best, oppAfter);
    const Bits beat = h & Above(target);
    if (beat) {
        const int c = TrumpOrder::Lowest(beat);
        int trickPoints = 0;
        for (int r : d.trick)
            if (r >= 0 && TrumpOrder::PointToWinner(r)) trickPoints += TrumpOrder::Points(r);
        // A trick without points that the partner can take anyway is not worth a high card.
        if (trickPoints > 0 || TrumpOrder::Points(c) > 0 || mateAfter <= target) return c;
    }
    return low();
}

void PlayOut(CompactDeal& deal, SearchRng& rng) {
    while (!deal.over)
        deal.Play(PlayoutCard(deal, rng));
}

// ---- the sampler of the play ------------------------------------------------------------------------

TrumpSampler::TrumpSampler(const PlayView& v) : view_(v) {
    Bits seen = v.hand | v.gone;
    for (Bits p : v.played)
        seen |= p;
    // What remains after the own hand, the trumps laid face up and those played. The three other
    // seats share exactly these n trumps.
    unseen_ = Bits(TrumpOrder::kAll & ~seen);
    const int n = TrumpOrder::Count(unseen_);

    int k = 0;
    for (int s = 0; s < kSeats; ++s)
        if (s != v.me) others_[size_t(k++)] = s;

    // The own hand is known, so its lower and upper limits are the same.
    lo_[size_t(v.me)] = hi_[size_t(v.me)] = TrumpOrder::Count(v.hand);
    for (int s : others_) {
        const size_t i = size_t(s);
        const int played = TrumpOrder::Count(v.played[i]);
        const int cap = std::max(0, v.handCards[i]);
        int lo = 0, hi = cap;
        if (v.out[i]) {
            hi = 0;
        } else if (s == v.dealer) {
            // The dealer keeps six trumps when the rest of the deck had more, and then leaves the others
            // face up; when it left none, it kept every trump it got, six at most.
            hi = std::min(cap, std::max(0, DealRules::kHandCards - played));
            // Trumps left face up mean that the dealer's six were all trumps, so the range closes
            // to one value: after two played, four remain.
            if (v.dealerLeftBest >= 0) lo = hi;
        } else if (v.kept[i] >= 0) {
            // With 4 kept, 2 refilled, 1 played and 5 cards in hand, the seat holds 3 to 5 trumps.
            // The upper limit is clamped from lo, so the range can't turn round.
            lo = std::clamp(v.kept[i] - played, 0, cap);
            hi = std::clamp(v.kept[i] + v.refill[i] - played, lo, cap);
        }
        lo_[i] = lo;
        hi_[i] = hi;
    }
    // The n trumps can be shared out only if they lie between the sum of the lower limits and the
    // sum of the upper ones.
    auto feasible = [&] {
        int sumLo = 0, sumHi = 0;
        for (int s : others_) {
            sumLo += lo_[size_t(s)];
            sumHi += hi_[size_t(s)];
        }
        return sumLo <= n && n <= sumHi;
    };
    if (!feasible()) {
        // What the seat remembers does not fit (it came to the table during the deal): only the counts of
        // cards in the hands and the drop-outs hold.
        for (int s : others_) {
            lo_[size_t(s)] = 0;
            hi_[size_t(s)] = v.out[size_t(s)] ? 0 : std::max(0, v.handCards[size_t(s)]);
        }
        // If even the card counts leave too little room, every seat still in the deal may hold all
        // n trumps, so that a split exists.
        if (!feasible())
            for (int s : others_)
                if (!v.out[size_t(s)]) hi_[size_t(s)] = n;
    }
    // With dealerLeftBest 5 this marks the unseen trumps of ranks 0 to 4 that carry no points. The
    // own seat needs no such mask when it is the dealer.
    if (v.dealer != v.me && v.dealerLeftBest >= 0)
        notDealer_ = unseen_ & Bits(~TrumpOrder::kPointRanks) & Bits((1u << v.dealerLeftBest) - 1);

    // The share of trumps in the cards the refills came from: the deck and the dealer's nine, which held
    // every trump that the other seats did not get in the deal.
    int dealtTrumps = v.surplusShown;
    bool allSeen = true;
    for (int s = 0; s < kSeats; ++s) {
        if (s == v.dealer) continue;
        // One unknown count makes the sum below too small, so the share then falls back to that of
        // trumps in the whole pack.
        allSeen &= v.kept[size_t(s)] >= 0;
        dealtTrumps += std::max(0, v.kept[size_t(s)]);
    }
    const int rest = Card::kPackSize - 3 * kDealCards;
    // The limits keep the chance off 0 and 1, where a split that is still possible would get no
    // weight at all.
    const double share = allSeen ? std::clamp(double(TrumpOrder::kTrumps - dealtTrumps) / rest, 0.02, 0.98)
                                 : double(TrumpOrder::kTrumps) / Card::kPackSize;

    const int eligible = n - TrumpOrder::Count(notDealer_);
    // The chance that exactly x of r refill cards are trumps: for r 3, x 1 and p 0.25 it is about
    // 0.42.
    auto binomial = [](int r, int x, double p) {
        double c = 1;
        for (int i = 0; i < x; ++i)
            c = c * (r - i) / (i + 1);
        return c * std::pow(p, x) * std::pow(1 - p, r - x);
    };
    // Zero when b is more than a, which drops the splits that give the dealer more trumps than it
    // may hold.
    auto choose = [](int a, int b) {
        if (b < 0 || b > a) return 0.0;
        double c = 1;
        for (int i = 0; i < b; ++i)
            c = c * (a - i) / (i + 1);
        return c;
    };
    const size_t a = size_t(others_[0]), b = size_t(others_[1]), c = size_t(others_[2]);
    for (int na = lo_[a]; na <= hi_[a]; ++na)
        for (int nb = lo_[b]; nb <= hi_[b]; ++nb) {
            // Two counts settle the third: with n 7, 3 and 2 leave 2, and the split is skipped if
            // that is outside the third seat's limits.
            const int nc = n - na - nb;
            if (nc < lo_[c] || nc > hi_[c]) continue;
            const std::array<int, 3> counts{na, nb, nc};
            double w = 1;
            for (size_t j = 0; j < 3; ++j) {
                const size_t s = size_t(others_[j]);
                if (int(s) == v.dealer) {
                    // The chance that the dealer's trumps, drawn at random from the unseen ones,
                    // all avoid the excluded ones: with n 6, 4 eligible and 2 held it is 6 / 15,
                    // or 0.4.
                    if (v.dealer != v.me && v.dealerLeftBest >= 0)
                        w *= choose(eligible, counts[j]) / std::max(1.0, choose(n, counts[j]));
                    continue;
                }
                if (v.kept[s] < 0 || v.out[s]) continue;
                // Trumps held now plus those played, less those kept at the discard, must have
                // come with the refill. With the limits widened above, this can fall outside the
                // refill; the weight then stays as it is.
                const int drawn = counts[j] + TrumpOrder::Count(v.played[s]) - v.kept[s];
                if (drawn >= 0 && drawn <= v.refill[s]) w *= binomial(v.refill[s], drawn, share);
            }
            if (w <= 0) continue;
            splits_.push_back({counts, w});
            // The weights are not brought to a sum of 1; Sample scales its random number by this
            // total instead.
            splitTotal_ += w;
        }
}

double TrumpSampler::BidWeight(const std::array<Bits, 4>& hands) const {
    double w = 1;
    for (int s : others_) {
        const size_t i = size_t(s);
        const int bid = view_.bids[i];
        if (bid == DealRules::kNoBid) continue;
        const bool bidder = s == view_.bidder && bid >= DealRules::kMinBid;
        // A forced bid carries no information, so it leaves the weight alone.
        if (bidder && Forced(view_.offered, s, view_.dealer)) continue;
        if (!bidder && bid != DealRules::kPass) continue;  // outbid: its suit is not known
        // The played trumps are added back, since the seat held them when it could bid. A pass at
        // an offer of 7 with a value of 10 has a margin of -1.5 and weighs about 0.31.
        const int value = TrumpValue(Bits(hands[i] | view_.played[i]), view_.trump);
        // What the refill added was not known at the bid; two points of slack stand for it.
        w *= bidder ? Likelihood(value - bid + 2.0) : Likelihood(view_.offered[i] + 1.5 - value);
    }
    return w;
}

// Picks how many trumps each seat holds by the weights of the splits, then which ones by a
// shuffle. How well they fit the bids is returned as the weight and not used to reject the sample;
// false means there was nothing to deal.
bool TrumpSampler::Sample(SearchRng& rng, std::array<Bits, 4>& hands, double& weight) const {
    hands = {};
    hands[size_t(view_.me)] = view_.hand;
    if (splits_.empty()) return false;
    double pick = rng.Uniform() * splitTotal_;
    // Starts at the last split, so that rounding in the subtractions below can't leave the pick
    // without one.
    const Split* split = &splits_.back();
    for (const Split& s : splits_) {
        if (pick < s.weight) {
            split = &s;
            break;
        }
        pick -= s.weight;
    }
    int cards[TrumpOrder::kTrumps];
    int n = 0;
    for (Bits m = unseen_; m; m &= Bits(m - 1))
        cards[n++] = TrumpOrder::Lowest(m);
    // A full shuffle, so each order of the unseen trumps is equally likely and the seats can
    // simply be filled in turn.
    for (int i = n - 1; i > 0; --i)
        std::swap(cards[i], cards[rng.Below(i + 1)]);

    std::array<int, 3> need = split->counts;
    bool taken[TrumpOrder::kTrumps] = {};
    // The dealer first, from the trumps it may hold; then the rest in the shuffled order.
    for (size_t j = 0; j < 3; ++j) {
        // If the other seats drew first they could use up the trumps the dealer may hold. Splits
        // that ask for too many of those got weight 0 in the constructor, so the dealer's need is
        // always met here.
        if (others_[j] != view_.dealer) continue;
        for (int i = 0; i < n && need[j] > 0; ++i) {
            if (notDealer_ & TrumpOrder::Bit(cards[i])) continue;
            hands[size_t(view_.dealer)] |= TrumpOrder::Bit(cards[i]);
            taken[i] = true;
            --need[j];
        }
    }
    size_t j = 0;
    for (int i = 0; i < n; ++i) {
        if (taken[i]) continue;
        while (j < 3 && need[j] == 0)
            ++j;
        if (j == 3) return false;
        hands[size_t(others_[j])] |= TrumpOrder::Bit(cards[i]);
        --need[j];
    }
    weight = BidWeight(hands);
    return true;
}

// ---- decisions --------------------------------------------------------------------------------------

namespace {

// Takes in what the seat knows, so a changed view draws other samples while a repeated one draws
// the same.
uint64_t HashOf(const PlayView& v) {
    uint64_t h = 0x1234567ull;
    for (int x : {v.me, int(v.trump), v.dealer, v.bidder, v.bid, int(v.doublePenalty), int(v.hand),
                  int(v.gone), v.dealerLeftBest, v.leader, v.points[0], v.points[1]})
        h = Mix(h, uint64_t(uint32_t(x)));
    for (int s = 0; s < kSeats; ++s)
        for (int x :
             {int(v.played[size_t(s)]), v.kept[size_t(s)], v.refill[size_t(s)], v.handCards[size_t(s)],
              int(v.out[size_t(s)]), v.bids[size_t(s)], v.offered[size_t(s)], int(v.trick[size_t(s)])})
            h = Mix(h, uint64_t(uint32_t(x)));
    return h;
}

uint64_t HashOf(const BidView& v) {
    uint64_t h = 0x7654321ull;
    for (int x :
         {v.me, v.dealer, v.offer.minBet, int(v.offer.doublePenalty), int(v.offer.forced), v.highestSeat})
        h = Mix(h, uint64_t(uint32_t(x)));
    for (int p : v.hand)
        h = Mix(h, uint64_t(p));
    for (int s = 0; s < kSeats; ++s)
        h = Mix(Mix(h, uint64_t(uint32_t(v.bids[size_t(s)]))), uint64_t(uint32_t(v.offered[size_t(s)])));
    return h;
}

}  // namespace

int ChooseExpertCard(const PlayView& view, const ExpertSettings& settings, SearchStats* stats) {
    const Bits hand = view.hand;
    if (!hand) return -1;
    // A single trump leaves nothing to compare, so the search is skipped.
    if (!(hand & Bits(hand - 1))) return TrumpOrder::Lowest(hand);

    const TrumpSampler sampler(view);
    SearchRng rng(Mix(settings.seed, HashOf(view)));
    const Deadline deadline(settings.timeLimitMs);
    std::array<double, TrumpOrder::kTrumps> total{};
    const int mySide = view.me % 2, bidderSide = view.bidder % 2;
    for (int i = 0; i < settings.playSamples; ++i) {
        // The clock is read at every eighth sample only, so even a very short limit lets seven
        // rounds through first.
        if ((i & 7) == 7 && deadline.Passed()) break;
        std::array<Bits, 4> hands;
        double w = 0;
        if (!sampler.Sample(rng, hands, w)) continue;
        // The sampled deal is set up in the middle of the trick with this seat to play, so the
        // view must be taken on its own turn.
        CompactDeal base;
        base.hands = hands;
        base.trick = view.trick;
        base.leader = view.leader;
        base.turn = view.me;
        base.points = view.points;
        const uint64_t playoutSeed = rng.Next();
        for (Bits m = hand; m; m &= Bits(m - 1)) {
            const int card = TrumpOrder::Lowest(m);
            CompactDeal d = base;
            d.Play(card);
            // The same playout randomness for every candidate: only the candidate differs.
            SearchRng playout(playoutSeed);
            PlayOut(d, playout);
            // The sums are not divided by the total weight: every candidate is played on the same
            // samples with the same weights, so the order among them is already right.
            total[size_t(card)] +=
                w * DealUtility(d.points, mySide, bidderSide, view.bid, view.doublePenalty);
            if (stats) ++stats->playouts;
        }
        if (stats) ++stats->samples;
    }
    int best = -1;
    for (Bits m = hand; m; m &= Bits(m - 1)) {
        const int card = TrumpOrder::Lowest(m);
        // Only a strictly better total replaces the choice, so equal totals, or no samples at all,
        // give the lowest trump.
        if (best < 0 || total[size_t(card)] > total[size_t(best)]) best = card;
    }
    return best;
}

// Returns, for each suit, the weighted mean of the own side's score less the other side's if this
// seat holds the bid. One sampled deal serves all four suits, so the suits differ by their merit
// and less by the luck of the deal.
std::array<double, 4> ExpectedBidScores(const BidView& view, int bid, bool doublePenalty,
                                        const ExpertSettings& settings, SearchStats* stats) {
    std::vector<int> unseen;
    {
        bool mine[Card::kPackSize] = {};
        for (int p : view.hand)
            mine[p] = true;
        for (int p = 0; p < Card::kPackSize; ++p)
            if (!mine[p]) unseen.push_back(p);
    }
    std::array<int, 3> others{};
    for (int s = 0, k = 0; s < kSeats; ++s)
        if (s != view.me) others[size_t(k++)] = s;

    SearchRng rng(Mix(settings.seed, HashOf(view)));
    const Deadline deadline(settings.timeLimitMs);
    // Weighted counts of the points the seat's side takes, per suit named, with the seat as the bidder.
    std::array<std::array<double, DealRules::kDealPoints + 1>, 4> taken{};
    double totalWeight = 0;
    std::array<std::vector<int>, 4> hands;
    for (int i = 0; i < settings.bidSamples; ++i) {
        if ((i & 7) == 7 && deadline.Passed()) break;
        // Shuffles on from the last sample's order, which is as random as starting afresh. The
        // first 27 cards become the three other hands and the rest the deck.
        for (size_t k = unseen.size() - 1; k > 0; --k)
            std::swap(unseen[k], unseen[size_t(rng.Below(int(k) + 1))]);
        hands[size_t(view.me)] = view.hand;
        for (size_t j = 0; j < 3; ++j)
            hands[size_t(others[j])].assign(unseen.begin() + long(j * kDealCards),
                                            unseen.begin() + long((j + 1) * kDealCards));
        // The deck: what was not dealt; its top is the last card.
        const int deckBegin = 3 * kDealCards;

        double w = 1;
        for (int s : others) {
            const int b = view.bids[size_t(s)];
            // A seat that has not bid yet, and a dealer that had to, tell nothing about their
            // cards.
            if (b == DealRules::kNoBid || Forced(view.offered, s, view.dealer)) continue;
            const Card* cards[kDealCards];
            for (size_t c = 0; c < size_t(kDealCards); ++c)
                cards[c] = PackCard(hands[size_t(s)][c]);
            // The suit behind a bid is not known at this point, so the hand is taken at its best
            // suit.
            int value = 0;
            for (int suit = 0; suit < 4; ++suit)
                value = std::max(
                    value, BaseBot::BidValue(std::span<const Card* const>(cards, kDealCards), Suit(suit)));
            // A pass at an offer of 7 with a hand worth 9 has a margin of -2.5 and weighs about
            // 0.21; a bid of 8 with the same hand has 1.5 and weighs about 0.84.
            w *= b == DealRules::kPass ? Likelihood(view.offered[size_t(s)] - 0.5 - value)
                                       : Likelihood(value - b + 0.5);
        }
        totalWeight += w;

        for (int suit = 0; suit < 4; ++suit) {
            const Suit trump = Suit(suit);
            std::array<Bits, 4> trumps{};
            auto trumpsOf = [trump](const int* cards, size_t count) {
                Bits m = 0;
                for (size_t c = 0; c < count; ++c) {
                    const Card* card = PackCard(cards[c]);
                    const int r = TrumpOrder::RankOf(card->face, card->suit, trump);
                    if (r >= 0) m |= TrumpOrder::Bit(r);
                }
                return m;
            };
            int top = int(unseen.size());  // one past the deck's top card
            // The refill starts at the seat after the dealer, and the order decides who gets which
            // deck cards: with dealer 2 the seats are 3, 0 and 1.
            for (int k = 1; k <= 3; ++k) {
                const int s = (view.dealer + k) % kSeats;
                const auto& nine = hands[size_t(s)];
                const Bits cut = TrumpOrder::CutToSix(trumpsOf(nine.data(), nine.size()));
                // Never more than the deck still holds, so the slice below can't reach into the
                // dealt hands.
                const int need = std::min(DealRules::RefillCount(TrumpOrder::Count(cut)), top - deckBegin);
                trumps[size_t(s)] = Bits(cut | trumpsOf(unseen.data() + top - need, size_t(need)));
                top -= need;
            }
            const auto& own = hands[size_t(view.dealer)];
            // The dealer comes last because it chooses from its nine cards and whatever the three
            // refills left in the deck.
            const Bits pool = Bits(trumpsOf(own.data(), own.size()) |
                                   trumpsOf(unseen.data() + deckBegin, size_t(top - deckBegin)));
            trumps[size_t(view.dealer)] = TrumpOrder::DealerKeeps(pool);

            CompactDeal d = CompactDeal::Start(trumps, view.me);
            PlayOut(d, rng);
            taken[size_t(suit)][size_t(d.points[size_t(view.me % 2)])] += w;
            if (stats) ++stats->playouts;
        }
        if (stats) ++stats->samples;
    }
    std::array<double, 4> expected{};
    // Without a sample there is nothing to divide by, and all four suits stay at 0.
    if (totalWeight <= 0) return expected;
    for (size_t suit = 0; suit < 4; ++suit) {
        double sum = 0;
        for (int p = 0; p <= DealRules::kDealPoints; ++p) {
            // p is what the bidding side took, so the other side has the rest of the deal's
            // points; only p goes through the bid rule.
            const int my = DealRules::BidScore(p, bid, doublePenalty);
            sum += taken[suit][size_t(p)] * (my - (DealRules::kDealPoints - p));
        }
        expected[suit] = sum / totalWeight;
    }
    return expected;
}

namespace {
// The suit with the highest value; the first of equals.
int BestSuit(const std::array<double, 4>& values) {
    return int(std::max_element(values.begin(), values.end()) - values.begin());
}
}  // namespace

ExpertBid ChooseExpertBid(const BidView& view, const ExpertSettings& settings, SearchStats* stats) {
    const BidOffer& offer = view.offer;
    // An offer below the lowest real bid is raised to it, so the values are worked out for a bid
    // that can be made.
    const int bid = std::max(offer.minBet, DealRules::kMinBid);
    // Nothing higher can be bid; the empty result stands for a pass.
    if (bid > DealRules::kMaxBid) return {};
    const std::array<double, 4> values = ExpectedBidScores(view, bid, offer.doublePenalty, settings, stats);
    const int suit = BestSuit(values);
    // A forced seat may not pass, so it bids its best suit even when the expected score is poor.
    if (offer.forced) return {bid, suit};
    // A negative highestSeat means that nobody has bid. Otherwise equal parity makes the holder
    // the partner or this seat itself, and the bid must clear the extra margin.
    const bool partnerHolds = view.highestSeat >= 0 && view.highestSeat % 2 == view.me % 2;
    const double margin = settings.bidMargin + (partnerHolds ? settings.overPartnerMargin : 0);
    if (values[size_t(suit)] > margin) return {bid, suit};
    return {};
}

// Values the suits at the bid already won, with no margin and no way to pass: the best suit is
// named even when all four are expected to lose.
int ChooseExpertTrump(const BidView& view, int bid, bool doublePenalty, const ExpertSettings& settings,
                      SearchStats* stats) {
    return BestSuit(
        ExpectedBidScores(view, std::max(bid, int(DealRules::kMinBid)), doublePenalty, settings, stats));
}

}  // namespace rv
