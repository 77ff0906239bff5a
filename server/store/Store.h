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

// A note that sessions of `userId` (and, with `deviceId`, any other account's session on that device) ended.
struct SessionEndRecord {
    int64_t seq = 0;
    int64_t userId = 0;
    std::string deviceId;
};

class Store {
public:
    Store(std::unique_ptr<Database> db, size_t poolSize);
    ~Store();

    Dialect dialect() const;
    // Applies the schema migrations that this database has not seen yet.
    void Migrate();
    int SchemaVersion();
    bool Ping();

    // Accounts.
    CreateResult CreateAccount(const std::string& username, const std::string& email,
                               const std::string& passwordHash, int64_t nowMs, int64_t& idOut);
    std::optional<UserRecord> UserById(int64_t id);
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
    // other account's session on this device ends too.
    void StartSession(int64_t userId, const std::string& deviceId, const std::string& tokenHash,
                      int64_t nowMs);
    std::optional<SessionInfo> LookupSession(const std::string& tokenHash);
    // Ends the session, unbinds the device, and stores a one-time deletion grant.
    void SignOut(int64_t userId, const std::string& tokenHash, const std::string& deviceId,
                 const std::string& grantHash, int64_t nowMs, int64_t grantExpiresMs);
    std::optional<int64_t> ConsumeDeleteGrant(const std::string& grantHash, int64_t nowMs);
    void PurgeExpired(int64_t nowMs);
    // Session ends, for the nodes that watch them (SessionEnds); numbered in the order written.
    int64_t AddSessionEnd(int64_t userId, const std::string& deviceId, int64_t nowMs);
    std::vector<SessionEndRecord> SessionEndsAfter(int64_t seq);
    int64_t LastSessionEnd();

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

    // Password resets.
    void CreateReset(const std::string& tokenHash, int64_t userId, int64_t nowMs, int64_t expiresMs);
    std::optional<int64_t> PeekReset(const std::string& tokenHash, int64_t nowMs);
    // Marks the link used, sets the new password and ends every session of the account, at once.
    std::optional<int64_t> CompleteReset(const std::string& tokenHash, const std::string& passwordHash,
                                         int64_t nowMs);

private:
    std::unique_ptr<Database> db_;
    std::unique_ptr<ConnectionPool> pool_;
};

}  // namespace rv::server
