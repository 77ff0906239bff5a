#include "server/store/Schema.h"

#include <map>

#include "server/util/Log.h"
#include "server/util/UserName.h"
#include "server/store/Statistics.h"

namespace rv::server {
namespace {

// Keys were ASCII-lowered names; now they are the Unicode form (UserNameKey). ASCII names keep their key.
// Two older accounts whose names meet only under the new rule cannot both keep it: the one whose key it
// already is keeps it (its sign-ins go on working), else the older one; the other gets a key that no typed
// name can reach (it starts with a control character) and is named in the log, for an operator to sort out.
void RekeyUserNames(Connection& c) {
    struct User {
        int64_t id;
        std::string oldKey, key;
    };
    std::vector<User> users;
    for (const Row& row : c.Run("migr2_users", {}).rows)
        users.push_back({row.Int(0), row.Text(2), UserNameKey(row.Text(1))});
    std::map<std::string, int64_t> owner;
    for (const User& u : users)
        if (u.key == u.oldKey) owner.emplace(u.key, u.id);
    std::vector<std::pair<int64_t, std::string>> changes;
    for (User& u : users) {
        if (u.key == u.oldKey) continue;
        if (auto [it, fresh] = owner.emplace(u.key, u.id); !fresh) {
            LogWarn("accounts " + std::to_string(it->second) + " and " + std::to_string(u.id) +
                    " have the same user name once letter forms are compared; account " +
                    std::to_string(u.id) + " can no longer sign in by that name");
            u.key = "\x01" + std::to_string(u.id);
        }
        changes.emplace_back(u.id, u.key);
    }
    // Through unique placeholders first, so that no row ever holds a key another row still has.
    for (const auto& [id, key] : changes)
        c.Run("migr2_rekey", {id, "\x02" + std::to_string(id)});
    for (const auto& [id, key] : changes)
        c.Run("migr2_rekey", {id, key});
    if (!changes.empty())
        LogInfo("user-name keys rewritten for " + std::to_string(changes.size()) + " account(s)");
}

}  // namespace

// Later groups (tables and seats, game records, friends, blacklist, reports, invitations, chat rows) add
// migrations of their own: every user-owned row refers to users(id) ON DELETE CASCADE, so deleting an account
// removes everything it owns.
const std::vector<Migration>& Migrations() {
    static const std::vector<Migration> all = {
        {1, "accounts, sessions, profiles, pictures, achievements, collection, password resets", R"SQL(
CREATE TABLE users (
    id {ID},
    username TEXT NOT NULL,
    username_key TEXT NOT NULL UNIQUE,
    email TEXT NOT NULL,
    email_key TEXT NOT NULL UNIQUE,
    password_hash TEXT NOT NULL,
    name TEXT NOT NULL DEFAULT '',
    bio TEXT NOT NULL DEFAULT '',
    picture_index INTEGER NOT NULL DEFAULT 0,
    fb_id TEXT,
    apple_subject TEXT,
    disabled INTEGER NOT NULL DEFAULT 0,
    stats_visible INTEGER NOT NULL DEFAULT 1,
    device_id TEXT,
    transferred_at BIGINT,
    reward_until BIGINT,
    last_seen_at BIGINT,
    created_at BIGINT NOT NULL
);
CREATE UNIQUE INDEX users_fb_id ON users (fb_id) WHERE fb_id IS NOT NULL;
CREATE UNIQUE INDEX users_apple_subject ON users (apple_subject) WHERE apple_subject IS NOT NULL;
CREATE INDEX users_device ON users (device_id);

CREATE TABLE sessions (
    token_hash TEXT PRIMARY KEY,
    user_id BIGINT NOT NULL REFERENCES users (id) ON DELETE CASCADE,
    kind TEXT NOT NULL,
    device_id TEXT NOT NULL,
    created_at BIGINT NOT NULL,
    expires_at BIGINT,
    revoked TEXT,
    revoked_at BIGINT
);
CREATE INDEX sessions_user ON sessions (user_id);
CREATE INDEX sessions_device ON sessions (device_id);

CREATE TABLE password_resets (
    token_hash TEXT PRIMARY KEY,
    user_id BIGINT NOT NULL REFERENCES users (id) ON DELETE CASCADE,
    created_at BIGINT NOT NULL,
    expires_at BIGINT NOT NULL,
    used_at BIGINT
);
CREATE INDEX password_resets_user ON password_resets (user_id);

CREATE TABLE user_stats (
    user_id BIGINT PRIMARY KEY REFERENCES users (id) ON DELETE CASCADE,
    games_started BIGINT NOT NULL DEFAULT 0,
    games_finished BIGINT NOT NULL DEFAULT 0,
    won BIGINT NOT NULL DEFAULT 0,
    lost BIGINT NOT NULL DEFAULT 0,
    xp {REAL} NOT NULL DEFAULT 0,
    win_streak BIGINT NOT NULL DEFAULT 0
);

CREATE TABLE user_achievements (
    user_id BIGINT PRIMARY KEY REFERENCES users (id) ON DELETE CASCADE,
    levels TEXT NOT NULL DEFAULT '',
    c0 BIGINT NOT NULL DEFAULT 0, c1 BIGINT NOT NULL DEFAULT 0, c2 BIGINT NOT NULL DEFAULT 0,
    c3 BIGINT NOT NULL DEFAULT 0, c4 BIGINT NOT NULL DEFAULT 0, c5 BIGINT NOT NULL DEFAULT 0,
    c6 BIGINT NOT NULL DEFAULT 0, c7 BIGINT NOT NULL DEFAULT 0, c8 BIGINT NOT NULL DEFAULT 0,
    c9 BIGINT NOT NULL DEFAULT 0, c10 BIGINT NOT NULL DEFAULT 0
);

CREATE TABLE collectibles (
    user_id BIGINT NOT NULL REFERENCES users (id) ON DELETE CASCADE,
    card TEXT NOT NULL,
    count BIGINT NOT NULL DEFAULT 0,
    PRIMARY KEY (user_id, card)
);

CREATE TABLE pictures (
    user_id BIGINT PRIMARY KEY REFERENCES users (id) ON DELETE CASCADE,
    version TEXT NOT NULL,
    bytes {BLOB} NOT NULL,
    updated_at BIGINT NOT NULL
);
)SQL"},
        {2,
         "user-name keys under Unicode rules, game starts counted once per table game, offline games",
         R"SQL(
ALTER TABLE user_stats ADD COLUMN offline_games BIGINT NOT NULL DEFAULT 0;

CREATE TABLE game_starts (
    user_id BIGINT NOT NULL REFERENCES users (id) ON DELETE CASCADE,
    room_id TEXT NOT NULL,
    game TEXT NOT NULL,
    started_at BIGINT NOT NULL,
    PRIMARY KEY (user_id, room_id, game)
);
)SQL",
         {{"migr2_users", "SELECT id, username, username_key FROM users ORDER BY id"},
          {"migr2_rekey", "UPDATE users SET username_key = $2 WHERE id = $1"}},
         RekeyUserNames},
        {3, "tables, seats, realtime room bindings", R"SQL(
CREATE TABLE game_tables (
    id {ID},
    league INTEGER NOT NULL DEFAULT 0,
    ongoing INTEGER NOT NULL DEFAULT 0,
    started_at BIGINT,
    photon_id TEXT UNIQUE,
    region TEXT,
    created_at BIGINT NOT NULL
);

CREATE TABLE seats (
    table_id BIGINT NOT NULL REFERENCES game_tables (id) ON DELETE CASCADE,
    slot_id INTEGER NOT NULL,
    type TEXT NOT NULL,
    min_games BIGINT NOT NULL DEFAULT 0,
    password_hash TEXT,
    invited_user BIGINT REFERENCES users (id) ON DELETE SET NULL,
    user_id BIGINT REFERENCES users (id) ON DELETE SET NULL,
    ready INTEGER NOT NULL DEFAULT 0,
    joined_at BIGINT,
    PRIMARY KEY (table_id, slot_id)
);
CREATE UNIQUE INDEX seats_one_per_user ON seats (user_id) WHERE user_id IS NOT NULL;
CREATE INDEX seats_free ON seats (type, min_games) WHERE user_id IS NULL;

CREATE TABLE room_bindings (
    room TEXT PRIMARY KEY,
    table_id BIGINT NOT NULL UNIQUE REFERENCES game_tables (id) ON DELETE CASCADE,
    users TEXT NOT NULL
);
)SQL"},
        {4, "sign-in through identity providers: used nonces, pending Apple accounts", R"SQL(
CREATE TABLE oidc_nonces (
    issuer TEXT NOT NULL,
    nonce_hash TEXT NOT NULL,
    expires_at BIGINT NOT NULL,
    PRIMARY KEY (issuer, nonce_hash)
);
CREATE INDEX oidc_nonces_expiry ON oidc_nonces (expires_at);

CREATE TABLE apple_pending (
    location_hash TEXT PRIMARY KEY,
    subject TEXT NOT NULL,
    nickname TEXT,
    created_at BIGINT NOT NULL,
    expires_at BIGINT NOT NULL
);
CREATE INDEX apple_pending_subject ON apple_pending (subject);
)SQL"},
        // The leaderboards read an index each and stop after ten rows, so they cost the same with a
        // hundred users or a million. The win percentage is kept beside the counts it comes from, so that
        // it can be indexed; the index holds only the players who have enough games to be ranked.
        {5, "leaderboards",
         R"SQL(
ALTER TABLE user_stats ADD COLUMN win_percent BIGINT NOT NULL DEFAULT 0;
UPDATE user_stats SET win_percent = (200 * won + games_finished) / (2 * games_finished) WHERE games_finished > 0;
CREATE INDEX user_stats_by_xp ON user_stats (xp DESC, user_id) WHERE xp > 0;
CREATE INDEX user_stats_by_win ON user_stats (win_percent DESC, games_finished DESC, user_id)
    WHERE games_finished >= )SQL" +
             std::to_string(kMinGamesForWinPercent) + ";\n"},
        // A table counts the deals reported from it, so that a deal can be told from the next one before the
        // server keeps the game record.
        {6, "gold cards won per deal, deals reported per table, analytics events", R"SQL(
ALTER TABLE game_tables ADD COLUMN deals_reported BIGINT NOT NULL DEFAULT 0;

CREATE TABLE gold_card_awards (
    user_id BIGINT NOT NULL REFERENCES users (id) ON DELETE CASCADE,
    table_id BIGINT NOT NULL,
    deal BIGINT NOT NULL,
    card TEXT NOT NULL,
    awarded_at BIGINT NOT NULL,
    PRIMARY KEY (user_id, table_id, deal)
);

CREATE TABLE analytics_events (
    id {ID},
    user_id BIGINT NOT NULL REFERENCES users (id) ON DELETE CASCADE,
    service TEXT NOT NULL,
    name TEXT NOT NULL,
    value {REAL} NOT NULL,
    day TEXT NOT NULL,
    event_at BIGINT NOT NULL,
    received_at BIGINT NOT NULL
);
CREATE INDEX analytics_events_day ON analytics_events (day, name);
CREATE INDEX analytics_events_user ON analytics_events (user_id);
)SQL"},
        // Friends and blocks are one row per pair and direction. The user search reads the user-name keys
        // as a range in byte order: SQLite compares text that way and its unique index serves; PostgreSQL
        // needs an index in the "C" collation for it. Invitations outlive their tables (ids are never
        // reused) so that a host's count per minute cannot be reset by closing the table.
        {8, "friends, blacklist, reports, user search, invitations", R"SQL(
CREATE TABLE friends (
    user_id BIGINT NOT NULL REFERENCES users (id) ON DELETE CASCADE,
    friend_id BIGINT NOT NULL REFERENCES users (id) ON DELETE CASCADE,
    created_at BIGINT NOT NULL,
    PRIMARY KEY (user_id, friend_id)
);
CREATE INDEX friends_friend ON friends (friend_id);

CREATE TABLE blacklist (
    user_id BIGINT NOT NULL REFERENCES users (id) ON DELETE CASCADE,
    blocked_id BIGINT NOT NULL REFERENCES users (id) ON DELETE CASCADE,
    created_at BIGINT NOT NULL,
    PRIMARY KEY (user_id, blocked_id)
);
CREATE INDEX blacklist_blocked ON blacklist (blocked_id);

CREATE TABLE reports (
    id {ID},
    reporter_id BIGINT REFERENCES users (id) ON DELETE SET NULL,
    reported_id BIGINT NOT NULL REFERENCES users (id) ON DELETE CASCADE,
    reason INTEGER NOT NULL,
    created_at BIGINT NOT NULL
);
CREATE INDEX reports_reporter ON reports (reporter_id, created_at);
CREATE INDEX reports_reported ON reports (reported_id);

CREATE TABLE invitations (
    table_id BIGINT NOT NULL,
    slot_id INTEGER NOT NULL,
    host_id BIGINT NOT NULL REFERENCES users (id) ON DELETE CASCADE,
    invited_user BIGINT NOT NULL REFERENCES users (id) ON DELETE CASCADE,
    created_at BIGINT NOT NULL,
    answer INTEGER,
    answered_at BIGINT,
    PRIMARY KEY (table_id, slot_id)
);
CREATE INDEX invitations_pending ON invitations (invited_user, created_at) WHERE answer IS NULL;
CREATE INDEX invitations_host ON invitations (host_id, created_at);

CREATE INDEX users_last_seen ON users (last_seen_at) WHERE last_seen_at IS NOT NULL;
{PG_ONLY}CREATE INDEX users_name_bytewise ON users ((username_key COLLATE "C"));
)SQL"},
        {9, "session ends, for every node's relays to close the connections of ended sessions", R"SQL(
CREATE TABLE session_ends (
    seq {ID},
    user_id BIGINT NOT NULL,
    device_id TEXT NOT NULL,
    at BIGINT NOT NULL
);
CREATE INDEX session_ends_at ON session_ends (at);
)SQL"},
        // A table's chat rows go with the table, and with the account that wrote them.
        {10, "table chat history", R"SQL(
CREATE TABLE chat_rows (
    id {ID},
    table_id BIGINT NOT NULL REFERENCES game_tables (id) ON DELETE CASCADE,
    user_id BIGINT NOT NULL REFERENCES users (id) ON DELETE CASCADE,
    type TEXT NOT NULL,
    message TEXT NOT NULL,
    created_at BIGINT NOT NULL
);
CREATE INDEX chat_rows_table ON chat_rows (table_id, id);
CREATE INDEX chat_rows_created ON chat_rows (created_at);
CREATE INDEX chat_rows_user ON chat_rows (user_id);
)SQL"},
    };
    return all;
}

std::string ForDialect(const std::string& sql, Dialect d) {
    auto replaceAll = [](std::string s, const std::string& from, const std::string& to) {
        for (size_t pos = 0; (pos = s.find(from, pos)) != std::string::npos; pos += to.size())
            s.replace(pos, from.size(), to);
        return s;
    };
    bool pg = d == Dialect::Postgres;
    std::string out = replaceAll(
        sql, "{ID}",
        pg ? "BIGINT GENERATED BY DEFAULT AS IDENTITY PRIMARY KEY" : "INTEGER PRIMARY KEY AUTOINCREMENT");
    out = replaceAll(out, "{BLOB}", pg ? "BYTEA" : "BLOB");
    out = replaceAll(out, "{REAL}", pg ? "DOUBLE PRECISION" : "REAL");
    // A line that only PostgreSQL needs; SQLite reads it as a comment.
    out = replaceAll(out, "{PG_ONLY}", pg ? "" : "-- ");
    // Text compared byte by byte whatever the database's collation (SQLite always compares so).
    out = replaceAll(out, "{BYTEWISE}", pg ? " COLLATE \"C\"" : "");
    return out;
}

}  // namespace rv::server
