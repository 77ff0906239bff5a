// The waiting table (screen resources "WaitingTable" for a Practice table and "WaitingTableLeague" for a
// League table): the four seats, who has joined, who is online and who is ready, the own ready button, and
// leaving. The table service's status poll redraws it and starts the game. Main thread only.
#pragma once

#include <string>

#include "online/RoomData.h"
#include "platform/Task.h"
#include "platform/ui/Screen.h"

namespace rv {

class Label;
class Image;

class WaitingTableUI : public Screen<WaitingTableUI> {
public:
    static constexpr const char* Resource = "WaitingTable";
    static constexpr const char* LeagueResource = "WaitingTableLeague";
    WaitingTableUI() { registersForBack = true; }

    // Opponent profiles still being fetched.
    int ResponseLeft = 0;

    // Shows the waiting table (created from the League or the Practice resource by the current table's
    // league flag), clears its seats and closes the lobby.
    static WaitingTableUI* ShowUI();
    // One profile fetch of the redraw finished.
    static void DecreaseCounter();

    void Awake() override;
    void OnEnable() override;
    // Redraws every seat from the current table.
    void SetMemberData();
    // Another player's ready mark.
    void SetReadyStatus(SlotData& slotData, bool status);
    // `enable` true: shows the own ready button while the user is not ready; false: declares ready.
    void PlayerReadyAction(RoomData& roomData, bool enable);
    void OpenOpponentProfile(const std::string& item);
    void GoToCreateOrJoin();
    void GoToMainMenu();
    void OnButtonPressed(const std::string& buttonName) override;
    void OnBackButtonPressed() override;

private:
    struct SeatWidgets {
        Label* name = nullptr;
        Label* status = nullptr;
        Image* picture = nullptr;
        Image* state = nullptr;
        GameObject* readyButton = nullptr;
        Label* readyText = nullptr;
    };
    SeatWidgets Seat(int s) const;
    void ClearSeat(int s);
    void DrawSeat(int s);
    void DrawPicture(int s);
    void ClearAll();
    Task DeclareReady(ProfilePtr own);
    Task DrawPicturesWhenLoaded();
    TaskHandle pictures_;
};

}  // namespace rv
