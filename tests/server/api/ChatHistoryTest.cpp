// The table chat's history over HTTP: a seated player's texts and emoji are stored in order, everyone
// else is refused, and each table keeps only its newest rows and none older than the age limit; a closed
// table and a deleted account take their rows with them.
#include "server/TestServer.h"
#include "server/store/Store.h"

namespace rv::server::test {
namespace {

constexpr int64_t kChatHourMs = 3600 * 1000;

// Tables are set up directly in the store, messages are sent over HTTP, and the result is read
// from the store again. The tests therefore cover the endpoint's checks without depending on the
// lobby calls.
class ChatHistoryTest : public ServerTest {
protected:
    void Configure(ServerConfig& cfg) override {
        // Small bounds that a handful of messages can reach: of eight rows three must go, and
        // texts of 40 and 41 characters lie on either side of the length limit.
        cfg.chatHistory.rowsPerTable = 5;
        cfg.chatHistory.maxAgeMs = 2 * kChatHourMs;
        cfg.chatHistory.maxMessageChars = 40;
    }
    // A table of `players[0]` with the others at seats 1, 2, ... (set up and joined in the store).
    int64_t TableOf(const std::vector<Account>& players) {
        Store& st = server().store();
        int64_t host = std::stoll(players[0].id), now = clock_->NowMs();
        int64_t table = st.CreateTable(host, false, now).tableId;
        // Opens seats 1 to 3 as public, since JoinSeat needs a seat to take. The host gets no
        // JoinSeat call and can still write in the tests below, so creating the table is what
        // seats the host.
        for (int slot = 1; slot <= 3; ++slot)
            st.DefineSeat(table, host, slot, "public", 0, "", 0, now);
        // Player i takes seat i. With three seats defined, a table holds at most four players
        // including the host; a fifth would fail this check.
        for (size_t i = 1; i < players.size(); ++i)
            EXPECT_EQ(st.JoinSeat(table, int(i), std::stoll(players[i].id), false, now).error,
                      SeatError::None);
        return table;
    }
    // Posts with the token of `a`. An empty userId means the writer's own id; passing another one
    // sends a request in someone else's name under a valid session.
    HttpResult Save(const Account& a, int64_t table, const std::string& message,
                    const std::string& type = "C", const std::string& userId = "") {
        return http_->Post("/ApisList/saveChatHistory",
                           {{"RoomId", std::to_string(table)},
                            {"UserId", userId.empty() ? a.id : userId},
                            {"Message", message},
                            {"Type", type}},
                           a.token);
    }
    // Keeps the order in which the store returns the rows, which the tests expect to be oldest
    // first.
    std::vector<std::string> Messages(int64_t table) {
        std::vector<std::string> out;
        for (const ChatRow& r : server().store().ChatHistory(table))
            out.push_back(r.message);
        return out;
    }
};

TEST_P(ChatHistoryTest, SeatedPlayersRowsAreStoredInOrderWithTheirWriterAndType) {
    Account a = SignUp("ada"), b = SignUp("bert");
    int64_t table = TableOf({a, b});
    // The writers alternate, so a list grouped by user would fail. The texts include a colon and a
    // non-ASCII letter, which have to come back unchanged.
    for (auto [who, message, type] : {std::tuple{&a, "Hi: all of you", "C"}, std::tuple{&b, "~3", "E"},
                                      std::tuple{&a, "Snäll, tack!", "C"}}) {
        auto r = Save(*who, table, message, type);
        ASSERT_EQ(r.status, 200) << r.body;
        EXPECT_EQ(r.R()["Error"], false) << r.body;
    }
    auto rows = server().store().ChatHistory(table);
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0].userId, std::stoll(a.id));
    EXPECT_EQ(rows[0].message, "Hi: all of you");
    EXPECT_EQ(rows[0].type, "C");
    EXPECT_EQ(rows[1].userId, std::stoll(b.id));
    EXPECT_EQ(rows[1].message, "~3");
    EXPECT_EQ(rows[1].type, "E");
    EXPECT_EQ(rows[2].message, "Snäll, tack!");
    // The test clock does not move in this test, so the time of writing is still the current time.
    EXPECT_EQ(rows[2].createdAt, clock_->NowMs());
}

TEST_P(ChatHistoryTest, OnlyTheSeatedWriteTheirOwnRowsOfWellFormedMessages) {
    Account a = SignUp("cleo"), b = SignUp("dan"), stranger = SignUp("eve");
    int64_t table = TableOf({a, b});
    int64_t otherTable = TableOf({stranger});
    struct Case {
        const char* what;
        HttpResult reply;
        long status;
    };
    // All requests are sent while this array is being filled, from top to bottom, and the loop
    // afterwards just compares the replies. The order matters: bert must still be seated when
    // ada's row names him, and he leaves inside the comma expression right before his own attempt.
    // The rows after that need cleo's seat alone.
    const Case refused[] = {
        {"a user seated at another table", Save(stranger, table, "let me in"), 403},
        {"in another player's name", Save(a, table, "I am bert", "C", b.id), 403},
        {"to a table the writer left",
         (server().store().Leave(std::stoll(b.id), table), Save(b, table, "still here?")), 403},
        {"without a session",
         http_->Post("/ApisList/saveChatHistory",
                     {{"RoomId", std::to_string(table)}, {"UserId", a.id}, {"Message", "x"}, {"Type", "C"}}),
         401},
        {"an unknown row type", Save(a, table, "hello", "X"), 400},
        {"an emoji beyond the eight", Save(a, table, "~9", "E"), 400},
        {"an emoji row holding a text", Save(a, table, "smile", "E"), 400},
        {"a blank text", Save(a, table, "   "), 400},
        {"a control character", Save(a, table, std::string("line\x1b[2Jfeed")), 400},
        {"a text over the length limit", Save(a, table, std::string(41, 'w')), 400},
        {"a table id that is no number", Save(a, 0, "hello"), 400},
    };
    for (const Case& c : refused) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.reply.status, c.status) << c.reply.body;
        EXPECT_EQ(c.reply.R()["Error"], true) << c.reply.body;
    }
    // A refusal must also leave no row behind, neither at the table addressed nor at the
    // stranger's own.
    EXPECT_TRUE(Messages(table).empty());
    EXPECT_TRUE(Messages(otherTable).empty());
    EXPECT_EQ(Save(a, table, std::string(40, 'w')).status, 200) << "the limit itself is allowed";
    EXPECT_EQ(Messages(table).size(), 1u);
}

TEST_P(ChatHistoryTest, EachTableKeepsItsNewestRowsAndNoneOlderThanTheAgeLimit) {
    Account a = SignUp("fred"), b = SignUp("gina");
    int64_t first = TableOf({a}), second = TableOf({b});
    ASSERT_EQ(Save(b, second, "early").status, 200);
    // Eight rows against a bound of five: m1 to m3 are dropped and m4 to m8 stay.
    for (int i = 1; i <= 8; ++i)
        ASSERT_EQ(Save(a, first, "m" + std::to_string(i)).status, 200);
    EXPECT_EQ(Messages(first), (std::vector<std::string>{"m4", "m5", "m6", "m7", "m8"}));
    EXPECT_EQ(Messages(second), std::vector<std::string>{"early"}) << "the bound is per table";

    // Rows of a table past the age limit go when the table writes again ...
    clock_->Advance(kChatHourMs);
    ASSERT_EQ(Save(a, first, "an hour on").status, 200);
    // The clock is now two hours and a millisecond past the start. Rows m5 to m8 are older than
    // the two-hour limit and go with the next write, while "an hour on" is an hour and a
    // millisecond old and stays.
    clock_->Advance(kChatHourMs + 1);
    ASSERT_EQ(Save(a, first, "later").status, 200);
    EXPECT_EQ(Messages(first), (std::vector<std::string>{"an hour on", "later"}));
    // ... and the hourly purge takes those of tables where nobody writes any more.
    EXPECT_EQ(server().store().PurgeChatHistory(clock_->NowMs() - 2 * kChatHourMs), 1);
    // The cutoff passed above lies one millisecond after the start. "early" was written at the
    // start and is the single row removed, because its table has had no write since that could
    // have cleared it.
    EXPECT_TRUE(Messages(second).empty());
    EXPECT_EQ(Messages(first).size(), 2u);
}

TEST_P(ChatHistoryTest, AClosedTableAndADeletedAccountTakeTheirRowsWithThem) {
    Account a = SignUp("hans"), b = SignUp("ines");
    int64_t table = TableOf({a, b});
    ASSERT_EQ(Save(a, table, "from hans").status, 200);
    ASSERT_EQ(Save(b, table, "from ines").status, 200);
    // Deleting the guest leaves the table open, so what is tested here is the removal by writer;
    // the removal by table follows below.
    ASSERT_TRUE(server().store().DeleteUser(std::stoll(b.id)));
    EXPECT_EQ(Messages(table), std::vector<std::string>{"from hans"});
    // The host leaves before the first game: the table closes.
    server().store().Leave(std::stoll(a.id), table);
    // Confirms that the table is really gone. Otherwise an empty history could have another cause.
    ASSERT_FALSE(server().store().Table(table).has_value());
    EXPECT_TRUE(Messages(table).empty());
}

INSTANTIATE_TEST_SUITE_P(Backends, ChatHistoryTest, ::testing::ValuesIn(Backends()), BackendName);

}  // namespace
}  // namespace rv::server::test
