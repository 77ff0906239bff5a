/*
 * Turns raw counters into a level with its progress and into percentages, keeping no state between
 * calls; zero or negative divisors get fixed answers, so nothing is divided by zero.
 */
#include "server/api/Levels.h"

#include <algorithm>
#include <cmath>

namespace rv::server {

namespace {
int64_t LevelStart(int64_t level) {
    return 50 * level * (level - 1);
}
}  // namespace

LevelInfo LevelFor(double xp) {
    // Written as a negation so that NaN becomes 0 too.
    if (!(xp > 0)) xp = 0;
    LevelInfo info;
    int64_t total = static_cast<int64_t>(std::floor(xp));
    int64_t level = 1;
    // LevelStart gives 0, 100 and 300 for levels 1 to 3, so 250 xp stops at level 2 with 50
    // missing and 75% progress.
    while (LevelStart(level + 1) <= total)
        ++level;
    int64_t start = LevelStart(level), end = LevelStart(level + 1);
    info.level = level;
    info.nextLevelAt = end;
    info.nextLevelIn = end - total;
    info.progress =
        std::clamp(100.0 * (xp - static_cast<double>(start)) / static_cast<double>(end - start), 0.0, 100.0);
    return info;
}

int64_t WinPercent(int64_t won, int64_t finished) {
    if (finished <= 0) return 0;
    return static_cast<int64_t>(
        std::llround(100.0 * static_cast<double>(won) / static_cast<double>(finished)));
}

double FinishedPercent(int64_t finished, int64_t started) {
    if (started <= 0) return 100.0;
    return std::clamp(100.0 * static_cast<double>(finished) / static_cast<double>(started), 0.0, 100.0);
}

}  // namespace rv::server
