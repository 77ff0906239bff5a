/*
 * Runs the store's queries for accounts, sessions, profiles, achievements and password resets, and
 * brings the schema up to date. The constructor joins the statement groups into one list for the
 * connection pool; a method then borrows a connection, runs statements by name and turns the rows
 * into records. Changes that must stand or fall together share one InTransaction call, and single
 * statements carry their conditions in their own WHERE clause. Rows are read by column position,
 * so a select list and its reader have to change together. Migrate and SchemaVersion open
 * connections of their own outside the pool, and the tables must exist before the pooled
 * statements can run. The current time comes from the caller, in milliseconds.
 */
#include "server/store/Store.h"

#include <algorithm>

#include "server/store/RewardsStore.h"
#include "server/store/Schema.h"
#include "server/store/SocialStore.h"
#include "server/util/Log.h"
#include "server/util/Text.h"
#include "server/util/UserName.h"

namespace rv::server {

std::vector<Statement> TableStatements();  // TableStore.cpp
std::vector<Statement> ChatStatements();   // ChatStore.cpp

namespace {

// ReadUser reads these by position, 0 to 14. A new column goes at the end, together with a higher
// kUserColumnCount and a new line in ReadUser.
const char* kUserColumns =
    "u.id, u.username, u.email, u.password_hash, u.name, u.bio, u.picture_index, u.fb_id, u.disabled, "
    "u.stats_visible, u.device_id, u.transferred_at, u.reward_until, u.last_seen_at, u.created_at";
// Also the index of the first column that the profile query adds after the user's own.
constexpr size_t kUserColumnCount = 15;

// The statements of this file plus those of the statistics. Names must be unique across every
// group, because a connection finds a statement by name alone and, on SQLite, a later duplicate
// replaces the earlier text. Placeholders are written as $1, which the SQLite backend rewrites.
std::vector<Statement> AllStatements() {
    std::string uc = kUserColumns;
    std::vector<Statement> all = {
        {"user_insert",
         "INSERT INTO users (username, username_key, email, email_key, password_hash, name, created_at) "
         "VALUES ($1, $2, $3, $4, $5, $1, $6) RETURNING id"},
        {"user_stats_insert", "INSERT INTO user_stats (user_id) VALUES ($1)"},
        {"user_ach_insert", "INSERT INTO user_achievements (user_id) VALUES ($1)"},
        {"user_by_id", "SELECT " + uc + " FROM users u WHERE u.id = $1"},
        {"user_by_name", "SELECT " + uc + " FROM users u WHERE u.username_key = $1"},
        {"user_by_email", "SELECT " + uc + " FROM users u WHERE u.email_key = $1"},
        {"user_name_taken", "SELECT 1 FROM users WHERE username_key = $1"},
        {"user_email_taken", "SELECT 1 FROM users WHERE email_key = $1"},
        {"user_delete", "DELETE FROM users WHERE id = $1"},
        {"user_set_password", "UPDATE users SET password_hash = $2 WHERE id = $1"},
        {"user_set_disabled", "UPDATE users SET disabled = $2 WHERE id = $1"},
        {"user_set_transferred", "UPDATE users SET transferred_at = $2 WHERE id = $1"},
        {"user_list", "SELECT " + uc + " FROM users u ORDER BY u.id LIMIT $1 OFFSET $2"},
        {"user_bind_device", "UPDATE users SET device_id = $2 WHERE id = $1"},
        {"user_unbind_other",
         "UPDATE users SET device_id = NULL WHERE device_id = $1 AND id <> $2 RETURNING id"},
        {"user_unbind", "UPDATE users SET device_id = NULL WHERE id = $1 AND device_id = $2"},
        {"user_update_profile", "UPDATE users SET name = $2, bio = $3, picture_index = $4 WHERE id = $1"},
        {"user_set_stats_visible", "UPDATE users SET stats_visible = $2 WHERE id = $1"},
        {"user_last_seen",
         "UPDATE users SET last_seen_at = $2 WHERE id = $1 AND (last_seen_at IS NULL OR last_seen_at < $2)"},
        {"profile", "SELECT " + uc +
                        ", s.games_started, s.games_finished, s.won, s.lost, s.xp, p.version FROM users u "
                        "LEFT JOIN user_stats s ON s.user_id = u.id LEFT JOIN pictures p ON p.user_id = u.id "
                        "WHERE u.id = $1"},
        {"collectibles", "SELECT card, count FROM collectibles WHERE user_id = $1 ORDER BY card"},
        {"picture_upsert",
         "INSERT INTO pictures (user_id, version, bytes, updated_at) VALUES ($1, $2, $3, $4) "
         "ON CONFLICT (user_id) DO UPDATE SET version = excluded.version, bytes = excluded.bytes, "
         "updated_at = excluded.updated_at"},
        {"picture_get", "SELECT bytes FROM pictures WHERE user_id = $1 AND version = $2"},
        {"session_insert",
         "INSERT INTO sessions (token_hash, user_id, kind, device_id, created_at, expires_at) "
         "VALUES ($1, $2, $3, $4, $5, $6)"},
        {"session_lookup",
         "SELECT s.user_id, s.kind, s.device_id, s.revoked, s.expires_at, u.device_id, u.disabled "
         "FROM sessions s JOIN users u ON u.id = s.user_id WHERE s.token_hash = $1"},
        {"session_end_user",
         "UPDATE sessions SET revoked = CASE WHEN device_id = $2 THEN 'replaced' ELSE 'takeover' END, "
         "revoked_at = $3 WHERE user_id = $1 AND kind = 'session' AND revoked IS NULL"},
        {"session_end_device_others",
         "UPDATE sessions SET revoked = 'replaced', revoked_at = $3 "
         "WHERE device_id = $1 AND user_id <> $2 AND kind = 'session' AND revoked IS NULL RETURNING user_id"},
        {"session_end_all",
         "UPDATE sessions SET revoked = $2, revoked_at = $3 WHERE user_id = $1 AND revoked IS NULL"},
        {"session_end_one",
         "UPDATE sessions SET revoked = $2, revoked_at = $3 WHERE token_hash = $1 AND revoked IS NULL"},
        {"grant_consume",
         "UPDATE sessions SET revoked = 'used', revoked_at = $2 WHERE token_hash = $1 AND kind = 'delete' "
         "AND revoked IS NULL AND expires_at > $2 RETURNING user_id"},
        {"session_purge",
         "DELETE FROM sessions WHERE (expires_at IS NOT NULL AND expires_at < $1) "
         "OR (revoked_at IS NOT NULL AND revoked_at < $2)"},
        {"reset_purge", "DELETE FROM password_resets WHERE expires_at < $1"},
        {"session_ends_add",
         "INSERT INTO session_ends (user_id, device_id, at) VALUES ($1, $2, $3) RETURNING seq"},
        {"session_ends_after",
         "SELECT seq, user_id, device_id FROM session_ends WHERE seq > $1 ORDER BY seq LIMIT 1000"},
        {"session_ends_last", "SELECT COALESCE(MAX(seq), 0) FROM session_ends"},
        {"session_ends_purge", "DELETE FROM session_ends WHERE at < $1"},
        {"ach_get",
         "SELECT levels, c0, c1, c2, c3, c4, c5, c6, c7, c8, c9, c10 FROM user_achievements WHERE user_id = "
         "$1"},
        {"ach_set_levels", "UPDATE user_achievements SET levels = $2 WHERE user_id = $1"},
        {"reset_insert",
         "INSERT INTO password_resets (token_hash, user_id, created_at, expires_at) VALUES ($1, $2, $3, $4)"},
        {"reset_peek",
         "SELECT user_id FROM password_resets WHERE token_hash = $1 AND used_at IS NULL AND expires_at > $2"},
        {"reset_consume",
         "UPDATE password_resets SET used_at = $2 WHERE token_hash = $1 AND used_at IS NULL AND expires_at > "
         "$2 "
         "RETURNING user_id"},
        {"reset_others_used",
         "UPDATE password_resets SET used_at = $2 WHERE user_id = $1 AND used_at IS NULL"},
        {"game_start_insert",
         "INSERT INTO game_starts (user_id, room_id, game, started_at) VALUES ($1, $2, $3, $4) "
         "ON CONFLICT (user_id, room_id, game) DO NOTHING"},
        {"stats_add_started", "UPDATE user_stats SET games_started = games_started + 1 WHERE user_id = $1"},
        {"stats_add_offline", "UPDATE user_stats SET offline_games = offline_games + 1 WHERE user_id = $1"},
        {"stats_offline", "SELECT offline_games FROM user_stats WHERE user_id = $1"},
        {"ping", "SELECT 1"},
    };
    for (Statement& st : StatisticsStatements())
        all.push_back(std::move(st));
    return all;
}

// Adds the groups that live in other files. The dialect is needed for the friend statements; the
// other groups take none.
std::vector<Statement> WithGroupStatements(std::vector<Statement> all, Dialect dialect) {
    for (auto& s : SocialStatements())
        all.push_back(std::move(s));
    for (auto& s : TableStatements())
        all.push_back(std::move(s));
    for (auto& s : FriendStatements(dialect))
        all.push_back(std::move(s));
    for (auto& s : ChatStatements())
        all.push_back(std::move(s));
    for (auto& s : RewardStatements())
        all.push_back(std::move(s));
    return all;
}

std::optional<int64_t> OptInt(const Row& r, size_t i) {
    if (r.IsNull(i)) return std::nullopt;
    return r.Int(i);
}

// Expects a row that begins with kUserColumns; further columns are ignored, which lets Profile use
// it too.
UserRecord ReadUser(const Row& r) {
    UserRecord u;
    u.id = r.Int(0);
    u.username = r.Text(1);
    u.email = r.Text(2);
    u.passwordHash = r.Text(3);
    u.name = r.Text(4);
    u.bio = r.Text(5);
    u.pictureIndex = static_cast<int>(r.Int(6));
    // An account without this identity holds NULL and reads as an empty string, whereas a missing
    // device or time stays an empty optional.
    u.fbId = r.TextOr(7, "");
    u.disabled = r.Int(8) != 0;
    u.statsVisible = r.Int(9) != 0;
    if (!r.IsNull(10)) u.deviceId = r.Text(10);
    u.transferredAt = OptInt(r, 11);
    u.rewardUntil = OptInt(r, 12);
    u.lastSeenAt = OptInt(r, 13);
    u.createdAt = r.Int(14);
    return u;
}

std::optional<UserRecord> FirstUser(const Result& r) {
    if (r.empty()) return std::nullopt;
    return ReadUser(r.rows[0]);
}

// 30 days are 2,592,000,000 ms, more than a 32-bit int holds, hence the LL. Until then a revoked
// session can still be looked up together with the reason it ended.
constexpr int64_t kRevokedKeepMs = 30LL * 24 * 3600 * 1000;
// Session ends only need to live until every node has read them.
constexpr int64_t kSessionEndsKeepMs = 3600LL * 1000;

}  // namespace

Store::Store(std::unique_ptr<Database> db, size_t poolSize) : db_(std::move(db)) {
    pool_ = std::make_unique<ConnectionPool>(*db_, WithGroupStatements(AllStatements(), db_->dialect()),
                                             poolSize);
}

Store::~Store() = default;

Dialect Store::dialect() const {
    return db_->dialect();
}

// Applies the migrations that are not yet recorded, up to and including version `upTo`. With 1 and
// 2 recorded and `upTo` at 3, only 3 runs. All of them share one transaction, so a failure undoes
// every migration of this call.
void Store::Migrate(int upTo) {
    // A separate connection with a single statement, because the pooled statements name tables
    // that may not exist yet.
    auto conn = db_->Open({{"migr_versions", "SELECT version FROM schema_migrations"}});
    // Has to come before the first run of migr_versions, which reads this table; IF NOT EXISTS
    // lets every start repeat it.
    conn->ExecScript(
        "CREATE TABLE IF NOT EXISTS schema_migrations (version INTEGER PRIMARY KEY, description TEXT NOT "
        "NULL, "
        "applied_at BIGINT NOT NULL)");
    InTransaction(*conn, true, [&](Connection& c) {
        // Several server nodes may start at once on one PostgreSQL database.
        if (db_->dialect() == Dialect::Postgres) c.ExecScript("SELECT pg_advisory_xact_lock(7215060101)");
        // Read only after the lock is held, so a node that had to wait sees the versions the other
        // one has just recorded and skips them.
        std::vector<int> applied;
        for (const auto& row : c.Run("migr_versions", {}).rows)
            applied.push_back(static_cast<int>(row.Int(0)));
        for (const auto& m : Migrations()) {
            // Stops instead of skipping, which relies on the list being in ascending order of
            // version.
            if (m.version > upTo) break;
            if (std::find(applied.begin(), applied.end(), m.version) != applied.end()) continue;
            LogInfo("applying schema migration " + std::to_string(m.version) + ": " + m.description);
            c.ExecScript(ForDialect(m.sql, db_->dialect()));
            // Prepared after the migration's SQL has run, since they may use tables or columns
            // that it has just created.
            for (const auto& st : m.statements)
                c.Prepare(st);
            // Runs before the version is recorded; if it throws, neither its changes nor the
            // record remain.
            if (m.code) m.code(c);
            // Both values are our own constants, not request input.
            c.ExecScript("INSERT INTO schema_migrations (version, description, applied_at) VALUES (" +
                         std::to_string(m.version) + ", 'v" + std::to_string(m.version) + "', 0)");
        }
    });
}

// The highest recorded version, or 0 when none is. It reads the table that Migrate creates and
// fails without it.
int Store::SchemaVersion() {
    auto conn = db_->Open({{"migr_versions", "SELECT version FROM schema_migrations"}});
    int v = 0;
    for (const auto& row : conn->Run("migr_versions", {}).rows)
        v = std::max(v, static_cast<int>(row.Int(0)));
    return v;
}

// A failure to get a connection counts the same as a failed query: both give false, not an
// exception.
bool Store::Ping() {
    try {
        auto c = pool_->Acquire();
        return !c->Run("ping", {}).empty();
    } catch (const std::exception&) {
        return false;
    }
}

// Creates the account with its statistics and achievement rows in one transaction. The name is
// checked before the address, so NameTaken is reported when both are in use. `idOut` holds a valid
// id only when the result is Created.
CreateResult Store::CreateAccount(const std::string& username, const std::string& email,
                                  const std::string& passwordHash, int64_t nowMs, int64_t& idOut) {
    auto c = pool_->Acquire();
    // The name and the address are stored as typed, while uniqueness and lookups go by these keys.
    // UserByName and UserByEmail must derive them in the same way.
    std::string nameKey = UserNameKey(username), emailKey = AsciiLower(email);
    auto check = [&](Connection& cx) -> std::optional<CreateResult> {
        if (!cx.Run("user_name_taken", {nameKey}).empty()) return CreateResult::NameTaken;
        if (!cx.Run("user_email_taken", {emailKey}).empty()) return CreateResult::EmailTaken;
        return std::nullopt;
    };
    try {
        return InTransaction(*c, true, [&](Connection& cx) {
            if (auto taken = check(cx)) return *taken;
            auto r = cx.Run("user_insert", {username, nameKey, email, emailKey, passwordHash, nowMs});
            idOut = r.rows.at(0).Int(0);
            // These rows have to exist from the start: the counters are changed by UPDATEs, which
            // do not create a missing row.
            cx.Run("user_stats_insert", {idOut});
            cx.Run("user_ach_insert", {idOut});
            return CreateResult::Created;
        });
    } catch (const ConstraintError&) {
        // Lost a race with a concurrent sign-up (PostgreSQL): tell which value was taken.
        if (auto taken = check(*c)) return *taken;
        // Reached when the second check finds both values free, for instance because the other
        // account is gone again, or when a different constraint failed.
        throw;
    }
}

std::optional<UserRecord> Store::UserById(int64_t id) {
    auto c = pool_->Acquire();
    return FirstUser(c->Run("user_by_id", {id}));
}

std::optional<UserRecord> Store::UserByName(const std::string& username) {
    auto c = pool_->Acquire();
    return FirstUser(c->Run("user_by_name", {UserNameKey(username)}));
}

std::optional<UserRecord> Store::UserByEmail(const std::string& email) {
    auto c = pool_->Acquire();
    return FirstUser(c->Run("user_by_email", {AsciiLower(email)}));
}

bool Store::UsernameTaken(const std::string& username) {
    auto c = pool_->Acquire();
    return !c->Run("user_name_taken", {UserNameKey(username)}).empty();
}

bool Store::DeleteUser(int64_t id) {
    auto c = pool_->Acquire();
    return c->Run("user_delete", {id}).affected > 0;
}

void Store::SetPassword(int64_t id, const std::string& passwordHash) {
    auto c = pool_->Acquire();
    c->Run("user_set_password", {id, passwordHash});
}

// Returns whether the account exists. Disabling also revokes its open sessions and unused delete
// grants in the same transaction; enabling it again does not bring them back.
bool Store::SetDisabled(int64_t id, bool disabled, int64_t nowMs) {
    auto c = pool_->Acquire();
    return InTransaction(*c, true, [&](Connection& cx) {
        bool found = cx.Run("user_set_disabled", {id, int64_t{disabled ? 1 : 0}}).affected > 0;
        if (found && disabled) cx.Run("session_end_all", {id, std::string("disabled"), nowMs});
        return found;
    });
}

void Store::SetTransferred(int64_t id, int64_t nowMs) {
    auto c = pool_->Acquire();
    c->Run("user_set_transferred", {id, nowMs});
}

// Pages run in order of id. An account deleted between two calls moves the later ones up, so a
// caller that steps by offset can miss one.
std::vector<UserRecord> Store::ListUsers(int64_t limit, int64_t offset) {
    auto c = pool_->Acquire();
    std::vector<UserRecord> out;
    for (const auto& row : c->Run("user_list", {limit, offset}).rows)
        out.push_back(ReadUser(row));
    return out;
}

// Signs the user in on a device and makes that device theirs alone. Returns the other users who
// lost a session or their binding there, sorted and without repeats; the user's own earlier
// sessions end too but are not in the list.
std::vector<int64_t> Store::StartSession(int64_t userId, const std::string& deviceId,
                                         const std::string& tokenHash, int64_t nowMs) {
    auto c = pool_->Acquire();
    return InTransaction(*c, true, [&](Connection& cx) {
        std::vector<int64_t> others;
        // Must run before session_insert, or it would end the new session as well. An older
        // session on the same device is marked 'replaced', one on another device 'takeover'.
        cx.Run("session_end_user", {userId, deviceId, nowMs});
        for (const Row& row : cx.Run("session_end_device_others", {deviceId, userId, nowMs}).rows)
            others.push_back(row.Int(0));
        // The same user may come from both queries: if user 3 had an open session on this device
        // and was bound to it, `others` is {3, 3} here and {3} at the end. Clearing the old
        // binding first keeps the device from belonging to two accounts.
        for (const Row& row : cx.Run("user_unbind_other", {deviceId, userId}).rows)
            others.push_back(row.Int(0));
        cx.Run("user_bind_device", {userId, deviceId});
        // The NULL expiry means that a session does not run out with time; it lasts until
        // something revokes it, and session_purge leaves it alone while it is open.
        cx.Run("session_insert",
               {tokenHash, userId, std::string("session"), deviceId, nowMs, Value{std::monostate{}}});
        // std::unique removes only neighbouring repeats, so the list has to be sorted first.
        std::sort(others.begin(), others.end());
        others.erase(std::unique(others.begin(), others.end()), others.end());
        return others;
    });
}

// An empty result means that the hash is unknown or its row is gone. Revoked, expired and disabled
// cases are returned with their fields filled, and the caller has to check them. The lookup finds
// delete grants too, so `kind` matters.
std::optional<SessionInfo> Store::LookupSession(const std::string& tokenHash) {
    auto c = pool_->Acquire();
    auto r = c->Run("session_lookup", {tokenHash});
    if (r.empty()) return std::nullopt;
    const Row& row = r.rows[0];
    SessionInfo s;
    s.userId = row.Int(0);
    s.kind = row.Text(1);
    s.deviceId = row.Text(2);
    if (!row.IsNull(3)) s.revoked = row.Text(3);
    s.expiresAt = OptInt(row, 4);
    // The device the account is bound to now, which may differ from `deviceId`, the one this token
    // was issued for.
    if (!row.IsNull(5)) s.boundDevice = row.Text(5);
    s.disabled = row.Int(6) != 0;
    return s;
}

// Ends the session and leaves a short-lived right to delete the account, stored as a row of kind
// 'delete' in the same table. A session that was already revoked keeps its first reason, but the
// grant is still written.
void Store::SignOut(int64_t userId, const std::string& tokenHash, const std::string& deviceId,
                    const std::string& grantHash, int64_t nowMs, int64_t grantExpiresMs) {
    auto c = pool_->Acquire();
    InTransaction(*c, true, [&](Connection& cx) {
        cx.Run("session_end_one", {tokenHash, std::string("signout"), nowMs});
        // Clears the binding only if it still names this device, so a late sign-out does not undo
        // a newer sign-in elsewhere.
        cx.Run("user_unbind", {userId, deviceId});
        cx.Run("session_insert", {grantHash, userId, std::string("delete"), deviceId, nowMs, grantExpiresMs});
    });
}

// One UPDATE tests and spends the grant, so of two simultaneous calls one gets the user id and the
// other nothing. The account itself is not touched here.
std::optional<int64_t> Store::ConsumeDeleteGrant(const std::string& grantHash, int64_t nowMs) {
    auto c = pool_->Acquire();
    auto r = c->Run("grant_consume", {grantHash, nowMs});
    if (r.empty()) return std::nullopt;
    return r.rows[0].Int(0);
}

// Each deletion commits on its own. If one fails, the earlier ones stand and the next call picks
// up the rest.
void Store::PurgeExpired(int64_t nowMs) {
    auto c = pool_->Acquire();
    // Removes sessions past their expiry and those revoked more than kRevokedKeepMs ago, whichever
    // comes first.
    c->Run("session_purge", {nowMs, nowMs - kRevokedKeepMs});
    c->Run("reset_purge", {nowMs});
    PurgeSocial(*c, nowMs);
    PurgeInvitations(*c, nowMs);
    c->Run("session_ends_purge", {nowMs - kSessionEndsKeepMs});
}

// Returns the sequence number of the new entry, the position from which SessionEndsAfter
// continues.
int64_t Store::AddSessionEnd(int64_t userId, const std::string& deviceId, int64_t nowMs) {
    auto c = pool_->Acquire();
    return c->Run("session_ends_add", {userId, deviceId, nowMs}).rows.at(0).Int(0);
}

// Gives at most 1000 entries in ascending order. The caller passes the last number it has seen to
// go on: 2500 waiting entries take calls of 1000, 1000 and 500.
std::vector<SessionEndRecord> Store::SessionEndsAfter(int64_t seq) {
    auto c = pool_->Acquire();
    std::vector<SessionEndRecord> out;
    for (const auto& row : c->Run("session_ends_after", {seq}).rows)
        out.push_back({row.Int(0), row.Int(1), row.Text(2)});
    return out;
}

// 0 when the table is empty, which serves as a starting point for SessionEndsAfter.
int64_t Store::LastSessionEnd() {
    auto c = pool_->Acquire();
    return c->Run("session_ends_last", {}).rows.at(0).Int(0);
}

// The statistics and the picture are joined with LEFT JOIN, so a user who lacks either still has a
// profile, with zeros or without a picture version.
std::optional<ProfileRecord> Store::Profile(int64_t id) {
    auto c = pool_->Acquire();
    auto r = c->Run("profile", {id});
    if (r.empty()) return std::nullopt;
    const Row& row = r.rows[0];
    ProfileRecord p;
    p.user = ReadUser(row);
    // The user's columns fill 0 to 14, so games_started is at 15 and the picture version at k + 5,
    // which is 20.
    size_t k = kUserColumnCount;
    p.stats.gamesStarted = row.IntOr(k, 0);
    p.stats.gamesFinished = row.IntOr(k + 1, 0);
    p.stats.won = row.IntOr(k + 2, 0);
    p.stats.lost = row.IntOr(k + 3, 0);
    p.stats.xp = row.IsNull(k + 4) ? 0.0 : row.Real(k + 4);
    if (!row.IsNull(k + 5)) p.pictureVersion = row.Text(k + 5);
    return p;
}

void Store::UpdateProfile(int64_t id, const std::string& name, const std::string& bio, int pictureIndex) {
    auto c = pool_->Acquire();
    c->Run("user_update_profile", {id, name, bio, int64_t{pictureIndex}});
}

// A user has one picture row, which a new upload overwrites, so the previous version can no longer
// be fetched. Blob marks the data to be bound as bytes and not as text.
void Store::SetPicture(int64_t id, const std::string& version, const std::string& jpeg, int64_t nowMs) {
    auto c = pool_->Acquire();
    c->Run("picture_upsert", {id, version, Blob{jpeg}, nowMs});
}

std::optional<std::string> Store::Picture(int64_t id, const std::string& version) {
    auto c = pool_->Acquire();
    auto r = c->Run("picture_get", {id, version});
    if (r.empty()) return std::nullopt;
    // Decoding is left to the connection because the backends return binary columns differently;
    // SQLite's hands the bytes back unchanged.
    return c->DecodeBlob(r.rows[0].Text(0));
}

void Store::SetStatsVisible(int64_t id, bool visible) {
    auto c = pool_->Acquire();
    c->Run("user_set_stats_visible", {id, int64_t{visible ? 1 : 0}});
}

std::vector<std::pair<std::string, int64_t>> Store::Collectibles(int64_t id) {
    auto c = pool_->Acquire();
    std::vector<std::pair<std::string, int64_t>> out;
    for (const auto& row : c->Run("collectibles", {id}).rows)
        out.emplace_back(row.Text(0), row.Int(1));
    return out;
}

// One transaction for the whole batch means one commit instead of one per user. The statement
// moves the time forward only: with 500 stored, a late report of 400 changes nothing, so the order
// of the entries does not matter.
void Store::FlushLastSeen(const std::vector<std::pair<int64_t, int64_t>>& userAndMs) {
    if (userAndMs.empty()) return;
    auto c = pool_->Acquire();
    InTransaction(*c, true, [&](Connection& cx) {
        for (const auto& [id, ms] : userAndMs)
            cx.Run("user_last_seen", {id, ms});
    });
}

// A user without a row gets a default record, which looks the same as one with nothing earned.
AchievementRecord Store::Achievements(int64_t id) {
    auto c = pool_->Acquire();
    AchievementRecord a;
    auto r = c->Run("ach_get", {id});
    if (r.empty()) return a;
    const Row& row = r.rows[0];
    a.levels = row.Text(0);
    // Column 0 holds the levels, so c0 is at 1 and c10 at 11. The order is that of
    // AchievementIndex, and ach_get must list as many counts as kAchievementCount.
    for (int i = 0; i < kAchievementCount; ++i)
        a.counts[i] = row.Int(1 + i);
    return a;
}

void Store::SetAchievementLevels(int64_t id, const std::string& levels) {
    auto c = pool_->Acquire();
    c->Run("ach_set_levels", {id, levels});
}

// Counts a start once for each user, room and game. A repeated report hits the conflict clause,
// affects no row and returns false before the counter is touched. Sharing a transaction keeps the
// row and the count in step.
bool Store::RecordGameStart(int64_t userId, const std::string& roomId, const std::string& game,
                            int64_t nowMs) {
    auto c = pool_->Acquire();
    return InTransaction(*c, true, [&](Connection& cx) {
        if (cx.Run("game_start_insert", {userId, roomId, game, nowMs}).affected == 0) return false;
        cx.Run("stats_add_started", {userId});
        return true;
    });
}

void Store::RecordOfflineGame(int64_t userId) {
    auto c = pool_->Acquire();
    c->Run("stats_add_offline", {userId});
}

int64_t Store::OfflineGames(int64_t userId) {
    auto c = pool_->Acquire();
    auto r = c->Run("stats_offline", {userId});
    return r.empty() ? 0 : r.rows[0].Int(0);
}

void Store::CreateReset(const std::string& tokenHash, int64_t userId, int64_t nowMs, int64_t expiresMs) {
    auto c = pool_->Acquire();
    c->Run("reset_insert", {tokenHash, userId, nowMs, expiresMs});
}

// Tells whose token this is without spending it. The token may still expire or be used before
// CompleteReset, which checks again for itself.
std::optional<int64_t> Store::PeekReset(const std::string& tokenHash, int64_t nowMs) {
    auto c = pool_->Acquire();
    auto r = c->Run("reset_peek", {tokenHash, nowMs});
    if (r.empty()) return std::nullopt;
    return r.rows[0].Int(0);
}

// Spends the token and sets the new password in one transaction, so a failure on the way leaves
// the token usable. Returns nothing, and changes nothing, when the token is unknown, used or
// expired.
std::optional<int64_t> Store::CompleteReset(const std::string& tokenHash, const std::string& passwordHash,
                                            int64_t nowMs) {
    auto c = pool_->Acquire();
    return InTransaction(*c, true, [&](Connection& cx) -> std::optional<int64_t> {
        // Comes first because it supplies the user id and decides whether the rest may run; two
        // calls with the same token cannot both get a row.
        auto r = cx.Run("reset_consume", {tokenHash, nowMs});
        if (r.empty()) return std::nullopt;
        int64_t userId = r.rows[0].Int(0);
        cx.Run("user_set_password", {userId, passwordHash});
        // Other reset tokens still open for this user would otherwise let the password be changed
        // again.
        cx.Run("reset_others_used", {userId, nowMs});
        // Whoever was signed in under the old password has to sign in again; unused delete grants
        // end here as well.
        cx.Run("session_end_all", {userId, std::string("reset"), nowMs});
        return userId;
    });
}

}  // namespace rv::server
