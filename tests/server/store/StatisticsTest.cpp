// What finished games and deals add to the statistics and the achievement counts: the rules on their own,
// and scripted series of results through the real database as the score reports will record them.
#include "server/TestServer.h"
#include "server/api/Results.h"
#include "server/store/Statistics.h"
#include "server/store/Store.h"

namespace rv::server::test {
namespace {

TEST(DealCounts, FullHouseHomeRunAndForcerFollowTheReport) {
    // The two scores belong to the pairs of seats: the first to seats 0 and 2, the second to seats
    // 1 and 3.
    struct Case {
        const char* what;
        std::array<int64_t, 2> scores;
        int bid, bidderSeat;
        bool forced;
        int fullHouseSeats;           // which seats get Full House: 0 none, 1 seats 0 and 2, 2 seats 1 and 3
        int homeRunSeat, forcerSeat;  // -1: nobody
    };
    const Case cases[] = {
        {"an ordinary made bid", {9, 5}, 9, 0, false, 0, -1, -1},
        {"all 14 points without a bid of 14", {14, 0}, 8, 2, false, 1, -1, -1},
        {"a bid of 14 made by seat 1", {0, 14}, 14, 1, false, 2, 1, -1},
        {"a bid of 14 made by seat 2", {14, 0}, 14, 2, false, 1, 2, -1},
        {"a bid of 14 lost", {13, -14}, 14, 1, false, 0, -1, -1},
        {"the other side takes all 14 against a bid", {-7, 14}, 7, 0, false, 2, -1, -1},
        {"a forced dealer makes the bid", {6, 8}, 6, 3, true, 0, -1, 3},
        {"a forced dealer loses the bid", {9, -6}, 6, 1, true, 0, -1, -1},
        {"a forced 14 made is both", {14, 0}, 14, 0, true, 1, 0, 0},
    };
    // The report carries no seatUsers, since the counts are worked out from the seats alone.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DealReport r;
        r.scores = c.scores;
        r.bid = c.bid;
        r.bidderSeat = c.bidderSeat;
        r.forced = c.forced;
        auto counts = CountsForDeal(r);
        for (int seat = 0; seat < 4; ++seat) {
            SCOPED_TRACE("seat " + std::to_string(seat));
            // A seat's remainder by 2 picks its side, so 1 means remainder 0 (seats 0 and 2) and 2
            // means remainder 1 (seats 1 and 3). The check for 0 states the "none" case outright.
            bool fullHouse = c.fullHouseSeats != 0 && seat % 2 == c.fullHouseSeats - 1;
            EXPECT_EQ(counts[seat][kFullHouseIndex], fullHouse ? 1 : 0);
            EXPECT_EQ(counts[seat][kHomeRunIndex], seat == c.homeRunSeat ? 1 : 0);
            EXPECT_EQ(counts[seat][kForcerIndex], seat == c.forcerSeat ? 1 : 0);
            // A deal may touch only the three counts above; these eight must stay 0 for each seat,
            // whatever the report says.
            for (int i : {0, 1, 2, 3, 4, 5, 6, 7})
                EXPECT_EQ(counts[seat][i], 0) << "count " << i;
        }
    }
}

// The bonus is added after a negative score is raised to 0. A win with 64 gives 64 + 50 = 114,
// while a win at -3 gives 0 + 50 = 50 and not 47.
TEST(GameExperience, TheTeamTotalNeverNegativeAndTheWinBonus) {
    EXPECT_EQ(ExperienceFor({.won = true, .ownScore = 64, .otherScore = 30}), 114);
    EXPECT_EQ(ExperienceFor({.won = false, .ownScore = 30, .otherScore = 64}), 30);
    EXPECT_EQ(ExperienceFor({.won = false, .ownScore = -12, .otherScore = 62}), 0);
    EXPECT_EQ(ExperienceFor({.won = true, .ownScore = -3, .otherScore = -20}), 50);
}

struct StatisticsTest : ServerTest {
    // Puts the account straight into the store, with no sign-up over HTTP and so no token. It
    // suits players whose counts are only read from the store. Each name may be used once per
    // test, or the result is not Created.
    int64_t NewUser(const std::string& name) {
        int64_t id = 0;
        EXPECT_EQ(server().store().CreateAccount(name, name + "@example.com", "x", 0, id),
                  CreateResult::Created);
        return id;
    }
    // Despite the parameter names, `own` is the winner's score and `other` the loser's. A loss
    // swaps them, so with the defaults the user loses with 30 against 62.
    void Game(int64_t user, bool won, int64_t own = 62, int64_t other = 30) {
        RecordGameResults(server().api(), {{user, GameResult{won, won ? own : other, won ? other : own}}});
    }
    // Reads the store directly, past the counts that the heartbeat caches.
    CountList Counts(int64_t user) { return server().store().Achievements(user).counts; }
};

// The expected numbers are running totals after each step, not what the step adds. A run goes on
// across steps until an L, and it adds to the counts for 3, 5 and 10 once each, at the moment it
// reaches that length. The longest run only grows: after "LWWW" it is still 13 although the new
// run is 3.
TEST_P(StatisticsTest, WinStreaksOfThreeFiveAndTenAndALossThatBreaksOne) {
    int64_t u = NewUser("streaker");
    struct Step {
        const char* results;  // W or L, one game each
        int64_t x3, x5, x10, longest;
    };
    const Step series[] = {
        {"WW", 0, 0, 0, 2},     {"W", 1, 0, 0, 3},  // a run of 3
        {"WL", 1, 0, 0, 4},                         // 4 wins, then the run is broken
        {"WWW", 2, 0, 0, 4},                        // a new run of 3
        {"WW", 2, 1, 0, 5},                         // the same run reaches 5
        {"WWWWW", 2, 1, 1, 10},                     // and 10
        {"WWW", 2, 1, 1, 13},                       // a longer run counts no run of 3 again
        {"LWWW", 3, 1, 1, 13},
    };
    // Counted from the letters themselves, so that a new step in the table needs no second total
    // kept in line with it.
    int64_t wins = 0, losses = 0;
    for (const Step& s : series) {
        SCOPED_TRACE(s.results);
        for (const char* r = s.results; *r; ++r) {
            Game(u, *r == 'W');
            (*r == 'W' ? wins : losses)++;
        }
        CountList c = Counts(u);
        EXPECT_EQ(c[kWinStreak3Index], s.x3);
        EXPECT_EQ(c[kWinStreak5Index], s.x5);
        EXPECT_EQ(c[kWinStreak10Index], s.x10);
        EXPECT_EQ(c[kUnstoppableIndex], s.longest);
        EXPECT_EQ(c[kWinnerIndex], wins);
        EXPECT_EQ(c[kLoserIndex], losses);
        EXPECT_EQ(c[kPlayerIndex], wins + losses);
    }
    auto p = server().store().Profile(u);
    EXPECT_EQ(p->stats.gamesFinished, wins + losses);
    EXPECT_EQ(p->stats.won, wins);
    EXPECT_EQ(p->stats.lost, losses);
    // The series holds 20 wins and 2 losses. With a bonus of 50 that is 20 * 112 + 2 * 30 = 2300.
    EXPECT_DOUBLE_EQ(p->stats.xp, double(wins * (62 + kWinBonusXp) + losses * 30));
}

// Two players sign up over HTTP because their heartbeat and profile are fetched with a token; the
// other two exist only in the store. One report names all four, with both partners carrying the
// same pair of scores.
TEST_P(StatisticsTest, AGameIsRecordedForAllFourPlayersAndReachesTheirProfilesAndHeartbeats) {
    Account a = SignUp("anna");
    Account b = SignUp("bert");
    int64_t c = NewUser("cora"), d = NewUser("dirk");
    int64_t ia = std::stoll(a.id), ib = std::stoll(b.id);
    // The heartbeat caches the counts; a recorded game must not wait for the cache to run out.
    ASSERT_EQ(Heartbeat(a).R()["UserAchievementData"][kWinnerIndex], 0);
    // Each entry gives the scores from that player's own side, so the winners have 66 and -4 and
    // the losers the same two numbers turned round.
    RecordGameResults(
        server().api(),
        {{ia, {true, 66, -4}}, {c, {true, 66, -4}}, {ib, {false, -4, 66}}, {d, {false, -4, 66}}});
    auto hb = Heartbeat(a).R()["UserAchievementData"];
    EXPECT_EQ(hb[kWinnerIndex], 1);
    EXPECT_EQ(hb[kPlayerIndex], 1);
    EXPECT_EQ(hb[kAceIndex], 1);  // the runners ended below zero
    EXPECT_EQ(Counts(c)[kAceIndex], 1);
    EXPECT_EQ(Counts(ib)[kLoserIndex], 1);
    EXPECT_EQ(Counts(d)[kAceIndex], 0);

    // The same profile is read in two ways, the user's own and another player's with a trailing
    // slash in the path, and both must show the game.
    auto mine = http_->Get("/v2/users/" + a.id, a.token).R()["UserData"];
    EXPECT_EQ(mine["TotalGame"], 1);
    EXPECT_EQ(mine["won"], 1);
    EXPECT_EQ(mine["WinPercent"], 100);
    EXPECT_DOUBLE_EQ(mine["xp"].get<double>(), 66.0 + kWinBonusXp);
    auto theirs = http_->Get("/v2/users/" + b.id + "/", a.token).R()["UserData"];
    EXPECT_EQ(theirs["lost"], 1);
    EXPECT_EQ(theirs["WinPercent"], 0);
    EXPECT_DOUBLE_EQ(theirs["xp"].get<double>(), 0.0);  // a negative total gives no experience
    EXPECT_EQ(http_->Get("/ApisList/GetAchievementValues?UserId=" + b.id, a.token)
                  .R()["UserAchievementData"][kLoserIndex],
              1);

    // A player whose account was deleted before the report arrived is left out; the others count.
    server().store().DeleteUser(d);
    // The count of 2 is the win from the first report plus this loss. The entry of the deleted
    // player must not undo the entry beside it.
    RecordGameResults(server().api(), {{ia, {false, 20, 62}}, {d, {true, 62, 20}}});
    EXPECT_EQ(Counts(ia)[kPlayerIndex], 2);
}

// The two calls a device can make still answer without an error but leave the counts at 0. Only
// the reports passed to RecordDealReport move them.
TEST_P(StatisticsTest, HomeRunAndForcerComeFromDealReportsNotFromTheDevicesCalls) {
    Account a = SignUp("hanna");
    int64_t ia = std::stoll(a.id);
    int64_t p1 = NewUser("ivo"), p2 = NewUser("jon"), p3 = NewUser("kai");
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(http_->Get("/ApisList/SetHomeRunValue?UserId=" + a.id, a.token).R()["Error"], false);
        EXPECT_EQ(http_->Get("/ApisList/SetForcerValue?UserId=" + a.id, a.token).R()["Error"], false);
    }
    EXPECT_EQ(Heartbeat(a).R()["UserAchievementData"][kHomeRunIndex], 0);
    EXPECT_EQ(Counts(ia)[kForcerIndex], 0);

    // The user at seat 2 bids 14 and the side of seats 0 and 2 takes all 14. That gives the bidder
    // a Home Run, and Full House to both partners.
    DealReport homeRun;
    homeRun.seatUsers = {p1, p2, ia, p3};  // the user sits at seat 2
    homeRun.scores = {14, 0};
    homeRun.bid = 14;
    homeRun.bidderSeat = 2;
    RecordDealReport(server().api(), homeRun);
    // The copy keeps the seats and the bidder, so only the scores, the bid and the forced flag
    // differ. With a bid of 6 and 7 points the forced bid is made, which counts as Forcer and as
    // neither of the other two.
    DealReport forced = homeRun;
    forced.scores = {7, 7};
    forced.bid = 6;
    forced.forced = true;
    RecordDealReport(server().api(), forced);
    forced.scores = {-6, 12};  // lost: no Forcer
    RecordDealReport(server().api(), forced);

    // Each count is exactly 1 after three reports, which also shows that the second and third
    // added no Home Run or Full House and the lost one no Forcer.
    auto hb = Heartbeat(a).R()["UserAchievementData"];
    EXPECT_EQ(hb[kHomeRunIndex], 1);
    EXPECT_EQ(hb[kForcerIndex], 1);
    EXPECT_EQ(hb[kFullHouseIndex], 1);
    EXPECT_EQ(Counts(p1)[kFullHouseIndex], 1);  // the partner took all 14 points too
    EXPECT_EQ(Counts(p1)[kHomeRunIndex], 0);
    EXPECT_EQ(Counts(p2)[kFullHouseIndex], 0);
    EXPECT_EQ(Counts(p3)[kFullHouseIndex], 0);
}

// Runs each StatisticsTest case once for every entry of Backends(), so the stores must agree on
// these numbers.
INSTANTIATE_TEST_SUITE_P(Backends, StatisticsTest, ::testing::ValuesIn(Backends()), BackendName);

}  // namespace
}  // namespace rv::server::test
