// The gold-card reward period and the gold cards won in deals, over HTTP.
#include <sstream>

#include "server/Admin.h"
#include "server/TestServer.h"
#include "server/api/Context.h"
#include "server/store/Store.h"
#include "server/util/Text.h"

namespace rv::server::test {
namespace {

// Tests the reward period a user can start and the gold cards that count only while it runs.
// Configure fixes 30 minutes of period and 10 of cool-down, and the tests move clock_ by hand to
// reach the exact limits. SeatAt replaces the server's runningDeal hook with a lookup in deals_,
// so a test can place a user in a deal without playing one. A card counts only after Start and
// SeatAt; AddCard then reports a "Status", and Collection reads the result back from the profile.
class RewardsTest : public ServerTest {
protected:
    void Configure(ServerConfig& c) override {
        c.rewardPeriodMs = 30 * 60 * 1000;
        c.rewardCooldownMs = 10 * 60 * 1000;
    }
    // Where each user sits now; a user who is not in it sits at no running table.
    void SeatAt(const Account& a, int64_t table, int64_t deal) {
        // A second call for the same account overwrites its seat, so a user is in one deal at a
        // time.
        deals_[std::stoll(a.id)] = {table, deal};
        // The hook looks into deals_ each time it is called, so a later deals_.clear() takes
        // effect without installing it again.
        server().api().runningDeal = [this](int64_t user) -> std::optional<RunningDeal> {
            auto it = deals_.find(user);
            if (it == deals_.end()) return std::nullopt;
            return it->second;
        };
    }
    HttpResult Status(const Account& a) { return http_->Get("/v2/users/" + a.id + "/reward", a.token); }
    HttpResult Start(const Account& a) {
        // The body is a single zero byte and names no duration; the end of the period comes from
        // the server.
        return http_->Raw("POST", "/v2/users/" + a.id + "/reward", std::string(1, '\0'),
                          {"Authorization: Bearer " + a.token, "Content-Type: application/octet-stream"});
    }
    HttpResult AddCard(const Account& a, const std::string& card) {
        return http_->Post("/v2/collectibles/add", {{"user_id", a.id}, {"card", card}}, a.token);
    }
    json Collection(const Account& a) {
        // Maps a card's name to its count as text, such as "AH" to "2".
        return http_->Get("/v2/users/" + a.id, a.token).R()["UserData"]["collectibles"];
    }
    std::map<int64_t, RunningDeal> deals_;
};

TEST_P(RewardsTest, ThePeriodIsFixedByTheServerAndRepeatedStartsNeverAddUp) {
    Account a = SignUp("vera");
    auto before = Status(a);
    ASSERT_EQ(before.status, 200) << before.body;
    EXPECT_EQ(before.j["response"]["error"], false);
    EXPECT_EQ(before.j["response"]["show_rewards"], false);

    // In minutes from here: the period runs from 0 to 30, the cool-down from 30 to 40, and the
    // next period from 40 to 70.
    int64_t start = clock_->NowMs();
    auto first = Start(a);
    ASSERT_EQ(first.status, 200) << first.body;
    std::string until = first.j["response"]["until"];
    EXPECT_EQ(until, IsoUtc(start + 30 * 60 * 1000));
    EXPECT_NE(until.find('.'), std::string::npos);  // the client cuts the fraction off
    EXPECT_EQ(Status(a).j["response"]["show_rewards"], true);
    EXPECT_EQ(http_->Get("/v2/users/" + a.id, a.token).R()["UserData"]["show_rewards"], true);

    // The several calls one watched video makes, and calls later in the period: the same end.
    clock_->Advance(5 * 60 * 1000);
    // Started again at minute 5, the period must still end at 30 and not at 35.
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(Start(a).j["response"]["until"], until);

    // At the end the period is over; during the cool-down no new one starts.
    clock_->Set(start + 30 * 60 * 1000);
    // The clock stands exactly on the end, which no longer belongs to the period.
    EXPECT_EQ(Status(a).j["response"]["show_rewards"], false);
    auto cooling = Start(a);
    // A refused start is still a 200; the "error" flag and the missing "until" tell it apart.
    ASSERT_EQ(cooling.status, 200);
    EXPECT_EQ(cooling.j["response"]["error"], true);
    EXPECT_FALSE(cooling.j["response"].contains("until"));
    EXPECT_EQ(cooling.j["response"]["next_period_at"], IsoUtc(start + 40 * 60 * 1000));
    EXPECT_EQ(Status(a).j["response"]["show_rewards"], false);

    clock_->Set(start + 40 * 60 * 1000);
    // The cool-down's last moment is exclusive too: at exactly 40 minutes a start succeeds.
    auto next = Start(a);
    EXPECT_EQ(next.j["response"]["until"], IsoUtc(start + 70 * 60 * 1000));
}

TEST_P(RewardsTest, OnlyTheOwnPeriodCanBeReadOrStarted) {
    Account a = SignUp("wanda");
    Account b = SignUp("xeno");
    EXPECT_EQ(http_->Get("/v2/users/" + b.id + "/reward", a.token).status, 403);
    EXPECT_EQ(http_
                  ->Raw("POST", "/v2/users/" + b.id + "/reward", std::string(1, '\0'),
                        {"Authorization: Bearer " + a.token})
                  .status,
              403);
    EXPECT_EQ(http_->Get("/v2/users/" + a.id + "/reward").status, 401);
    // The refused start must not have opened a period for the user it named.
    EXPECT_EQ(Status(b).j["response"]["show_rewards"], false);
}

TEST_P(RewardsTest, ACardCountsOnlyDuringAPeriodAtARunningTableAndOncePerDeal) {
    Account a = SignUp("yuri");
    // A missing "Status" reads as 0, which no check expects. The values met here are 1 for a
    // counted card, 2 for no running period, 3 for no running table and 4 for a deal that already
    // gave a card.
    auto statusOf = [](const HttpResult& r) { return r.R().value("Status", 0); };
    auto errorOf = [](const HttpResult& r) { return r.R().value("Error", false); };

    // Seated first, so that the missing period is the only possible reason for the refusal.
    SeatAt(a, 7, 0);
    auto noPeriod = AddCard(a, "AH");
    ASSERT_EQ(noPeriod.status, 200) << noPeriod.body;
    EXPECT_TRUE(errorOf(noPeriod));
    EXPECT_EQ(statusOf(noPeriod), 2);

    ASSERT_EQ(Start(a).status, 200);
    deals_.clear();  // in the period, but at no table (an offline game)
    EXPECT_EQ(statusOf(AddCard(a, "AH")), 3);
    EXPECT_TRUE(Collection(a).empty());

    // The same table and deal as in the refused try, which shows that a refusal does not use up
    // the deal.
    SeatAt(a, 7, 0);
    auto won = AddCard(a, "AH");
    EXPECT_FALSE(errorOf(won)) << won.body;
    EXPECT_EQ(statusOf(won), 1);
    EXPECT_EQ(statusOf(AddCard(a, "5S")), 4);  // a second card in the same deal
    EXPECT_EQ(statusOf(AddCard(a, "AH")), 4);

    // Table and deal number together identify a deal: 7/1 is new, and so is 8/0 although deal 0
    // was already used at table 7.
    SeatAt(a, 7, 1);
    EXPECT_EQ(statusOf(AddCard(a, "AH")), 1);
    SeatAt(a, 8, 0);  // a new table's first deal
    EXPECT_EQ(statusOf(AddCard(a, "10C")), 1);
    json cards = Collection(a);
    // "AH" counted in deals 7/0 and 7/1, "10C" in 8/0; the refused "5S" left no entry.
    EXPECT_EQ(cards, json({{"AH", "2"}, {"10C", "1"}}));

    clock_->Advance(30 * 60 * 1000);  // the period has run out
    // A fresh deal, so only the ended period can explain the refusal.
    SeatAt(a, 8, 1);
    EXPECT_EQ(statusOf(AddCard(a, "KD")), 2);
    EXPECT_EQ(Collection(a).size(), 2u);
}

TEST_P(RewardsTest, CardUploadsAreCheckedBeforeAnythingCounts) {
    Account a = SignUp("zora");
    Account b = SignUp("abel");
    ASSERT_EQ(Start(a).status, 200);
    SeatAt(a, 3, 2);
    // Period and seat are in place, so the name alone causes each 400: empty, unknown face or
    // suit, no suit, one letter too many, or lower case.
    for (const char* bad : {"", "1H", "11H", "AX", "0", "10", "AHH", "ah"})
        EXPECT_EQ(AddCard(a, bad).status, 400) << bad;
    EXPECT_EQ(http_->Post("/v2/collectibles/add", {{"user_id", b.id}, {"card", "AH"}}, a.token).status, 403);
    EXPECT_EQ(http_->Post("/v2/collectibles/add", {{"user_id", a.id}, {"card", "AH"}}).status, 401);
    EXPECT_TRUE(Collection(a).empty());
    // Every one of the 52 names is a card.
    int added = 0;
    for (const char* suit : {"H", "D", "S", "C"})
        for (const char* face : {"A", "2", "3", "4", "5", "6", "7", "8", "9", "10", "J", "Q", "K"}) {
            // One card counts per deal, so each needs its own number, here 100 up to 151.
            SeatAt(a, 3, 100 + added);
            if (AddCard(a, std::string(face) + suit).R().value("Status", 0) == 1) ++added;
        }
    EXPECT_EQ(added, 52);
}

TEST_P(RewardsTest, APeriodSurvivesARestartOfTheServer) {
    Account a = SignUp("bert");
    std::string until = Start(a).j["response"]["until"];
    Restart();
    // The period has to come from the store, as the new server instance starts without the old
    // one's memory.
    EXPECT_EQ(Status(a).j["response"]["show_rewards"], true);
    EXPECT_EQ(Start(a).j["response"]["until"], until);
}

INSTANTIATE_TEST_SUITE_P(Backends, RewardsTest, ::testing::ValuesIn(Backends()), BackendName);

}  // namespace
}  // namespace rv::server::test
