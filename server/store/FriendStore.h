// The records and statements of friends, the blacklist, abuse reports, the user search and table
// invitations, prepared with the rest of the store's (the Store methods are in FriendStore.cpp).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "server/store/Database.h"

namespace rv::server {

// Another user as the friend list and the user search show them: never an e-mail address.
struct UserCard {
    int64_t id = 0;
    std::string username;
    std::string fbId;  // empty = none
    int pictureIndex = 0;
    std::optional<std::string> pictureVersion;
    std::optional<int64_t> lastSeenAt;
};

enum class FriendResult { Added, Already, NoUser, Self, Full, Blocked };

struct ReportRecord {
    int64_t id = 0;
    int64_t createdAt = 0;
    int64_t reportedId = 0;
    std::string reportedName;
    bool reportedDisabled = false;
    int64_t reporterId = 0;  // 0 = the reporter's account is gone
    std::string reporterName;
    int reason = 0;
    int64_t reportsAgainst = 0;  // every stored report on the reported user
};

// An invitation still open: its table and seat, and the host who made it.
struct InvitationRecord {
    int64_t tableId = 0;
    int slotId = 0;
    int64_t hostId = 0;
    std::string hostName;
};

std::vector<Statement> FriendStatements(Dialect dialect);
// Drops invitations that were answered, or whose table has closed, a day after they were made.
void PurgeInvitations(Connection& c, int64_t nowMs);

}  // namespace rv::server
