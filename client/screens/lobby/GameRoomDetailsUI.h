// One table of the lobby list (screen resource "GameRoom"): its four seats drawn by type and key, refreshed
// every 5 s while the entry exists (an empty, full or closed table leaves the list), and the touch on a
// seat: a seated player's profile, the password box of a password seat, or a join. Main thread only.
#pragma once

#include <array>
#include <string>

#include "online/RoomData.h"
#include "platform/Task.h"
#include "platform/ui/Screen.h"
#include "services/ApiReply.h"

namespace rv {

class Label;
class Image;

class GameRoomDetailsUI : public ScreenBase {
public:
    static constexpr double RefreshSeconds = 5;

    std::string roomID;
    bool isLeague = false;
    std::array<SlotData, 4> roomData;
    std::array<std::string, 4> slotType;
    std::array<std::string, 4> Key;
    std::array<std::string, 4> tempUrl = {"0", "0", "0", "0"};
    int ongoingStatus = 0;
    int joinedMembersCount = 0;

    // Fills the entry from a table record of the list and starts its refresh.
    void SetData(const RoomData& rd);
    // The table's number in the list (Practice tables) or its League marker.
    void SetTableNumber(int number, bool league);
    void SetSeatsInfo(int free);
    void OnButtonPressed(const std::string& buttonName) override;
    // Joins that seat of this table (also the password box's callback).
    void SetRoomDetails(int slotID);
    // The rematch's join of seat `slotId` of table `roomId` with the seat key `password`, retried.
    static void SetRoomDetails(int slotId, const std::string& roomId, bool league,
                               const std::string& password);

private:
    Task Refresh();
    Task LoadPicture(int seat, std::string url, bool social);
    void ApplyStatus(const Api::Json& data);
    void DrawFree(int seat, bool invitedShown);
    void DrawPlayer(int seat, SpritePtr picture);
    void ShowLimit(int seat);
    struct SeatWidgets {
        Label* name = nullptr;
        Image* picture = nullptr;
        Image* state = nullptr;
        GameObject* loading = nullptr;
        GameObject* chair = nullptr;
        GameObject* lock = nullptr;
        GameObject* limit = nullptr;
        Label* limitText = nullptr;
    };
    SeatWidgets Seat(int s) const;
    TaskHandle refresh_;
};

}  // namespace rv
