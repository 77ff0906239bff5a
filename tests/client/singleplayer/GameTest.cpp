// Whole offline games, headless in virtual time: every strength plays to a result, the points add up,
// and the same seed gives the same game whatever the frame step.
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>

#include "platform/Application.h"
#include "singleplayer/Simulation.h"

namespace rv {
namespace {

struct GameFixture : ::testing::Test {
    static AppOptions Options() {
        AppOptions o;
        o.configDir = ::testing::TempDir() + "rvgame";
        return o;
    }
    // Plays in a fresh application, so that runs do not share a clock.
    static SimulationResult Play(SimulationOptions options, std::string* log = nullptr) {
        Application app(Options());
        std::ostringstream out;
        if (log) options.log = &out;
        SimulationResult r = RunSimulation(app, options);
        if (log) *log = out.str();
        return r;
    }
};

struct StrengthCase {
    AILevel opponents;
    AILevel user;
};

class EveryStrength : public GameFixture, public ::testing::WithParamInterface<StrengthCase> {};

TEST_P(EveryStrength, GamesRunToAResultAndThePointsAddUp) {
    SimulationOptions o;
    o.games = 3;
    o.seed = 11 + int(GetParam().opponents);
    o.opponents = GetParam().opponents;
    o.user = GetParam().user;
    SimulationResult r = Play(o);
    EXPECT_EQ(r.finished, 3);
    EXPECT_EQ(r.team[0].wins + r.team[1].wins, 3);
    EXPECT_GT(r.deals, 3 * 3);
    EXPECT_EQ(r.trickPointErrors, 0);
    EXPECT_EQ(r.dealPointErrors, 0) << "every deal's points before the bid rule add up to 14";
    EXPECT_EQ(r.team[0].points + r.team[1].points, 14 * int64_t(r.deals));
    EXPECT_EQ(r.team[0].bids + r.team[1].bids, r.deals) << "every deal has a bidder";
}

INSTANTIATE_TEST_SUITE_P(Games, EveryStrength,
                         ::testing::Values(StrengthCase{AILevel::Easy, AILevel::Medium},
                                           StrengthCase{AILevel::Medium, AILevel::Medium},
                                           StrengthCase{AILevel::Hard, AILevel::Medium},
                                           StrengthCase{AILevel::Medium, AILevel::Easy},
                                           StrengthCase{AILevel::Easy, AILevel::Hard}));

TEST_F(GameFixture, SameSeedSameLogAndADifferentSeedAnother) {
    SimulationOptions o;
    o.games = 2;
    o.seed = 77;
    o.opponents = AILevel::Hard;
    std::string first, second, other;
    Play(o, &first);
    Play(o, &second);
    EXPECT_FALSE(first.empty());
    EXPECT_EQ(first, second);
    o.seed = 78;
    Play(o, &other);
    EXPECT_NE(first, other);
}

// With a deck seed per game, a game's deals do not depend on how the games before it went: the second game
// deals the same decks whoever plays the first.
TEST_F(GameFixture, ASeedPerGameGivesEachGameItsOwnDeals) {
    auto secondGameDecks = [](const std::string& log) {
        std::istringstream in(log);
        std::string line, decks;
        int games = 0;
        while (std::getline(in, line)) {
            if (line.find("\"event\": \"game\"") != std::string::npos) ++games;
            if (games == 2 && line.find("\"event\": \"deck\"") != std::string::npos) decks += line + "\n";
        }
        return decks;
    };
    SimulationOptions o;
    o.games = 2;
    o.seed = 61;
    o.seedPerGame = true;
    std::string medium, hard;
    Play(o, &medium);
    o.user = o.partner = o.opponents = AILevel::Hard;
    Play(o, &hard);
    ASSERT_FALSE(secondGameDecks(medium).empty());
    EXPECT_EQ(secondGameDecks(medium).substr(0, 400), secondGameDecks(hard).substr(0, 400))
        << "the second game starts from its own deck seed";
    o.seed = 62;
    std::string other;
    Play(o, &other);
    EXPECT_NE(secondGameDecks(hard).substr(0, 400), secondGameDecks(other).substr(0, 400));
}

TEST_F(GameFixture, ExpertGamesRunToAResultAndRepeatForTheSameSeed) {
    SimulationOptions o;
    o.games = 2;
    o.seed = 29;
    o.user = AILevel::Expert;
    o.opponents = AILevel::Expert;
    // Small budgets keep a debug build quick; the decisions are searched all the same.
    o.expertPlaySamples = 6;
    o.expertBidSamples = 6;
    std::string first, second;
    const SimulationResult r = Play(o, &first);
    EXPECT_EQ(r.finished, 2);
    EXPECT_EQ(r.trickPointErrors, 0);
    EXPECT_EQ(r.dealPointErrors, 0);
    EXPECT_EQ(r.team[0].bids + r.team[1].bids, r.deals) << "every deal has a bidder";
    Play(o, &second);
    EXPECT_EQ(first, second) << "the expert's decisions depend only on the seed and what it sees";
}

TEST_F(GameFixture, ResultsDoNotDependOnTheFrameStep) {
    SimulationOptions o;
    o.games = 1;
    o.seed = 4242;
    o.opponents = AILevel::Easy;
    o.user = AILevel::Medium;
    std::string fine;
    o.frameStepUs = 16667;
    Play(o, &fine);
    for (int64_t step : {250000, 1000000, 2000000, 5000000}) {
        std::string other;
        o.frameStepUs = step;
        Play(o, &other);
        EXPECT_EQ(fine, other) << step;
    }
}

// The automated user answers through the bid panel, so it can only make the bids the panel offers: a pass,
// a bid above the highest so far, or the dealer's 14 over a 14 (the easy bot's own choice may be neither).
TEST_F(GameFixture, AutomatedUserOnlyMakesTheBidsThePanelOffers) {
    SimulationOptions o;
    o.games = 4;
    o.seed = 31;
    o.user = AILevel::Easy;
    o.opponents = AILevel::Easy;
    std::string log;
    Play(o, &log);
    std::istringstream in(log);
    std::string line;
    int highest = 0, userBids = 0, count = 0;
    auto field = [&](const std::string& key) {
        auto k = line.find("\"" + key + "\": ");
        return std::stoi(line.substr(k + key.size() + 4));
    };
    while (std::getline(in, line)) {
        if (line.find("\"event\": \"dealer\"") != std::string::npos) {
            highest = 0;
            count = 0;
        }
        if (line.find("\"event\": \"bid\"") == std::string::npos) continue;
        const int seat = field("seat"), bid = field("bid");
        const bool dp = line.find("\"double_penalty\": true") != std::string::npos;
        ++count;
        if (seat == 0) {
            ++userBids;
            EXPECT_TRUE(bid == 0 || bid > highest || (dp && count == 4 && bid == 14)) << line;
            EXPECT_TRUE(bid == 0 || (bid >= 6 && bid <= 14)) << line;
        }
        if (bid > highest) highest = bid;
    }
    EXPECT_GT(userBids, 10);
}

TEST_F(GameFixture, LogHasEveryEventOfAGameInOrder) {
    SimulationOptions o;
    o.games = 1;
    o.seed = 5;
    std::string log;
    Play(o, &log);
    std::istringstream in(log);
    std::string line;
    std::vector<std::string> kinds;
    while (std::getline(in, line)) {
        auto k = line.find("\"event\": \"");
        ASSERT_NE(k, std::string::npos) << line;
        k += 10;
        kinds.push_back(line.substr(k, line.find('"', k) - k));
    }
    ASSERT_GE(kinds.size(), 20u);
    EXPECT_EQ(kinds.front(), "game");
    EXPECT_EQ(kinds[1], "deck");
    EXPECT_EQ(kinds.back(), "game_end");
    EXPECT_EQ(std::count(kinds.begin(), kinds.end(), "draw"), 4);
    // One deal: deck, dealer, four hands, four bids, trump, three discards, three refills, dealer fill.
    const std::vector<std::string> deal = {"deck",    "dealer",  "hand",   "hand",   "hand",   "hand",
                                           "bid",     "bid",     "bid",    "bid",    "trump",  "discard",
                                           "discard", "discard", "refill", "refill", "refill", "dealer_fill"};
    auto firstDeal = std::find(kinds.begin() + 2, kinds.end(), "deck");
    ASSERT_NE(firstDeal, kinds.end());
    EXPECT_EQ(std::vector<std::string>(firstDeal, firstDeal + long(deal.size())), deal);
    EXPECT_EQ(std::count(kinds.begin(), kinds.end(), "deal_end"),
              std::count(kinds.begin(), kinds.end(), "dealer"));
}

}  // namespace
}  // namespace rv
