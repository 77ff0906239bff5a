// Whole offline games a second, on the full scene (RunSimulation: the table's objects, tasks and virtual
// clock) and on the rules alone (RunRulesOnly), in one run: the same games for each strength, the two
// runners taken in turn round after round, and the logs of the same games compared byte for byte first.
// Run it on one core (taskset -c N); the figures are the median of the rounds.
//   bench_sim [--games N] [--expert-games N] [--rounds R] [--seed S] [--check-games N]
// Prints one line per strength and a closing JSON line.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "platform/Application.h"
#include "platform/Log.h"
#include "singleplayer/Simulation.h"

using namespace rv;
using Wall = std::chrono::steady_clock;

namespace {

struct Strength {
    const char* name;
    AILevel user, partner, opponents;
    bool expert;
};

const Strength kStrengths[] = {
    {"easy", AILevel::Medium, AILevel::Medium, AILevel::Easy, false},
    {"medium", AILevel::Medium, AILevel::Medium, AILevel::Medium, false},
    {"hard", AILevel::Medium, AILevel::Medium, AILevel::Hard, false},
    {"expert", AILevel::Medium, AILevel::Medium, AILevel::Expert, true},
};

AppOptions Headless() {
    AppOptions o;
    o.headless = true;
    o.virtualTime = true;
    o.configDir = (std::filesystem::temp_directory_path() / "ruvak-bench-sim").string();
    return o;
}

SimulationOptions OptionsFor(const Strength& s, int games, int64_t seed) {
    SimulationOptions o;
    o.games = games;
    o.seed = seed;
    o.user = s.user;
    o.partner = s.partner;
    o.opponents = s.opponents;
    return o;
}

SimulationResult Scene(const SimulationOptions& o) {
    Application app(Headless());
    return RunSimulation(app, o);
}

// Games a second of one runner over the options' games.
template <class Run>
double GamesPerSecond(const SimulationOptions& o, Run run) {
    const auto t0 = Wall::now();
    const SimulationResult r = run(o);
    const double s = std::chrono::duration<double>(Wall::now() - t0).count();
    if (r.finished != o.games) {
        std::fprintf(stderr, "bench_sim: %d of %d games finished\n", r.finished, o.games);
        std::exit(1);
    }
    return s > 0 ? o.games / s : 0;
}

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

int Arg(int argc, char** argv, const char* name, int fallback) {
    for (int i = 1; i + 1 < argc; ++i)
        if (std::strcmp(argv[i], name) == 0) return std::atoi(argv[i + 1]);
    return fallback;
}

}  // namespace

int main(int argc, char** argv) {
    const int games = Arg(argc, argv, "--games", 4000);
    const int expertGames = Arg(argc, argv, "--expert-games", 60);
    const int rounds = std::max(1, Arg(argc, argv, "--rounds", 5));
    const int checkGames = Arg(argc, argv, "--check-games", 300);
    const int64_t seed = Arg(argc, argv, "--seed", 1);
    Log::SetQuiet(true);

    std::string json = "{\"bench\": \"sim\", \"rounds\": " + std::to_string(rounds) + ", \"strengths\": [";
    bool allSame = true;
    for (const Strength& s : kStrengths) {
        const int n = s.expert ? expertGames : games;
        // The same games on both: the logs first.
        SimulationOptions check = OptionsFor(s, std::min(n, checkGames), seed);
        std::ostringstream sceneLog, rulesLog;
        check.log = &sceneLog;
        const SimulationResult a = Scene(check);
        check.log = &rulesLog;
        const SimulationResult b = RunRulesOnly(check);
        const bool same = sceneLog.str() == rulesLog.str() && a.deals == b.deals &&
                          a.team[0].wins == b.team[0].wins &&
                          a.team[1].doublePenaltyBids == b.team[1].doublePenaltyBids;
        allSame &= same;

        std::vector<double> scene, rules, ratio;
        const SimulationOptions o = OptionsFor(s, n, seed);
        for (int r = 0; r < rounds; ++r) {
            scene.push_back(GamesPerSecond(o, Scene));
            rules.push_back(GamesPerSecond(o, RunRulesOnly));
            ratio.push_back(rules.back() / scene.back());
        }
        std::printf(
            "%-7s %6d games: scene %9.0f games/s, rules alone %9.0f games/s, %5.1f times; logs of %d games "
            "%s\n",
            s.name, n, Median(scene), Median(rules), Median(ratio), check.games,
            same ? "identical" : "DIFFER");
        std::fflush(stdout);
        if (&s != kStrengths) json += ", ";
        json += "{\"name\": \"" + std::string(s.name) + "\", \"games\": " + std::to_string(n) +
                ", \"scene_games_per_s\": " + std::to_string(Median(scene)) +
                ", \"rules_games_per_s\": " + std::to_string(Median(rules)) +
                ", \"ratio\": " + std::to_string(Median(ratio)) +
                ", \"logs_identical\": " + (same ? "true" : "false") + "}";
    }
    json += "]}";
    std::printf("%s\n", json.c_str());
    return allSame ? 0 : 1;
}
