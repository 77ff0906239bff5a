/*
 * Answers the HTTP requests for tables and their four seats, and keeps track of which seated users
 * still show signs of life. AddRoutes ties each path to a Handlers method, which checks the caller
 * and the parameters, asks the store to read or change the tables, and shapes the JSON reply.
 * Where the store hands back a SeatChange, Rebind passes its rooms to the bindings, and this has
 * to happen before a refusal is thrown. Poll times live in memory under a mutex: handlers write
 * them, SeatOnline reads them, and FreeLapsedSeats weighs them with joining times and heartbeats
 * before it empties a seat.
 */
#include "server/api/TablesApi.h"

#include <algorithm>
#include <cmath>
#include <nlohmann/json.hpp>

#include "server/api/Levels.h"
#include "server/auth/Crypto.h"
#include "server/http/Reply.h"
#include "server/util/Log.h"
#include "server/util/Text.h"

namespace rv::server {
namespace {

using json = nlohmann::json;

// Limits the key in DefineSeat as well as the password typed in Join. Both must use the same
// bound, or a password could be set that nobody is able to enter.
constexpr size_t kMaxSeatPassword = 64;
constexpr int64_t kMaxGamesLimit = 1'000'000;
// The name filter in Search runs after the tables are loaded, so more are asked for than the reply
// may hold.
constexpr int64_t kSearchScan = 200;
constexpr size_t kSearchResults = 50;
constexpr const char* kRoomNotAvailable = "Room not available";

// Zero is refused along with negatives and unreadable text, which leaves 0 free to mean "no
// table", as QuickJoin uses it.
int64_t RequireTableId(const std::string& text) {
    auto n = ParseInt(text);
    if (!n || *n <= 0) throw BadRequest("RoomId must be a positive integer");
    return *n;
}

// Seats run from 0 to 3. DefineSeat passes 1 as the lowest because seat 0 belongs to the host,
// while Join passes 0. With a lowest of 1, both "0" and "4" are refused.
int RequireSlot(const std::string& text, int lowest) {
    auto n = ParseInt(text);
    if (!n || *n < lowest || *n > 3)
        throw BadRequest("SlotId must be a seat number " + std::to_string(lowest) + " to 3");
    return static_cast<int>(*n);
}

// The refusals the client knows by their "Message"; the rest it shows as a server error.
std::string MessageOf(SeatError e) {
    // There is no default case, so a compiler with switch warnings on can point out a SeatError
    // that was added without a text.
    switch (e) {
        case SeatError::None:
            return "OK";
        case SeatError::NoTable:
            return kRoomNotAvailable;
        case SeatError::NoSeat:
            return "This seat is not set up";
        case SeatError::NotHost:
            return "Only the host of the table can do this";
        case SeatError::SlotLimitReached:
            return "Slot Limit Reached";
        case SeatError::SlotTaken:
            return "SlotAlreadyTaken";
        case SeatError::NotEnoughGames:
            return "NotPlayedEnoughGames";
        case SeatError::WrongPassword:
            return "WrongPassword";
        case SeatError::NotInvited:
            return "This seat is kept for an invited player";
        case SeatError::NotSeated:
            return "You are not seated at this table";
        case SeatError::NotReady:
            return "The table's four seats are not all held and ready";
        case SeatError::Blocked:
            return "You cannot join this table";
    }
    // Reached only when the value matches none of the cases above.
    return "Refused";
}

// Turns a refused seat operation into an exception that carries HTTP status 200, so the client
// reads the refusal from the message and not from the status. Whatever must happen despite a
// refusal, such as Rebind, has to come before this call.
void RequireOk(const SeatResult& r) {
    if (r.error != SeatError::None) throw ApiError(200, MessageOf(r.error));
}

// Rounds to the nearest whole number, where a bare cast would cut off the fraction: 66.7 gives 67,
// not 66.
int FinishedPercentInt(const SeatRecord& s) {
    return static_cast<int>(std::lround(FinishedPercent(s.gamesFinished, s.gamesStarted)));
}

// The user is passed apart from the seat because a reserved seat has no userId of its own;
// EntryStatus passes the invited user there. Without a picture version the result is JSON null.
json PictureOf(ApiContext& ctx, int64_t userId, const SeatRecord& s) {
    return s.pictureVersion ? json(ctx.PictureUrl(userId, *s.pictureVersion)) : json(nullptr);
}

// Seat 0 is the host's. A missing or unheld seat gives an empty name, so callers need no check of
// their own.
std::string HostName(const TableRecord& t) {
    const SeatRecord* host = t.Seat(0);
    return host && host->userId ? host->userName : std::string();
}

}  // namespace

// Being nested, it can call the private Rebind, NotePoll and SeatOnline of the service. It holds
// plain references, so the service and the context must outlive each route that uses it.
struct TableService::Handlers {
    TableService& t;
    ApiContext& ctx;

    // A seat entry of the waiting table's lists: only seats that hold a user.
    json SeatEntry(const TableRecord& table, const SeatRecord& s) const {
        // User ids go out as strings, and an empty FbId becomes null. OnlineStatus is worked out
        // anew for each reply by SeatOnline and is not a stored flag.
        return {{"SlotId", s.slotId},
                {"Type", s.type},
                {"SlotStatus", 1},
                {"UserId", std::to_string(s.userId)},
                {"UserName", s.userName},
                {"FbId", s.fbId.empty() ? json(nullptr) : json(s.fbId)},
                {"OnlineStatus", t.SeatOnline(table, s) ? 1 : 0},
                {"PictureIndex", s.pictureIndex},
                {"games_finished_percent", FinishedPercentInt(s)},
                {"Picture", PictureOf(ctx, s.userId, s)},
                {"isReady", s.ready}};
    }

    // Starts as an explicit array, so a table without seated users gives [] and not null.
    json SeatedEntries(const TableRecord& table) const {
        json list = json::array();
        for (const auto& s : table.seats)
            if (s.userId) list.push_back(SeatEntry(table, s));
        return list;
    }

    // Reads the table again after the seat was taken, so the list includes the caller's new seat.
    // The table may have closed in between, which is answered as a refusal.
    json QuickJoinReply(int64_t tableId) const {
        auto table = ctx.store.Table(tableId);
        if (!table) throw ApiError(200, kRoomNotAvailable);
        return {{"Message", "Seated"},
                {"RoomData",
                 {{"RoomId", std::to_string(table->id)},
                  {"HostName", HostName(*table)},
                  {"OngoingStatus", table->ongoing ? 1 : 0},
                  {"SlotData", SeatedEntries(*table)}}}};
    }

    Response Create(Request& req) {
        Caller caller = ctx.RequireCaller(req);
        ctx.RequireSelf(caller, req.params.at(0));
        Form q = QueryOf(req);
        // A missing value, or one other than "true" in whatever letter case, creates an ordinary
        // table.
        bool league = IEquals(OptionalText(q, "league", 8).value_or("false"), "true");
        SeatResult r = ctx.store.CreateTable(caller.userId, league, ctx.Now());
        t.Rebind(r.change);
        t.NotePoll(caller.userId);
        LogInfo("user " + std::to_string(caller.userId) + " created table " + std::to_string(r.tableId));
        return UpperOk({{"Message", "Room created"}, {"RoomId", std::to_string(r.tableId)}});
    }

    Response DefineSeat(Request& req) {
        Caller caller = ctx.RequireCaller(req);
        int64_t tableId = RequireTableId(req.params.at(0));
        Form q = QueryOf(req);
        int slot = RequireSlot(RequireText(q, "slot_id", 2), 1);
        std::string type = RequireText(q, "type", 16);
        // The meaning of key depends on the type: a minimum number of games for public, the
        // password for private, a user id for invite.
        std::string key = OptionalText(q, "key", kMaxSeatPassword).value_or("");
        // The values that the chosen type doesn't use stay zero or empty, and all of them go to
        // the store in the one call below.
        int64_t minGames = 0, invited = 0;
        std::string passwordHash;
        if (type == "public") {
            // An empty key counts as 0, which sets no minimum. Both 0 and 1,000,000 are accepted.
            auto n = ParseInt(key.empty() ? "0" : key);
            if (!n || *n < 0 || *n > kMaxGamesLimit)
                throw BadRequest("key of a public seat is a number of games");
            minGames = *n;
        } else if (type == "private") {
            if (key.empty()) throw BadRequest("key of a private seat is its password");
            // Only the hash is handed to the store. The hashing cost is why this route is
            // registered as blocking.
            passwordHash = HashPassword(key, ctx.config.passwordCost);
        } else if (type == "invite") {
            invited = RequireUserId(key);
            // Inviting oneself and inviting an unknown id get the same answer.
            if (invited == caller.userId || !ctx.store.UserById(invited))
                throw BadRequest("No such user to invite");
            // Nobody invites a user who has blocked them, nor one they have blocked (who could not take
            // the seat).
            if (ctx.store.BlockedEitherWay(caller.userId, invited))
                throw ApiError(200, "This user cannot be invited");
            // A cap of 0 or less switches the limit off. With a cap of 5, a caller who has 5
            // invitations within the last 60,000 ms is refused the sixth.
            int cap = ctx.config.limits.invitationsPerMinute;
            if (cap > 0 && ctx.store.InvitationsSince(caller.userId, ctx.Now() - 60'000) >= cap)
                throw RateLimited("You have invited " + std::to_string(cap) +
                                  " friends in the last minute. Please wait a minute and try again.");
        } else {
            throw BadRequest("type is public, private or invite");
        }
        // Whether the table exists and the caller is its host is not checked here; such refusals
        // come back from the store as a SeatError.
        RequireOk(ctx.store.DefineSeat(tableId, caller.userId, slot, type, minGames, passwordHash, invited,
                                       ctx.Now()));
        return UpperOk({{"Message", "Slot created"}});
    }

    Response Search(Request& req) {
        Caller caller = ctx.RequireCaller(req);
        Form q = QueryOf(req);
        ctx.RequireSelf(caller, RequireText(q, "UserId", 20));
        // Lowered once here, and each name is lowered before comparing, so ASCII letter case
        // doesn't matter. An empty key matches each table.
        std::string needle = AsciiLower(OptionalText(q, "SearchKey", 64).value_or(""));
        json rooms = json::array();
        for (const auto& table : ctx.store.OpenTables(kSearchScan)) {
            if (rooms.size() >= kSearchResults) break;
            bool match = needle.empty();
            // Counts held seats and also invite seats nobody has taken yet. A host, one unanswered
            // invite seat and two free public seats give 2.
            int filled = 0;
            json seats = json::array();
            for (const auto& s : table.seats) {
                bool taken = s.userId != 0;
                if (taken || s.type == "invite") ++filled;
                // A hit doesn't end the loop, because a matching table is listed with all its
                // seats and not just the one that matched.
                if (taken && AsciiLower(s.userName).find(needle) != std::string::npos) match = true;
                // A private seat's password never leaves the server: joining checks it.
                json e = {{"SlotId", s.slotId},
                          {"UserId", taken ? std::to_string(s.userId) : std::string()},
                          {"Type", s.type},
                          {"Key", s.type == "public" ? std::to_string(s.minGames) : std::string()},
                          {"SlotStatus", taken ? 1 : 0},
                          {"games_finished_percent", taken ? FinishedPercentInt(s) : 0}};
                // An untaken seat has no name fields at all. A reserved seat's stored name, which
                // EntryStatus does send, is neither searched nor sent here.
                if (taken) {
                    e["UserName"] = s.userName;
                    e["UserFbId"] = s.fbId;
                    e["UserPicIndex"] = s.pictureIndex;
                }
                seats.push_back(std::move(e));
            }
            // Can be decided only now, since the last seat may be the one whose name matches.
            if (!match) continue;
            rooms.push_back({{"RoomId", std::to_string(table.id)},
                             {"SlotsFilled", filled},
                             {"OngoingStatus", table.ongoing ? 1 : 0},
                             {"SlotData", std::move(seats)}});
        }
        return UpperOk({{"Message", "Rooms"},
                        {"PlayersOnline", PlayersOnline()},
                        {"OngoingGames", ctx.store.OngoingTables()},
                        {"RoomData", std::move(rooms)}});
    }

    // Uses the same window as FreeLapsedSeats, so a user stops counting as online on the same time
    // scale on which a silent user's seat is freed.
    int64_t PlayersOnline() const { return ctx.presence.CountSince(ctx.Now() - ctx.config.onlineWindowMs()); }

    // The lobby entry's refresh: the counters come in every reply, the refusal included.
    Response EntryStatus(Request& req) {
        ctx.RequireCaller(req);
        Form q = QueryOf(req);
        // Parsed leniently instead of through RequireTableId: an unreadable id then ends in the
        // "Room not available" reply with its counters, not in a bad request.
        auto id = ParseInt(RequireText(q, "RoomId", 20));
        auto table = id ? ctx.store.Table(*id) : std::nullopt;
        json r = {{"PlayersOnline", PlayersOnline()}, {"OngoingGames", ctx.store.OngoingTables()}};
        if (!table) {
            r["Error"] = true;
            r["Message"] = kRoomNotAvailable;
            return JsonReply(200, {{"Response", r}});
        }
        json seats = json::array();
        // Held seats and reserved seats are listed. Other free seats are left out, so the list can
        // be shorter than the table and SlotId must be used to tell seats apart.
        for (const auto& s : table->seats) {
            if (s.userId) {
                seats.push_back(SeatEntry(*table, s));
            } else if (s.type == "invite" && s.invitedUser) {
                // A reserved seat shows whom it waits for.
                seats.push_back({{"SlotId", s.slotId},
                                 {"Type", s.type},
                                 {"SlotStatus", 0},
                                 {"UserId", std::to_string(s.invitedUser)},
                                 {"UserName", s.userName},
                                 {"FbId", s.fbId.empty() ? json(nullptr) : json(s.fbId)},
                                 {"OnlineStatus", 0},
                                 {"PictureIndex", s.pictureIndex},
                                 {"games_finished_percent", FinishedPercentInt(s)},
                                 {"Picture", PictureOf(ctx, s.invitedUser, s)}});
            }
        }
        r["Error"] = false;
        r["Message"] = "Room status";
        r["RoomData"] = {{"OngoingStatus", table->ongoing ? 1 : 0}, {"SlotData", std::move(seats)}};
        return JsonReply(200, {{"Response", r}});
    }

    Response Join(Request& req) {
        Caller caller = ctx.RequireCaller(req);
        Form q = QueryOf(req);
        ctx.RequireSelf(caller, RequireText(q, "UserId", 20));
        int64_t tableId = RequireTableId(RequireText(q, "RoomId", 20));
        int slot = RequireSlot(RequireText(q, "SlotId", 2), 0);
        // Checked before the seat transaction (hashing is slow); a seat's password never changes.
        bool passwordOk = false;
        // Without a stored hash passwordOk stays false, and JoinSeat decides whether that matters
        // for the seat. An empty password counts as wrong without the cost of verifying it.
        if (auto hash = ctx.store.SeatPassword(tableId, slot)) {
            auto typed = OptionalText(q, "Password", kMaxSeatPassword).value_or("");
            passwordOk = !typed.empty() && VerifyPassword(typed, *hash);
        }
        SeatResult r = ctx.store.JoinSeat(tableId, slot, caller.userId, passwordOk, ctx.Now());
        // Comes before RequireOk, which throws on a refusal and would otherwise skip reloading the
        // rooms named in the change.
        t.Rebind(r.change);
        RequireOk(r);
        // Recorded only once the seat is really taken; a refused join leaves no poll time.
        t.NotePoll(caller.userId);
        return UpperOk({{"Message", "Joined"}});
    }

    Response Ready(Request& req) {
        Caller caller = ctx.RequireCaller(req);
        ctx.RequireSelf(caller, req.params.at(0));
        // An error status: the device then shows the ready button again.
        if (!ctx.store.SetReady(caller.userId)) throw NotFound("You are not seated at a table");
        return UpperOk({{"Message", "Ready"}});
    }

    // Serves two routes. For the idle one the client must name a table in RoomId, which is passed
    // on to the store; the plain one passes 0, which no real table id can equal.
    Response QuickJoin(Request& req, bool idle) {
        Caller caller = ctx.RequireCaller(req);
        Form f = FormOf(req);
        ctx.RequireSelf(caller, RequireText(f, "UserId", 20));
        int64_t refused = idle ? RequireTableId(RequireText(f, "RoomId", 20)) : 0;
        SeatResult r = ctx.store.QuickJoin(caller.userId, refused, ctx.Now());
        t.Rebind(r.change);
        t.NotePoll(caller.userId);
        return UpperOk(QuickJoinReply(r.tableId));
    }

    // The waiting table's poll. The caller's own poll is what shows its seat as online to the others.
    Response Status(Request& req) {
        Caller caller = ctx.RequireCaller(req);
        // An unreadable, zero or negative id is treated like a closed table, so the poll gets its
        // usual reply shape and no error.
        auto id = ParseInt(req.params.at(0));
        auto table = id && *id > 0 ? ctx.store.Table(*id) : std::nullopt;
        if (!table) {
            // A closed table lists nobody: the waiting table then returns to the main menu.
            return UpperOk({{"Message", kRoomNotAvailable},
                            {"RoomData",
                             {{"league", false},
                              {"PhotonId", nullptr},
                              {"Region", nullptr},
                              {"SlotData", json::array({json::array()})}}}});
        }
        // Only a caller who sits at this table is noted. Someone else asking for its status
        // doesn't come to look online through it.
        for (const auto& s : table->seats)
            if (s.userId == caller.userId) t.NotePoll(caller.userId);
        // SlotData is a list that holds one list of seats: two seated users give [[a, b]]. The
        // closed-table reply above keeps the same nesting as [[]].
        return UpperOk({{"Message", "Room"},
                        {"RoomData",
                         {{"league", table->league},
                          {"PhotonId", table->photonId ? json(*table->photonId) : json(nullptr)},
                          {"Region", table->region ? json(*table->region) : json(nullptr)},
                          {"SlotData", json::array({SeatedEntries(*table)})}}}});
    }

    Response SetPhotonId(Request& req) {
        Caller caller = ctx.RequireCaller(req);
        Form f = FormOf(req);
        int64_t tableId = RequireTableId(RequireText(f, "RoomId", 20));
        // The device sends its realtime region under this name.
        std::string region = OptionalText(f, "PhotonId", 16).value_or("");
        // The check for empty is needed because all_of is true for an empty string. Text that
        // fails is replaced, not repaired: "US" becomes "eu", not "us".
        bool regionOk = !region.empty() && std::all_of(region.begin(), region.end(), [](char c) {
            return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-';
        });
        if (!regionOk) region = "eu";
        // Unguessable, so that nobody reaches a table's room by trying names.
        std::string name = "t" + std::to_string(tableId) + "-" + NewToken().substr(0, 32);
        SeatResult r = ctx.store.AssignRoom(tableId, caller.userId, name, region, ctx.Now());
        // Bound before the answer: the host connects as soon as it has the name.
        t.Rebind(r.change);
        RequireOk(r);
        // The reply is built from the stored record and not from the local name, so the host is
        // told the name the table actually holds. The table may also have closed since the
        // assignment.
        auto table = ctx.store.Table(tableId);
        if (!table || !table->photonId) throw ApiError(200, kRoomNotAvailable);
        return UpperOk({{"Message", "Room named"},
                        {"PhotonId", *table->photonId},
                        {"Region", table->region.value_or("eu")}});
    }

    Response Leave(Request& req) {
        Caller caller = ctx.RequireCaller(req);
        Form q = QueryOf(req);
        ctx.RequireSelf(caller, RequireText(q, "UserId", 20));
        // An unreadable or non-positive id skips the store and is still answered with "Left". The
        // error of the store's Leave is not looked at either; only its room changes are used.
        auto tableId = ParseInt(RequireText(q, "RoomId", 20));
        // Leaving a table that is closed, or where the user no longer sits, is done already.
        if (tableId && *tableId > 0) t.Rebind(ctx.store.Leave(caller.userId, *tableId).change);
        return UpperOk({{"Message", "Left"}});
    }

    Response UserTable(Request& req) {
        ctx.RequireCaller(req);
        // The id in the path may be another user's, so there is no RequireSelf here.
        int64_t userId = RequireUserId(req.params.at(0));
        json slots = json::array();
        // TableOf gives 0 when the user sits nowhere, and the list then stays empty. It never
        // holds more than one entry.
        if (int64_t tableId = ctx.store.TableOf(userId))
            slots.push_back({{"room_id", std::to_string(tableId)}});
        return LowerOk({{"result", "Rooms"}, {"room_slots", std::move(slots)}});
    }
};

TableService::TableService(ApiContext& ctx, StoreRoomBindings& bindings) : ctx_(ctx), bindings_(bindings) {
    // The store outlives the context that holds this.
    ctx_.runningDeal = [&store = ctx_.store](int64_t userId) { return store.RunningDealOf(userId); };
}

void TableService::AddRoutes(Router& router) {
    // Shared by the route closures, which keep it alive after this method returns.
    auto h = std::make_shared<Handlers>(Handlers{*this, ctx_});
    // Wraps a member function that takes just the request into a callable for the router.
    // QuickJoin needs a second argument and therefore gets its own lambdas below.
    auto on = [h](Response (Handlers::*fn)(Request&)) {
        return [h, fn](Request& r) { return ((*h).*fn)(r); };
    };
    // The {id} here is the user who creates the table, as Create compares it with the caller. In
    // the GET route on the same path it is a table id.
    router.Add({.method = "POST", .pattern = "/v2/rooms/{id}", .handler = on(&Handlers::Create)});
    // Private seats hash their password: off the network threads.
    router.Add({.method = "POST",
                .pattern = "/v2/rooms/{id}/slots",
                .handler = on(&Handlers::DefineSeat),
                .blocking = true});
    router.Add({.method = "GET", .pattern = "/v2/rooms/{id}", .handler = on(&Handlers::Status)});
    router.Add({.method = "GET", .pattern = "/ApisList/getRoomSearch", .handler = on(&Handlers::Search)});
    router.Add(
        {.method = "GET", .pattern = "/Challenge/getRoomStatus", .handler = on(&Handlers::EntryStatus)});
    // Blocking because Join may have to verify a password against its hash.
    router.Add({.method = "GET",
                .pattern = "/ApisList/roomjoinaftersearch",
                .handler = on(&Handlers::Join),
                .blocking = true});
    router.Add({.method = "POST", .pattern = "/v2/users/{id}/ready", .handler = on(&Handlers::Ready)});
    router.Add({.method = "POST", .pattern = "/Challenge/quickJoin", .handler = [h](Request& r) {
                    return h->QuickJoin(r, false);
                }});
    router.Add({.method = "POST", .pattern = "/Challenge/quickJoinIdleRoom", .handler = [h](Request& r) {
                    return h->QuickJoin(r, true);
                }});
    router.Add(
        {.method = "POST", .pattern = "/Challenge/setPhotonId", .handler = on(&Handlers::SetPhotonId)});
    router.Add({.method = "GET", .pattern = "/ApisList/leaveGame", .handler = on(&Handlers::Leave)});
    // UserTable answers through LowerOk, so the envelope set here and the reply helper must be
    // changed together.
    router.Add({.method = "GET",
                .pattern = "/v2/users/{id}/status",
                .envelope = Envelope::Lower,
                .handler = on(&Handlers::UserTable)});
}

// Call it after the store has made its change, so that the reload sees the new seats. A change
// without rooms does nothing.
void TableService::Rebind(const SeatChange& change) {
    for (const auto& room : change.rooms)
        bindings_.Reload(room);
}

// Handlers can run on different threads, hence the lock. The times are not stored, so after a
// restart the joining times and heartbeats have to vouch for a seat until the next poll.
void TableService::NotePoll(int64_t userId) {
    std::lock_guard lock(pollMutex_);
    polls_[userId] = ctx_.Now();
}

// A user who never polled gets 0, the oldest possible time, so it loses against the real times in
// the callers' max.
int64_t TableService::LastPoll(int64_t userId) const {
    std::lock_guard lock(pollMutex_);
    auto it = polls_.find(userId);
    return it == polls_.end() ? 0 : it->second;
}

// Taking the seat counts as a poll. Joined at 100,000 without polling, a user is online at 109,000
// but no longer at 111,000. If the game is running and the last heartbeat was at 95,000, the gap
// of 16,000 is within kInGameFreshMs and the seat still reads as online.
bool TableService::SeatOnline(const TableRecord& t, const SeatRecord& s) const {
    int64_t now = ctx_.Now();
    if (now - std::max(LastPoll(s.userId), s.joinedAt) <= kPollFreshMs) return true;
    if (!t.ongoing) return false;
    auto p = ctx_.presence.Get(s.userId);
    return p && now - p->lastSeenMs <= kInGameFreshMs;
}

int TableService::FreeLapsedSeats() {
    int64_t now = ctx_.Now();
    int freed = 0;
    for (const auto& s : ctx_.store.SeatedUsers()) {
        // The latest sign of life decides, so one fresh source is enough to keep the seat. A gap
        // exactly as long as the window still keeps it.
        int64_t seen = std::max({s.joinedAt, s.lastSeenAt, LastPoll(s.userId)});
        if (auto p = ctx_.presence.Get(s.userId)) seen = std::max(seen, p->lastSeenMs);
        if (now - seen <= ctx_.config.onlineWindowMs()) continue;
        SeatResult r = ctx_.store.Leave(s.userId, s.tableId);
        Rebind(r.change);
        // The user may have left between the listing and this call. A Leave that reports an error
        // is neither counted nor logged.
        if (r.error == SeatError::None) {
            ++freed;
            LogInfo("freed the seat of user " + std::to_string(s.userId) + " at table " +
                    std::to_string(s.tableId) + ": no sign of life");
        }
    }
    // Runs after the loop, because freeing the last seat is what can leave a table empty.
    Rebind(ctx_.store.CloseEmptyTables());
    {
        // Poll times of users who no longer sit anywhere are of no use.
        std::lock_guard lock(pollMutex_);
        // The test is age alone, so a seated user kept by heartbeats can lose an old entry too;
        // that entry was already too old to keep the seat. LastPoll must not be called inside this
        // block, as it locks the same non-recursive mutex.
        for (auto it = polls_.begin(); it != polls_.end();)
            it = now - it->second > ctx_.config.onlineWindowMs() ? polls_.erase(it) : std::next(it);
    }
    return freed;
}

}  // namespace rv::server
