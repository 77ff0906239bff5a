// The simulator's record of its games, from what a table reports (GameObserver): every event as a JSON
// line (one object per line, keys in the order written) and the statistics `ruvak-sim play` prints. The
// full scene and the rules-only game runner both write through it, so their logs compare byte for byte.
// Main thread only.
#pragma once

#include <array>
#include <cstdint>
#include <iosfwd>
#include <string>
#include <vector>

#include "core/GameObserver.h"
#include "singleplayer/Simulation.h"

namespace rv {

class GameLog : public GameObserver {
public:
    // `log`: where the lines go; none: statistics only.
    GameLog(std::ostream* log, SimulationResult& result);
    GameLog(const GameLog&) = delete;
    GameLog& operator=(const GameLog&) = delete;

    void BeginGame(int game, const std::vector<std::string>& seats);
    bool gameOver() const { return gameOver_; }

    void OnDeck(std::string_view purpose, int32_t seedBefore, const std::vector<CardPtr>& deck) override;
    void OnDraw(int seat, const Card& card) override;
    void OnDealer(int seat) override;
    void OnHand(int seat, const std::vector<CardPtr>& cards) override;
    void OnBid(int seat, int bid, bool doublePenalty) override;
    void OnTrump(int seat, Suit suit) override;
    void OnDiscard(int seat, const std::vector<CardPtr>& hidden, const std::vector<CardPtr>& shown) override;
    void OnRefill(int seat, const std::vector<CardPtr>& cards) override;
    void OnDealerFill(int seat, const std::vector<CardPtr>& kept, const std::vector<CardPtr>& shown) override;
    void OnPlay(int seat, int trick, const Card& card) override;
    void OnDropOut(int seat, int trick) override;
    void OnTrick(int trick, int winner, int pointsA, int pointsB) override;
    void OnDealEnd(int deal, int bidder, int bid, bool doublePenalty, int scoreA, int scoreB, int totalA,
                   int totalB) override;
    void OnGameEnd(bool teamAWon, int totalA, int totalB) override;

private:
    void Flush();

    std::ostream* log_;
    SimulationResult& result_;
    std::string line_;
    int trickCardPoints_ = 0;
    int dealPoints_ = 0;
    bool gameOver_ = false;
};

// What a simulated run does around its games, whichever table plays them: no diagnostic lines meanwhile
// (they would cost far more than the games), the deck generator and the bots' random source seeded from
// the run's seed, and before each game its deck seed (with a seed per game) and its first log line.
class SimulationRun {
    const SimulationOptions& options_;

public:
    explicit SimulationRun(const SimulationOptions& options);
    ~SimulationRun();
    SimulationRun(const SimulationRun&) = delete;
    SimulationRun& operator=(const SimulationRun&) = delete;

    SimulationResult result;
    GameLog log{options_.log, result};

    // The bot of each seat, seat 0's answering for the user.
    std::array<AILevel, 4> Levels() const;
    // The expert's strength; its sampler seed follows the run's seed, and it has no time limit, so that a
    // game repeats exactly.
    ExpertSettings Expert() const;
    // Before game `game` begins.
    void BeginGame(int game);

private:
    std::vector<std::string> seatNames_;
    bool diagnostics_ = false;
};

// A game's deck seed with a seed per game: the run's seed and the game's number, mixed (splitmix64) so
// that neighbouring games start far apart.
int32_t GameDeckSeed(int64_t seed, int game);

}  // namespace rv
