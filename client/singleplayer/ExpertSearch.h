// The expert bot's search, on plain data: what one seat sees of a deal (PlayView, BidView), a sampler of the
// cards it cannot see, fast playouts on the compact rules (TrumpOrder, CompactDeal), and the choice of a
// card, a bid and a trump suit by playing every candidate out over the same samples. Nothing here touches
// the engine or reads a card the seat may not see: the views are all it gets. The notes at the top of
// ExpertAI.h say what it infers and what it does not know. Pure: any thread.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "core/Card.h"
#include "core/DealRules.h"
#include "core/TrumpOrder.h"

namespace rv {

struct ExpertSettings {
    // Strength: the number of sampled deals each decision is played out over. More is stronger, with less
    // to gain each time (4,000 games against the hard pair: 58% with 16 and 24, 69% with 64 and 96, 72% with
    // these); these take about a millisecond per bid and a tenth of one per card.
    int playSamples = 256;
    int bidSamples = 384;
    // A stop after this much time per decision; 0: none. Off wherever decisions must repeat exactly (tests,
    // ruvak-sim), where the sample counts alone bound the work.
    double timeLimitMs = 0;
    // The seed of the sampler; a decision is a function of it and of what the seat sees.
    uint64_t seed = 0x5EEDu;
    // Bid only when the expected deal score difference of the bid is above this. A pass is not worth
    // nothing: the other side then names trumps and mostly scores, so a bid a little below zero still
    // beats it (a four-thousand-game search of the margin against the hard and the medium pair found -1
    // best).
    double bidMargin = -1.0;
    // ... and above this when it would take the bid from the partner.
    double overPartnerMargin = 3.0;
};

// A small fast generator for the sampler and the playouts.
class SearchRng {
public:
    explicit SearchRng(uint64_t seed) : state_(seed) {}
    uint64_t Next();
    // Uniform in [0, n), n > 0.
    int Below(int n) { return int((Next() >> 33) % uint64_t(n)); }
    double Uniform() { return double(Next() >> 11) * (1.0 / 9007199254740992.0); }

private:
    uint64_t state_;
};

// What a seat sees of the deal being played.
struct PlayView {
    int me = 0;
    Suit trump = Suit::Heart;
    int dealer = 0;
    int bidder = 0;
    int bid = DealRules::kMinBid;
    bool doublePenalty = false;
    TrumpOrder::Mask hand = 0;  // the seat's own trumps
    // Every trump each seat has played in this deal, the current trick included.
    std::array<TrumpOrder::Mask, 4> played{};
    // Trumps seen face up before the play that are out of it: surplus discards, the dealer's leftovers.
    TrumpOrder::Mask gone = 0;
    // Trumps each seat other than the dealer kept of its nine (the cards left after the discards); -1 when
    // not seen. And how many cards each was given in the refill.
    std::array<int, 4> kept{-1, -1, -1, -1};
    std::array<int, 4> refill{};
    int surplusShown = 0;  // trumps the seats other than the dealer laid face up, above six
    // The highest trump the dealer left face up; -1 when it left none (then it kept every trump it got).
    int dealerLeftBest = -1;
    std::array<int, 4> handCards{};  // cards in each hand now, trumps or not
    std::array<bool, 4> out{};       // seats that dropped out: they hold no trump
    std::array<int, 4> bids{DealRules::kNoBid, DealRules::kNoBid, DealRules::kNoBid, DealRules::kNoBid};
    std::array<int, 4> offered{};  // the lowest bid each seat could make when it bid
    int leader = 0;                // of the current trick
    std::array<int8_t, 4> trick{-1, -1, -1, -1};
    std::array<int, 2> points{};  // taken so far by partnerships A and B
};

// What a seat sees when it bids: its nine cards and the bids before it.
struct BidView {
    int me = 0;
    int dealer = 0;
    std::vector<int> hand;  // pack positions
    std::array<int, 4> bids{DealRules::kNoBid, DealRules::kNoBid, DealRules::kNoBid, DealRules::kNoBid};
    std::array<int, 4> offered{};
    BidOffer offer;
    int highestSeat = -1;  // the seat holding the highest bid so far
};

struct ExpertBid {
    int bet = DealRules::kPass;
    int suit = -1;
};

// Counters of the work a decision did (benchmarks).
struct SearchStats {
    int samples = 0;
    int64_t playouts = 0;
};

// Samples the trumps the other seats hold, consistent with a PlayView: every trump not seen is in a hand;
// a seat that dropped out holds none; a seat holds no more trumps than cards, at least the trumps it kept
// and at most those plus its refill; the dealer holds six when it left trumps over, and then none of the
// plain trumps below those it left; fewer than six otherwise. How many trumps each refill brought follows
// the share of trumps in the deck; which trumps, the bids (a bidder is likelier to hold high trumps, a seat
// that passed less likely).
class TrumpSampler {
public:
    explicit TrumpSampler(const PlayView& view);
    // One sample: every seat's trumps now (the seat's own included) and its weight from the bids.
    bool Sample(SearchRng& rng, std::array<TrumpOrder::Mask, 4>& hands, double& weight) const;
    TrumpOrder::Mask unseen() const { return unseen_; }
    // The lowest and highest number of trumps each seat may hold now.
    int low(int seat) const { return lo_[size_t(seat)]; }
    int high(int seat) const { return hi_[size_t(seat)]; }

private:
    double BidWeight(const std::array<TrumpOrder::Mask, 4>& hands) const;

    PlayView view_;
    TrumpOrder::Mask unseen_ = 0;
    TrumpOrder::Mask notDealer_ = 0;  // unseen trumps the dealer cannot hold
    std::array<int, 4> lo_{}, hi_{};
    std::array<int, 3> others_{};
    struct Split {
        std::array<int, 3> counts;
        double weight;
    };
    std::vector<Split> splits_;
    double splitTotal_ = 0;
};

// The card a playout plays for the seat at turn, knowing every hand of the sample.
int PlayoutCard(const CompactDeal& deal, SearchRng& rng);
// Plays the deal out to its end.
void PlayOut(CompactDeal& deal, SearchRng& rng);
// The deal score difference for `side` (0: A, 1: B) after the bid rule.
int DealUtility(const std::array<int, 2>& points, int side, int bidderSide, int bid, bool doublePenalty);

// The rank to play, from the seat's own trumps.
int ChooseExpertCard(const PlayView& view, const ExpertSettings& settings, SearchStats* stats = nullptr);
// The bid and, with it, the suit to name.
ExpertBid ChooseExpertBid(const BidView& view, const ExpertSettings& settings, SearchStats* stats = nullptr);
// The suit to name once the seat holds the bid `bid`, every bid being known.
int ChooseExpertTrump(const BidView& view, int bid, bool doublePenalty, const ExpertSettings& settings,
                      SearchStats* stats = nullptr);
// The expected deal score difference of the seat's side, per suit named, were the seat to hold the bid
// `bid`: over sampled deals (weighted by the bids seen), played out with the seat leading.
std::array<double, 4> ExpectedBidScores(const BidView& view, int bid, bool doublePenalty,
                                        const ExpertSettings& settings, SearchStats* stats = nullptr);

}  // namespace rv
