// The gold-card reward period and the gold cards won in online deals.
//
// The server alone decides a period: a call starts one of a fixed length when none runs and the cool-down
// after the last one has passed; a call during a period answers that period's end, so the repeated calls
// one watched video makes never add up. A won card counts only while the user's period runs and the user
// plays a deal at a running table, and only once per deal.
#include <nlohmann/json.hpp>

#include "server/api/Routes.h"
#include "server/http/Reply.h"
#include "server/util/Log.h"
#include "server/util/Text.h"

namespace rv::server {
namespace {

using json = nlohmann::json;

// Refusals of a won card; the game only logs them.
enum CardStatus { kCardAdded = 1, kNoPeriod = 2, kNotAtTable = 3, kDealHasCard = 4 };

// The 52 card names the game uses: the face ("A", "2".."10", "J", "Q", "K") and the suit letter.
bool IsCardName(const std::string& s) {
    if (s.size() < 2 || s.size() > 3) return false;
    char suit = s.back();
    if (suit != 'H' && suit != 'D' && suit != 'S' && suit != 'C') return false;
    std::string face = s.substr(0, s.size() - 1);
    if (face == "A" || face == "J" || face == "Q" || face == "K") return true;
    auto n = ParseInt(face);
    return n && *n >= 2 && *n <= 10 && std::to_string(*n) == face;
}

Caller OwnUser(ApiContext& ctx, const Request& req, const std::string& idText) {
    Caller caller = ctx.RequireCaller(req);
    ctx.RequireSelf(caller, idText);
    return caller;
}

Response RewardStatus(ApiContext& ctx, const Request& req) {
    Caller caller = OwnUser(ctx, req, req.params.at(0));
    auto u = ctx.store.UserById(caller.userId);
    if (!u) throw NotFound("No such user");
    bool active = u->rewardUntil && *u->rewardUntil > ctx.Now();
    json r = {{"show_rewards", active}};
    if (active) r["until"] = IsoUtc(*u->rewardUntil);
    return LowerOk(r);
}

Response StartReward(ApiContext& ctx, const Request& req) {
    Caller caller = OwnUser(ctx, req, req.params.at(0));
    int64_t now = ctx.Now();
    RewardPeriod p = ctx.store.StartRewardPeriod(caller.userId, now, ctx.config.rewardPeriodMs,
                                                 ctx.config.rewardCooldownMs);
    switch (p.outcome) {
        case RewardPeriod::Outcome::NoUser:
            throw NotFound("No such user");
        case RewardPeriod::Outcome::CoolingDown:
            return JsonReply(200,
                             {{"response",
                               {{"error", true},
                                {"message", "The next reward period can start at " + IsoUtc(p.nextStartMs)},
                                {"next_period_at", IsoUtc(p.nextStartMs)}}}});
        case RewardPeriod::Outcome::Started:
            LogInfo("reward period started for user " + std::to_string(caller.userId) + " until " +
                    IsoUtc(p.untilMs));
            break;
        case RewardPeriod::Outcome::Running:
            break;
    }
    return LowerOk({{"until", IsoUtc(p.untilMs)}, {"show_rewards", true}});
}

Response AddGoldCard(ApiContext& ctx, const Request& req) {
    Caller caller = ctx.RequireCaller(req);
    Form f = FormOf(req);
    ctx.RequireSelf(caller, RequireText(f, "user_id", 20));
    std::string card = RequireText(f, "card", 3);
    if (!IsCardName(card)) throw BadRequest("card is not a card name");
    auto refuse = [](CardStatus status, const char* message) {
        return JsonReply(200, {{"Response", {{"Error", true}, {"Status", status}, {"Message", message}}}});
    };
    auto u = ctx.store.UserById(caller.userId);
    if (!u) throw NotFound("No such user");
    int64_t now = ctx.Now();
    if (!u->rewardUntil || *u->rewardUntil <= now) return refuse(kNoPeriod, "No reward period is active");
    std::optional<RunningDeal> deal = ctx.runningDeal ? ctx.runningDeal(caller.userId) : std::nullopt;
    if (!deal) return refuse(kNotAtTable, "Gold cards are won only in a running online game");
    if (!ctx.store.AddGoldCard(caller.userId, deal->tableId, deal->deal, card, now))
        return refuse(kDealHasCard, "This deal has given a gold card already");
    return UpperOk({{"Status", kCardAdded}, {"Message", "Gold card added"}});
}

}  // namespace

void AddRewardRoutes(Router& router, ApiContext& ctx) {
    ApiContext* c = &ctx;
    router.Add({.method = "GET",
                .pattern = "/v2/users/{id}/reward",
                .envelope = Envelope::Lower,
                .handler = [c](Request& r) { return RewardStatus(*c, r); }});
    router.Add({.method = "POST",
                .pattern = "/v2/users/{id}/reward",
                .envelope = Envelope::Lower,
                .handler = [c](Request& r) { return StartReward(*c, r); }});
    router.Add({.method = "POST", .pattern = "/v2/collectibles/add", .handler = [c](Request& r) {
                    return AddGoldCard(*c, r);
                }});
}

}  // namespace rv::server
