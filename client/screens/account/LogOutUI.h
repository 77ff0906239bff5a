// The sign-out confirmation (screen resource "LogOutPopUp"), opened by the main menu. The back key does
// nothing here. Main thread only.
#pragma once

#include "platform/ui/Screen.h"

namespace rv {

class LogOutUI : public Screen<LogOutUI> {
public:
    static constexpr const char* Resource = "LogOutPopUp";
    LogOutUI() { registersForBack = true; }

    void OnButtonPressed(const std::string& buttonName) override;
    void OnBackButtonPressed() override {}
};

}  // namespace rv
