// The expert bot's cost: the time of each decision that searches (bids and cards, p50 and p99), the
// playouts a second, and whole offline games a second with expert opponents beside the same games with
// medium opponents.
// Decisions come from deals played on the compact rules by four expert seats, each seeing only what its
// seat sees, so that the positions are those a game reaches. One core.
//   bench_expert [--deals N] [--games N] [--samples N] [--bid-samples N]
// Prints one line per figure and a closing JSON line.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/Card.h"
#include "core/DealRules.h"
#include "core/TrumpOrder.h"
#include "platform/Log.h"
#include "singleplayer/ExpertSearch.h"
#include "singleplayer/Simulation.h"

using namespace rv;
using Wall = std::chrono::steady_clock;
using T = TrumpOrder;

namespace {

double Percentile(std::vector<double> v, double p) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, size_t(p * double(v.size() - 1) + 0.5))];
}

struct Timings {
    std::vector<double> ms;
    int64_t playouts = 0;
    double seconds = 0;
};

template <class F>
auto Timed(Timings& t, F&& decide) {
    SearchStats stats;
    const auto t0 = Wall::now();
    auto result = decide(&stats);
    const double s = std::chrono::duration<double>(Wall::now() - t0).count();
    // Only decisions that searched: a single trump, or a bid with nothing left above it, takes no time.
    if (stats.samples > 0) {
        t.ms.push_back(s * 1e3);
        t.seconds += s;
        t.playouts += stats.playouts;
    }
    return result;
}

T::Mask TrumpsOf(const std::vector<int>& cards, Suit trump) {
    T::Mask m = 0;
    for (int p : cards)
        if (const int r = T::RankOf(p % Card::kFacesPerSuit + 1, Suit(p / Card::kFacesPerSuit), trump);
            r >= 0)
            m |= T::Bit(r);
    return m;
}

// One deal by four expert seats on the compact rules; every decision is timed.
void PlayDeal(SearchRng& rng, int dealer, const ExpertSettings& settings, Timings& bids, Timings& cards) {
    std::vector<int> deck(Card::kPackSize);
    for (int i = 0; i < Card::kPackSize; ++i)
        deck[size_t(i)] = i;
    for (int i = Card::kPackSize - 1; i > 0; --i)
        std::swap(deck[size_t(i)], deck[size_t(rng.Below(i + 1))]);
    std::array<std::vector<int>, 4> nine;
    for (int s = 0; s < 4; ++s)
        nine[size_t(s)].assign(deck.begin() + 9 * s, deck.begin() + 9 * (s + 1));
    std::vector<int> rest(deck.begin() + 36, deck.end());  // the top is the last card

    Bidding bidding = Bidding::StartedBy(dealer);
    std::array<int, 4> offered{};
    std::array<int, 4> suits{-1, -1, -1, -1};
    while (!bidding.Done()) {
        const int s = bidding.Seat();
        BidView v;
        v.me = s;
        v.dealer = dealer;
        v.hand = nine[size_t(s)];
        v.bids = bidding.bids;
        v.offered = offered;
        v.offer = bidding.Offer();
        v.highestSeat = bidding.highestSeat;
        offered[size_t(s)] = v.offer.minBet;
        const ExpertBid bid = Timed(bids, [&](SearchStats* st) { return ChooseExpertBid(v, settings, st); });
        suits[size_t(s)] = bid.suit;
        bidding.Take(bid.bet);
    }
    const int bidder = bidding.Bidder();
    const Suit trump = Suit(std::max(0, suits[size_t(bidder)]));

    PlayView base;
    base.trump = trump;
    base.dealer = dealer;
    base.bidder = bidder;
    base.bid = std::max(bidding.highest, int(DealRules::kMinBid));
    base.doublePenalty = bidding.doublePenalty[size_t(bidder)];
    base.bids = bidding.bids;
    base.offered = offered;
    std::array<T::Mask, 4> hands{};
    for (int k = 1; k <= 3; ++k) {
        const int s = (dealer + k) % 4;
        const T::Mask all = TrumpsOf(nine[size_t(s)], trump);
        const T::Mask cut = T::CutToSix(all);
        base.gone |= T::Mask(all & ~cut);
        base.surplusShown += T::Count(T::Mask(all & ~cut));
        base.kept[size_t(s)] = T::Count(cut);
        const int need = std::min(DealRules::RefillCount(T::Count(cut)), int(rest.size()));
        std::vector<int> drawn(rest.end() - need, rest.end());
        rest.resize(rest.size() - size_t(need));
        base.refill[size_t(s)] = need;
        base.handCards[size_t(s)] = T::Count(cut) + need;
        hands[size_t(s)] = T::Mask(cut | TrumpsOf(drawn, trump));
    }
    std::vector<int> pool = nine[size_t(dealer)];
    pool.insert(pool.end(), rest.begin(), rest.end());
    const T::Mask poolTrumps = TrumpsOf(pool, trump);
    hands[size_t(dealer)] = T::DealerKeeps(poolTrumps);
    const T::Mask left = T::Mask(poolTrumps & ~hands[size_t(dealer)]);
    base.gone |= left;
    base.dealerLeftBest = T::Highest(left);
    base.handCards[size_t(dealer)] = std::min(int(pool.size()), DealRules::kHandCards);

    CompactDeal deal = CompactDeal::Start(hands, bidder);
    std::array<T::Mask, 4> played{};
    while (!deal.over) {
        PlayView v = base;
        v.me = deal.turn;
        v.hand = deal.hands[size_t(deal.turn)];
        v.played = played;
        v.leader = deal.leader;
        v.trick = deal.trick;
        v.points = deal.points;
        for (int s = 0; s < 4; ++s) {
            v.handCards[size_t(s)] = base.handCards[size_t(s)] - T::Count(played[size_t(s)]);
            // A seat is out once its turn came without a trump: seen as an empty hand.
            v.out[size_t(s)] = !deal.hands[size_t(s)] && v.handCards[size_t(s)] == 0;
        }
        const int rank = Timed(cards, [&](SearchStats* st) { return ChooseExpertCard(v, settings, st); });
        played[size_t(deal.turn)] |= T::Bit(rank);
        deal.Play(rank);
    }
}

// The simulator's games, on the rules alone as ruvak-sim plays them by default.
double GamesPerSecond(AILevel opponents, int games, const ExpertSettings& settings) {
    SimulationOptions sim;
    sim.games = games;
    sim.seed = 1;
    sim.opponents = opponents;
    sim.expertPlaySamples = settings.playSamples;
    sim.expertBidSamples = settings.bidSamples;
    const auto t0 = Wall::now();
    const SimulationResult r = RunRulesOnly(sim);
    const double s = std::chrono::duration<double>(Wall::now() - t0).count();
    if (r.finished != games)
        std::fprintf(stderr, "bench_expert: %d of %d games finished\n", r.finished, games);
    return games / s;
}

void Print(const char* what, const Timings& t) {
    std::printf("%-6s decisions %zu: p50 %.3f ms, p99 %.3f ms, max %.3f ms; %.0f playouts/s\n", what,
                t.ms.size(), Percentile(t.ms, 0.5), Percentile(t.ms, 0.99), Percentile(t.ms, 1.0),
                t.seconds > 0 ? double(t.playouts) / t.seconds : 0.0);
}

}  // namespace

int main(int argc, char** argv) {
    int deals = 2000, games = 200;
    ExpertSettings settings;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string key = argv[i];
        const int value = std::atoi(argv[i + 1]);
        if (key == "--deals") {
            deals = value;
        } else if (key == "--games") {
            games = value;
        } else if (key == "--samples") {
            settings.playSamples = value;
        } else if (key == "--bid-samples") {
            settings.bidSamples = value;
        } else {
            std::fprintf(stderr,
                         "usage: bench_expert [--deals N] [--games N] [--samples N] [--bid-samples N]\n");
            return 2;
        }
    }
    Log::SetQuiet(true);
    std::printf("expert settings: %d samples per card, %d per bid\n", settings.playSamples,
                settings.bidSamples);
    Timings bids, cards;
    SearchRng rng(42);
    for (int d = 0; d < deals; ++d)
        PlayDeal(rng, d % 4, settings, bids, cards);
    Print("bid", bids);
    Print("card", cards);

    const double medium = GamesPerSecond(AILevel::Medium, games, settings);
    const double expert = GamesPerSecond(AILevel::Expert, games, settings);
    std::printf("ruvak-sim play, %d games: %.0f games/s with medium opponents, %.0f with expert opponents\n",
                games, medium, expert);
    std::printf(
        "{\"bid_p50_ms\": %.4f, \"bid_p99_ms\": %.4f, \"card_p50_ms\": %.4f, \"card_p99_ms\": %.4f, "
        "\"bid_playouts_per_s\": %.0f, \"card_playouts_per_s\": %.0f, \"games_per_s_medium\": %.1f, "
        "\"games_per_s_expert\": %.1f}\n",
        Percentile(bids.ms, 0.5), Percentile(bids.ms, 0.99), Percentile(cards.ms, 0.5),
        Percentile(cards.ms, 0.99), bids.seconds > 0 ? double(bids.playouts) / bids.seconds : 0.0,
        cards.seconds > 0 ? double(cards.playouts) / cards.seconds : 0.0, medium, expert);
    return 0;
}
