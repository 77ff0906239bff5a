/*
 * Keeps the accounts that belong to an external identity, the nonces already spent and the Apple
 * sign-ups that still wait for a nickname. SocialStatements supplies the SQL, which the Store
 * constructor merges into the list given to the connection pool; the methods here then run it by
 * name, along with a few account statements defined in Store.cpp. A pending Apple row is inserted
 * without a nickname, given one by its location hash, read back by subject and finally dropped.
 * PurgeSocial clears what has expired, on a connection lent by Store::PurgeExpired.
 */
#include "server/store/SocialStore.h"

#include "server/auth/Crypto.h"
#include "server/store/Store.h"
#include "server/util/Text.h"
#include "server/util/UserName.h"

namespace rv::server {
namespace {

std::optional<int64_t> FirstId(const Result& r) {
    if (r.empty()) return std::nullopt;
    return r.rows[0].Int(0);
}

// A missing identity is stored as NULL, so accounts without one do not all share the same empty
// string, and an equality lookup cannot match them.
Value TextOrNull(const std::string& s) {
    return s.empty() ? Value{std::monostate{}} : Value{s};
}

}  // namespace

std::vector<Statement> SocialStatements() {
    return {
        {"user_id_by_fb", "SELECT id FROM users WHERE fb_id = $1"},
        {"user_id_by_apple", "SELECT id FROM users WHERE apple_subject = $1"},
        // Accounts without a password keep an empty hash, which no password verifies against.
        {"user_insert_linked",
         "INSERT INTO users (username, username_key, email, email_key, password_hash, name, fb_id, "
         "apple_subject, created_at) VALUES ($1, $2, $3, $4, '', $5, $6, $7, $8) RETURNING id"},
        {"nonce_used", "SELECT 1 FROM oidc_nonces WHERE issuer = $1 AND nonce_hash = $2"},
        {"nonce_insert",
         "INSERT INTO oidc_nonces (issuer, nonce_hash, expires_at) VALUES ($1, $2, $3) ON CONFLICT DO "
         "NOTHING"},
        {"nonce_purge", "DELETE FROM oidc_nonces WHERE expires_at < $1"},
        {"apple_pending_insert",
         "INSERT INTO apple_pending (location_hash, subject, created_at, expires_at) VALUES ($1, $2, $3, "
         "$4)"},
        {"apple_pending_set_nickname",
         "UPDATE apple_pending SET nickname = $2 WHERE location_hash = $1 AND nickname IS NULL AND "
         "expires_at > "
         "$3"},
        {"apple_pending_named",
         "SELECT nickname FROM apple_pending WHERE subject = $1 AND nickname IS NOT NULL AND expires_at > $2 "
         "ORDER BY created_at DESC LIMIT 1"},
        {"apple_pending_drop", "DELETE FROM apple_pending WHERE subject = $1"},
        {"apple_pending_purge", "DELETE FROM apple_pending WHERE expires_at < $1"},
    };
}

// Once its row is purged, a nonce can be consumed again, so the expiry given to ConsumeNonce
// decides how long a repeat is refused.
void PurgeSocial(Connection& c, int64_t nowMs) {
    c.Run("nonce_purge", {nowMs});
    c.Run("apple_pending_purge", {nowMs});
}

std::optional<UserRecord> Store::UserByFbId(const std::string& fbId) {
    std::optional<int64_t> id;
    {
        // The inner scope gives the connection up before UserById borrows its own, so one call
        // does not hold two at a time.
        auto c = pool_->Acquire();
        id = FirstId(c->Run("user_id_by_fb", {fbId}));
    }
    return id ? UserById(*id) : std::nullopt;
}

std::optional<UserRecord> Store::UserByAppleSubject(const std::string& subject) {
    std::optional<int64_t> id;
    {
        auto c = pool_->Acquire();
        id = FirstId(c->Run("user_id_by_apple", {subject}));
    }
    return id ? UserById(*id) : std::nullopt;
}

bool Store::EmailTaken(const std::string& email) {
    auto c = pool_->Acquire();
    return !c->Run("user_email_taken", {AsciiLower(email)}).empty();
}

// Returns Created with `idOut` set, or the first clash found; `idOut` means nothing after any
// other outcome. The account and its two counter rows are written in one transaction.
LinkResult Store::CreateLinkedAccount(const LinkedAccount& a, int64_t nowMs, int64_t& idOut) {
    auto c = pool_->Acquire();
    std::string nameKey = UserNameKey(a.username);
    // The e-mail key is unique; an account without an address gets a key that no address can have
    // (addresses hold an '@', this key does not).
    std::string emailKey = a.email.empty()
                               ? (a.fbId.empty() ? "!apple:" + a.appleSubject : "!social:" + a.fbId)
                               : AsciiLower(a.email);
    // The order decides what is reported: with both the identity and the name in use, the caller
    // gets LinkTaken. It runs before the insert and again after a constraint failure.
    auto check = [&](Connection& cx) -> std::optional<LinkResult> {
        if (!a.fbId.empty() && !cx.Run("user_id_by_fb", {a.fbId}).empty()) return LinkResult::LinkTaken;
        if (!a.appleSubject.empty() && !cx.Run("user_id_by_apple", {a.appleSubject}).empty())
            return LinkResult::LinkTaken;
        if (!cx.Run("user_name_taken", {nameKey}).empty()) return LinkResult::NameTaken;
        if (!cx.Run("user_email_taken", {emailKey}).empty()) return LinkResult::EmailTaken;
        return std::nullopt;
    };
    try {
        return InTransaction(*c, true, [&](Connection& cx) {
            if (auto taken = check(cx)) return *taken;
            auto r = cx.Run("user_insert_linked",
                            {a.username, nameKey, a.email, emailKey, a.name.empty() ? a.username : a.name,
                             TextOrNull(a.fbId), TextOrNull(a.appleSubject), nowMs});
            idOut = r.rows.at(0).Int(0);
            // Games and achievements are later recorded with plain UPDATEs, which would change
            // nothing without these two rows.
            cx.Run("user_stats_insert", {idOut});
            cx.Run("user_ach_insert", {idOut});
            return LinkResult::Created;
        });
    } catch (const ConstraintError&) {
        // Lost a race with a concurrent registration (PostgreSQL): tell which value was taken.
        if (auto taken = check(*c)) return *taken;
        // No value is taken any more, or another constraint failed, so the original error goes on
        // to the caller.
        throw;
    }
}

bool Store::NonceUsed(const std::string& issuer, const std::string& nonce) {
    auto c = pool_->Acquire();
    return !c->Run("nonce_used", {issuer, TokenHash(nonce)}).empty();
}

// The insert both tests and claims: the first call affects one row and returns true, a repeat hits
// the conflict clause, affects none and returns false. NonceUsed only looks, so its answer alone
// reserves nothing.
bool Store::ConsumeNonce(const std::string& issuer, const std::string& nonce, int64_t expiresMs) {
    auto c = pool_->Acquire();
    return c->Run("nonce_insert", {issuer, TokenHash(nonce), expiresMs}).affected > 0;
}

void Store::CreateApplePending(const std::string& locationHash, const std::string& subject, int64_t nowMs,
                               int64_t expiresMs) {
    auto c = pool_->Acquire();
    c->Run("apple_pending_insert", {locationHash, subject, nowMs, expiresMs});
}

// The nickname can be set once. A second attempt, an unknown hash or an expired row changes
// nothing and returns false.
bool Store::SetApplePendingNickname(const std::string& locationHash, const std::string& nickname,
                                    int64_t nowMs) {
    auto c = pool_->Acquire();
    return c->Run("apple_pending_set_nickname", {locationHash, nickname, nowMs}).affected > 0;
}

// A subject may have several pending rows; the newest one that has a nickname and has not expired
// wins.
std::optional<std::string> Store::ApplePendingNickname(const std::string& subject, int64_t nowMs) {
    auto c = pool_->Acquire();
    auto r = c->Run("apple_pending_named", {subject, nowMs});
    if (r.empty()) return std::nullopt;
    return r.rows[0].Text(0);
}

void Store::DropApplePending(const std::string& subject) {
    auto c = pool_->Acquire();
    c->Run("apple_pending_drop", {subject});
}

}  // namespace rv::server
