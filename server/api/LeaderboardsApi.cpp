// The two leaderboards of the statistics screen: the most experienced players, and the best win
// percentages among players with enough games. Players who hide their statistics are not listed.
#include <nlohmann/json.hpp>

#include "server/api/Routes.h"
#include "server/http/Reply.h"
#include "server/util/Text.h"

namespace rv::server {
namespace {

using json = nlohmann::json;

// The device reads "tables"[0]."data"[0] as the list of entries.
Response HighScores(ApiContext& ctx, const Request& req) {
    ctx.RequireCaller(req);
    json entries = json::array();
    for (const LeaderboardEntry& e : ctx.store.TopByExperience(kLeaderboardRows))
        entries.push_back({{"name", e.username}, {"xp", e.xp}});
    json table = json::object();
    table["data"] = json::array();
    table["data"].push_back(std::move(entries));
    json tables = json::array();
    tables.push_back(std::move(table));
    return UpperOk({{"Message", "High scores"}, {"tables", std::move(tables)}});
}

// Every "DataBy" gets the same all-time list for now; the device names the list it wants, so that a
// shorter period can be added without a new build of the game.
Response TopTenScores(ApiContext& ctx, const Request& req) {
    ctx.RequireCaller(req);
    Form q = QueryOf(req);
    if (!ParseInt(RequireText(q, "DataBy", 20))) throw BadRequest("DataBy must be an integer");
    json entries = json::array();
    for (const LeaderboardEntry& e : ctx.store.TopByWinPercent(kLeaderboardRows))
        entries.push_back({{"Username", e.username}, {"WinPercent", e.winPercent}});
    // The device shows nothing for this message and keeps its "no games yet" texts.
    if (entries.empty())
        return JsonReply(
            200,
            {{"Response", {{"Error", true}, {"Message", "No data available"}, {"UserPlayData", entries}}}});
    return UpperOk({{"Message", "Top scores"}, {"UserPlayData", entries}});
}

}  // namespace

void AddLeaderboardRoutes(Router& router, ApiContext& ctx) {
    ApiContext* c = &ctx;
    router.Add({.method = "GET", .pattern = "/v2/highscores", .handler = [c](Request& r) {
                    return HighScores(*c, r);
                }});
    router.Add({.method = "GET", .pattern = "/ApisList/TopTenScores", .handler = [c](Request& r) {
                    return TopTenScores(*c, r);
                }});
}

}  // namespace rv::server
