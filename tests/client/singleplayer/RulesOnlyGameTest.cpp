// The offline game on the rules alone plays the scene's games: for the same options it writes the same log,
// byte for byte, and the same statistics, for every strength, mixed seatings, the expert and a deck seed per
// game; and the automated user's answers that both share.
#include <gtest/gtest.h>

#include <ostream>
#include <sstream>
#include <string>

#include "core/DealRules.h"
#include "platform/Application.h"
#include "singleplayer/SeatAutomation.h"
#include "singleplayer/Simulation.h"

namespace rv {
namespace {

// The rows below fill these fields by position, so a new field belongs at the end with a default
// value. The name becomes part of the test's name, which GoogleTest allows only letters, digits
// and underscores, and it must differ from row to row.
struct SameGamesCase {
    const char* name;
    AILevel user, partner, opponents;
    int games;
    int64_t seed;
    bool seedPerGame = false;
    // The expert's budget: small, so that a debug build stays quick; its decisions are searched all the same.
    int expertSamples = 6;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// SameGamesCase. Without it a failing case is printed as raw bytes.
void PrintTo(const SameGamesCase& c, std::ostream* os) {
    *os << c.name;
}

class SameGames : public ::testing::TestWithParam<SameGamesCase> {};

// Leaves the log unset: the caller points it at a stream of its own before each run.
SimulationOptions OptionsOf(const SameGamesCase& c) {
    SimulationOptions o;
    o.games = c.games;
    o.seed = c.seed;
    o.user = c.user;
    o.partner = c.partner;
    o.opponents = c.opponents;
    o.seedPerGame = c.seedPerGame;
    o.expertPlaySamples = o.expertBidSamples = c.expertSamples;
    return o;
}

// Uses EXPECT throughout, so one run reports each field that differs. A field added to
// PartnershipStats is compared only once it is listed here.
void ExpectSameStats(const PartnershipStats& a, const PartnershipStats& b) {
    EXPECT_EQ(a.wins, b.wins);
    EXPECT_EQ(a.bids, b.bids);
    EXPECT_EQ(a.bidsMade, b.bidsMade);
    EXPECT_EQ(a.bidsFailed, b.bidsFailed);
    EXPECT_EQ(a.doublePenaltyBids, b.doublePenaltyBids);
    EXPECT_EQ(a.doublePenaltyFailed, b.doublePenaltyFailed);
    EXPECT_EQ(a.points, b.points);
    EXPECT_EQ(a.dealScore, b.dealScore);
}

// Plays the same options twice, first through the scene and then on the rules alone, and compares
// counts, statistics and the log text.
TEST_P(SameGames, TheRulesAloneWriteTheScenesLog) {
    const SameGamesCase& c = GetParam();
    SimulationOptions o = OptionsOf(c);
    std::ostringstream sceneLog, rulesLog;
    o.log = &sceneLog;
    SimulationResult scene;
    {
        // The block destroys the application before the rules run, so the second run has no scene
        // left from the first.
        AppOptions app;
        app.configDir = ::testing::TempDir() + "rvsame";
        Application application(app);
        scene = RunSimulation(application, o);
    }
    // Only the log's target changes between the runs; any other difference in the options would
    // make the comparison meaningless.
    o.log = &rulesLog;
    const SimulationResult rules = RunRulesOnly(o);

    // Fatal, because a scene that stopped early gives nothing to measure the rules against.
    ASSERT_EQ(scene.finished, c.games);
    EXPECT_EQ(rules.games, c.games);
    EXPECT_EQ(rules.finished, c.games);
    EXPECT_EQ(rules.deals, scene.deals);
    ExpectSameStats(rules.team[0], scene.team[0]);
    ExpectSameStats(rules.team[1], scene.team[1]);
    EXPECT_EQ(rules.trickPointErrors, 0);
    EXPECT_EQ(rules.dealPointErrors, 0);
    const std::string a = sceneLog.str(), b = rulesLog.str();
    // Two empty logs would compare equal, so an empty one has to fail here.
    ASSERT_FALSE(a.empty());
    if (a != b) {
        // The first line that differs says more than two long strings.
        std::istringstream sa(a), sb(b);
        std::string la, lb;
        int line = 1;
        // If the first two lines match and the third differs, the loop stops with line at 3 and la
        // and lb holding the two third lines.
        while (std::getline(sa, la) && std::getline(sb, lb) && la == lb)
            ++line;
        ADD_FAILURE() << "line " << line << "\n scene: " << la << "\n rules: " << lb;
    }
}

using L = AILevel;
// A row that ends after the seed keeps seedPerGame false. The rows add up to 1580 games, each
// played twice, and the lambda puts the row's name in place of an index in the test's name.
INSTANTIATE_TEST_SUITE_P(
    Runs, SameGames,
    ::testing::Values(SameGamesCase{"easy", L::Medium, L::Medium, L::Easy, 300, 101},
                      SameGamesCase{"medium", L::Medium, L::Medium, L::Medium, 300, 102},
                      SameGamesCase{"hard", L::Medium, L::Medium, L::Hard, 300, 103},
                      // The easy user's own bid is often not on the panel; the panel's answer counts.
                      SameGamesCase{"every_seat_easy", L::Easy, L::Easy, L::Easy, 200, 104},
                      SameGamesCase{"mixed", L::Hard, L::Easy, L::Medium, 200, 105, true},
                      SameGamesCase{"hard_seed_per_game", L::Hard, L::Hard, L::Hard, 200, 106, true},
                      SameGamesCase{"expert", L::Medium, L::Medium, L::Expert, 40, 107},
                      SameGamesCase{"expert_user_mixed", L::Expert, L::Easy, L::Hard, 40, 108, true}),
    [](const ::testing::TestParamInfo<SameGamesCase>& info) { return std::string(info.param.name); });

// ---- the automated user's answers -------------------------------------------------------------------

struct PanelCase {
    const char* what;
    int minBet;
    bool dealer;
    int wanted;
    int pressed;
};

// The wanted bid is pressed if the panel allows it, otherwise the pass, otherwise the lowest bid
// on offer. A dealer forced to bid has no pass, so a wanted 0 becomes 6.
TEST(AutomatedUser, PressesWhatThePanelOffers) {
    const PanelCase cases[] = {
        {"a bid the panel allows", 9, false, 11, 11},
        {"a bid below the lowest: the pass instead", 9, false, 8, 0},
        {"a 14 over a 14 by a seat that is not the dealer: the pass", 15, false, 14, 0},
        {"the dealer's 14 over a 14", 14, true, 14, 14},
        {"the forced dealer's pass: the lowest bid instead", 1, true, 0, 6},
        {"the forced dealer's bid", 1, true, 9, 9},
        {"no bid of the game: the pass", 1, false, 3, 0},
    };
    for (const PanelCase& c : cases) {
        const BidOffer panel = BidOffer::ForPanel(c.minBet, c.dealer);
        EXPECT_EQ(SeatAutomation::PanelBid(c.wanted, [&](int bid) { return panel.Allows(bid); }), c.pressed)
            << c.what;
    }
    // With each button refused, neither the 7, the pass nor a lowest bid is left, which must give
    // the no-bid value.
    EXPECT_EQ(SeatAutomation::PanelBid(7, [](int) { return false; }), DealRules::kNoBid)
        << "nothing to press on a panel without an enabled button";
}

TEST(AutomatedUser, NamesTheSuitItBidInOrTheBestOne) {
    std::vector<CardPtr> pack = MakePack();
    // The hand holds plain pointers into the pack, so the pack must outlive it.
    auto card = [&](Suit s, int face) { return pack[size_t(Card::PackPosition(s, face))].get(); };
    const std::vector<const Card*> hand = {card(Suit::Club, 1),  card(Suit::Club, 13), card(Suit::Club, 12),
                                           card(Suit::Heart, 3), card(Suit::Spade, 4), card(Suit::Club, 2)};
    BidSeat me;
    me.hand = hand;
    // The hand is strong in clubs, so diamonds can only come from the suit passed in.
    EXPECT_EQ(SeatAutomation::TrumpFor(nullptr, me, int(Suit::Diamond)), int(Suit::Diamond));
    // With -1 for the suit the hand decides: four clubs against a single heart and a single spade.
    EXPECT_EQ(SeatAutomation::TrumpFor(nullptr, me, -1), int(Suit::Club)) << "made the bidder without a suit";
}

}  // namespace
}  // namespace rv
