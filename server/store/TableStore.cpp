// Tables, seats and the realtime room bindings: the queries behind the table service.
#include <algorithm>

#include "server/store/SeatOps.h"
#include "server/store/Store.h"
#include "server/util/Text.h"

namespace rv::server {
namespace {

// Seat columns with the seated user (or, on a free "invite" seat, the invited user).
const char* kSeatColumns =
    "s.table_id, s.slot_id, s.type, s.min_games, CASE WHEN s.password_hash IS NULL THEN 0 ELSE 1 END, "
    "COALESCE(s.invited_user, 0), COALESCE(s.user_id, 0), s.ready, COALESCE(s.joined_at, 0), u.username, "
    "u.fb_id, u.picture_index, p.version, st.games_started, st.games_finished "
    "FROM seats s LEFT JOIN users u ON u.id = COALESCE(s.user_id, s.invited_user) "
    "LEFT JOIN pictures p ON p.user_id = u.id LEFT JOIN user_stats st ON st.user_id = u.id ";

// ReadTable takes these columns by position, so the list and that function must change together.
// The text already holds its SELECT, while kSeatColumns leaves that word to the statement that
// uses it. The start time itself is not read back, only whether there is one, as 0 or 1.
const char* kTableColumns =
    "SELECT id, league, ongoing, CASE WHEN started_at IS NULL THEN 0 ELSE 1 END, photon_id, region, "
    "created_at FROM game_tables ";

// Reads a row by its position in kSeatColumns. Column 0, the table id, is skipped here: Table
// already knows it and OpenTables reads it itself to find the table the seat belongs to.
SeatRecord ReadSeat(const Row& r) {
    SeatRecord s;
    s.slotId = static_cast<int>(r.Int(1));
    s.type = r.Text(2);
    s.minGames = r.Int(3);
    s.hasPassword = r.Int(4) != 0;
    s.invitedUser = r.Int(5);
    s.userId = r.Int(6);
    s.ready = r.Int(7) != 0;
    s.joinedAt = r.Int(8);
    // From here on the columns come from LEFT JOINs. They are NULL for a free seat that is held
    // for nobody, and the picture and statistics also for a user without such rows, so each gets a
    // default or stays unset.
    s.userName = r.TextOr(9, "");
    s.fbId = r.TextOr(10, "");
    s.pictureIndex = static_cast<int>(r.IntOr(11, 0));
    if (!r.IsNull(12)) s.pictureVersion = r.Text(12);
    s.gamesStarted = r.IntOr(13, 0);
    s.gamesFinished = r.IntOr(14, 0);
    return s;
}

// Fills the table's own fields only. The seats stay empty until Table or OpenTables adds them from
// a second query.
TableRecord ReadTable(const Row& r) {
    TableRecord t;
    t.id = r.Int(0);
    t.league = r.Int(1) != 0;
    t.ongoing = r.Int(2) != 0;
    t.started = r.Int(3) != 0;
    // The room and region are NULL until AssignRoom stores them, and then the optional fields stay
    // unset.
    if (!r.IsNull(4)) t.photonId = r.Text(4);
    if (!r.IsNull(5)) t.region = r.Text(5);
    t.createdAt = r.Int(6);
    return t;
}

// Text form of the user list in a room binding: 7 and 12 become "7,12", and no ids give an empty
// text. SplitIds reads it back.
std::string JoinIds(const std::vector<int64_t>& ids) {
    std::string out;
    for (int64_t id : ids) {
        if (!out.empty()) out += ',';
        out += std::to_string(id);
    }
    return out;
}

// Pieces that ParseInt refuses are dropped without an error, so "7,,x,12" gives 7 and 12.
std::vector<int64_t> SplitIds(const std::string& text) {
    std::vector<int64_t> out;
    size_t pos = 0;
    while (pos < text.size()) {
        size_t comma = text.find(',', pos);
        // The last id has no comma behind it. Taking the end of the text instead puts pos one past
        // the size, which ends the loop.
        if (comma == std::string::npos) comma = text.size();
        if (auto v = ParseInt(text.substr(pos, comma - pos))) out.push_back(*v);
        pos = comma + 1;
    }
    return out;
}

// Works on a copy of the result, so the table id and the rooms gathered so far are returned
// together with the error.
SeatResult Refused(SeatResult r, SeatError e) {
    r.error = e;
    return r;
}

// Keeps each room once. One transaction can reach the same room twice, as when a user moves
// between two seats of a started table: LeaveIn reports it and then JoinIn does.
void AddRoom(SeatChange& change, const std::string& room) {
    if (std::find(change.rooms.begin(), change.rooms.end(), room) == change.rooms.end())
        change.rooms.push_back(room);
}

}  // namespace

namespace seatops {

// Writes the binding of the table's room (when it has one) from the seats as they are now.
void SyncBinding(Connection& cx, int64_t tableId, SeatChange& change) {
    // No row means the table is gone, and a NULL room means that AssignRoom has not run for it
    // yet. Either way there is no binding to write.
    auto t = cx.Run("table_room", {tableId});
    if (t.empty() || t.rows[0].IsNull(0)) return;
    std::string room = t.rows[0].Text(0);
    std::vector<int64_t> users;
    for (const auto& row : cx.Run("table_seated_users", {tableId}).rows)
        users.push_back(row.Int(0));
    // The statement replaces the whole user list of the room, so this must run after the seats
    // have been changed. A call made earlier would store the users from before the change.
    cx.Run("binding_put", {room, tableId, JoinIds(users)});
    AddRoom(change, room);
}

// Closes a table: its seats and its room binding go with it.
static void CloseTable(Connection& cx, int64_t tableId, SeatChange& change) {
    // The room's name has to be read before the delete, because it is stored in the row that goes
    // away. It is added to the change so that the caller still learns which room was affected.
    auto t = cx.Run("table_room", {tableId});
    if (!t.empty() && !t.rows[0].IsNull(0)) AddRoom(change, t.rows[0].Text(0));
    cx.Run("table_delete", {tableId});
}

// Frees the user's seat (at `tableId`, or wherever it is with 0). Returns the table left, or 0.
int64_t LeaveIn(Connection& cx, int64_t userId, int64_t tableId, SeatChange& change) {
    // The user's seat is looked up first, even when the caller names a table, because the slot
    // number decides below whether the host is leaving.
    auto seat = cx.Run("seat_of_user", {userId});
    if (seat.empty()) return 0;
    int64_t table = seat.rows[0].Int(0);
    int slot = static_cast<int>(seat.rows[0].Int(1));
    // A request for a table the user is not at changes nothing. With the user at table 9, a call
    // for table 8 returns 0 and the seat at 9 stays taken.
    if (tableId != 0 && table != tableId) return 0;
    cx.Run("seat_free", {table, int64_t{slot}});
    auto info = cx.Run("table_by_id", {table});
    bool started = !info.empty() && ReadTable(info.rows[0]).started;
    // Asked after the seat has been freed, so the leaving user no longer counts.
    bool empty = cx.Run("table_seated_users", {table}).empty();
    // The table closes when nobody is left, or when the host in slot 0 leaves before the start,
    // even with others seated. A started table outlives its host: slot 0 becomes free and the
    // binding is written again with those who remain. The id is returned in both cases, so the
    // caller can't tell from it whether the table still exists.
    if (empty || (slot == 0 && !started))
        CloseTable(cx, table, change);
    else
        SyncBinding(cx, table, change);
    return table;
}

// The statement fills a seat only while it is free and does not report a miss, so callers make
// sure of that first: JoinIn checks the holder, QuickJoin picks a free seat, and NewTable has just
// inserted one. Sitting down also clears the ready flag.
void TakeSeat(Connection& cx, int64_t tableId, int slot, int64_t userId, int64_t nowMs) {
    cx.Run("seat_take", {tableId, int64_t{slot}, userId, nowMs});
}

// A table starts with slot 0 alone, taken by the host. Other code counts on that seat: DefineSeat
// uses it to see whether the table exists and who its host is. No binding is written, since a new
// table has no room.
int64_t NewTable(Connection& cx, int64_t hostId, bool league, int64_t nowMs) {
    int64_t id = cx.Run("table_insert", {int64_t{league ? 1 : 0}, nowMs}).rows.at(0).Int(0);
    cx.Run("seat_insert", {id, int64_t{0}, std::string(), int64_t{0}, Value{}, Value{}});
    TakeSeat(cx, id, 0, hostId, nowMs);
    return id;
}

}  // namespace seatops

using namespace seatops;

// Searches by slot number, because the position in the list can differ: with slots 0 and 2 set up,
// slot 2 is at index 1. The pointer leads into the list of seats and is valid only until that list
// changes. It is null when the slot is not set up.
const SeatRecord* TableRecord::Seat(int slot) const {
    for (const auto& s : seats)
        if (s.slotId == slot) return &s;
    return nullptr;
}

// A free seat has user id 0, because kSeatColumns turns NULL into 0. A seat held for an invited
// user who has not sat down is therefore not counted.
int TableRecord::Seated() const {
    return static_cast<int>(
        std::count_if(seats.begin(), seats.end(), [](const SeatRecord& s) { return s.userId != 0; }));
}

// The statements that this file runs by name. The numbered parameters follow the order of the
// values given to Run, so a statement and its calls must change together.
std::vector<Statement> TableStatements() {
    // The two queries for open tables repeat one inner selection: four seats, at least one user
    // seated, at least one free seat that is not reserved by invitation, newest tables first.
    // OpenTables matches their results by id, so a condition changed in one must be changed in the
    // other.
    std::string sc = kSeatColumns;
    std::string tc = kTableColumns;
    // The quick join candidate is chosen by its sort order: tables not yet ongoing come first,
    // then those with more users, then the lower table id and slot. Of two waiting tables with one
    // and three users, the one with three is filled first.
    return {
        {"table_insert", "INSERT INTO game_tables (league, created_at) VALUES ($1, $2) RETURNING id"},
        {"table_by_id", tc + "WHERE id = $1"},
        {"table_room", "SELECT photon_id FROM game_tables WHERE id = $1"},
        {"table_delete", "DELETE FROM game_tables WHERE id = $1"},
        {"table_set_room",
         "UPDATE game_tables SET photon_id = $2, region = $3, ongoing = 1, "
         "started_at = COALESCE(started_at, $4) WHERE id = $1"},
        {"table_seated_users",
         "SELECT user_id FROM seats WHERE table_id = $1 AND user_id IS NOT NULL ORDER BY slot_id"},
        {"table_seats", "SELECT " + sc + "WHERE s.table_id = $1 ORDER BY s.slot_id"},
        {"table_seat_count", "SELECT COUNT(*) FROM seats WHERE table_id = $1"},
        {"tables_open_seats",
         "SELECT " + sc +
             "WHERE s.table_id IN (SELECT t.id FROM game_tables t "
             "WHERE (SELECT COUNT(*) FROM seats a WHERE a.table_id = t.id) = 4 "
             "AND EXISTS (SELECT 1 FROM seats b WHERE b.table_id = t.id AND b.user_id IS NOT NULL) "
             "AND EXISTS (SELECT 1 FROM seats c WHERE c.table_id = t.id AND c.user_id IS NULL "
             "AND c.type <> 'invite') ORDER BY t.id DESC LIMIT $1) ORDER BY s.table_id DESC, s.slot_id"},
        {"tables_by_ids_open",
         tc + "WHERE id IN (SELECT t.id FROM game_tables t "
              "WHERE (SELECT COUNT(*) FROM seats a WHERE a.table_id = t.id) = 4 "
              "AND EXISTS (SELECT 1 FROM seats b WHERE b.table_id = t.id AND b.user_id IS NOT NULL) "
              "AND EXISTS (SELECT 1 FROM seats c WHERE c.table_id = t.id AND c.user_id IS NULL "
              "AND c.type <> 'invite') ORDER BY t.id DESC LIMIT $1) ORDER BY id DESC"},
        {"tables_ongoing", "SELECT COUNT(*) FROM game_tables WHERE ongoing = 1"},
        {"tables_empty",
         "SELECT t.id FROM game_tables t WHERE NOT EXISTS "
         "(SELECT 1 FROM seats s WHERE s.table_id = t.id AND s.user_id IS NOT NULL)"},
        {"seat_insert",
         "INSERT INTO seats (table_id, slot_id, type, min_games, password_hash, invited_user) "
         "VALUES ($1, $2, $3, $4, $5, $6)"},
        {"seat_get",
         "SELECT COALESCE(user_id, 0), type, min_games, password_hash, COALESCE(invited_user, 0) "
         "FROM seats WHERE table_id = $1 AND slot_id = $2"},
        {"seat_of_user", "SELECT table_id, slot_id FROM seats WHERE user_id = $1"},
        {"seat_free",
         "UPDATE seats SET user_id = NULL, ready = 0, joined_at = NULL WHERE table_id = $1 AND slot_id = $2"},
        {"seat_take",
         "UPDATE seats SET user_id = $3, ready = 0, joined_at = $4 WHERE table_id = $1 AND slot_id = $2 "
         "AND user_id IS NULL"},
        {"seat_ready", "UPDATE seats SET ready = 1 WHERE user_id = $1"},
        {"seat_quick_candidate",
         "SELECT s.table_id, s.slot_id FROM seats s JOIN game_tables t ON t.id = s.table_id "
         "WHERE s.user_id IS NULL AND t.id <> $1 "
         "AND ((s.type = 'public' AND s.min_games <= $2) OR (s.type = '' AND t.ongoing = 1)) "
         // Quick join never seats two users together when one has blocked the other.
         "AND NOT EXISTS (SELECT 1 FROM seats o JOIN blacklist b ON (b.user_id = o.user_id AND b.blocked_id "
         "= $3) OR (b.user_id = $3 AND b.blocked_id = o.user_id) WHERE o.table_id = t.id) "
         "ORDER BY t.ongoing, (SELECT COUNT(*) FROM seats o WHERE o.table_id = t.id AND o.user_id IS NOT "
         "NULL) DESC, t.id, s.slot_id LIMIT 1"},
        {"table_blocks_user",
         "SELECT 1 FROM seats s JOIN blacklist b ON b.user_id = s.user_id WHERE s.table_id = $1 "
         "AND b.blocked_id = $2"},
        {"user_finished", "SELECT games_finished FROM user_stats WHERE user_id = $1"},
        {"seated_users",
         "SELECT s.table_id, s.user_id, COALESCE(s.joined_at, 0), COALESCE(u.last_seen_at, 0) "
         "FROM seats s JOIN users u ON u.id = s.user_id"},
        {"binding_all", "SELECT room, table_id, users FROM room_bindings"},
        {"binding_get", "SELECT room, table_id, users FROM room_bindings WHERE room = $1"},
        {"binding_put",
         "INSERT INTO room_bindings (room, table_id, users) VALUES ($1, $2, $3) "
         "ON CONFLICT (room) DO UPDATE SET table_id = excluded.table_id, users = excluded.users"},
        {"binding_delete", "DELETE FROM room_bindings WHERE room = $1"},
    };
}

SeatResult Store::CreateTable(int64_t hostId, bool league, int64_t nowMs) {
    return SeatTransaction(*pool_, dialect(), [&](Connection& cx) {
        SeatResult r;
        // A user holds one seat at a time, so the old one is given up before the new table is
        // made. If the user was hosting a table that had not started, that table closes here, and
        // its room, if any, is in the change.
        LeaveIn(cx, hostId, 0, r.change);
        r.tableId = NewTable(cx, hostId, league, nowMs);
        return r;
    });
}

SeatResult Store::DefineSeat(int64_t tableId, int64_t hostId, int slot, const std::string& type,
                             int64_t minGames, const std::string& passwordHash, int64_t invitedUser,
                             int64_t nowMs) {
    return SeatTransaction(*pool_, dialect(), [&](Connection& cx) {
        SeatResult r;
        r.tableId = tableId;
        // Slot 0 stands for the table: NewTable inserts both together, so a missing seat 0 means
        // there is no such table. Whoever sits in it is the host.
        auto host = cx.Run("seat_get", {tableId, int64_t{0}});
        if (host.empty()) return Refused(r, SeatError::NoTable);
        if (host.rows[0].Int(0) != hostId) return Refused(r, SeatError::NotHost);
        if (cx.Run("table_seat_count", {tableId}).rows.at(0).Int(0) >= 4)
            return Refused(r, SeatError::SlotLimitReached);
        // Setting up a seat again (a repeated request) keeps it as it is.
        if (!cx.Run("seat_get", {tableId, int64_t{slot}}).empty()) return r;
        // An empty hash and an invited user of 0 are stored as NULL. JoinIn and SeatPassword
        // recognise a seat without a password by that NULL, so an empty text must not be stored in
        // its place.
        cx.Run("seat_insert",
               {tableId, int64_t{slot}, type, minGames, passwordHash.empty() ? Value{} : Value{passwordHash},
                invitedUser ? Value{invitedUser} : Value{}});
        // The invited user's inbox holds the seat from now on, until it is answered or goes away.
        if (invitedUser) cx.Run("invitation_insert", {tableId, int64_t{slot}, hostId, invitedUser, nowMs});
        return r;
    });
}

// Runs inside the caller's transaction and reports through r, whose error stays untouched on
// success. The checks on the seat and the user come before LeaveIn, so a user refused by one of
// them keeps the present seat. The caller compares the password; its answer matters only when the
// seat has one.
void seatops::JoinIn(Connection& cx, int64_t tableId, int slot, int64_t userId, bool passwordOk,
                     int64_t nowMs, SeatResult& r) {
    r.tableId = tableId;
    auto seat = cx.Run("seat_get", {tableId, int64_t{slot}});
    if (seat.empty()) {
        // An existing table gives a row here even while its room is NULL, so an empty result means
        // that the table itself is missing and not just the seat.
        r.error = cx.Run("table_room", {tableId}).empty() ? SeatError::NoTable : SeatError::NoSeat;
        return;
    }
    const Row& s = seat.rows[0];
    int64_t holder = s.Int(0);
    // A repeated request from the user who already sits here succeeds and changes nothing, so the
    // ready flag and the time of joining are kept.
    if (holder == userId) return;
    if (holder != 0) {
        r.error = SeatError::SlotTaken;
        return;
    }
    const std::string type = s.Text(1);
    if (type == "public") {
        auto f = cx.Run("user_finished", {userId});
        // A user without a statistics row counts as having finished no games. With a minimum of 5,
        // a user with 4 finished games is refused and one with 5 gets in.
        int64_t finished = f.empty() ? 0 : f.rows[0].Int(0);
        if (finished < s.Int(2)) {
            r.error = SeatError::NotEnoughGames;
            return;
        }
    } else if (type == "invite") {
        // A reserved seat is open to the invited user alone, who still has to pass the password
        // and block checks below.
        if (s.Int(4) != userId) {
            r.error = SeatError::NotInvited;
            return;
        }
    }
    if (!s.IsNull(3) && !passwordOk) {
        r.error = SeatError::WrongPassword;
        return;
    }
    // Whoever sits at the table (the host who reserved the seat among them) and has blocked this user
    // keeps them away from it.
    if (!cx.Run("table_blocks_user", {tableId, userId}).empty()) {
        r.error = SeatError::Blocked;
        return;
    }
    // The user gets up only now, after those checks. The room of the table left behind goes into
    // the same change as the room of the new one.
    LeaveIn(cx, userId, 0, r.change);
    // Leaving may have closed this very table (its host moving to another of its seats).
    if (cx.Run("seat_get", {tableId, int64_t{slot}}).empty()) {
        r.error = SeatError::NoTable;
        return;
    }
    TakeSeat(cx, tableId, slot, userId, nowMs);
    SyncBinding(cx, tableId, r.change);
}

SeatResult Store::JoinSeat(int64_t tableId, int slot, int64_t userId, bool passwordOk, int64_t nowMs) {
    return SeatTransaction(*pool_, dialect(), [&](Connection& cx) {
        SeatResult r;
        JoinIn(cx, tableId, slot, userId, passwordOk, nowMs, r);
        return r;
    });
}

// Finds the user a seat, or opens a new table when none fits. The old seat is given up first, so a
// table that closes because of that can't be picked as a candidate.
SeatResult Store::QuickJoin(int64_t userId, int64_t excludeTable, int64_t nowMs) {
    return SeatTransaction(*pool_, dialect(), [&](Connection& cx) {
        SeatResult r;
        int64_t left = LeaveIn(cx, userId, 0, r.change);
        auto f = cx.Run("user_finished", {userId});
        int64_t finished = f.empty() ? 0 : f.rows[0].Int(0);
        // Without a table named by the caller, the one just left is excluded, so that the user is
        // not put straight back. After leaving table 12 with excludeTable 0, the search skips 12.
        int64_t exclude = excludeTable ? excludeTable : left;
        auto cand = cx.Run("seat_quick_candidate", {exclude, finished, userId});
        // With no candidate the user hosts a new table. Its host seat and three public seats make
        // the four that the open table queries ask for, so others can find it at once.
        if (cand.empty()) {
            r.tableId = NewTable(cx, userId, false, nowMs);
            for (int slot = 1; slot <= 3; ++slot)
                cx.Run("seat_insert",
                       {r.tableId, int64_t{slot}, std::string("public"), int64_t{0}, Value{}, Value{}});
            return r;
        }
        // The candidate was found free in this same transaction. SyncBinding does nothing if the
        // table has no room yet.
        r.tableId = cand.rows[0].Int(0);
        TakeSeat(cx, r.tableId, static_cast<int>(cand.rows[0].Int(1)), userId, nowMs);
        SyncBinding(cx, r.tableId, r.change);
        return r;
    });
}

// A tableId of 0 means whichever table the user is at. LeaveIn returns 0 both for a user without a
// seat and for one seated at another table, and both become NotSeated.
SeatResult Store::Leave(int64_t userId, int64_t tableId) {
    return SeatTransaction(*pool_, dialect(), [&](Connection& cx) {
        SeatResult r;
        r.tableId = LeaveIn(cx, userId, tableId, r.change);
        if (!r.tableId) r.error = SeatError::NotSeated;
        return r;
    });
}

// True when the user had a seat to mark. The mark belongs to the sitting: seat_take and seat_free
// both clear it, so a user who changes seats must get ready again.
bool Store::SetReady(int64_t userId) {
    auto c = pool_->Acquire();
    return c->Run("seat_ready", {userId}).affected > 0;
}

// Starts the game by giving the table its room. Once a room is set, a further call from the host
// succeeds without using newRoom and without asking whether the players are ready, so a repeated
// request can't replace the room.
SeatResult Store::AssignRoom(int64_t tableId, int64_t hostId, const std::string& newRoom,
                             const std::string& region, int64_t nowMs) {
    return SeatTransaction(*pool_, dialect(), [&](Connection& cx) {
        SeatResult r;
        r.tableId = tableId;
        auto seats = cx.Run("table_seats", {tableId});
        if (seats.empty()) return Refused(r, SeatError::NoTable);
        // The rows are sorted by slot, so the first one is slot 0, the host's seat, as long as no
        // slot has a lower number.
        if (ReadSeat(seats.rows[0]).userId != hostId) return Refused(r, SeatError::NotHost);
        auto room = cx.Run("table_room", {tableId});
        if (!room.rows.at(0).IsNull(0)) return r;
        // All four seats must be set up, taken and ready. Three ready players at a table with
        // three seats are refused.
        bool ready =
            seats.rows.size() == 4 && std::all_of(seats.rows.begin(), seats.rows.end(), [](const Row& s) {
                SeatRecord seat = ReadSeat(s);
                return seat.userId != 0 && seat.ready;
            });
        if (!ready) return Refused(r, SeatError::NotReady);
        // The room has to be stored before SyncBinding, which reads it from the table row and
        // returns early while it is NULL. The statement keeps an earlier start time if there is
        // one.
        cx.Run("table_set_room", {tableId, newRoom, region, nowMs});
        SyncBinding(cx, tableId, r.change);
        return r;
    });
}

std::optional<TableRecord> Store::Table(int64_t tableId) {
    auto c = pool_->Acquire();
    auto t = c->Run("table_by_id", {tableId});
    if (t.empty()) return std::nullopt;
    TableRecord table = ReadTable(t.rows[0]);
    for (const auto& row : c->Run("table_seats", {tableId}).rows)
        table.seats.push_back(ReadSeat(row));
    return table;
}

// Returns the stored hash, not a plain password. A missing seat and a seat without a password both
// give no value, so the caller can't tell them apart here; JoinIn reports a missing seat.
std::optional<std::string> Store::SeatPassword(int64_t tableId, int slot) {
    auto c = pool_->Acquire();
    auto r = c->Run("seat_get", {tableId, int64_t{slot}});
    if (r.empty() || r.rows[0].IsNull(3)) return std::nullopt;
    return r.rows[0].Text(3);
}

// The limit counts tables, not seats: a limit of 10 gives up to 10 tables, each with its own
// seats.
std::vector<TableRecord> Store::OpenTables(int64_t limit) {
    auto c = pool_->Acquire();
    // One read transaction, so that the tables and their seats are of one moment.
    return InTransaction(*c, false, [&](Connection& cx) {
        std::vector<TableRecord> out;
        for (const auto& row : cx.Run("tables_by_ids_open", {limit}).rows)
            out.push_back(ReadTable(row));
        for (const auto& row : cx.Run("tables_open_seats", {limit}).rows) {
            int64_t id = row.Int(0);
            auto it = std::find_if(out.begin(), out.end(), [&](const TableRecord& t) { return t.id == id; });
            // Seats are attached by table id and arrive sorted by slot within each table. A seat
            // whose table is not in the list is skipped.
            if (it != out.end()) it->seats.push_back(ReadSeat(row));
        }
        return out;
    });
}

// A count gives one row even when there are no tables, so at(0) finds it. The ongoing flag is set
// by table_set_room.
int64_t Store::OngoingTables() {
    auto c = pool_->Acquire();
    return c->Run("tables_ongoing", {}).rows.at(0).Int(0);
}

int64_t Store::TableOf(int64_t userId) {
    auto c = pool_->Acquire();
    auto r = c->Run("seat_of_user", {userId});
    return r.empty() ? 0 : r.rows[0].Int(0);
}

// The values are filled in by position, so the fields of SeatedUser must keep the column order of
// the query. A time that was not recorded is 0.
std::vector<Store::SeatedUser> Store::SeatedUsers() {
    auto c = pool_->Acquire();
    std::vector<SeatedUser> out;
    for (const auto& row : c->Run("seated_users", {}).rows)
        out.push_back({row.Int(0), row.Int(1), row.Int(2), row.Int(3)});
    return out;
}

// Closes the tables at which nobody sits. LeaveIn already does this when the last user gets up, so
// this covers tables left empty in another way. The change gathers the rooms of all the tables
// closed in this one transaction.
SeatChange Store::CloseEmptyTables() {
    return SeatTransaction(*pool_, dialect(), [&](Connection& cx) {
        SeatChange change;
        for (const auto& row : cx.Run("tables_empty", {}).rows)
            CloseTable(cx, row.Int(0), change);
        return change;
    });
}

std::vector<Store::BindingRow> Store::Bindings() {
    auto c = pool_->Acquire();
    std::vector<BindingRow> out;
    for (const auto& row : c->Run("binding_all", {}).rows)
        out.push_back({row.Text(0), row.Int(1), SplitIds(row.Text(2))});
    return out;
}

// No value means that the room has no binding. A binding whose user list is empty is still
// returned.
std::optional<Store::BindingRow> Store::Binding(const std::string& room) {
    auto c = pool_->Acquire();
    auto r = c->Run("binding_get", {room});
    if (r.empty()) return std::nullopt;
    return BindingRow{r.rows[0].Text(0), r.rows[0].Int(1), SplitIds(r.rows[0].Text(2))};
}

// Stores the row as given, replacing an earlier one for the same room. Unlike SyncBinding it does
// not look at the seats, so the caller answers for the users listed.
void Store::PutBinding(const BindingRow& row) {
    auto c = pool_->Acquire();
    c->Run("binding_put", {row.room, row.tableId, JoinIds(row.users)});
}

// A room without a binding is no error, since the delete then matches nothing. The table keeps its
// room name, so a later seat change there writes the binding again through SyncBinding.
void Store::DeleteBinding(const std::string& room) {
    auto c = pool_->Acquire();
    c->Run("binding_delete", {room});
}

}  // namespace rv::server
