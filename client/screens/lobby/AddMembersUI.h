// The table set-up (screen resource "AddMembers"): the host's seat and the three other seats, each set up
// as a public seat (optionally limited by games played), a password seat or a seat for an invited friend.
// When the three are set up (or the server says the table needs no more), the waiting table opens.
// Main thread only.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/Task.h"
#include "platform/ui/Graphic.h"
#include "platform/ui/Screen.h"

namespace rv {

class Label;
class Image;
class InputField;

// A friend picked on the invite screen: the name and the picture, which may arrive later.
struct InvitedFriend {
    std::string name;
    SpritePtr picture;
};
using InvitedFriendPtr = std::shared_ptr<InvitedFriend>;

// One seat's player box: the seat type, the name, the picture and the "waiting for the player" label.
class InvitedPlayerDetailsUI : public Component {
public:
    Label* slotTypeText = nullptr;
    Label* playerName = nullptr;
    Image* playerImage = nullptr;
    GameObject* Waitinglabel = nullptr;
    void Awake() override;
};

// The set-up choices of seats 1 to 3. The seat number is the position of its seat widget (the parent)
// among its siblings.
class AddMemberToTableUI : public ScreenBase {
public:
    // Seats still to set up.
    static inline int SlotsLeft = 3;

    bool isSlotCreated = false;
    GameObject* MenuPopup = nullptr;
    GameObject* SetLimitPopUp = nullptr;
    GameObject* SetPasswordPopUp = nullptr;
    InputField* passwordField = nullptr;

    void Awake() override;
    void OnEnable() override;
    int SeatNumber() const;
    void OnButtonPressed(const std::string& buttonName) override;
    // Sets this seat up for an invited user (the invite screen calls it with the friend's list element).
    void SendInvitation(const std::string& friendID, const std::string& type, InvitedFriendPtr element,
                        std::function<void(bool)> fun = {});
    // Marks the seat set up and hides its choices.
    void MarkSetUp();

private:
    void CreateSeat(const std::string& key, const std::string& type);
};

class AddMembersUI : public Screen<AddMembersUI> {
public:
    static constexpr const char* Resource = "AddMembers";
    AddMembersUI() { registersForBack = true; }

    std::vector<GameObject*> Slots;
    std::vector<GameObject*> IDs;
    std::vector<GameObject*> Stars;
    Label* HeaderText = nullptr;

    void Awake() override;
    void OnEnable() override;
    // Seat 0 shows the host; the current table's seat 0 becomes the user.
    void SetPlayerDetais();
    // Sets up seat `slotID` on the server; `fun` (may be empty) receives true on success.
    void CallCreateSlot(const std::string& Key, const std::string& Type, InvitedFriendPtr element, int slotID,
                        std::function<void(bool)> fun = {});
    void OnButtonPressed(const std::string& buttonName) override;
    void OnBackButtonPressed() override;

private:
    Task CreateSlot(std::string key, std::string type, InvitedFriendPtr element, int slotID,
                    std::function<void(bool)> fun);
    void ShowSetUpSeat(int slotID, const std::string& type, const InvitedFriendPtr& element);
    Task WaitForPicture(InvitedFriendPtr element, int slotID);
    void ToWaitingTable();
    InvitedPlayerDetailsUI* Details(int slot) const;
    TaskHandle pictureWait_;
};

}  // namespace rv
