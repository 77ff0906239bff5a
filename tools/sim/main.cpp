// ruvak-sim: prints the pack and deck orders for a seed, and plays offline games headless in virtual time.
#include <charconv>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "core/Card.h"
#include "core/CardDeck.h"
#include "core/PseudoRandom.h"
#include "platform/Application.h"
#include "platform/Log.h"
#include "singleplayer/Simulation.h"

namespace {

using namespace rv;

// Dispatches on the first argument to three commands that print their results to standard output;
// usage problems go to standard error with status 2. The two commands with options share one
// parser and one seed check, and look at their values before they build anything. Listing the pack
// creates no application, listing decks creates a headless one, and playing creates one just for
// the scene runner. A card's pack position links the outputs: it is the number the deck orders are
// made of.
const char* kUsage =
    "usage:\n"
    "  ruvak-sim cards\n"
    "      the pack, one JSON object per card\n"
    "  ruvak-sim deck --seed S [--decks K]\n"
    "      K decks (default 1) built in a row from seed S, one JSON object per deck\n"
    "  ruvak-sim play --games N --seed S [--opponents LEVEL] [--user LEVEL] [--partner LEVEL]\n"
    "                 [--log FILE] [--seed-per-game on|off] [--expert-samples N]\n"
    "                 [--expert-bid-samples N] [--runner rules|scene] [--step-ms MS]\n"
    "      plays N offline games and prints a summary; --log writes every game as JSON lines;\n"
    "      LEVEL is easy, medium, hard or expert; the expert samples N deals per card (default 256) and\n"
    "      per bid (default 384); --seed-per-game on seeds the deck generator anew for every game, since\n"
    "      from one seed it repeats its deals after a few thousand decks; --runner scene plays through\n"
    "      the whole offline table in virtual time (with its frame step, --step-ms) instead of on the\n"
    "      rules alone (the default): the same games and the same log, several times slower\n";

// Returns the exit status 2, so that a command can report a problem and leave in one statement; an
// empty problem prints the usage alone.
int Usage(const std::string& problem) {
    if (!problem.empty()) std::cerr << "ruvak-sim: " << problem << "\n";
    std::cerr << kUsage;
    return 2;
}

// Accepts the text only if the number takes up all of it: "12x" stops at the x and fails, as do an
// empty text and a value beyond 64 bits. For "12x" out already holds 12, so callers must not use
// it after false.
bool ParseInt(const std::string& text, int64_t& out) {
    const char* end = text.data() + text.size();
    auto [p, ec] = std::from_chars(text.data(), end, out);
    return ec == std::errc() && p == end && !text.empty();
}

// "--name value" pairs after the command; false on anything else.
bool ParseOptions(int argc, char** argv, const std::vector<std::string>& allowed,
                  std::map<std::string, std::string>& out, std::string& problem) {
    // Starts at 2 because argv[0] is the program and argv[1] the command.
    for (int i = 2; i < argc; ++i) {
        std::string key = argv[i];
        bool known = false;
        for (auto& a : allowed)
            known |= key == a;
        if (!known) {
            problem = "unknown argument '" + key + "'";
            return false;
        }
        if (i + 1 >= argc) {
            problem = "missing value for " + key;
            return false;
        }
        if (out.count(key)) {
            problem = key + " given twice";
            return false;
        }
        // The value is taken as it stands, even with a leading dash, which is what lets "--seed
        // -5" through. The extra step of i keeps it from being read as the next key.
        out[key] = argv[++i];
    }
    return true;
}

AppOptions HeadlessOptions() {
    AppOptions o;
    o.headless = true;
    o.virtualTime = true;
    // Nothing is stored, but the preferences must never touch the user's own folder.
    o.configDir = (std::filesystem::temp_directory_path() / "ruvak-sim").string();
    return o;
}

int Cards() {
    for (const CardPtr& card : MakePack()) {
        std::printf("{\"pos\": %d, \"name\": \"%s\", \"suit\": %d, \"face\": %d}\n", card->PackPosition(),
                    card->name.c_str(), int(card->suit), card->face);
    }
    return 0;
}

// Reads the seed in 64 bits so that both ways of writing one 32-bit pattern pass, such as -1 and
// 4294967295. On false, problem holds the message for Usage.
bool ReadSeed(const std::map<std::string, std::string>& opts, int64_t& seed, std::string& problem) {
    auto it = opts.find("--seed");
    if (it == opts.end()) {
        problem = "--seed is required";
        return false;
    }
    // Any value that fits 32 bits, signed or unsigned.
    if (!ParseInt(it->second, seed) || seed < INT32_MIN || seed > int64_t(UINT32_MAX)) {
        problem = "--seed must be a 32-bit integer";
        return false;
    }
    return true;
}

int Deck(int argc, char** argv) {
    std::map<std::string, std::string> opts;
    std::string problem;
    if (!ParseOptions(argc, argv, {"--seed", "--decks"}, opts, problem)) return Usage(problem);
    int64_t seed = 0, decks = 1;
    if (!ReadSeed(opts, seed, problem)) return Usage(problem);
    if (opts.count("--decks") && (!ParseInt(opts["--decks"], decks) || decks < 1 || decks > 1000000))
        return Usage("--decks must be a number from 1 to 1000000");

    Log::SetQuiet(true);
    Application app(HeadlessOptions());
    auto* deck = GameObject::Create("CardDeck")->AddComponent<CardDeck>();
    // Folds the seed to 32 bits, so 4294967295 becomes -1 and gives the same decks as -1. Seeding
    // comes after the application and the deck object are made, so nothing drawn during their
    // set-up can shift the first deck.
    PseudoRandom::SetSeed(int32_t(uint32_t(uint64_t(seed))));
    std::string line;
    for (int64_t k = 0; k < decks; ++k) {
        // Read before InitDeck, since afterwards it would show what the build left behind. The
        // generator is not seeded again inside the loop, so each deck depends on the ones built
        // before it.
        const int32_t before = PseudoRandom::Seed();
        deck->InitDeck(-1, false);
        line = "{\"deck\": " + std::to_string(k) + ", \"seed_before\": " + std::to_string(before) +
               ", \"order\": [";
        for (size_t i = 0; i < deck->gameDeck.size(); ++i) {
            if (i) line += ", ";
            line += std::to_string(deck->gameDeck[i]->PackPosition());
        }
        line += "]}\n";
        std::fwrite(line.data(), 1, line.size(), stdout);
    }
    return 0;
}

void PrintTeam(const char* name, const PartnershipStats& t, int games, int deals) {
    // A share in percent, 3 of 8 giving 37.5; with nothing to divide by, as for a side that never
    // bid, it is 0.
    auto pct = [](int64_t a, int64_t b) { return b ? 100.0 * double(a) / double(b) : 0.0; };
    std::printf(
        "  partnership %s: games won %d (%.1f%%), bids %d (made %d, failed %d, %.1f%% made),"
        " double-penalty bids %d (failed %d),\n"
        "                 points per deal %.2f before the bid rule, %.2f after\n",
        name, t.wins, pct(t.wins, games), t.bids, t.bidsMade, t.bidsFailed, pct(t.bidsMade, t.bids),
        t.doublePenaltyBids, t.doublePenaltyFailed, deals ? double(t.points) / deals : 0.0,
        deals ? double(t.dealScore) / deals : 0.0);
}

// Checks the options, opens the log, times one run of the chosen runner and prints its totals.
// Status 0 means that every game finished and all points added up; an unwritable log, an
// unfinished game or a failed point check gives 1, and wrong usage 2.
int Play(int argc, char** argv) {
    std::map<std::string, std::string> opts;
    std::string problem;
    if (!ParseOptions(argc, argv,
                      {"--games", "--seed", "--opponents", "--user", "--partner", "--log", "--step-ms",
                       "--seed-per-game", "--expert-samples", "--expert-bid-samples", "--runner"},
                      opts, problem))
        return Usage(problem);
    SimulationOptions sim;
    int64_t games = 0;
    if (!opts.count("--games")) return Usage("--games is required");
    // The upper bound also keeps the count within an int, which is what the options take below.
    if (!ParseInt(opts["--games"], games) || games < 1 || games > 100000000)
        return Usage("--games must be a positive number");
    sim.games = int(games);
    if (!ReadSeed(opts, sim.seed, problem)) return Usage(problem);
    struct LevelOpt {
        const char* key;
        AILevel* level;
    } levels[] = {{"--opponents", &sim.opponents}, {"--user", &sim.user}, {"--partner", &sim.partner}};
    // Each table row points at a field of sim, so a level is parsed straight into place, and an
    // option not given leaves the default of SimulationOptions.
    for (auto& l : levels)
        if (opts.count(l.key) && !ParseAILevel(opts[l.key], *l.level))
            return Usage(std::string(l.key) + " must be easy, medium, hard or expert");
    struct CountOpt {
        const char* key;
        int* value;
    } counts[] = {{"--expert-samples", &sim.expertPlaySamples},
                  {"--expert-bid-samples", &sim.expertBidSamples}};
    for (auto& c : counts) {
        int64_t n = 0;
        if (!opts.count(c.key)) continue;
        if (!ParseInt(opts[c.key], n) || n < 1 || n > 1000000)
            return Usage(std::string(c.key) + " must be 1 to 1000000");
        *c.value = int(n);
    }
    bool scene = false;
    if (opts.count("--runner")) {
        const std::string& v = opts["--runner"];
        if (v != "rules" && v != "scene") return Usage("--runner must be rules or scene");
        scene = v == "scene";
    }
    // Comes after --runner because it depends on scene: the rules runner has no frames to step.
    // Milliseconds become microseconds, 16 giving 16000.
    if (opts.count("--step-ms")) {
        if (!scene) return Usage("--step-ms needs --runner scene");
        int64_t ms = 0;
        if (!ParseInt(opts["--step-ms"], ms) || ms < 1 || ms > 10000)
            return Usage("--step-ms must be 1 to 10000");
        sim.frameStepUs = ms * 1000;
    }
    if (opts.count("--seed-per-game")) {
        const std::string& v = opts["--seed-per-game"];
        if (v != "on" && v != "off") return Usage("--seed-per-game must be on or off");
        sim.seedPerGame = v == "on";
    }
    std::ofstream logFile;
    // A game's log is some 30 kB: written in large pieces, it costs the system less.
    std::vector<char> logBuffer(size_t(1) << 20);
    if (opts.count("--log")) {
        // The buffer has to be set before the file is opened, as the standard library may ignore
        // it on an open file.
        logFile.rdbuf()->pubsetbuf(logBuffer.data(), std::streamsize(logBuffer.size()));
        logFile.open(opts["--log"], std::ios::binary | std::ios::trunc);
        if (!logFile) {
            std::cerr << "ruvak-sim: cannot write " << opts["--log"] << "\n";
            return 1;
        }
        sim.log = &logFile;
    }

    Log::SetQuiet(true);
    // Stays empty for the rules runner. For the scene it is filled before the clocks start, so its
    // set-up is not counted in the games per second.
    std::optional<Application> app;
    if (scene) app.emplace(HeadlessOptions());
    const auto t0 = std::chrono::steady_clock::now();
    // CPU time adds up over the threads of the process, so it can exceed the real time when
    // several work at once and fall below it when the run waits.
    const std::clock_t c0 = std::clock();
    SimulationResult r = scene ? RunSimulation(*app, sim) : RunRulesOnly(sim);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    const double cpuSeconds = double(std::clock() - c0) / CLOCKS_PER_SEC;
    // Writes out what is still buffered while logBuffer exists: being declared after logFile, it
    // is destroyed first. The times are already taken, so this last write is not in them.
    if (logFile.is_open()) logFile.flush();

    std::printf("games %d (finished %d), seats: user %s, opponents %s, partner %s, seed %lld%s\n", r.games,
                r.finished, AILevelName(sim.user), AILevelName(sim.opponents), AILevelName(sim.partner),
                static_cast<long long>(sim.seed), sim.seedPerGame ? ", a deck seed per game" : "");
    std::printf("  deals %d, %.2f per game\n", r.deals, r.games ? double(r.deals) / r.games : 0.0);
    PrintTeam("A (seats 0, 2)", r.team[0], r.games, r.deals);
    PrintTeam("B (seats 1, 3)", r.team[1], r.games, r.deals);
    if (scene) {
        std::printf("  virtual time %.0f s, %llu frames\n", r.virtualSeconds,
                    static_cast<unsigned long long>(r.frames));
    } else {
        std::printf("  on the rules alone (no scene, no clock)\n");
    }
    // A very short run can measure as 0 on the coarse CPU clock; the rate is then printed as 0
    // instead of being divided by zero.
    std::printf("  real time %.3f s, %.0f games per second (%.0f per second of CPU time)\n", seconds,
                seconds > 0 ? r.games / seconds : 0.0, cpuSeconds > 0 ? r.games / cpuSeconds : 0.0);
    // Checked ahead of the finished count, so points that do not add up give status 1 even when
    // all games were played to the end.
    if (r.trickPointErrors || r.dealPointErrors) {
        std::printf("  CHECK FAILED: %d tricks and %d deals whose points do not add up\n", r.trickPointErrors,
                    r.dealPointErrors);
        return 1;
    }
    return r.finished == r.games ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) return Usage("no command given");
    std::string command = argv[1];
    if (command == "cards") {
        // Refused here because this command does not go through ParseOptions, which turns away
        // stray arguments for the other two.
        if (argc != 2) return Usage("cards takes no arguments");
        return Cards();
    }
    if (command == "deck") return Deck(argc, argv);
    if (command == "play") return Play(argc, argv);
    // Help that was asked for goes to standard output with status 0, unlike the same text after a
    // mistake.
    if (command == "--help" || command == "-h" || command == "help") {
        std::cout << kUsage;
        return 0;
    }
    return Usage("unknown command '" + command + "'");
}
