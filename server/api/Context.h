// What every endpoint group shares: configuration, storage, clock, presence, sessions, mail, rate limits,
// and the helpers that read and check request fields.
#pragma once

#include <array>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "server/Config.h"
#include "server/Mailer.h"
#include "server/Presence.h"
#include "server/auth/RateLimiter.h"
#include "server/auth/SessionCache.h"
#include "server/auth/SessionEnds.h"
#include "server/http/Forms.h"
#include "server/http/Message.h"
#include "server/store/Store.h"
#include "server/util/Clock.h"

namespace rv::server {

// The signed-in user a request acts for, taken from its session token.
struct Caller {
    int64_t userId = 0;
    std::string tokenHash;
    SessionInfo session;
};

// Achievement counts, read by every heartbeat. This node's changes drop a user's entry at once, other nodes'
// arrive through the store's change feed.
class CountsCache {
public:
    explicit CountsCache(int64_t ttlMs) : ttlMs_(ttlMs) {}
    std::optional<std::array<int64_t, kAchievementCount>> Get(int64_t userId, int64_t nowMs);
    void Put(int64_t userId, const std::array<int64_t, kAchievementCount>& counts, int64_t nowMs);
    void Drop(int64_t userId);

private:
    struct Item {
        std::array<int64_t, kAchievementCount> counts;
        int64_t expiresMs;
    };
    static constexpr size_t kShards = 32;
    struct Shard {
        std::mutex mutex;
        std::unordered_map<int64_t, Item> items;
    };
    int64_t ttlMs_;
    std::array<Shard, kShards> shards_;
};

struct ApiContext {
    ApiContext(const ServerConfig& config, Store& store, const Clock& clock, Mailer& mailer,
               std::string publicUrl);

    const ServerConfig& config;
    Store& store;
    const Clock& clock;
    Mailer& mailer;
    std::string publicUrl;
    Presence presence;
    SessionCache sessions;
    CountsCache counts;
    SignInThrottle signIns;
    RateLimiter signUpsByIp;
    RateLimiter nameChecksByIp;
    RateLimiter reminderByEmail;
    RateLimiter reminderByIp;
    RateLimiter feedbackByIp;
    RateLimiter eventsByUser;
    // An Argon2id hash of nothing anyone knows, checked against when a sign-in names no account, so that
    // an unknown name costs the same time as a known one.
    std::string unknownUserHash;
    SessionEnds sessionEnds{store};
    // Set by the tables group once it exists: whether the server has ended the table a heartbeat names.
    std::function<bool(int64_t userId, const std::string& roomId)> tableTerminated;
    // Set by the tables group once it exists: which game of the table `roomId` the user is starting (a
    // rematch is a new one), or none when the user holds no seat there. Without it every table has one game.
    std::function<std::optional<std::string>(int64_t userId, const std::string& roomId)> tableGame;
    // Set by the table service (Store::RunningDealOf): the deal of the running table where the user is
    // seated, or none. Without it no gold card is won.
    std::function<std::optional<RunningDeal>(int64_t userId)> runningDeal;

    int64_t Now() const { return clock.NowMs(); }

    // The session behind a bearer token (cached), or none; `hashOut` gets the token's stored form.
    std::shared_ptr<const SessionInfo> LookupToken(std::string_view token, std::string* hashOut = nullptr);
    // The cached session behind a token, without asking the database.
    std::shared_ptr<const SessionInfo> CachedToken(std::string_view token) const;
    // Opens a session for the user on `deviceId` and returns its token. The sessions it ends (the user's
    // others, other accounts' on this device) leave the cache at once, and their connections close.
    std::string OpenSession(int64_t userId, const std::string& deviceId);
    // Forgets what is cached of the users' sessions (their sessions ended here or on another node).
    void SessionsChanged(const std::vector<int64_t>& userIds);
    // The active session of the request; throws 401 without one.
    Caller RequireCaller(const Request& req);
    // Throws 403 when `userIdText` names anyone but the caller.
    void RequireSelf(const Caller& caller, const std::string& userIdText) const;
    std::array<int64_t, kAchievementCount> AchievementCounts(int64_t userId);
    std::string PictureUrl(int64_t userId, const std::string& version) const;
};

// The token of "Authorization: Bearer <token>", or "". A view into the request.
std::string_view BearerTokenOf(const Request& req);

// The longest values of the fields that several endpoint groups read, in characters.
inline constexpr size_t kMaxDeviceId = 200;
inline constexpr size_t kMaxName = 64;  // a user's display name

// Request fields. Text is checked to be UTF-8 without control characters and at most `maxChars` long.
Form QueryOf(const Request& req);
Form FormOf(const Request& req);
std::string RequireText(const Form& f, const std::string& name, size_t maxChars, bool allowNewlines = false);
std::optional<std::string> OptionalText(const Form& f, const std::string& name, size_t maxChars,
                                        bool allowNewlines = false);
int64_t RequireInt(const Form& f, const std::string& name);
int64_t RequireUserId(const std::string& text);
// Checks a text value on its own (path segments, fields read elsewhere).
void CheckText(const std::string& name, const std::string& value, size_t maxChars, bool allowNewlines);

}  // namespace rv::server
