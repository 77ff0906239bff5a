// The current table as the client knows it: the table record and its four seats. Plain records; the table
// service (RoomManager) fills them from the server's answers. Main thread only.
#pragma once

#include <array>
#include <memory>
#include <string>

#include "core/ProfileInfo.h"

namespace rv {

using ProfilePtr = std::shared_ptr<ProfileInfo>;

class SlotData {
public:
    // The seat number of the user who holds the seat; -1 = nobody.
    int slotId = -1;
    // The server's seat state: non-zero on every seat for the game to start; 0 or less is an open seat.
    int slotStatus = 0;
    // 0 = the seated user has not come to the table yet, 1 = present.
    int onlineStatus = 0;
    // The local user's ready mark on the waiting table.
    bool isReady = false;
    // The seated user; an empty profile for an empty seat.
    ProfilePtr profile = std::make_shared<ProfileInfo>();
    // The seat's kind as display text ("TID_Host", "TID_Public", ... looked up), or the server's own word.
    std::string slotType;
    // The seat's key as the lobby reports it.
    std::string key;
};

class RoomData {
public:
    std::string RoomID;
    std::string HostName;
    // The realtime room of this table's game; empty until the server has named one.
    std::string photonId;
    std::string RegionId = "eu";
    std::array<SlotData, 4> slots;
    // A League table (else a Practice table).
    bool isLeague = false;
};

using RoomPtr = std::shared_ptr<RoomData>;

}  // namespace rv
