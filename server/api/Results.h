// Where finished games and deals enter the statistics: the score reports of online tables call these once
// per table game and once per deal (they make sure that a re-sent report is not counted again).
#pragma once

#include <utility>
#include <vector>

#include "server/api/Context.h"
#include "server/store/Statistics.h"

namespace rv::server {

// A finished game for each of its players: games, wins, losses, experience, win streaks and the counts
// that follow from them. The players' heartbeats carry the new counts at once.
void RecordGameResults(ApiContext& ctx, const std::vector<std::pair<int64_t, GameResult>>& players);
// A finished deal: Full House for a partnership that took all 14 points, Home Run and Forcer for the
// bidder; the table's count of reported deals goes one up.
void RecordDealReport(ApiContext& ctx, const DealReport& report);

}  // namespace rv::server
