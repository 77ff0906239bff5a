// The quit confirmation (screen resource "QuitGamePopUp"), opened by the back key on the sign-in screen and
// on the main menu: "Yes" ends the application, "No" and the back key close the popup. Main thread only.
#pragma once

#include "platform/ui/Screen.h"

namespace rv {

class QuitGamePopUpUI : public Screen<QuitGamePopUpUI> {
public:
    static constexpr const char* Resource = "QuitGamePopUp";
    QuitGamePopUpUI() { registersForBack = true; }

    void OnButtonPressed(const std::string& buttonName) override;
    void OnBackButtonPressed() override { Close(); }
};

}  // namespace rv
