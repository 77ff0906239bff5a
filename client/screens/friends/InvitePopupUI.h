// The invitation popup (screen resource "InvitationPopUp"): who invites the user to a table; "Ok" accepts,
// "Cancel" and the back key decline. The answer goes to BackTo. Main thread only.
#pragma once

#include <functional>
#include <string>

#include "platform/ui/Screen.h"

namespace rv {

class Label;

class InvitePopupUI : public Screen<InvitePopupUI> {
public:
    static constexpr const char* Resource = "InvitationPopUp";
    InvitePopupUI() { registersForBack = true; }

    // Receives the table, the seat and the answer ("1" accept, "0" decline).
    static inline std::function<void(const std::string& roomId, const std::string& slotId,
                                     const std::string& status)>
        BackTo;

    Label* message = nullptr;
    std::string roomID, slotID;

    static InvitePopupUI* ShowUI() { return Screen<InvitePopupUI>::ShowUI(); }
    void SetDetails(const std::string& roomId, const std::string& slotId, const std::string& hostName);

    void Awake() override;
    void OnButtonPressed(const std::string& buttonName) override;
    void OnBackButtonPressed() override { Answer("0"); }

private:
    void Answer(const std::string& status);
};

}  // namespace rv
