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
#include "server/store/FriendStore.h"
#include "server/store/Statistics.h"

namespace rv::server {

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
    CountList counts{};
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

// One seat of a table. A free seat has userId 0; its user fields are then empty.
struct SeatRecord {
    int slotId = 0;
    std::string type;      // "" (the host's seat), "public", "private", "invite"
    int64_t minGames = 0;  // "public": finished games needed
    bool hasPassword = false;
    int64_t invitedUser = 0;  // "invite": the only user who may take it
    int64_t userId = 0;
    bool ready = false;
    int64_t joinedAt = 0;
    // The seated user (or, on a free "invite" seat, the invited one).
    std::string userName;
    std::string fbId;
    int pictureIndex = 0;
    std::optional<std::string> pictureVersion;
    int64_t gamesStarted = 0;
    int64_t gamesFinished = 0;
};

struct TableRecord {
    int64_t id = 0;
    bool league = false;
    bool ongoing = false;
    bool started = false;  // a game has begun here at least once
    std::optional<std::string> photonId;
    std::optional<std::string> region;
    int64_t createdAt = 0;
    std::vector<SeatRecord> seats;  // the seats set up so far, by seat number

    const SeatRecord* Seat(int slot) const;
    int Seated() const;
};

// What a seat change did to the tables' realtime rooms: the bound rooms whose seated users changed (or
// that went away with their table), for the room service to re-read.
struct SeatChange {
    std::vector<std::string> rooms;
};

enum class SeatError {
    None,
    NoTable,
    NoSeat,
    NotHost,
    SlotLimitReached,
    SlotTaken,
    NotEnoughGames,
    WrongPassword,
    NotInvited,
    NotSeated,
    NotReady,
    Blocked,
};

struct SeatResult {
    SeatError error = SeatError::None;
    int64_t tableId = 0;
    SeatChange change;
};
// One row of a table's chat history: "C" a text, "E" an emoji ("~" and its number).
struct ChatRow {
    int64_t id = 0;
    int64_t userId = 0;
    std::string type;
    std::string message;
    int64_t createdAt = 0;
};

// A new account reached through an identity provider instead of a password.
struct LinkedAccount {
    std::string username;
    std::string email;  // empty = none given
    std::string name;
    std::string fbId;          // the social network's user id, or empty
    std::string appleSubject;  // the Apple user id, or empty
};
enum class LinkResult { Created, NameTaken, EmailTaken, LinkTaken };

// What asking for a reward period came to: a new period, the one already running, or none while the
// cool-down after the last one lasts. Times in ms since the epoch.
struct RewardPeriod {
    enum class Outcome { Started, Running, CoolingDown, NoUser };
    Outcome outcome = Outcome::NoUser;
    int64_t untilMs = 0;
    int64_t nextStartMs = 0;  // the earliest start of the next period
};

// The deal a seated user plays now: the running table and the deal's number there (0 for its first).
struct RunningDeal {
    int64_t tableId = 0;
    int64_t deal = 0;
};

// One analytics event as the server keeps it; `day` is its UTC date, "YYYY-MM-DD".
struct EventRecord {
    std::string service;  // "design" or "custom"
    std::string name;
    double value = 0;
    std::string day;
    int64_t atMs = 0;
};

struct EventCount {
    std::string day;
    std::string name;
    std::string service;
    int64_t count = 0;
};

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

    // Statistics and achievement counts (the rules are in server/store/Statistics.h). The caller makes
    // sure that one game or one deal is recorded once.
    // A finished game, for each of its players at once (players whose account is gone are skipped).
    void RecordGame(const std::vector<std::pair<int64_t, GameResult>>& players);
    void RecordDeal(const DealReport& report);
    // The leaderboards, best first, without players who hide their statistics or are disabled.
    std::vector<LeaderboardEntry> TopByExperience(int64_t limit);
    std::vector<LeaderboardEntry> TopByWinPercent(int64_t limit);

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

    // Tables and seats. Every change runs in one write transaction that also removes the user from any other
    // seat (one seat per user) and keeps the room bindings of the changed tables in step.
    SeatResult CreateTable(int64_t hostId, bool league, int64_t nowMs);
    // Sets up seat `slot` (1..3) of the host's table; `passwordHash` only for "private".
    // An "invite" seat also puts an invitation in the invited user's inbox.
    SeatResult DefineSeat(int64_t tableId, int64_t hostId, int slot, const std::string& type,
                          int64_t minGames, const std::string& passwordHash, int64_t invitedUser,
                          int64_t nowMs);
    // Seats `userId` at `slot`. `passwordOk` says whether the caller checked the seat's password (a seat
    // that has one is refused without). Nobody joins a table where someone seated has blocked them.
    SeatResult JoinSeat(int64_t tableId, int slot, int64_t userId, bool passwordOk, int64_t nowMs);
    // Seats the user at a free public seat (idle tables first, the fullest first), never at `excludeTable`;
    // with none free, opens a Practice table with the user as host and three open seats.
    SeatResult QuickJoin(int64_t userId, int64_t excludeTable, int64_t nowMs);
    // Frees the user's seat at `tableId` (0 = wherever the user sits). A table left empty is closed, and so
    // is a table whose host leaves before its first game.
    SeatResult Leave(int64_t userId, int64_t tableId);
    bool SetReady(int64_t userId);
    // Names the table's realtime room (once; later calls return the same name) when its four seats are
    // held and ready, starts its game and binds the room to the seated users.
    SeatResult AssignRoom(int64_t tableId, int64_t hostId, const std::string& newRoom,
                          const std::string& region, int64_t nowMs);
    std::optional<TableRecord> Table(int64_t tableId);
    // The password hash of a seat, when it has one.
    std::optional<std::string> SeatPassword(int64_t tableId, int slot);
    // Tables with four seats set up, a free seat and someone seated: newest first.
    std::vector<TableRecord> OpenTables(int64_t limit);
    int64_t OngoingTables();
    // The table the user is seated at, or 0.
    int64_t TableOf(int64_t userId);
    struct SeatedUser {
        int64_t tableId;
        int64_t userId;
        int64_t joinedAt;
        int64_t lastSeenAt;
    };
    std::vector<SeatedUser> SeatedUsers();
    // Closes tables that nobody sits at (their last user's account was deleted).
    SeatChange CloseEmptyTables();

    // The realtime room bindings: room name -> table and its seated users.
    struct BindingRow {
        std::string room;
        int64_t tableId = 0;
        std::vector<int64_t> users;
    };
    std::vector<BindingRow> Bindings();
    std::optional<BindingRow> Binding(const std::string& room);
    void PutBinding(const BindingRow& row);
    void DeleteBinding(const std::string& room);
    // The table chat's history (ChatStore.cpp). A new row is stored with its table's rows cut to the
    // newest `keepRows` and to those written at `oldestMs` or later, in one transaction.
    void AddChatRow(int64_t tableId, const ChatRow& row, int64_t keepRows, int64_t oldestMs);
    // Oldest first.
    std::vector<ChatRow> ChatHistory(int64_t tableId);
    // Drops every row written before `oldestMs` (tables where nobody writes any more); how many went.
    int64_t PurgeChatHistory(int64_t oldestMs);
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

    // Friends, the blacklist, reports, the user search and invitations (FriendStore.cpp).
    // Adds `friendId` to the user's list (one direction); `maxFriends` caps the list.
    FriendResult AddFriend(int64_t userId, int64_t friendId, int64_t maxFriends, int64_t nowMs);
    bool RemoveFriend(int64_t userId, int64_t friendId);
    // The user's friends, by user name; disabled accounts are left out.
    std::vector<UserCard> Friends(int64_t userId);
    // Whether `userId` has blocked `otherId`; and whether either has blocked the other.
    bool HasBlocked(int64_t userId, int64_t otherId);
    bool BlockedEitherWay(int64_t a, int64_t b);
    // Blocking also ends the friendship both ways.
    void Block(int64_t userId, int64_t otherId, int64_t nowMs);
    void Unblock(int64_t userId, int64_t otherId);
    // Users whose user-name key begins with `keyPrefix` (by name), or with an empty prefix the users seen
    // most recently; never the searcher, disabled accounts, or users who have blocked the searcher.
    std::vector<UserCard> SearchUsers(int64_t searcherId, const std::string& keyPrefix, int64_t limit);
    void AddReport(int64_t reporterId, int64_t reportedId, int reason, int64_t nowMs);
    int64_t ReportsSince(int64_t reporterId, int64_t sinceMs);
    // Newest first.
    std::vector<ReportRecord> ListReports(int64_t limit, int64_t offset);
    // Invitations made by the host since then, whatever became of them.
    int64_t InvitationsSince(int64_t hostId, int64_t sinceMs);
    // The user's oldest invitation that is still open: not answered, its seat still kept for the user, its
    // host still at the table, and no block between the two.
    std::optional<InvitationRecord> OpenInvitation(int64_t userId);
    // Answers the open invitation to that seat once. Accepting seats the user as a join does; declining
    // turns the seat into an open public one. NotInvited when no such invitation is open.
    SeatResult AnswerInvitation(int64_t userId, int64_t tableId, int slot, bool accept, int64_t nowMs);

    // The reward period and the gold cards won in deals (RewardsStore.cpp).
    RewardPeriod StartRewardPeriod(int64_t userId, int64_t nowMs, int64_t lengthMs, int64_t cooldownMs);
    // Adds one to the user's count of `card`, once per deal of a table: false (nothing changes) when this
    // deal already gave the user a card.
    bool AddGoldCard(int64_t userId, int64_t tableId, int64_t deal, const std::string& card, int64_t nowMs);
    // The deal the user plays: the table where the user is seated while its game runs, numbered by the deals
    // reported from that table so far. None away from a running table.
    std::optional<RunningDeal> RunningDealOf(int64_t userId);
    // A deal of the running table where `userId` is seated was reported: its next deal has begun.
    void CountReportedDeal(int64_t userId);
    // Analytics events, in one transaction.
    void AddEvents(int64_t userId, const std::vector<EventRecord>& events, int64_t nowMs);
    // Events per day, name and service from `fromDay` on, oldest day first.
    std::vector<EventCount> EventCounts(const std::string& fromDay);

private:
    std::unique_ptr<Database> db_;
    std::unique_ptr<ConnectionPool> pool_;
};

}  // namespace rv::server
