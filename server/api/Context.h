// What every endpoint group shares: configuration, storage, clock, presence, sessions, mail, rate limits,
// and the helpers that read and check request fields.
#pragma once

#include <array>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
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

// Achievement counts, read by every heartbeat; a few seconds old at most.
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

    // The session behind a bearer token (cached), or none.
    std::optional<SessionInfo> LookupToken(const std::string& token, std::string* hashOut = nullptr);
    // The cached session behind a token, without asking the database.
    std::optional<SessionInfo> CachedToken(const std::string& token) const;
    // The active session of the request; throws 401 without one.
    Caller RequireCaller(const Request& req);
    // Throws 403 when `userIdText` names anyone but the caller.
    void RequireSelf(const Caller& caller, const std::string& userIdText) const;
    std::array<int64_t, kAchievementCount> AchievementCounts(int64_t userId);
    std::string PictureUrl(int64_t userId, const std::string& version) const;
    // Opens a session for the user on `deviceId` and returns its token. The user's older sessions (and any
    // other account's on that device) end, and so do their realtime and chat connections.
    std::string OpenSession(int64_t userId, const std::string& deviceId);
};

std::string BearerTokenOf(const Request& req);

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
