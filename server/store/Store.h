// The server's data: accounts, sessions, profiles, pictures, achievements, password resets.
// Every method runs prepared statements on a pooled connection; safe to call from any request thread.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "server/store/Database.h"

namespace rv::server {

constexpr int kAchievementCount = 11;
constexpr int kHomeRunIndex = 9;
constexpr int kForcerIndex = 10;

struct UserRecord {
    int64_t id = 0;
    std::string username;
    std::string email;
    std::string passwordHash;
    std::string name;
    std::string bio;
    int pictureIndex = 0;
    std::string fbId;  // empty = none
    bool disabled = false;
    bool statsVisible = true;
    std::optional<std::string> deviceId;  // the bound device; none = signed out
    std::optional<int64_t> transferredAt;
    std::optional<int64_t> rewardUntil;
    std::optional<int64_t> lastSeenAt;
    int64_t createdAt = 0;
};

struct StatsRecord {
    int64_t gamesStarted = 0;
    int64_t gamesFinished = 0;
    int64_t won = 0;
    int64_t lost = 0;
    double xp = 0;
};

struct ProfileRecord {
    UserRecord user;
    StatsRecord stats;
    std::optional<std::string> pictureVersion;  // set when an uploaded picture exists
};

struct AchievementRecord {
    std::string levels;  // what the device uploaded last; "" for a new account
    std::array<int64_t, kAchievementCount> counts{};
};

struct SessionInfo {
    int64_t userId = 0;
    std::string kind;  // "session" or "delete"
    std::string deviceId;
    std::optional<std::string> revoked;
    std::optional<int64_t> expiresAt;
    std::optional<std::string> boundDevice;  // the account's device right now
    bool disabled = false;
};

enum class CreateResult { Created, NameTaken, EmailTaken };

// A new account reached through an identity provider instead of a password.
struct LinkedAccount {
    std::string username;
    std::string email;  // empty = none given
    std::string name;
    std::string fbId;          // the social network's user id, or empty
    std::string appleSubject;  // the Apple user id, or empty
};
enum class LinkResult { Created, NameTaken, EmailTaken, LinkTaken };

class Store {
public:
    Store(std::unique_ptr<Database> db, size_t poolSize);
    ~Store();

    Dialect dialect() const;
    // Applies the schema migrations that this database has not seen yet (up to `upTo`: tests that start from
    // an older schema).
    void Migrate(int upTo = 1 << 30);
    int SchemaVersion();
    bool Ping();

    // Accounts.
    CreateResult CreateAccount(const std::string& username, const std::string& email,
                               const std::string& passwordHash, int64_t nowMs, int64_t& idOut);
    std::optional<UserRecord> UserById(int64_t id);
    // By the name's key (UserNameKey): any spelling that folds to it finds the account.
    std::optional<UserRecord> UserByName(const std::string& username);
    std::optional<UserRecord> UserByEmail(const std::string& email);
    bool UsernameTaken(const std::string& username);
    bool DeleteUser(int64_t id);
    void SetPassword(int64_t id, const std::string& passwordHash);
    // Disabling also ends every session of the account.
    bool SetDisabled(int64_t id, bool disabled, int64_t nowMs);
    void SetTransferred(int64_t id, int64_t nowMs);
    std::vector<UserRecord> ListUsers(int64_t limit, int64_t offset);

    // Sessions. Tokens are stored only as hashes.
    // Binds the account to `deviceId` and opens a session for it. Earlier sessions of the account end:
    // those of other devices as "takeover" (their heartbeat then reports the sign-in elsewhere), and any
    // other account's session on this device ends too. Returns the other accounts whose session or device
    // binding this changed.
    std::vector<int64_t> StartSession(int64_t userId, const std::string& deviceId,
                                      const std::string& tokenHash, int64_t nowMs);
    // The accounts with a session that ended at `sinceMs` or later, on whichever node or tool ended it.
    std::vector<int64_t> SessionsEndedSince(int64_t sinceMs);
    std::optional<SessionInfo> LookupSession(const std::string& tokenHash);
    // Ends the session, unbinds the device, and stores a one-time deletion grant.
    void SignOut(int64_t userId, const std::string& tokenHash, const std::string& deviceId,
                 const std::string& grantHash, int64_t nowMs, int64_t grantExpiresMs);
    std::optional<int64_t> ConsumeDeleteGrant(const std::string& grantHash, int64_t nowMs);
    void PurgeExpired(int64_t nowMs);

    // Profiles.
    std::optional<ProfileRecord> Profile(int64_t id);
    void UpdateProfile(int64_t id, const std::string& name, const std::string& bio, int pictureIndex);
    void SetPicture(int64_t id, const std::string& version, const std::string& jpeg, int64_t nowMs);
    std::optional<std::string> Picture(int64_t id, const std::string& version);
    void SetStatsVisible(int64_t id, bool visible);
    std::vector<std::pair<std::string, int64_t>> Collectibles(int64_t id);
    void FlushLastSeen(const std::vector<std::pair<int64_t, int64_t>>& userAndMs);

    // Achievements.
    AchievementRecord Achievements(int64_t id);
    void SetAchievementLevels(int64_t id, const std::string& levels);
    // Only the two counts that the device raises itself.
    bool AddAchievementCount(int64_t id, int index);

    // Games. A game start counts once per user, table and game of that table: a reloaded scene sends it
    // again. False when it was counted before.
    bool RecordGameStart(int64_t userId, const std::string& roomId, const std::string& game, int64_t nowMs);
    // The end of an offline game; online statistics stay as they are.
    void RecordOfflineGame(int64_t userId);
    int64_t OfflineGames(int64_t userId);

    // Password resets.
    void CreateReset(const std::string& tokenHash, int64_t userId, int64_t nowMs, int64_t expiresMs);
    std::optional<int64_t> PeekReset(const std::string& tokenHash, int64_t nowMs);
    // Marks the link used, sets the new password and ends every session of the account, at once.
    std::optional<int64_t> CompleteReset(const std::string& tokenHash, const std::string& passwordHash,
                                         int64_t nowMs);

    // Accounts linked to an identity provider (SocialStore.cpp).
    std::optional<UserRecord> UserByFbId(const std::string& fbId);
    std::optional<UserRecord> UserByAppleSubject(const std::string& subject);
    bool EmailTaken(const std::string& email);
    LinkResult CreateLinkedAccount(const LinkedAccount& account, int64_t nowMs, int64_t& idOut);
    // A token's nonce counts as used once a sign-in completed with it.
    bool NonceUsed(const std::string& issuer, const std::string& nonce);
    // False when it was used already.
    bool ConsumeNonce(const std::string& issuer, const std::string& nonce, int64_t expiresMs);
    // A new Apple user waiting for a nickname, reached through an unguessable one-time location.
    void CreateApplePending(const std::string& locationHash, const std::string& subject, int64_t nowMs,
                            int64_t expiresMs);
    // Sets the nickname once, while the location is valid; false otherwise.
    bool SetApplePendingNickname(const std::string& locationHash, const std::string& nickname, int64_t nowMs);
    // The nickname chosen for `subject` through a still valid location, if any.
    std::optional<std::string> ApplePendingNickname(const std::string& subject, int64_t nowMs);
    void DropApplePending(const std::string& subject);

private:
    std::unique_ptr<Database> db_;
    std::unique_ptr<ConnectionPool> pool_;
};

}  // namespace rv::server
