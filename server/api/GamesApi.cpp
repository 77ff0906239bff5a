// The start of an online game and the end of an offline one, as the game reports them for its user.
#include <nlohmann/json.hpp>

#include "server/api/Routes.h"
#include "server/http/Reply.h"

namespace rv::server {
namespace {

constexpr size_t kMaxRoomId = 64;

// Sent by every client each time the online game scene loads, a reload included: a start counts once per
// user and game of the table.
Response StartGame(ApiContext& ctx, const Request& req) {
    Caller caller = ctx.RequireCaller(req);
    Form f = FormOf(req);
    ctx.RequireSelf(caller, RequireText(f, "user_id", 20));
    std::string roomId = RequireText(f, "room_id", kMaxRoomId);
    std::string game;
    if (ctx.tableGame) {
        auto running = ctx.tableGame(caller.userId, roomId);
        if (!running) throw Forbidden("You hold no seat at this table");
        game = *running;
    }
    bool counted = ctx.store.RecordGameStart(caller.userId, roomId, game, ctx.Now());
    return UpperOk({{"Message", counted ? "Game start recorded" : "Game start already recorded"}});
}

// The end of an offline game against bots: kept as a count of its own, apart from the online statistics
// (levels, wins, leaderboards), which only games with other players change. The table id the game sends
// is the one it last had selected, usually none, and plays no part.
Response EndGame(ApiContext& ctx, const Request& req) {
    Caller caller = ctx.RequireCaller(req);
    Form f = FormOf(req);
    ctx.RequireSelf(caller, RequireText(f, "user_id", 20));
    OptionalText(f, "room_id", kMaxRoomId);
    ctx.store.RecordOfflineGame(caller.userId);
    return UpperOk({{"Message", "Game end recorded"}});
}

}  // namespace

void AddGameRoutes(Router& router, ApiContext& ctx) {
    ApiContext* c = &ctx;
    // Literal paths beside "/v2/users/{id}": the router prefers them over the placeholder.
    router.Add({.method = "POST", .pattern = "/v2/users/start_game", .handler = [c](Request& r) {
                    return StartGame(*c, r);
                }});
    router.Add({.method = "POST", .pattern = "/v2/users/end_game", .handler = [c](Request& r) {
                    return EndGame(*c, r);
                }});
}

}  // namespace rv::server
