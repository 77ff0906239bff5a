#include "singleplayer/Simulation.h"

#include <ostream>
#include <string>
#include <vector>

#include "core/CardDealer.h"
#include "core/GameObserver.h"
#include "core/GameRuleManager.h"
#include "core/PseudoRandom.h"
#include "core/ScoreManager.h"
#include "platform/Application.h"
#include "platform/Log.h"
#include "platform/Random.h"
#include "singleplayer/ExpertAI.h"
#include "singleplayer/SeatAutomation.h"
#include "singleplayer/SinglePlayer.h"
#include "singleplayer/SinglePlayerGameManager.h"
#include "singleplayer/SinglePlayerTable.h"

namespace rv {

bool ParseAILevel(const std::string& text, AILevel& level) {
    if (text == "easy") {
        level = AILevel::Easy;
    } else if (text == "medium") {
        level = AILevel::Medium;
    } else if (text == "hard") {
        level = AILevel::Hard;
    } else if (text == "expert") {
        level = AILevel::Expert;
    } else {
        return false;
    }
    return true;
}

namespace {

// One JSON object per line, keys in the order written.
class JsonLine {
public:
    explicit JsonLine(std::string& out) : out_(out) { out_ = "{"; }
    JsonLine& Key(const char* key) {
        if (!first_) out_ += ", ";
        first_ = false;
        out_ += '"';
        out_ += key;
        out_ += "\": ";
        return *this;
    }
    JsonLine& Int(const char* key, int64_t v) {
        Key(key);
        out_ += std::to_string(v);
        return *this;
    }
    JsonLine& Bool(const char* key, bool v) {
        Key(key);
        out_ += v ? "true" : "false";
        return *this;
    }
    JsonLine& Str(const char* key, const std::string& v) {
        Key(key);
        Quote(v);
        return *this;
    }
    JsonLine& Cards(const char* key, const std::vector<CardPtr>& cards) {
        Key(key);
        out_ += '[';
        for (size_t i = 0; i < cards.size(); ++i) {
            if (i) out_ += ", ";
            Quote(cards[i]->name);
        }
        out_ += ']';
        return *this;
    }
    JsonLine& Positions(const char* key, const std::vector<CardPtr>& cards) {
        Key(key);
        out_ += '[';
        for (size_t i = 0; i < cards.size(); ++i) {
            if (i) out_ += ", ";
            out_ += std::to_string(cards[i]->PackPosition());
        }
        out_ += ']';
        return *this;
    }
    JsonLine& Pair(const char* key, int a, int b) {
        Key(key);
        out_ += '[' + std::to_string(a) + ", " + std::to_string(b) + ']';
        return *this;
    }
    JsonLine& Names(const char* key, const std::vector<std::string>& names) {
        Key(key);
        out_ += '[';
        for (size_t i = 0; i < names.size(); ++i) {
            if (i) out_ += ", ";
            Quote(names[i]);
        }
        out_ += ']';
        return *this;
    }
    void End() { out_ += "}\n"; }

private:
    void Quote(const std::string& s) {
        out_ += '"';
        for (char c : s) {
            if (c == '"' || c == '\\') out_ += '\\';
            out_ += c;
        }
        out_ += '"';
    }
    std::string& out_;
    bool first_ = true;
};

class SimulationObserver : public GameObserver {
public:
    SimulationObserver(std::ostream* log, SimulationResult& result) : log_(log), result_(result) {}

    void BeginGame(int game, const std::vector<std::string>& seats) {
        gameOver_ = false;
        if (!log_) return;
        JsonLine(line_).Str("event", "game").Int("game", game).Names("seats", seats).End();
        Flush();
    }
    bool gameOver() const { return gameOver_; }

    void OnDeck(std::string_view purpose, int32_t seedBefore, const std::vector<CardPtr>& deck) override {
        if (!log_) return;
        JsonLine(line_)
            .Str("event", "deck")
            .Str("purpose", std::string(purpose))
            .Int("seed_before", seedBefore)
            .Positions("order", deck)
            .End();
        Flush();
    }
    void OnDraw(int seat, const Card& card) override {
        if (!log_) return;
        JsonLine(line_).Str("event", "draw").Int("seat", seat).Str("card", card.name).End();
        Flush();
    }
    void OnDealer(int seat) override {
        dealPoints_ = 0;
        if (!log_) return;
        JsonLine(line_).Str("event", "dealer").Int("seat", seat).End();
        Flush();
    }
    void OnHand(int seat, const std::vector<CardPtr>& cards) override {
        if (!log_) return;
        JsonLine(line_).Str("event", "hand").Int("seat", seat).Cards("cards", cards).End();
        Flush();
    }
    void OnBid(int seat, int bid, bool doublePenalty) override {
        if (!log_) return;
        JsonLine(line_)
            .Str("event", "bid")
            .Int("seat", seat)
            .Int("bid", bid)
            .Bool("double_penalty", doublePenalty)
            .End();
        Flush();
    }
    void OnTrump(int seat, Suit suit) override {
        if (!log_) return;
        JsonLine(line_).Str("event", "trump").Int("seat", seat).Int("suit", int(suit)).End();
        Flush();
    }
    void OnDiscard(int seat, const std::vector<CardPtr>& hidden, const std::vector<CardPtr>& shown) override {
        if (!log_) return;
        JsonLine(line_)
            .Str("event", "discard")
            .Int("seat", seat)
            .Cards("hidden", hidden)
            .Cards("shown", shown)
            .End();
        Flush();
    }
    void OnRefill(int seat, const std::vector<CardPtr>& cards) override {
        if (!log_) return;
        JsonLine(line_).Str("event", "refill").Int("seat", seat).Cards("cards", cards).End();
        Flush();
    }
    void OnDealerFill(int seat, const std::vector<CardPtr>& kept,
                      const std::vector<CardPtr>& shown) override {
        if (!log_) return;
        JsonLine(line_)
            .Str("event", "dealer_fill")
            .Int("seat", seat)
            .Cards("kept", kept)
            .Cards("shown", shown)
            .End();
        Flush();
    }
    void OnPlay(int seat, int trick, const Card& card) override {
        trickCardPoints_ += GameRuleManager::CardPoint(&card);
        if (!log_) return;
        JsonLine(line_)
            .Str("event", "play")
            .Int("seat", seat)
            .Int("trick", trick)
            .Str("card", card.name)
            .End();
        Flush();
    }
    void OnDropOut(int seat, int trick) override {
        if (!log_) return;
        JsonLine(line_).Str("event", "drop_out").Int("seat", seat).Int("trick", trick).End();
        Flush();
    }
    void OnTrick(int trick, int winner, int pointsA, int pointsB) override {
        if (pointsA + pointsB != trickCardPoints_) ++result_.trickPointErrors;
        trickCardPoints_ = 0;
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
    void OnDealEnd(int deal, int bidder, int bid, bool doublePenalty, int scoreA, int scoreB, int totalA,
                   int totalB) override {
        ++result_.deals;
        if (dealPoints_ != 14) ++result_.dealPointErrors;
        result_.team[0].dealScore += scoreA;
        result_.team[1].dealScore += scoreB;
        if (bidder >= 0) {
            PartnershipStats& t = result_.team[bidder % 2];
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
    void OnGameEnd(bool teamAWon, int totalA, int totalB) override {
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

private:
    void Flush() { log_->write(line_.data(), std::streamsize(line_.size())); }

    std::ostream* log_;
    SimulationResult& result_;
    std::string line_;
    int trickCardPoints_ = 0;
    int dealPoints_ = 0;
    bool gameOver_ = false;
};

// A game's deck seed: the run's seed and the game's number, mixed (splitmix64) so that neighbouring games
// start far apart.
int32_t GameDeckSeed(int64_t seed, int game) {
    uint64_t z = uint64_t(seed) * 0x9E3779B97F4A7C15ull + uint64_t(game) + 1;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return int32_t(uint32_t(z ^ (z >> 31)));
}

// Runs one frame with the simulator's frame step: while something needs frames the clock steps by
// `stepUs` instead of the engine's fine step; otherwise it jumps to the next timer as usual.
void StepFrame(Application& app, int64_t stepUs) {
    if (VirtualClock* clock = app.virtualClock()) {
        if (stepUs > clock->StepUs() && app.scheduler().HasFrameWork())
            clock->AdvanceTo(clock->NowUs() + stepUs - clock->StepUs());
    }
    app.RunFrame();
}

}  // namespace

SimulationResult RunSimulation(Application& app, const SimulationOptions& options) {
    SimulationResult result;
    SimulationObserver observer(options.log, result);
    // Without diagnostic lines, which would cost far more than the games; the table's hooks keep their
    // headless defaults.
    const bool diagnostics = Log::DiagnosticsEnabled();
    Log::SetDiagnostics(false);

    PseudoRandom::SetSeed(int32_t(uint32_t(uint64_t(options.seed))));
    Random::InitState(uint64_t(options.seed));

    SinglePlayerTable table;
    app.RegisterScene("SinglePlayer", [&table] { table = SinglePlayerTable::Build(); });
    const std::vector<std::string> seatNames = {AILevelName(options.user), AILevelName(options.opponents),
                                                AILevelName(options.partner), AILevelName(options.opponents)};
    const double start = app.time();

    for (int g = 0; g < options.games; ++g) {
        ++result.games;
        // A new game loads the scene again, as the results screen's restart does.
        app.LoadScene("SinglePlayer");
        app.RunFrame();  // the new objects start
        SinglePlayerGameManager* mgr = table.manager;
        table.seats[0]->AiLevel = options.user;
        table.seats[1]->AiLevel = options.opponents;
        table.seats[2]->AiLevel = options.partner;
        table.seats[3]->AiLevel = options.opponents;
        if (ExpertAI* expert = ExpertAI::Instance) {
            expert->settings.playSamples = options.expertPlaySamples;
            expert->settings.bidSamples = options.expertBidSamples;
            expert->settings.seed = uint64_t(options.seed);
            expert->settings.timeLimitMs = 0;
        }
        auto* automation = table.root->AddComponent<SeatAutomation>();
        automation->level = options.user;
        automation->thinkSeconds = options.thinkSeconds;
        automation->Attach(mgr);
        mgr->observers.Add(&observer);
        if (CardDealer::Instance) CardDealer::Instance->observers.Add(&observer);

        if (options.seedPerGame) PseudoRandom::SetSeed(GameDeckSeed(options.seed, g));
        observer.BeginGame(g, seatNames);
        mgr->OnPlayPressed();
        const double gameStart = app.time();
        // The game is over when the results sequence has run (the screen that offers the restart).
        while (
            !(observer.gameOver() && !(ScoreManager::instance && ScoreManager::instance->showingResults()))) {
            if (app.time() - gameStart > options.maxGameSeconds) {
                Log::Errorf("Simulated game ", g, " did not end within ", options.maxGameSeconds, " s");
                break;
            }
            StepFrame(app, options.frameStepUs);
        }
    }
    result.virtualSeconds = app.time() - start;
    result.frames = app.frameCount();
    // Nothing left behind may point at this function's locals.
    if (table.manager) {
        table.manager->observers.Remove(&observer);
        table.manager->userAgent = nullptr;
    }
    if (CardDealer::Instance) CardDealer::Instance->observers.Remove(&observer);
    app.RegisterScene("SinglePlayer", [] { SinglePlayerTable::Build(); });
    Log::SetDiagnostics(diagnostics);
    return result;
}

}  // namespace rv
