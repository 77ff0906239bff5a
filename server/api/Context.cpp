/*
 * Ties the API handlers to sessions, caches and request forms. A bearer token is digested and
 * looked up in the session cache, then in the store, and RequireCaller() turns a live session into
 * the Caller a handler acts for. OpenSession() goes the other way: it writes the new session
 * first, then announces the ended ones and drops the users concerned from the cache. Achievement
 * counts take the same path from cache to store, in shards with a lock each. The form readers at
 * the end throw BadRequest for input that breaks their rules.
 */
#include "server/api/Context.h"

#include "server/auth/Crypto.h"
#include "server/http/Reply.h"
#include "server/util/Text.h"

namespace rv::server {

namespace {
// In milliseconds, so 60 * kMinute below is 3600000, one hour.
constexpr int64_t kMinute = 60 * 1000;
}

// None means switched off, not cached or expired; the caller then reads the store. An entry whose
// expiry equals nowMs is already too old, and it stays in the map until Put() replaces it or the
// shard is emptied.
std::optional<std::array<int64_t, kAchievementCount>> CountsCache::Get(int64_t userId, int64_t nowMs) {
    if (ttlMs_ <= 0) return std::nullopt;
    // The cast to unsigned keeps the index within 0 to kShards - 1 for any id; a signed remainder
    // could be negative.
    Shard& s = shards_[static_cast<uint64_t>(userId) % kShards];
    std::lock_guard lock(s.mutex);
    auto it = s.items.find(userId);
    if (it == s.items.end() || it->second.expiresMs <= nowMs) return std::nullopt;
    return it->second.counts;
}

void CountsCache::Put(int64_t userId, const std::array<int64_t, kAchievementCount>& counts, int64_t nowMs) {
    if (ttlMs_ <= 0) return;
    Shard& s = shards_[static_cast<uint64_t>(userId) % kShards];
    std::lock_guard lock(s.mutex);
    // Bounds the memory of a shard in the simplest way: above 200000 entries it is emptied whole.
    // The price is a round of store reads, never a wrong count.
    if (s.items.size() > 200000) s.items.clear();
    s.items[userId] = Item{counts, JitteredExpiry(nowMs, ttlMs_)};
}

void CountsCache::Drop(int64_t userId) {
    Shard& s = shards_[static_cast<uint64_t>(userId) % kShards];
    std::lock_guard lock(s.mutex);
    s.items.erase(userId);
}

// Sessions and counts share one cache lifetime. The last member hashes a random token at the
// configured cost, so that checking an unknown user name takes the work of a real check; this
// makes construction cost one password hash.
ApiContext::ApiContext(const ServerConfig& cfg, Store& st, const Clock& clk, Mailer& m, std::string url)
    : config(cfg),
      store(st),
      clock(clk),
      mailer(m),
      publicUrl(std::move(url)),
      sessions(cfg.sessionCacheMs),
      counts(cfg.sessionCacheMs),
      signIns(clk, cfg.limits.signIn),
      signUpsByIp(clk, cfg.limits.signUpsPerHour, 60 * kMinute),
      nameChecksByIp(clk, cfg.limits.nameChecksPerHour, 60 * kMinute),
      reminderByEmail(clk, cfg.limits.remindersPerEmail, cfg.limits.reminderWindowMs),
      reminderByIp(clk, cfg.limits.remindersPerHour, 60 * kMinute),
      feedbackByIp(clk, cfg.limits.feedbackPerHour, 60 * kMinute),
      eventsByUser(clk, cfg.limits.eventBatchesPerHour, 60 * kMinute),
      unknownUserHash(HashPassword(NewToken(), cfg.passwordCost)) {}

std::string_view BearerTokenOf(const Request& req) {
    std::string_view h = req.Header("authorization");
    // "Bearer " has 7 characters, so a header of 7 or fewer holds no token. The result is a view
    // into the request and must not outlive it.
    if (h.size() <= 7 || !IEquals(h.substr(0, 7), "Bearer ")) return {};
    return TrimView(h.substr(7));
}

// Null means the token is unknown. Revoked sessions and those of disabled accounts are returned,
// so each caller has to test these fields itself.
std::shared_ptr<const SessionInfo> ApiContext::LookupToken(std::string_view token, std::string* hashOut) {
    // Our tokens are 64 hex digits; anything else cannot match and is not worth a lookup.
    if (token.size() != 64) return nullptr;
    TokenDigest digest = TokenDigestOf(token);
    std::string hash;
    // The hex form is made at most once and only when needed: a cache hit without hashOut builds
    // no string.
    auto hex = [&]() -> const std::string& {
        if (hash.empty())
            hash = ToHex(std::string_view(reinterpret_cast<const char*>(digest.data()), digest.size()));
        return hash;
    };
    // Filled before the lookup, so the caller has the hash even when the token turns out to be
    // unknown.
    if (hashOut) *hashOut = hex();
    int64_t now = Now();
    if (auto hit = sessions.Get(digest, now)) return hit;
    auto info = store.LookupSession(hex());
    // Unknown tokens are not cached; each try asks the store again.
    if (!info) return nullptr;
    auto shared = std::make_shared<const SessionInfo>(std::move(*info));
    sessions.Put(digest, shared, now);
    return shared;
}

// Never asks the store, so null only means "not in the cache" and does not prove that the session
// is over.
std::shared_ptr<const SessionInfo> ApiContext::CachedToken(std::string_view token) const {
    if (token.size() != 64) return nullptr;
    return sessions.Get(TokenDigestOf(token), Now());
}

std::string ApiContext::OpenSession(int64_t userId, const std::string& deviceId) {
    std::string token = NewToken();
    std::vector<int64_t> others = store.StartSession(userId, deviceId, TokenHash(token), Now());
    // Every node hears of the sessions that ended: the user's older ones, and another account's on this
    // device; they drop them from their caches and close their realtime and chat connections.
    for (int64_t other : others)
        if (other != userId) sessionEnds.Ended(other);
    sessionEnds.Ended(userId, deviceId);
    // The user's own cached sessions have to go too, or an older token would still be accepted
    // until its entry expires. An id listed twice is only dropped twice.
    others.push_back(userId);
    SessionsChanged(others);
    return token;
}

void ApiContext::SessionsChanged(const std::vector<int64_t>& userIds) {
    for (int64_t id : userIds)
        sessions.DropUser(id);
}

Caller ApiContext::RequireCaller(const Request& req) {
    std::string_view token = BearerTokenOf(req);
    if (token.empty()) throw Unauthorized("Sign in first");
    Caller c;
    auto info = LookupToken(token, &c.tokenHash);
    if (!info || info->kind != "session" || info->revoked || info->disabled)
        throw Unauthorized("Your session has ended, please sign in again");
    c.userId = info->userId;
    // A copy, so the Caller stays whole when the cache drops the entry during the request.
    c.session = *info;
    return c;
}

// A text that is not an integer is refused like a foreign id, with Forbidden.
void ApiContext::RequireSelf(const Caller& caller, const std::string& userIdText) const {
    auto id = ParseInt(userIdText);
    if (!id || *id != caller.userId) throw Forbidden("You can only do this for your own account");
}

// The result may lag behind the store for as long as an entry lives; Drop() ends that early.
std::array<int64_t, kAchievementCount> ApiContext::AchievementCounts(int64_t userId) {
    int64_t now = Now();
    if (auto hit = counts.Get(userId, now)) return *hit;
    auto a = store.Achievements(userId);
    counts.Put(userId, a.counts, now);
    return a.counts;
}

// The version is part of the path, so a new picture gets a new URL and copies cached under the old
// one are not shown for it.
std::string ApiContext::PictureUrl(int64_t userId, const std::string& version) const {
    return publicUrl + "/pictures/" + std::to_string(userId) + "/" + version + ".jpg";
}

Form QueryOf(const Request& req) {
    auto f = ParseUrlEncoded(req.query);
    if (!f) throw BadRequest("Malformed query string");
    return std::move(*f);
}

Form FormOf(const Request& req) {
    std::string error;
    auto f = ParseBody(req.Header("content-type"), req.body, error);
    if (!f) throw BadRequest(error);
    return std::move(*f);
}

void CheckText(const std::string& name, const std::string& value, size_t maxChars, bool allowNewlines) {
    if (!IsValidUtf8(value)) throw BadRequest(name + " is not valid UTF-8");
    for (unsigned char c : value) {
        // Testing single bytes is enough: in valid UTF-8 each byte of a longer character is 0x80
        // or above.
        bool control = c < 0x20 || c == 0x7F;
        if (control && !(allowNewlines && (c == '\n' || c == '\r' || c == '\t')))
            throw BadRequest(name + " holds a control character");
    }
    // Counts characters, not bytes: "é" takes two bytes but counts as 1.
    if (Utf8Length(value) > maxChars) throw BadRequest(name + " is too long");
}

// An absent field gives none, a present but empty one gives an empty text.
std::optional<std::string> OptionalText(const Form& f, const std::string& name, size_t maxChars,
                                        bool allowNewlines) {
    const std::string* v = f.Get(name);
    if (!v) return std::nullopt;
    CheckText(name, *v, maxChars, allowNewlines);
    return *v;
}

std::string RequireText(const Form& f, const std::string& name, size_t maxChars, bool allowNewlines) {
    auto v = OptionalText(f, name, maxChars, allowNewlines);
    // Blanks alone count as missing, but the value is returned untrimmed: " a " comes back with
    // its spaces.
    if (!v || Trim(*v).empty()) throw BadRequest(name + " is missing");
    return *v;
}

int64_t RequireInt(const Form& f, const std::string& name) {
    const std::string* v = f.Get(name);
    if (!v) throw BadRequest(name + " is missing");
    auto n = ParseInt(Trim(*v));
    if (!n) throw BadRequest(name + " is not an integer");
    return *n;
}

// Zero is refused along with negative numbers.
int64_t RequireUserId(const std::string& text) {
    auto n = ParseInt(text);
    if (!n || *n <= 0) throw BadRequest("User id must be a positive integer");
    return *n;
}

}  // namespace rv::server
