// Achievement levels (stored as the device computed them) and the counts behind them.
#include <nlohmann/json.hpp>

#include "server/api/Routes.h"
#include "server/http/Reply.h"
#include "server/util/Text.h"

namespace rv::server {
namespace {

using json = nlohmann::json;

int64_t TargetUser(ApiContext& ctx, const Request& req) {
    Form q = QueryOf(req);
    int64_t id = RequireUserId(RequireText(q, "UserId", 20));
    if (!ctx.store.UserById(id)) throw NotFound("No such user");
    return id;
}

Response GetAchievements(ApiContext& ctx, const Request& req) {
    ctx.RequireCaller(req);
    int64_t id = TargetUser(ctx, req);
    return UpperOk({{"Message", "Achievements"}, {"AchievementData", ctx.store.Achievements(id).levels}});
}

Response GetValues(ApiContext& ctx, const Request& req) {
    ctx.RequireCaller(req);
    int64_t id = TargetUser(ctx, req);
    auto counts = ctx.store.Achievements(id).counts;
    return UpperOk({{"Message", "Achievement values"},
                    {"UserAchievementData", json(std::vector<int64_t>(counts.begin(), counts.end()))}});
}

// The route answers 200 even when it refuses: the device re-sends at once after any error status.
Response SetBadges(ApiContext& ctx, const Request& req) {
    Caller caller = ctx.RequireCaller(req);
    Form f = FormOf(req);
    ctx.RequireSelf(caller, RequireText(f, "UserId", 20));
    std::string levels = RequireText(f, "AchievementData", 32);
    if (levels.size() != kAchievementCount) throw BadRequest("AchievementData must be 11 digits");
    for (char ch : levels)
        if (ch < '0' || ch > '6') throw BadRequest("AchievementData digits are 0 to 6");
    ctx.store.SetAchievementLevels(caller.userId, levels);
    return UpperOk({{"Message", "Achievements saved"}});
}

// The device of the bidder still calls these after a home run or a forced bid made, and reloads its
// achievements when the answer says "Error": false. The counts themselves come from the table's deal
// reports: a device that raised them here could raise its own achievements by calling in a loop.
// Refusals are error statuses: "Error": true would make the device repeat the call every second.
Response AcknowledgeCount(ApiContext& ctx, const Request& req) {
    Caller caller = ctx.RequireCaller(req);
    Form q = QueryOf(req);
    ctx.RequireSelf(caller, RequireText(q, "UserId", 20));
    if (!ctx.store.UserById(caller.userId)) throw NotFound("No such user");
    return UpperOk({{"Message", "Counted from the table's deal reports"}});
}

}  // namespace

void AddAchievementRoutes(Router& router, ApiContext& ctx) {
    ApiContext* c = &ctx;
    router.Add({.method = "GET", .pattern = "/ApisList/getAchievements", .handler = [c](Request& r) {
                    return GetAchievements(*c, r);
                }});
    router.Add({.method = "GET", .pattern = "/ApisList/GetAchievementValues", .handler = [c](Request& r) {
                    return GetValues(*c, r);
                }});
    router.Add({.method = "POST",
                .pattern = "/ApisList/setBadges",
                .handler = [c](Request& r) { return SetBadges(*c, r); },
                .alwaysOk = true});
    for (const char* path : {"/ApisList/SetHomeRunValue", "/ApisList/SetForcerValue"})
        router.Add({.method = "GET", .pattern = path, .handler = [c](Request& r) {
                        return AcknowledgeCount(*c, r);
                    }});
}

}  // namespace rv::server
