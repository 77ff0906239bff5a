/*
 * Turns the events of simulated games into JSON lines and running statistics, and sets up the
 * seeds and bot settings of a run. Each event handler updates its counters first, then returns if
 * there is no output stream; otherwise it builds one line in a shared string and writes it out.
 * The counters therefore come out the same with or without a log. Points are checked at two
 * levels: played cards add up to a trick, tricks add up to a deal. That depends on the order of
 * events: dealer before tricks, a trick's plays before its result, the tricks before the deal's
 * end.
 */
#include "singleplayer/GameLog.h"

#include <algorithm>
#include <charconv>
#include <ostream>
#include <string_view>

#include "core/DealRules.h"
#include "core/PseudoRandom.h"
#include "platform/Log.h"
#include "platform/Random.h"

namespace rv {

namespace {

// One JSON object per line, keys in the order written.
class JsonLine {
public:
    // Assigning "{" drops whatever the string held, so one buffer serves line after line. The
    // caller's string must outlive the builder, which keeps only a reference.
    explicit JsonLine(std::string& out) : out_(out) { out_ = "{"; }
    JsonLine& Key(std::string_view key) {
        // The count picks the matching literal's length: 1 for the lone quote before the first
        // key, 3 for comma, space and quote before later ones. Keys are appended unescaped, so
        // they must be plain text.
        out_.append(first_ ? "\"" : ", \"", first_ ? 1 : 3);
        first_ = false;
        out_.append(key);
        out_.append("\": ", 3);
        return *this;
    }
    JsonLine& Int(std::string_view key, int64_t v) {
        Key(key);
        Number(v);
        return *this;
    }
    JsonLine& Bool(std::string_view key, bool v) {
        Key(key);
        out_ += v ? "true" : "false";
        return *this;
    }
    JsonLine& Str(std::string_view key, std::string_view v) {
        Key(key);
        Quote(v);
        return *this;
    }
    JsonLine& Cards(std::string_view key, const std::vector<CardPtr>& cards) {
        Key(key);
        out_ += '[';
        for (size_t i = 0; i < cards.size(); ++i) {
            if (i) out_ += ", ";
            Quote(cards[i]->name);
        }
        out_ += ']';
        return *this;
    }
    // Writes cards as pack positions, where Cards writes their names.
    JsonLine& Positions(std::string_view key, const std::vector<CardPtr>& cards) {
        Key(key);
        out_ += '[';
        for (size_t i = 0; i < cards.size(); ++i) {
            if (i) out_ += ", ";
            Number(cards[i]->PackPosition());
        }
        out_ += ']';
        return *this;
    }
    JsonLine& Pair(std::string_view key, int a, int b) {
        Key(key);
        out_ += '[';
        Number(a);
        out_ += ", ";
        Number(b);
        out_ += ']';
        return *this;
    }
    JsonLine& Names(std::string_view key, const std::vector<std::string>& names) {
        Key(key);
        out_ += '[';
        for (size_t i = 0; i < names.size(); ++i) {
            if (i) out_ += ", ";
            Quote(names[i]);
        }
        out_ += ']';
        return *this;
    }
    // Closes the object and ends the line. Without this call the buffer holds an unfinished
    // object, so it comes last in every chain.
    void End() { out_ += "}\n"; }

private:
    // A log holds hundreds of lines a game: its numbers and names are written without temporaries.
    void Number(int64_t v) {
        // The longest int64_t, the minimum, takes 20 characters with its sign. to_chars adds no
        // terminator, so the end pointer it returns marks the length.
        char digits[24];
        out_.append(digits, std::to_chars(digits, digits + sizeof digits, v).ptr);
    }
    void Quote(std::string_view s) {
        out_ += '"';
        auto plain = [](char c) { return c != '"' && c != '\\'; };
        // Strings with nothing to escape are appended in one piece. Otherwise each quote or
        // backslash gets a backslash before it: a"b becomes a\"b.
        if (std::all_of(s.begin(), s.end(), plain)) {
            out_ += s;
        } else {
            for (char c : s) {
                if (!plain(c)) out_ += '\\';
                out_ += c;
            }
        }
        out_ += '"';
    }
    std::string& out_;
    bool first_ = true;
};

}  // namespace

// A null stream turns off the writing but not the counting.
GameLog::GameLog(std::ostream* log, SimulationResult& result) : log_(log), result_(result) {}

void GameLog::BeginGame(int game, const std::vector<std::string>& seats) {
    gameOver_ = false;
    if (!log_) return;
    JsonLine(line_).Str("event", "game").Int("game", game).Names("seats", seats).End();
    Flush();
}

void GameLog::OnDeck(std::string_view purpose, int32_t seedBefore, const std::vector<CardPtr>& deck) {
    if (!log_) return;
    JsonLine(line_)
        .Str("event", "deck")
        .Str("purpose", purpose)
        .Int("seed_before", seedBefore)
        .Positions("order", deck)
        .End();
    Flush();
}

void GameLog::OnDraw(int seat, const Card& card) {
    if (!log_) return;
    JsonLine(line_).Str("event", "draw").Int("seat", seat).Str("card", card.name).End();
    Flush();
}

void GameLog::OnDealer(int seat) {
    // The dealer event opens a deal, so the sum checked at its end restarts here, ahead of the
    // early return.
    dealPoints_ = 0;
    if (!log_) return;
    JsonLine(line_).Str("event", "dealer").Int("seat", seat).End();
    Flush();
}

void GameLog::OnHand(int seat, const std::vector<CardPtr>& cards) {
    if (!log_) return;
    JsonLine(line_).Str("event", "hand").Int("seat", seat).Cards("cards", cards).End();
    Flush();
}

void GameLog::OnBid(int seat, int bid, bool doublePenalty) {
    if (!log_) return;
    JsonLine(line_)
        .Str("event", "bid")
        .Int("seat", seat)
        .Int("bid", bid)
        .Bool("double_penalty", doublePenalty)
        .End();
    Flush();
}

void GameLog::OnTrump(int seat, Suit suit) {
    if (!log_) return;
    JsonLine(line_).Str("event", "trump").Int("seat", seat).Int("suit", int(suit)).End();
    Flush();
}

void GameLog::OnDiscard(int seat, const std::vector<CardPtr>& hidden, const std::vector<CardPtr>& shown) {
    if (!log_) return;
    JsonLine(line_)
        .Str("event", "discard")
        .Int("seat", seat)
        .Cards("hidden", hidden)
        .Cards("shown", shown)
        .End();
    Flush();
}

void GameLog::OnRefill(int seat, const std::vector<CardPtr>& cards) {
    if (!log_) return;
    JsonLine(line_).Str("event", "refill").Int("seat", seat).Cards("cards", cards).End();
    Flush();
}

void GameLog::OnDealerFill(int seat, const std::vector<CardPtr>& kept, const std::vector<CardPtr>& shown) {
    if (!log_) return;
    JsonLine(line_)
        .Str("event", "dealer_fill")
        .Int("seat", seat)
        .Cards("kept", kept)
        .Cards("shown", shown)
        .End();
    Flush();
}

void GameLog::OnPlay(int seat, int trick, const Card& card) {
    // Adds up the card values independently of the points the trick event will report, so that
    // OnTrick can compare the two. It must run without a log too, or every trick worth points
    // would count as an error.
    trickCardPoints_ += DealRules::CardPoint(&card);
    if (!log_) return;
    JsonLine(line_).Str("event", "play").Int("seat", seat).Int("trick", trick).Str("card", card.name).End();
    Flush();
}

void GameLog::OnDropOut(int seat, int trick) {
    if (!log_) return;
    JsonLine(line_).Str("event", "drop_out").Int("seat", seat).Int("trick", trick).End();
    Flush();
}

void GameLog::OnTrick(int trick, int winner, int pointsA, int pointsB) {
    // Plays worth 3 reported as 2 and 0 count one error. The card sum is then cleared for the next
    // trick; this is the only place that resets it.
    if (pointsA + pointsB != trickCardPoints_) ++result_.trickPointErrors;
    trickCardPoints_ = 0;
    // The deal total is built from the reported points, not from the card values, so the check at
    // the deal's end tests what the tricks announced.
    dealPoints_ += pointsA + pointsB;
    result_.team[0].points += pointsA;
    result_.team[1].points += pointsB;
    if (!log_) return;
    JsonLine(line_)
        .Str("event", "trick")
        .Int("trick", trick)
        .Int("winner", winner)
        .Pair("points", pointsA, pointsB)
        .End();
    Flush();
}

void GameLog::OnDealEnd(int deal, int bidder, int bid, bool doublePenalty, int scoreA, int scoreB, int totalA,
                        int totalB) {
    ++result_.deals;
    // The tricks of a deal must add up to exactly 14 points; any other total counts as one error,
    // however far off it is.
    if (dealPoints_ != 14) ++result_.dealPointErrors;
    result_.team[0].dealScore += scoreA;
    result_.team[1].dealScore += scoreB;
    // A negative bidder means no bid to credit: the deal and its scores still count, the bid
    // statistics stay as they are.
    if (bidder >= 0) {
        PartnershipStats& t = result_.team[bidder % 2];
        // Seats 0 and 2 belong to the first partnership, 1 and 3 to the second. A bid failed when
        // its own side's score is below zero, so a score of 0 counts as made. With bidder 3 and
        // scores 5 and -4, team 1 gets one bid and one failed bid.
        const bool failed = (bidder % 2 == 0 ? scoreA : scoreB) < 0;
        ++t.bids;
        ++(failed ? t.bidsFailed : t.bidsMade);
        if (doublePenalty) {
            ++t.doublePenaltyBids;
            if (failed) ++t.doublePenaltyFailed;
        }
    }
    if (!log_) return;
    JsonLine(line_)
        .Str("event", "deal_end")
        .Int("deal", deal)
        .Int("bidder", bidder)
        .Int("bid", bid)
        .Pair("scores", scoreA, scoreB)
        .Pair("totals", totalA, totalB)
        .End();
    Flush();
}

void GameLog::OnGameEnd(bool teamAWon, int totalA, int totalB) {
    gameOver_ = true;
    ++result_.finished;
    ++result_.team[teamAWon ? 0 : 1].wins;
    if (!log_) return;
    JsonLine(line_)
        .Str("event", "game_end")
        .Str("winner", teamAWon ? "A" : "B")
        .Pair("totals", totalA, totalB)
        .End();
    Flush();
}

// Needs a non-null stream, which each handler checks before building its line. This hands the line
// to the stream but does not force the stream's own buffer out.
void GameLog::Flush() {
    log_->write(line_.data(), std::streamsize(line_.size()));
}

// Seats run user, opponent, partner, opponent, so partners sit at seats of equal parity, as the
// statistics expect. The diagnostics setting is read before the body switches it off, so that the
// destructor can put it back.
SimulationRun::SimulationRun(const SimulationOptions& options)
    : options_(options),
      seatNames_{AILevelName(options.user), AILevelName(options.opponents), AILevelName(options.partner),
                 AILevelName(options.opponents)},
      diagnostics_(Log::DiagnosticsEnabled()) {
    Log::SetDiagnostics(false);
    // The deck generator takes only the low 32 bits of the seed, while the other generator gets
    // all 64. A seed of 4294967301 (2^32 + 5) starts the deck generator at 5. Both are static
    // state that the destructor does not restore.
    PseudoRandom::SetSeed(int32_t(uint32_t(uint64_t(options.seed))));
    Random::InitState(uint64_t(options.seed));
}

SimulationRun::~SimulationRun() {
    Log::SetDiagnostics(diagnostics_);
}

// Must list the seats in the same order as seatNames_, or the logged names would not match the
// levels playing.
std::array<AILevel, 4> SimulationRun::Levels() const {
    return {options_.user, options_.opponents, options_.partner, options_.opponents};
}

ExpertSettings SimulationRun::Expert() const {
    ExpertSettings s;
    s.playSamples = options_.expertPlaySamples;
    s.bidSamples = options_.expertBidSamples;
    s.seed = uint64_t(options_.seed);
    // No time limit, so decisions do not depend on the machine's speed and a run can be repeated.
    // The bid margins keep their defaults.
    s.timeLimitMs = 0;
    return s;
}

void SimulationRun::BeginGame(int game) {
    ++result.games;
    // Reseeding makes a game's deck seed depend only on the run's seed and the game's number, not
    // on how many numbers earlier games drew. Without the option the sequence simply runs on from
    // game to game.
    if (options_.seedPerGame) PseudoRandom::SetSeed(GameDeckSeed(options_.seed, game));
    log.BeginGame(game, seatNames_);
}

// A game's deck seed: the run's seed and the game's number, mixed (splitmix64) so that neighbouring games
// start far apart.
int32_t GameDeckSeed(int64_t seed, int game) {
    // Multiplying the seed keeps nearby pairs apart: in a plain sum, seed 5 with game 3 and seed 6
    // with game 2 would both give 9. The + 1 gives seed 0, game 0 a starting value of 1, since the
    // mixing steps below turn 0 into 0. The arithmetic is unsigned, so overflow just wraps.
    uint64_t z = uint64_t(seed) * 0x9E3779B97F4A7C15ull + uint64_t(game) + 1;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    // Only the low 32 bits are kept, so different games can, rarely, share a deck seed.
    return int32_t(uint32_t(z ^ (z >> 31)));
}

}  // namespace rv
