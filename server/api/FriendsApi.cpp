// Friends, the blacklist, abuse reports, the user search, and the invited user's side of table
// invitations (the inbox poll and the answer). The host's side, reserving the seat, is the table service's
// seat set-up.
#include <nlohmann/json.hpp>

#include "server/api/Routes.h"
#include "server/http/Reply.h"
#include "server/realtime/RoomBindings.h"
#include "server/util/Log.h"
#include "server/util/Text.h"
#include "server/util/UserName.h"

namespace rv::server {
namespace {

using json = nlohmann::json;

// Report subtracts this from the current time, so its limit covers a rolling 24 hours and not a
// calendar day.
constexpr int64_t kDayMs = 24LL * 3600 * 1000;
constexpr int64_t kSearchPage = 50;
// Checked before the text is trimmed, so spaces around a name count towards the 32.
constexpr size_t kMaxSearchChars = 32;
// The report screen's reasons are positions in its list; room for the list to grow.
constexpr int64_t kMaxReason = 31;

// Handlers for the friend, blacklist, report, search and invitation routes. Each one resolves the
// caller from the session first, then requires the user id in the path or fields to be the
// caller's own, and passes the store the id from the session. The struct holds only references, so
// one instance serves all the routes, and the context and bindings must outlive it.
struct FriendsApi {
    ApiContext& ctx;
    StoreRoomBindings& bindings;

    // Looks at presence first and at the stored time second. A stale presence entry does not
    // settle the matter: with now at 100000 and a window of 60000, `since` is 40000, so a presence
    // time of 30000 falls through, and a stored time of 40000 still counts as online.
    bool Online(const UserCard& u) const {
        int64_t since = ctx.Now() - ctx.config.onlineWindowMs();
        if (auto p = ctx.presence.Get(u.id); p && p->lastSeenMs >= since) return true;
        // A user with no stored time is offline here, since the empty optional makes the whole
        // expression false.
        return u.lastSeenAt && *u.lastSeenAt >= since;
    }

    // One element of the friend list and of the search results.
    json Entry(const UserCard& u) const {
        // Ids go out as text. A missing FbId or Picture is sent as null, so the set of keys is the
        // same for all users.
        return {
            {"UserId", std::to_string(u.id)},
            {"Name", u.username},
            {"FbId", u.fbId.empty() ? json(nullptr) : json(u.fbId)},
            {"OnlineStatus", Online(u) ? 1 : 0},
            {"PictureIndex", u.pictureIndex},
            {"Picture", u.pictureVersion ? json(ctx.PictureUrl(u.id, *u.pictureVersion)) : json(nullptr)}};
    }

    json Entries(const std::vector<UserCard>& users) const {
        // Starts as an explicit array because a default json value is null, and an empty result
        // would then be sent as null and not as [].
        json list = json::array();
        for (const auto& u : users)
            list.push_back(Entry(u));
        return list;
    }

    Response FriendList(Request& req) {
        Caller caller = ctx.RequireCaller(req);
        ctx.RequireSelf(caller, req.params.at(0));
        return UpperOk(
            {{"Message", "Friends"}, {"CustomFriendData", Entries(ctx.store.Friends(caller.userId))}});
    }

    Response AddFriend(Request& req) {
        Caller caller = ctx.RequireCaller(req);
        Form f = FormOf(req);
        // Twenty characters hold any 64-bit id in decimal, sign included.
        ctx.RequireSelf(caller, RequireText(f, "UserId", 20));
        int64_t friendId = RequireUserId(RequireText(f, "FriendId", 20));
        // A configured limit of 0 or less means no limit: 200 gives a cap of 200, while 0 gives
        // INT64_MAX.
        int64_t cap = ctx.config.limits.maxFriends > 0 ? ctx.config.limits.maxFriends : INT64_MAX;
        switch (ctx.store.AddFriend(caller.userId, friendId, cap, ctx.Now())) {
            case FriendResult::Added:
                return UpperOk({{"Message", "Friend added"}});
            // Adding the same friend twice is a success, so a repeated request does no harm.
            case FriendResult::Already:
                return UpperOk({{"Message", "Already a friend"}});
            case FriendResult::Self:
                // Thrown with status 200: the refusal is told by the body and not by the HTTP
                // status, as for the two cases below.
                throw ApiError(200, "You cannot add yourself as a friend");
            case FriendResult::NoUser:
                throw ApiError(200, "No such user");
            case FriendResult::Blocked:
                throw ApiError(200, "A block stands between you and this user");
            case FriendResult::Full:
                // Shown as it is, like the other limits.
                throw RateLimited("You have " + std::to_string(cap) +
                                  " friends, the most a list can hold. Remove one to add another.");
        }
        // Reached only if the store returns a value that none of the cases names, as each case
        // returns or throws.
        throw ApiError(500, "Unexpected result");
    }

    Response RemoveFriend(Request& req) {
        Caller caller = ctx.RequireCaller(req);
        Form f = FormOf(req);
        ctx.RequireSelf(caller, RequireText(f, "UserId", 20));
        int64_t friendId = RequireUserId(RequireText(f, "FriendId", 20));
        // Removing someone who is not on the list leaves the list as the user wants it.
        ctx.store.RemoveFriend(caller.userId, friendId);
        return UpperOk({{"Message", "Friend removed"}});
    }

    // The other user of a blacklist address; the first id must be the caller's own.
    int64_t BlacklistOther(const Request& req, const Caller& caller) const {
        // Positions 0 and 1 follow the order of {id} and {other} in the route's pattern.
        ctx.RequireSelf(caller, req.params.at(0));
        int64_t other = RequireUserId(req.params.at(1));
        // All three blacklist handlers come through here, so asking about or unblocking oneself is
        // refused too.
        if (other == caller.userId) throw BadRequest("You cannot block yourself");
        return other;
    }

    Response IsBlocked(Request& req) {
        Caller caller = ctx.RequireCaller(req);
        int64_t other = BlacklistOther(req, caller);
        // Tells one direction only: whether the caller has blocked the other user, not the
        // reverse.
        return LowerOk({{"result", ctx.store.HasBlocked(caller.userId, other)}});
    }

    // The device judges block and unblock by the status alone; both may be repeated.
    Response Block(Request& req) {
        Caller caller = ctx.RequireCaller(req);
        int64_t other = BlacklistOther(req, caller);
        // Only blocking checks that the user exists; the query and the unblock hand the id
        // straight to the store.
        if (!ctx.store.UserById(other)) throw NotFound("No such user");
        ctx.store.Block(caller.userId, other, ctx.Now());
        return LowerOk({{"result", true}});
    }

    Response Unblock(Request& req) {
        Caller caller = ctx.RequireCaller(req);
        int64_t other = BlacklistOther(req, caller);
        ctx.store.Unblock(caller.userId, other);
        // The result is the state of the block after the call, not a sign of success, hence false
        // here and true in Block.
        return LowerOk({{"result", false}});
    }

    Response Report(Request& req) {
        Caller caller = ctx.RequireCaller(req);
        Form f = FormOf(req);
        ctx.RequireSelf(caller, RequireText(f, "reported_by_user_id", 20));
        int64_t reported = RequireUserId(RequireText(f, "reported_user_id", 20));
        int64_t reason = RequireInt(f, "reason");
        // This range check must come before the cast to int below, which could otherwise cut a
        // large value down to a listed one.
        if (reason < 0 || reason > kMaxReason) throw BadRequest("reason is the position of a listed reason");
        if (reported == caller.userId) throw BadRequest("You cannot report yourself");
        if (!ctx.store.UserById(reported)) throw NotFound("No such user");
        int cap = ctx.config.limits.reportsPerDay;
        // A limit of 0 or less turns the check off and skips the count. With a limit of 5, the
        // fifth report passes because 4 are counted, and the sixth is refused.
        if (cap > 0 && ctx.store.ReportsSince(caller.userId, ctx.Now() - kDayMs) >= cap)
            throw RateLimited("You have sent " + std::to_string(cap) +
                              " reports in the last 24 hours. Please try again tomorrow.");
        ctx.store.AddReport(caller.userId, reported, static_cast<int>(reason), ctx.Now());
        LogInfo("user " + std::to_string(caller.userId) + " reported user " + std::to_string(reported) +
                " (reason " + std::to_string(reason) + ")");
        return UpperOk({{"Message", "Report received"}});
    }

    Response Search(Request& req) {
        Caller caller = ctx.RequireCaller(req);
        ctx.RequireSelf(caller, req.params.at(0));
        Form q = QueryOf(req);
        // A missing field and one of only spaces both end as "", which is passed on without going
        // through UserNameKey.
        std::string text = TrimUserName(OptionalText(q, "s", kMaxSearchChars).value_or(""));
        auto found = ctx.store.SearchUsers(caller.userId, text.empty() ? "" : UserNameKey(text), kSearchPage);
        return UpperOk({{"Message", "Users"}, {"UserData", Entries(found)}});
    }

    // "Error" false means that an invitation is waiting; its absence is the refusal.
    Response Inbox(Request& req) {
        Caller caller = ctx.RequireCaller(req);
        Form q = QueryOf(req);
        ctx.RequireSelf(caller, RequireText(q, "UserId", 20));
        auto inv = ctx.store.OpenInvitation(caller.userId);
        if (!inv) throw ApiError(200, "No invitation");
        return UpperOk({{"Message", "Invitation"},
                        {"InvitationData",
                         {{"RoomId", std::to_string(inv->tableId)},
                          {"SlotId", std::to_string(inv->slotId)},
                          {"HostName", inv->hostName}}}});
    }

    Response Answer(Request& req) {
        Caller caller = ctx.RequireCaller(req);
        Form q = QueryOf(req);
        ctx.RequireSelf(caller, RequireText(q, "UserId", 20));
        auto table = ParseInt(RequireText(q, "RoomId", 20));
        auto slot = ParseInt(RequireText(q, "SlotId", 2));
        // Compared as text below, so "01" is refused although it reads as 1.
        std::string status = RequireText(q, "Status", 2);
        if (!table || *table <= 0) throw BadRequest("RoomId must be a positive integer");
        // The range also makes the later cast of the slot to int lossless.
        if (!slot || *slot < 1 || *slot > 3) throw BadRequest("SlotId must be a seat number 1 to 3");
        if (status != "0" && status != "1") throw BadRequest("Status is 1 (accept) or 0 (decline)");
        bool accept = status == "1";
        SeatResult r =
            ctx.store.AnswerInvitation(caller.userId, *table, static_cast<int>(*slot), accept, ctx.Now());
        // Done before the result is examined, so that rooms listed in the change are reloaded even
        // when the answer ends in a refusal below.
        for (const auto& room : r.change.rooms)
            bindings.Reload(room);
        if (r.error == SeatError::None)
            return UpperOk({{"Message", accept ? "Invitation accepted" : "Invitation declined"}});
        // Declining what is no longer open leaves things as the user wants them.
        if (!accept) return UpperOk({{"Message", "Invitation declined"}});
        // Only an attempt to accept gets this far.
        if (r.error == SeatError::Blocked) throw ApiError(200, "You cannot join this table");
        throw ApiError(200, "This invitation is no longer open");
    }
};

}  // namespace

void AddFriendRoutes(Router& router, ApiContext& ctx, StoreRoomBindings& bindings) {
    // Each handler keeps a copy of this shared pointer, so the object lives on after this function
    // returns, for as long as a handler does.
    auto h = std::make_shared<FriendsApi>(FriendsApi{ctx, bindings});
    // Turns a member function into a route handler bound to the shared object.
    auto on = [h](Response (FriendsApi::*fn)(Request&)) {
        return [h, fn](Request& r) { return ((*h).*fn)(r); };
    };
    router.Add(
        {.method = "GET", .pattern = "/v2/users/{id}/friends", .handler = on(&FriendsApi::FriendList)});
    router.Add({.method = "POST", .pattern = "/ApisList/addFriend", .handler = on(&FriendsApi::AddFriend)});
    router.Add(
        {.method = "POST", .pattern = "/ApisList/removeFriend", .handler = on(&FriendsApi::RemoveFriend)});
    for (const char* method : {"GET", "PUT", "DELETE"}) {
        // The method is made a std::string because == on two C strings would compare addresses,
        // not text.
        auto fn = std::string(method) == "GET"   ? &FriendsApi::IsBlocked
                  : std::string(method) == "PUT" ? &FriendsApi::Block
                                                 : &FriendsApi::Unblock;
        // The Lower envelope matches the LowerOk replies of these three handlers; the other routes
        // here answer with UpperOk and keep the default.
        router.Add({.method = method,
                    .pattern = "/v2/users/{id}/blacklist/{other}",
                    .envelope = Envelope::Lower,
                    .handler = on(fn)});
    }
    router.Add({.method = "POST", .pattern = "/v2/reports", .handler = on(&FriendsApi::Report)});
    router.Add({.method = "GET", .pattern = "/v2/users/{id}/search", .handler = on(&FriendsApi::Search)});
    router.Add({.method = "GET", .pattern = "/Challenge/fetchInbox", .handler = on(&FriendsApi::Inbox)});
    // A GET, so the answer's fields travel in the query string, where the handler reads them.
    router.Add({.method = "GET", .pattern = "/ApisList/InviteResponse", .handler = on(&FriendsApi::Answer)});
}

}  // namespace rv::server
