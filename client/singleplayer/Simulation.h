// Plays complete offline games headless in virtual time: the real controller and bots on a table of plain
// objects, seat 0 answered by a bot through the user's controls. Optionally writes every game as JSON
// lines (one object per event) and collects the statistics `ruvak-sim play` prints. Main thread only.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <string>

#include "singleplayer/BaseBotAI.h"
#include "singleplayer/ExpertSearch.h"

namespace rv {

class Application;

struct SimulationOptions {
    int games = 1;
    int64_t seed = 1;
    AILevel opponents = AILevel::Medium;  // seats 1 and 3
    AILevel user = AILevel::Medium;       // the bot that answers for seat 0
    AILevel partner = AILevel::Medium;    // seat 2
    std::ostream* log = nullptr;          // the game log; none: no log
    // The virtual frame step while something needs frames (an animation). At two seconds, the longest
    // usual pause (a bot's answer), every flight ends within a frame or two and the game needs the fewest
    // frames; the game's results do not depend on the step.
    int64_t frameStepUs = 2000000;
    double thinkSeconds = 0;        // the automated user's pause before each answer
    double maxGameSeconds = 86400;  // virtual time after which a game counts as stuck
    // Seeds the deck generator anew at the start of every game, from `seed` and the game's number. From one
    // seed the generator's values repeat after a few ten thousand (a few thousand decks), so the games of a
    // long run would otherwise replay the same deals; with this each game's deals are its own.
    bool seedPerGame = false;
    // The expert bot's strength; its sampler seed follows `seed`, and it has no time limit, so that a game
    // repeats exactly.
    int expertPlaySamples = ExpertSettings().playSamples;
    int expertBidSamples = ExpertSettings().bidSamples;
};

struct PartnershipStats {
    int wins = 0;
    int bids = 0;  // deals this partnership bid
    int bidsMade = 0;
    int bidsFailed = 0;
    int doublePenaltyBids = 0;
    int doublePenaltyFailed = 0;
    int64_t points = 0;     // trick points taken, before the bid rule
    int64_t dealScore = 0;  // deal scores after the bid rule
};

struct SimulationResult {
    int games = 0;
    int finished = 0;
    int deals = 0;
    PartnershipStats team[2];  // [0] A (seats 0 and 2), [1] B (seats 1 and 3)
    double virtualSeconds = 0;
    uint64_t frames = 0;
    // Checks made while playing: a trick whose points differ from the cards played in it, or a deal whose
    // points before the bid rule do not add up to 14.
    int trickPointErrors = 0;
    int dealPointErrors = 0;
};

// Plays the games on `app` (which must run on a virtual clock). Loads the scene "SinglePlayer" per game.
SimulationResult RunSimulation(Application& app, const SimulationOptions& options);
// Plays the same games on the rules alone (RulesOnlyGame): the same log and statistics, without the scene,
// its clock or an application. The options of the scene's timing (the frame step, the automated user's
// pause, the time after which a game counts as stuck) have nothing to act on there.
SimulationResult RunRulesOnly(const SimulationOptions& options);

bool ParseAILevel(const std::string& text, AILevel& level);

}  // namespace rv
