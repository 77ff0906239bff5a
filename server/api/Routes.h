// Endpoint groups. Each adds its routes to the router; handlers keep a reference to the shared context.
#pragma once

#include "server/api/Context.h"
#include "server/http/Router.h"

namespace rv::server {

class StoreRoomBindings;

void AddAccountRoutes(Router& router, ApiContext& ctx);
void AddProfileRoutes(Router& router, ApiContext& ctx);
void AddAchievementRoutes(Router& router, ApiContext& ctx);
// The leaderboards by experience and by win percentage.
void AddLeaderboardRoutes(Router& router, ApiContext& ctx);
// Sign-in through the social network and Sign in with Apple, verified against the identity providers.
void AddSocialRoutes(Router& router, ApiContext& ctx);
// Game starts (online) and game ends (offline).
void AddGameRoutes(Router& router, ApiContext& ctx);
// The table chat's history, written by the players seated at the table.
void AddChatHistoryRoutes(Router& router, ApiContext& ctx);
// The gold-card reward period and the gold cards won in online deals.
void AddRewardRoutes(Router& router, ApiContext& ctx);
// The game's analytics events, uploaded in batches.
void AddEventRoutes(Router& router, ApiContext& ctx);
// The privacy-policy page and the players' feedback form, which the game opens in the browser.
void AddPageRoutes(Router& router, ApiContext& ctx);
// Friends, the blacklist, abuse reports, the user search and the answers to table invitations (which seat
// users, so the room bindings follow).
void AddFriendRoutes(Router& router, ApiContext& ctx, StoreRoomBindings& bindings);

// The heartbeat's answer for a live session, written straight out: it is the reply sent most often, and
// built as a JSON tree it cost more than the rest of the heartbeat. The bytes are those of UpperOk.
Response AliveReply(bool tableTerminated, const std::array<int64_t, kAchievementCount>& counts);

}  // namespace rv::server
