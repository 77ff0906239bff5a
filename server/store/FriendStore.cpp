// Friends, the blacklist, abuse reports, the user search and table invitations.
#include "server/store/FriendStore.h"

#include "server/store/Schema.h"
#include "server/store/SeatOps.h"
#include "server/store/Store.h"

namespace rv::server {
namespace {

// 24 * 3600 * 1000 is 86,400,000 ms. LL makes the arithmetic 64-bit, matching the millisecond
// clock values it is subtracted from.
constexpr int64_t kInvitationKeepMs = 24LL * 3600 * 1000;

// ReadCard reads these six columns by position, so a change in their order or number must be made
// in both places. The text ends after the joins, so a statement can append a further JOIN or its
// WHERE. The LEFT JOIN keeps users without a picture, whose version is then NULL.
const char* kCardColumns =
    "u.id, u.username, u.fb_id, u.picture_index, p.version, u.last_seen_at FROM users u "
    "LEFT JOIN pictures p ON p.user_id = u.id ";

// The conditions under which an invitation is still open (the invitation is `i`).
const char* kOpenInvitation =
    "FROM invitations i "
    "JOIN seats s ON s.table_id = i.table_id AND s.slot_id = i.slot_id AND s.type = 'invite' "
    "AND s.invited_user = i.invited_user AND s.user_id IS NULL "
    "JOIN seats hs ON hs.table_id = i.table_id AND hs.slot_id = 0 AND hs.user_id = i.host_id "
    "JOIN users h ON h.id = i.host_id "
    "WHERE i.answer IS NULL AND i.invited_user = $1 AND NOT EXISTS (SELECT 1 FROM blacklist b WHERE "
    "(b.user_id = i.invited_user AND b.blocked_id = i.host_id) OR "
    "(b.user_id = i.host_id AND b.blocked_id = i.invited_user)) ";

// Expects a row selected through kCardColumns. A NULL fb_id becomes the empty string and a NULL
// picture index 0, while the picture version and last-seen time stay unset, so "no picture" and
// "never seen" can still be told from real values.
UserCard ReadCard(const Row& r) {
    UserCard c;
    c.id = r.Int(0);
    c.username = r.Text(1);
    c.fbId = r.TextOr(2, "");
    c.pictureIndex = static_cast<int>(r.IntOr(3, 0));
    if (!r.IsNull(4)) c.pictureVersion = r.Text(4);
    if (!r.IsNull(5)) c.lastSeenAt = r.Int(5);
    return c;
}

std::vector<UserCard> ReadCards(const Result& r) {
    std::vector<UserCard> out;
    for (const Row& row : r.rows)
        out.push_back(ReadCard(row));
    return out;
}

// The first key that no key beginning with `prefix` reaches, in byte order: U+10FFFF is the highest code
// point, and no user name holds it (it is not assigned).
std::string PrefixEnd(const std::string& prefix) {
    // For "an" the range runs from "an" itself up to this key: "anna" lies inside because the byte
    // of its second n is below F4, and "ao" lies outside because o sorts after n. This holds only
    // when keys are compared byte by byte, hence {BYTEWISE} in user_search_prefix.
    return prefix + "\xF4\x8F\xBF\xBF";
}

}  // namespace

// Builds the statements that the Store methods below run by name. Parameters are matched by
// position, so the list passed to Run must follow the $ numbers of the SQL here.
std::vector<Statement> FriendStatements(Dialect dialect) {
    std::string cc = kCardColumns;
    // An invitation has no "closed" flag for most cases: it stops being open as soon as its seat
    // is taken or changed, the host leaves slot 0, or either side blocks the other. Both
    // invitation_open statements append to this text and so must keep $1 as the invited user.
    std::string open = kOpenInvitation;
    // Both searches leave out users who have blocked the searcher, but still show users whom the
    // searcher has blocked. The inserts with ON CONFLICT DO NOTHING let a repeated call pass
    // without an error, with no row affected.
    std::vector<Statement> all = {
        {"friend_exists", "SELECT 1 FROM friends WHERE user_id = $1 AND friend_id = $2"},
        {"friend_count", "SELECT COUNT(*) FROM friends WHERE user_id = $1"},
        {"friend_insert",
         "INSERT INTO friends (user_id, friend_id, created_at) VALUES ($1, $2, $3) ON CONFLICT DO NOTHING"},
        {"friend_delete", "DELETE FROM friends WHERE user_id = $1 AND friend_id = $2"},
        {"friend_delete_pair",
         "DELETE FROM friends WHERE (user_id = $1 AND friend_id = $2) OR (user_id = $2 AND friend_id = $1)"},
        {"friend_list", "SELECT " + cc +
                            "JOIN friends f ON f.friend_id = u.id WHERE f.user_id = $1 AND u.disabled = 0 "
                            "ORDER BY u.username_key"},
        {"user_active", "SELECT 1 FROM users WHERE id = $1 AND disabled = 0"},
        {"block_exists", "SELECT 1 FROM blacklist WHERE user_id = $1 AND blocked_id = $2"},
        {"block_either",
         "SELECT 1 FROM blacklist WHERE (user_id = $1 AND blocked_id = $2) OR (user_id = $2 AND blocked_id = "
         "$1)"},
        {"block_insert",
         "INSERT INTO blacklist (user_id, blocked_id, created_at) VALUES ($1, $2, $3) ON CONFLICT DO "
         "NOTHING"},
        {"block_delete", "DELETE FROM blacklist WHERE user_id = $1 AND blocked_id = $2"},
        {"user_search_prefix",
         "SELECT " + cc + "WHERE u.username_key{BYTEWISE} >= $1 AND u.username_key{BYTEWISE} < $2 " +
             "AND u.id <> $3 AND u.disabled = 0 AND NOT EXISTS (SELECT 1 FROM blacklist b WHERE b.user_id = "
             "u.id AND b.blocked_id = $3) ORDER BY u.username_key{BYTEWISE} LIMIT $4"},
        {"user_search_recent",
         "SELECT " + cc +
             "WHERE u.last_seen_at IS NOT NULL AND u.id <> $1 AND u.disabled = 0 AND NOT EXISTS (SELECT 1 "
             "FROM blacklist b WHERE b.user_id = u.id AND b.blocked_id = $1) ORDER BY u.last_seen_at DESC, "
             "u.id LIMIT $2"},
        {"report_insert",
         "INSERT INTO reports (reporter_id, reported_id, reason, created_at) VALUES ($1, $2, $3, $4)"},
        {"report_count_since", "SELECT COUNT(*) FROM reports WHERE reporter_id = $1 AND created_at > $2"},
        {"report_list",
         "SELECT r.id, r.created_at, r.reported_id, ru.username, ru.disabled, COALESCE(r.reporter_id, 0), "
         "bu.username, r.reason, (SELECT COUNT(*) FROM reports x WHERE x.reported_id = r.reported_id) "
         "FROM reports r JOIN users ru ON ru.id = r.reported_id LEFT JOIN users bu ON bu.id = r.reporter_id "
         "ORDER BY r.id DESC LIMIT $1 OFFSET $2"},
        {"invitation_insert",
         "INSERT INTO invitations (table_id, slot_id, host_id, invited_user, created_at) "
         "VALUES ($1, $2, $3, $4, $5) ON CONFLICT (table_id, slot_id) DO NOTHING"},
        {"invitation_count_since", "SELECT COUNT(*) FROM invitations WHERE host_id = $1 AND created_at > $2"},
        {"invitation_open", "SELECT i.table_id, i.slot_id, i.host_id, h.username " + open +
                                "ORDER BY i.created_at, i.slot_id "
                                "LIMIT 1"},
        {"invitation_open_at", "SELECT i.table_id, i.slot_id, i.host_id, h.username " + open +
                                   "AND i.table_id = $2 AND "
                                   "i.slot_id = $3"},
        {"invitation_answer",
         "UPDATE invitations SET answer = $4, answered_at = $5 WHERE invited_user = $1 AND table_id = $2 "
         "AND slot_id = $3 AND answer IS NULL"},
        {"invitation_purge",
         "DELETE FROM invitations WHERE created_at < $1 AND (answer IS NOT NULL OR NOT EXISTS (SELECT 1 FROM "
         "game_tables t WHERE t.id = invitations.table_id))"},
        // A declined seat is open to anybody, as the host would have set it up without the invitation.
        {"seat_open_up",
         "UPDATE seats SET type = 'public', min_games = 0, invited_user = NULL WHERE table_id = $1 AND "
         "slot_id = $2 AND type = 'invite' AND user_id IS NULL"},
    };
    // The placeholders are not SQL, so they must be replaced before anything is prepared.
    // {BYTEWISE} becomes a "C" collation on PostgreSQL and vanishes on SQLite.
    for (Statement& s : all)
        s.sql = ForDialect(s.sql, dialect);
    return all;
}

void PurgeInvitations(Connection& c, int64_t nowMs) {
    // Age counts from the creation time, not from the answer, and a row exactly 24 hours old
    // stays. An unanswered invitation whose table still exists is kept however old it is.
    // InvitationsSince counts these rows, so it can miss some when asked about more than the last
    // 24 hours.
    c.Run("invitation_purge", {nowMs - kInvitationKeepMs});
}

// Adds one direction only: friendId's own list does not change. The checks share a transaction
// with the insert, and their order decides which result the caller sees when several apply.
FriendResult Store::AddFriend(int64_t userId, int64_t friendId, int64_t maxFriends, int64_t nowMs) {
    if (userId == friendId) return FriendResult::Self;
    auto c = pool_->Acquire();
    return InTransaction(*c, true, [&](Connection& cx) {
        // A disabled account gives the same answer as one that does not exist.
        if (cx.Run("user_active", {friendId}).empty()) return FriendResult::NoUser;
        // Tested before the limit, so adding an existing friend again gives Already even when the
        // list is full.
        if (!cx.Run("friend_exists", {userId, friendId}).empty()) return FriendResult::Already;
        if (!cx.Run("block_either", {userId, friendId}).empty()) return FriendResult::Blocked;
        // With maxFriends 100, the 99th row still leaves room and the 100th gives Full. Disabled
        // friends count here although friend_list hides them, so a list can be full while showing
        // fewer names.
        if (cx.Run("friend_count", {userId}).rows.at(0).Int(0) >= maxFriends) return FriendResult::Full;
        cx.Run("friend_insert", {userId, friendId, nowMs});
        return FriendResult::Added;
    });
}

// Removes only userId's side; an entry in the other direction stays. False means there was no such
// friend.
bool Store::RemoveFriend(int64_t userId, int64_t friendId) {
    auto c = pool_->Acquire();
    return c->Run("friend_delete", {userId, friendId}).affected > 0;
}

std::vector<UserCard> Store::Friends(int64_t userId) {
    auto c = pool_->Acquire();
    return ReadCards(c->Run("friend_list", {userId}));
}

bool Store::HasBlocked(int64_t userId, int64_t otherId) {
    auto c = pool_->Acquire();
    return !c->Run("block_exists", {userId, otherId}).empty();
}

// The order of a and b does not matter, unlike in HasBlocked, which asks only whether the first
// user blocked the second.
bool Store::BlockedEitherWay(int64_t a, int64_t b) {
    auto c = pool_->Acquire();
    return !c->Run("block_either", {a, b}).empty();
}

// Both steps commit together, so a block is not stored with the old friendship left standing.
// Friend rows go in both directions, and Unblock does not bring them back. Blocking twice keeps
// the first row and its time.
void Store::Block(int64_t userId, int64_t otherId, int64_t nowMs) {
    auto c = pool_->Acquire();
    InTransaction(*c, true, [&](Connection& cx) {
        cx.Run("block_insert", {userId, otherId, nowMs});
        cx.Run("friend_delete_pair", {userId, otherId});
    });
}

void Store::Unblock(int64_t userId, int64_t otherId) {
    auto c = pool_->Acquire();
    c->Run("block_delete", {userId, otherId});
}

// keyPrefix is compared with username_key as it stands, so the caller must already have put the
// typed name into key form.
std::vector<UserCard> Store::SearchUsers(int64_t searcherId, const std::string& keyPrefix, int64_t limit) {
    auto c = pool_->Acquire();
    // With nothing typed there is no range to search, so the users seen last come first; those
    // never seen are left out.
    if (keyPrefix.empty()) return ReadCards(c->Run("user_search_recent", {searcherId, limit}));
    return ReadCards(c->Run("user_search_prefix", {keyPrefix, PrefixEnd(keyPrefix), searcherId, limit}));
}

void Store::AddReport(int64_t reporterId, int64_t reportedId, int reason, int64_t nowMs) {
    auto c = pool_->Acquire();
    c->Run("report_insert", {reporterId, reportedId, int64_t{reason}, nowMs});
}

int64_t Store::ReportsSince(int64_t reporterId, int64_t sinceMs) {
    auto c = pool_->Acquire();
    // COUNT(*) gives one row even when nothing matches, so at(0) finds a 0 rather than an empty
    // result. A report made exactly at sinceMs is not counted.
    return c->Run("report_count_since", {reporterId, sinceMs}).rows.at(0).Int(0);
}

std::vector<ReportRecord> Store::ListReports(int64_t limit, int64_t offset) {
    auto c = pool_->Acquire();
    std::vector<ReportRecord> out;
    // The columns are read by their position in report_list, newest report first.
    for (const Row& r : c->Run("report_list", {limit, offset}).rows) {
        ReportRecord rec;
        rec.id = r.Int(0);
        rec.createdAt = r.Int(1);
        rec.reportedId = r.Int(2);
        rec.reportedName = r.Text(3);
        rec.reportedDisabled = r.Int(4) != 0;
        rec.reporterId = r.Int(5);
        // The reporter is joined with a LEFT JOIN, so a report outlives its reporter's account and
        // then carries an empty name.
        rec.reporterName = r.TextOr(6, "");
        rec.reason = static_cast<int>(r.Int(7));
        // Counted by a subquery over the whole table, so it does not depend on limit or offset.
        rec.reportsAgainst = r.Int(8);
        out.push_back(std::move(rec));
    }
    return out;
}

// Answered invitations count too, so a quick refusal does not give the host a fresh allowance.
int64_t Store::InvitationsSince(int64_t hostId, int64_t sinceMs) {
    auto c = pool_->Acquire();
    return c->Run("invitation_count_since", {hostId, sinceMs}).rows.at(0).Int(0);
}

namespace {
InvitationRecord ReadInvitation(const Row& r) {
    return {r.Int(0), static_cast<int>(r.Int(1)), r.Int(2), r.Text(3)};
}
}  // namespace

// Returns the invitation made first; of several made at the same time, the one with the lowest
// slot.
std::optional<InvitationRecord> Store::OpenInvitation(int64_t userId) {
    auto c = pool_->Acquire();
    auto r = c->Run("invitation_open", {userId});
    if (r.empty()) return std::nullopt;
    return ReadInvitation(r.rows[0]);
}

// Checks that the invitation is open, changes the seat, then records the answer, all inside one
// seat transaction.
SeatResult Store::AnswerInvitation(int64_t userId, int64_t tableId, int slot, bool accept, int64_t nowMs) {
    return seatops::SeatTransaction(*pool_, dialect(), [&](Connection& cx) {
        SeatResult r;
        r.tableId = tableId;
        // The invitation may have closed since the user was shown it, so it is looked up again
        // here under the same conditions.
        if (cx.Run("invitation_open_at", {userId, tableId, int64_t{slot}}).empty()) {
            r.error = SeatError::NotInvited;
            return r;
        }
        if (accept) {
            seatops::JoinIn(cx, tableId, slot, userId, true, nowMs, r);
            // Leaving here skips invitation_answer, so a failed join does not record the
            // invitation as accepted.
            if (r.error != SeatError::None) return r;
        } else {
            // Changes the seat only while it is still an empty invite seat, so a seat somebody
            // holds is left alone.
            cx.Run("seat_open_up", {tableId, int64_t{slot}});
        }
        // Stores 1 for accepted and 0 for declined; NULL means unanswered, and the statement
        // updates only such rows, so the first answer stands.
        cx.Run("invitation_answer", {userId, tableId, int64_t{slot}, int64_t{accept ? 1 : 0}, nowMs});
        return r;
    });
}

}  // namespace rv::server
