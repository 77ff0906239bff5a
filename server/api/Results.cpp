#include "server/api/Results.h"

namespace rv::server {

void RecordGameResults(ApiContext& ctx, const std::vector<std::pair<int64_t, GameResult>>& players) {
    ctx.store.RecordGame(players);
    for (const auto& [userId, result] : players)
        ctx.counts.Drop(userId);
}

void RecordDealReport(ApiContext& ctx, const DealReport& report) {
    ctx.store.RecordDeal(report);
    // The table's next deal begins: a gold card may be won in it again. The four sit at one table; the
    // first seat that holds a user names it.
    for (int64_t userId : report.seatUsers)
        if (userId != 0) {
            ctx.store.CountReportedDeal(userId);
            break;
        }
    for (int64_t userId : report.seatUsers)
        ctx.counts.Drop(userId);
}

}  // namespace rv::server
