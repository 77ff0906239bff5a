// Game starts and offline game ends as the game reports them: both reach their routes beside
// "/v2/users/{id}", a start counts once per user and game of a table however often a scene reloads, and an
// offline end is kept apart from the online statistics.
#include "server/TestServer.h"
#include "server/api/Context.h"
#include "server/store/Store.h"

namespace rv::server::test {
namespace {

using GamesTest = ServerTest;

TEST_P(GamesTest, AGameStartCountsOncePerUserAndTableGame) {
    Account a = SignUp("uli"), b = SignUp("vera");
    auto start = [&](const Account& who, const std::string& room, const std::string& userId = "") {
        return http_->Post("/v2/users/start_game",
                           {{"user_id", userId.empty() ? who.id : userId}, {"room_id", room}}, who.token);
    };
    auto started = [&](const Account& who) {
        return server().store().Profile(std::stoll(who.id))->stats.gamesStarted;
    };
    for (int reload = 0; reload < 3; ++reload) {
        auto r = start(a, "table-7");
        ASSERT_EQ(r.status, 200) << r.body;
        EXPECT_EQ(r.R()["Error"], false);
    }
    EXPECT_EQ(started(a), 1);
    start(a, "table-8");
    start(b, "table-7");
    EXPECT_EQ(started(a), 2);
    EXPECT_EQ(started(b), 1);
    // "games_finished_percent" is finished over started: no games finished of two started.
    EXPECT_EQ(http_->Get("/v2/users/" + a.id, a.token).R()["UserData"]["games_finished_percent"], 0);

    // A rematch is a new game of the same table, once the tables group says which game is running.
    std::string game = "1";
    server().api().tableGame = [&](int64_t, const std::string& room) -> std::optional<std::string> {
        if (room == "not-mine") return std::nullopt;
        return game;
    };
    start(a, "table-7");
    game = "2";
    start(a, "table-7");
    start(a, "table-7");
    EXPECT_EQ(started(a), 4);
    EXPECT_EQ(start(a, "not-mine").status, 403);
    server().api().tableGame = nullptr;

    struct Case {
        const char* what;
        HttpResult reply;
        long status;
    };
    const Case refused[] = {
        {"for someone else", start(a, "table-9", b.id), 403},
        {"without a table", start(a, ""), 400},
        {"without a session", http_->Post("/v2/users/start_game", {{"user_id", a.id}, {"room_id", "t"}}),
         401},
    };
    for (const Case& c : refused) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.reply.status, c.status) << c.reply.body;
        EXPECT_EQ(c.reply.R()["Error"], true);
    }
    EXPECT_EQ(started(a), 4);
}

TEST_P(GamesTest, AnOfflineGameEndIsKeptApartFromTheOnlineStatistics) {
    Account a = SignUp("wim"), b = SignUp("xia");
    // What the game sends at the end of an offline game: its user, and the table it last had selected.
    for (const char* room : {"", "", "55"}) {
        auto r = http_->Post("/v2/users/end_game", {{"user_id", a.id}, {"room_id", room}}, a.token);
        ASSERT_EQ(r.status, 200) << r.body;
        EXPECT_EQ(r.R()["Error"], false);
    }
    EXPECT_EQ(server().store().OfflineGames(std::stoll(a.id)), 3);
    auto profile = http_->Get("/v2/users/" + a.id, a.token).R()["UserData"];
    EXPECT_EQ(profile["TotalGame"], 0);
    EXPECT_EQ(profile["won"], 0);
    EXPECT_EQ(profile["xp"], 0);
    EXPECT_EQ(http_->Post("/v2/users/end_game", {{"user_id", b.id}, {"room_id", ""}}, a.token).status, 403);
    EXPECT_EQ(http_->Post("/v2/users/end_game", {{"user_id", a.id}, {"room_id", ""}}).status, 401);
    EXPECT_EQ(server().store().OfflineGames(std::stoll(b.id)), 0);
    // The profile routes beside them still answer as before.
    EXPECT_EQ(http_->Get("/v2/users/" + a.id, a.token).status, 200);
    EXPECT_EQ(http_->Delete("/v2/users/" + b.id, a.token).status, 403);
}

INSTANTIATE_TEST_SUITE_P(Backends, GamesTest, ::testing::ValuesIn(Backends()), BackendName);

}  // namespace
}  // namespace rv::server::test
