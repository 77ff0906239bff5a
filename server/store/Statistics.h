// What a finished online game and a finished deal add to a player's statistics and achievement counts.
// The rules are plain functions; Store::RecordGame and Store::RecordDeal apply them to the database.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "server/store/Database.h"

namespace rv::server {

constexpr int kAchievementCount = 11;

// The achievements, by their position in the level string and in every list of counts.
enum AchievementIndex : int {
    kAceIndex = 0,          // games won while the other partnership ended on zero points or fewer
    kUnstoppableIndex = 1,  // the longest run of games won in a row
    kWinnerIndex = 2,       // games won
    kPlayerIndex = 3,       // games played to the end
    kWinStreak3Index = 4,   // times a run of wins reached 3
    kWinStreak5Index = 5,   // times a run of wins reached 5
    kWinStreak10Index = 6,  // times a run of wins reached 10
    kLoserIndex = 7,        // games lost
    kFullHouseIndex = 8,    // deals in which the player's partnership took all 14 points
    kHomeRunIndex = 9,      // deals won as the bidder of 14 with all 14 points
    kForcerIndex = 10,      // deals made as the dealer forced to bid
};

using CountList = std::array<int64_t, kAchievementCount>;

// A finished game as one of its players saw it: whether that player's partnership won, and the two game
// totals (the raw totals, without the results screen's win bonus).
struct GameResult {
    bool won = false;
    int64_t ownScore = 0;
    int64_t otherScore = 0;
};

// The experience a game gives: the partnership's total (never negative) and 50 more for the winners, the
// bonus the results screen shows.
constexpr int64_t kWinBonusXp = 50;
double ExperienceFor(const GameResult& result);

// What one game adds to a player's counts, given the player's run of games won in a row after it (the
// database keeps the run). At kUnstoppableIndex it holds that run, to be compared with the longest so far;
// every other entry is an addition.
CountList CountsForGame(const GameResult& result, int64_t streakAfter);

// One finished deal of a table, as its report gives it. Seats are the table's: seats 0 and 2 are one
// partnership (team 0), seats 1 and 3 the other (team 1).
struct DealReport {
    std::array<int64_t, 4> seatUsers{};  // user id by seat
    std::array<int64_t, 2> scores{};     // each partnership's deal score after the bid rule
    int bid = 0;                         // 6..14
    int bidderSeat = 0;                  // 0..3
    bool forced = false;                 // the dealer had to bid after three passes
};

// What one deal adds to the counts of each seat's player (Full House, Home Run, Forcer).
std::array<CountList, 4> CountsForDeal(const DealReport& report);

// The leaderboards: who is listed, and in which order.
constexpr int64_t kLeaderboardRows = 10;
// Players with fewer finished games are not ranked by win percentage (ten straight wins say more than one).
constexpr int64_t kMinGamesForWinPercent = 10;

struct LeaderboardEntry {
    int64_t userId = 0;
    std::string username;
    int64_t xp = 0;
    int64_t winPercent = 0;
    int64_t games = 0;
};

// The statements behind Store's statistics methods (prepared with every other statement of the store).
std::vector<Statement> StatisticsStatements();

}  // namespace rv::server
