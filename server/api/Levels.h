// Experience levels and the statistics derived from a user's counters.
#pragma once

#include <cstdint>

namespace rv::server {

struct LevelInfo {
    int64_t level = 1;
    int64_t nextLevelAt = 0;  // total xp at which the next level starts
    int64_t nextLevelIn = 0;  // xp still missing
    double progress = 0;      // 0..100 within the current level
};

// Level L spans total xp from 50*L*(L-1) up to 50*L*(L+1): 100 xp for level 1, 200 more for level 2, ...
LevelInfo LevelFor(double xp);
// Whole percent of games won (0 without games).
int64_t WinPercent(int64_t won, int64_t finished);
// Share of started games that were played to the end, 0..100; 100 before the first game.
double FinishedPercent(int64_t finished, int64_t started);

}  // namespace rv::server
