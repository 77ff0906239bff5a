// The online lobby (screen resource "CreateOrJoinTable"): the list of open tables (GetRoomListUI, one entry
// per table), the search, the create-table popup (Practice or League), the password box of password seats,
// and the requests that create a table and join a seat. Refreshes the list every 19 s while shown, and a
// second after it shows offers a gold-card reward period when none runs.
// Main thread only.
#pragma once

#include <functional>
#include <string>

#include "platform/Task.h"
#include "platform/ui/Screen.h"

namespace rv {

class InputField;
class GetRoomListUI;

class CreateOrJoinTable : public Screen<CreateOrJoinTable> {
public:
    static constexpr const char* Resource = "CreateOrJoinTable";
    static constexpr double RefreshSeconds = 19;
    // How long after the lobby shows it offers a gold-card reward period.
    static constexpr double OfferDelaySeconds = 1;
    CreateOrJoinTable() { registersForBack = true; }

    InputField* searchField = nullptr;
    GameObject* PopUp = nullptr;
    // Run by the password box's "Sumbit" with submitPassowrdVar; set by the entry that asked.
    std::function<void(int)> SubmitPassword;
    int submitPassowrdVar = 0;
    // Attempts of the current join.
    int tries = 0;

    static CreateOrJoinTable* ShowUI();
    GetRoomListUI* roomList() const { return roomList_; }
    // The password box's text (the entry that asked for it reads it).
    std::string TypedPassword() const;

    void Awake() override;
    void OnEnable() override;
    void OnDisable() override;
    void OnButtonPressed(const std::string& buttonName) override;
    void OnBackButtonPressed() override { GotoMainMenu(); }
    void OnInputEndEdit(const std::string& fieldName, const std::string& text) override;

    // Creates a table; `league` is its league flag.
    void CallCreateRoomEvent(bool league, bool showAddMemberScene, bool stopGetInvite);
    Task CreateRoom(bool league, bool showAddMemberScene, bool stopGetInvite);
    // Joins seat `slotID` of table `roomID`; `retry`: up to three attempts, 1 s apart. `password` goes with
    // the request for the server to check (private seats).
    void CallJoinRoom(std::string roomID, int slotID, bool retry, std::string password = {});
    void GotoMainMenu();

private:
    Task JoinRoom(std::string roomID, int slotID, bool retry, std::string password);
    Task AutoRefresh();
    Task OfferRewardPeriod();
    void Search();

    GetRoomListUI* roomList_ = nullptr;
    TaskHandle refresh_;
    TaskHandle offer_;
};

}  // namespace rv
