// The account-deletion confirmation (screen resource "DeleteUserPopUp"), opened by the own profile screen:
// signs out first and deletes the account only when that worked. Main thread only.
#pragma once

#include <string>

#include "platform/ui/Screen.h"

namespace rv {

class DeleteUserPopup : public Screen<DeleteUserPopup> {
public:
    static constexpr const char* Resource = "DeleteUserPopUp";
    DeleteUserPopup() { registersForBack = true; }

    // The id of the account being deleted.
    std::string userId;

    void OnButtonPressed(const std::string& buttonName) override;
    void OnBackButtonPressed() override;

private:
    void SignedOut(bool success);
    void Deleted(bool success);
};

}  // namespace rv
