#include "server/api/Results.h"

namespace rv::server {

void RecordGameResults(ApiContext& ctx, const std::vector<std::pair<int64_t, GameResult>>& players) {
    ctx.store.RecordGame(players);
    for (const auto& [userId, result] : players)
        ctx.counts.Drop(userId);
}

void RecordDealReport(ApiContext& ctx, const DealReport& report) {
    ctx.store.RecordDeal(report);
    for (int64_t userId : report.seatUsers)
        ctx.counts.Drop(userId);
}

}  // namespace rv::server
