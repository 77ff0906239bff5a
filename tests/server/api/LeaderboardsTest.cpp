// The two leaderboards over HTTP: their order and ties, the ten-row cut, and who is left out.
#include "server/TestServer.h"
#include "server/api/Results.h"
#include "server/store/Store.h"

namespace rv::server::test {
namespace {

struct LeaderboardsTest : ServerTest {
    int64_t NewUser(const std::string& name) {
        int64_t id = 0;
        EXPECT_EQ(server().store().CreateAccount(name, name + "@example.com", "x", 0, id),
                  CreateResult::Created);
        return id;
    }
    // `wins` games won 62 to 30, then `losses` lost 30 to 62: 112 xp a win, 30 a loss.
    void Games(int64_t user, int wins, int losses) {
        std::vector<std::pair<int64_t, GameResult>> games;
        for (int i = 0; i < wins; ++i)
            games.push_back({user, {true, 62, 30}});
        for (int i = 0; i < losses; ++i)
            games.push_back({user, {false, 30, 62}});
        RecordGameResults(server().api(), games);
    }
    std::vector<std::string> XpNames(const Account& viewer, std::vector<int64_t>* xp = nullptr) {
        auto r = http_->Get("/v2/highscores", viewer.token);
        EXPECT_EQ(r.status, 200) << r.body;
        EXPECT_EQ(r.R()["Error"], false);
        std::vector<std::string> names;
        for (const json& e : r.R()["tables"][0]["data"][0]) {
            names.push_back(e["name"]);
            if (xp) xp->push_back(e["xp"]);
        }
        return names;
    }
    std::vector<std::string> WinNames(const Account& viewer, std::vector<int64_t>* pct = nullptr) {
        auto r = http_->Get("/ApisList/TopTenScores?DataBy=0", viewer.token);
        EXPECT_EQ(r.status, 200) << r.body;
        std::vector<std::string> names;
        for (const json& e : r.R()["UserPlayData"]) {
            names.push_back(e["Username"]);
            if (pct) pct->push_back(e["WinPercent"]);
        }
        return names;
    }
};

TEST_P(LeaderboardsTest, AnEmptyServerHasEmptyListsInTheShapesTheDeviceReads) {
    Account viewer = SignUp("viewer");
    NewUser("never-played");
    EXPECT_TRUE(XpNames(viewer).empty());
    auto r = http_->Get("/ApisList/TopTenScores?DataBy=1", viewer.token);
    ASSERT_EQ(r.status, 200);
    EXPECT_EQ(r.R()["Error"], true);
    EXPECT_EQ(r.R()["Message"], "No data available");  // the device then keeps its "no games yet" texts
    EXPECT_EQ(http_->Get("/v2/highscores").status, 401);
    EXPECT_EQ(http_->Get("/ApisList/TopTenScores?DataBy=x", viewer.token).status, 400);
}

TEST_P(LeaderboardsTest, OrderTiesTheTenRowCutAndWhoIsLeftOut) {
    Account viewer = SignUp("viewer");
    Account eve = SignUp("eve");  // hides her statistics below
    int64_t bea = NewUser("bea"), ace = NewUser("ace"), cid = NewUser("cid"), dan = NewUser("dan");
    int64_t fay = NewUser("fay"), gus = NewUser("gus"), hal = NewUser("hal");
    Games(ace, 10, 0);  // 100 %, 1120 xp
    Games(bea, 20, 0);  // 100 % with more games: ahead of ace; 2240 xp
    Games(cid, 9, 3);   // 75 %, 1098 xp
    Games(dan, 9, 0);   // too few games for the percentages; 1008 xp
    Games(std::stoll(eve.id), 10, 0);
    Games(fay, 10, 0);  // disabled below
    Games(gus, 5, 5);   // 50 %, 710 xp: the same as hal, who signed up later
    Games(hal, 5, 5);
    std::vector<int64_t> fillers;
    for (int i = 0; i < 6; ++i) {
        fillers.push_back(NewUser("filler" + std::to_string(i)));
        Games(fillers.back(), 1, 9);  // 10 %, 382 xp
    }
    ASSERT_EQ(
        http_->Post("/ApisList/updateSetting", {{"UserId", eve.id}, {"StatasStatus", "0"}}, eve.token).status,
        200);
    server().store().SetDisabled(fay, true, clock_->NowMs());

    std::vector<int64_t> xp;
    EXPECT_EQ(XpNames(viewer, &xp), (std::vector<std::string>{"bea", "ace", "cid", "dan", "gus", "hal",
                                                              "filler0", "filler1", "filler2", "filler3"}));
    EXPECT_EQ(xp, (std::vector<int64_t>{2240, 1120, 1098, 1008, 710, 710, 382, 382, 382, 382}));
    std::vector<int64_t> pct;
    EXPECT_EQ(WinNames(viewer, &pct), (std::vector<std::string>{"bea", "ace", "cid", "gus", "hal", "filler0",
                                                                "filler1", "filler2", "filler3", "filler4"}));
    EXPECT_EQ(pct, (std::vector<int64_t>{100, 100, 75, 50, 50, 10, 10, 10, 10, 10}));

    // Showing the statistics again brings eve back; her profile's percentage is the list's.
    http_->Post("/ApisList/updateSetting", {{"UserId", eve.id}, {"StatasStatus", "1"}}, eve.token);
    auto names = WinNames(viewer, &pct);
    ASSERT_GE(names.size(), 3u);
    EXPECT_EQ(names[1], "eve");  // 100 % with 10 games, like ace, but signed up first
    EXPECT_EQ(pct[1], http_->Get("/v2/users/" + eve.id + "/", viewer.token).R()["UserData"]["WinPercent"]);
    // One more game puts dan on the list at once: 10 of 10 now, signed up after ace.
    Games(dan, 1, 0);
    names = WinNames(viewer);
    ASSERT_GE(names.size(), 4u);
    EXPECT_EQ(names[3], "dan");
}

INSTANTIATE_TEST_SUITE_P(Backends, LeaderboardsTest, ::testing::ValuesIn(Backends()), BackendName);

}  // namespace
}  // namespace rv::server::test
