// The rate-the-app prompt of the desktop build (screen resource "RateUs"): asks the player to rate the
// game; "RateNow" opens the game's store page in the browser, "Later" and the back key close it.
// Main thread only.
#pragma once

#include "platform/ui/Screen.h"

namespace rv {

class RateUsUI : public Screen<RateUsUI> {
public:
    static constexpr const char* Resource = "RateUs";
    RateUsUI() { registersForBack = true; }

    void OnButtonPressed(const std::string& buttonName) override;
    void OnBackButtonPressed() override { Close(); }
};

}  // namespace rv
