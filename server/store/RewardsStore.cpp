/*
 * Keeps the timed reward period of each user, the gold cards won in deals, and the analytics
 * events with their daily counts. The Store methods run the statements of RewardStatements by name
 * on a pooled connection. Limits that must hold when calls arrive together, such as one award per
 * deal, rest on conditions and keys in the SQL, and the methods read the number of affected rows
 * to learn what happened. Work of several statements that belongs together runs in one
 * transaction.
 */
#include "server/store/RewardsStore.h"

#include "server/store/Store.h"

namespace rv::server {

std::vector<Statement> RewardStatements() {
    return {
        {"reward_until_get", "SELECT reward_until FROM users WHERE id = $1"},
        // Starts a period only when none runs and the cool-down after the last one has passed, in one
        // statement, so that identical calls arriving together start one period between them.
        {"reward_start",
         "UPDATE users SET reward_until = $2 WHERE id = $1 AND (reward_until IS NULL OR reward_until + $3 <= "
         "$4)"},
        {"gold_award_insert",
         "INSERT INTO gold_card_awards (user_id, table_id, deal, card, awarded_at) VALUES ($1, $2, $3, $4, "
         "$5) "
         "ON CONFLICT DO NOTHING"},
        {"collectible_add",
         "INSERT INTO collectibles (user_id, card, count) VALUES ($1, $2, 1) "
         "ON CONFLICT (user_id, card) DO UPDATE SET count = collectibles.count + 1"},
        {"running_deal_of",
         "SELECT t.id, t.deals_reported FROM seats s JOIN game_tables t ON t.id = s.table_id "
         "WHERE s.user_id = $1 AND t.ongoing = 1"},
        {"table_deal_reported",
         "UPDATE game_tables SET deals_reported = deals_reported + 1 "
         "WHERE ongoing = 1 AND id = (SELECT table_id FROM seats WHERE user_id = $1)"},
        {"event_insert",
         "INSERT INTO analytics_events (user_id, service, name, value, day, event_at, received_at) "
         "VALUES ($1, $2, $3, $4, $5, $6, $7)"},
        {"event_counts",
         "SELECT day, name, service, COUNT(*) FROM analytics_events WHERE day >= $1 "
         "GROUP BY day, name, service ORDER BY day, name, service"},
    };
}

// Tries to start first and reads afterwards, so until already holds the new end after a start.
// With length 600 and cool-down 300, a start at 1000 runs until 1600; a call at 1700 finds it
// cooling down, and one at 1900 starts the next period because 1600 + 300 <= 1900.
RewardPeriod Store::StartRewardPeriod(int64_t userId, int64_t nowMs, int64_t lengthMs, int64_t cooldownMs) {
    auto c = pool_->Acquire();
    bool started = c->Run("reward_start", {userId, nowMs + lengthMs, cooldownMs, nowMs}).affected > 0;
    auto r = c->Run("reward_until_get", {userId});
    if (r.empty()) return {RewardPeriod::Outcome::NoUser, 0, 0};
    int64_t until = r.rows[0].IntOr(0, 0);
    if (started) return {RewardPeriod::Outcome::Started, until, until + cooldownMs};
    if (until > nowMs) return {RewardPeriod::Outcome::Running, until, until + cooldownMs};
    return {RewardPeriod::Outcome::CoolingDown, until, until + cooldownMs};
}

bool Store::AddGoldCard(int64_t userId, int64_t tableId, int64_t deal, const std::string& card,
                        int64_t nowMs) {
    auto c = pool_->Acquire();
    return InTransaction(*c, true, [&](Connection& cx) {
        // The key is user, table and deal, without the card, so a second award for the same deal
        // returns false even for another card. Sharing a transaction with collectible_add keeps
        // the collection in step with the awards.
        if (cx.Run("gold_award_insert", {userId, tableId, deal, card, nowMs}).affected == 0) return false;
        cx.Run("collectible_add", {userId, card});
        return true;
    });
}

// A user can hold only one seat, so there is at most one row. The deal number is the count of
// deals reported so far: 0 during the first deal, 1 once that has been counted.
std::optional<RunningDeal> Store::RunningDealOf(int64_t userId) {
    auto c = pool_->Acquire();
    auto r = c->Run("running_deal_of", {userId});
    if (r.empty()) return std::nullopt;
    return RunningDeal{r.rows[0].Int(0), r.rows[0].Int(1)};
}

// Changes nothing when the user has no seat or the table's game is not running.
void Store::CountReportedDeal(int64_t userId) {
    auto c = pool_->Acquire();
    c->Run("table_deal_reported", {userId});
}

void Store::AddEvents(int64_t userId, const std::vector<EventRecord>& events, int64_t nowMs) {
    if (events.empty()) return;
    auto c = pool_->Acquire();
    // One transaction for the whole batch: if one event fails, none of it is stored.
    InTransaction(*c, true, [&](Connection& cx) {
        for (const auto& e : events)
            cx.Run("event_insert", {userId, e.service, e.name, e.value, e.day, e.atMs, nowMs});
    });
}

// fromDay is included and compared as text, so days must be written in a form whose text order is
// also their date order.
std::vector<EventCount> Store::EventCounts(const std::string& fromDay) {
    auto c = pool_->Acquire();
    std::vector<EventCount> out;
    for (const auto& row : c->Run("event_counts", {fromDay}).rows)
        out.push_back({row.Text(0), row.Text(1), row.Text(2), row.Int(3)});
    return out;
}

}  // namespace rv::server
