#include "server/store/Statistics.h"

#include <algorithm>
#include <cmath>

#include "server/store/Store.h"

namespace rv::server {

double ExperienceFor(const GameResult& result) {
    return double(std::max<int64_t>(0, result.ownScore)) + (result.won ? double(kWinBonusXp) : 0.0);
}

CountList CountsForGame(const GameResult& result, int64_t streakAfter) {
    CountList c{};
    c[kPlayerIndex] = 1;
    c[kUnstoppableIndex] = streakAfter;
    if (!result.won) {
        c[kLoserIndex] = 1;
        return c;
    }
    c[kWinnerIndex] = 1;
    if (result.otherScore <= 0) c[kAceIndex] = 1;
    // A run counts once for each length it reaches: a run of ten wins is one X3, one X5 and one X10.
    c[kWinStreak3Index] = streakAfter == 3;
    c[kWinStreak5Index] = streakAfter == 5;
    c[kWinStreak10Index] = streakAfter == 10;
    return c;
}

std::array<CountList, 4> CountsForDeal(const DealReport& report) {
    std::array<CountList, 4> bySeat{};
    for (int seat = 0; seat < 4; ++seat)
        if (report.scores[size_t(seat % 2)] == 14) bySeat[size_t(seat)][kFullHouseIndex] = 1;
    if (report.bidderSeat < 0 || report.bidderSeat > 3) return bySeat;
    int64_t bidderScore = report.scores[size_t(report.bidderSeat % 2)];
    CountList& bidder = bySeat[size_t(report.bidderSeat)];
    if (report.bid == 14 && bidderScore == 14) bidder[kHomeRunIndex] = 1;
    if (report.forced && bidderScore > 0) bidder[kForcerIndex] = 1;
    return bySeat;
}

namespace {

const std::string kMinGames = std::to_string(kMinGamesForWinPercent);

// The user's two leaderboard columns come from user_stats; the listing rules (statistics shown, account
// enabled) from users. Both boards walk an index of migration 5 and stop after `limit` rows.
const char* kBoardJoin =
    "SELECT s.user_id, u.username, s.xp, s.win_percent, s.games_finished FROM user_stats s "
    "JOIN users u ON u.id = s.user_id ";

std::vector<LeaderboardEntry> ReadBoard(const Result& r) {
    std::vector<LeaderboardEntry> out;
    for (const Row& row : r.rows) {
        LeaderboardEntry e;
        e.userId = row.Int(0);
        e.username = row.Text(1);
        e.xp = static_cast<int64_t>(std::floor(row.Real(2)));
        e.winPercent = row.Int(3);
        e.games = row.Int(4);
        out.push_back(std::move(e));
    }
    return out;
}

std::vector<Value> CountParams(int64_t userId, const CountList& c) {
    std::vector<Value> p{userId};
    for (int64_t v : c)
        p.emplace_back(v);
    return p;
}

}  // namespace

std::vector<Statement> StatisticsStatements() {
    std::string join = kBoardJoin;
    return {
        // The right-hand sides see the row as it was, so `won + $2` is the new number of wins. The win
        // percentage is rounded half up in whole numbers: (200 w + g) / 2g.
        {"stats_game",
         "UPDATE user_stats SET games_finished = games_finished + 1, won = won + $2, lost = lost + $3, "
         "xp = xp + $4, win_streak = CASE WHEN $2 > 0 THEN win_streak + 1 ELSE 0 END, "
         "win_percent = (200 * (won + $2) + games_finished + 1) / (2 * (games_finished + 1)) "
         "WHERE user_id = $1 RETURNING win_streak"},
        // Every count adds up, except Unstoppable, which keeps the longest run.
        {"ach_add",
         "UPDATE user_achievements SET c0 = c0 + $2, c1 = CASE WHEN c1 < $3 THEN $3 ELSE c1 END, "
         "c2 = c2 + $4, c3 = c3 + $5, c4 = c4 + $6, c5 = c5 + $7, c6 = c6 + $8, c7 = c7 + $9, "
         "c8 = c8 + $10, c9 = c9 + $11, c10 = c10 + $12 WHERE user_id = $1"},
        {"board_xp", join + "WHERE s.xp > 0 AND u.stats_visible = 1 AND u.disabled = 0 "
                            "ORDER BY s.xp DESC, s.user_id LIMIT $1"},
        {"board_win", join + "WHERE s.games_finished >= " + kMinGames +
                          " AND u.stats_visible = 1 AND u.disabled = 0 "
                          "ORDER BY s.win_percent DESC, s.games_finished DESC, s.user_id LIMIT $1"},
    };
}

void Store::RecordGame(const std::vector<std::pair<int64_t, GameResult>>& players) {
    auto c = pool_->Acquire();
    InTransaction(*c, true, [&](Connection& cx) {
        for (const auto& [userId, result] : players) {
            auto r = cx.Run("stats_game", {userId, int64_t{result.won ? 1 : 0}, int64_t{result.won ? 0 : 1},
                                           ExperienceFor(result)});
            if (r.empty()) continue;  // the account is gone
            cx.Run("ach_add", CountParams(userId, CountsForGame(result, r.rows[0].Int(0))));
        }
    });
}

void Store::RecordDeal(const DealReport& report) {
    auto counts = CountsForDeal(report);
    auto c = pool_->Acquire();
    InTransaction(*c, true, [&](Connection& cx) {
        for (size_t seat = 0; seat < 4; ++seat)
            if (std::any_of(counts[seat].begin(), counts[seat].end(), [](int64_t v) { return v != 0; }))
                cx.Run("ach_add", CountParams(report.seatUsers[seat], counts[seat]));
    });
}

std::vector<LeaderboardEntry> Store::TopByExperience(int64_t limit) {
    auto c = pool_->Acquire();
    return ReadBoard(c->Run("board_xp", {limit}));
}

std::vector<LeaderboardEntry> Store::TopByWinPercent(int64_t limit) {
    auto c = pool_->Acquire();
    return ReadBoard(c->Run("board_win", {limit}));
}

}  // namespace rv::server
