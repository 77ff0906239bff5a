// The leave confirmation of the tables and of the offline game: "Ok" runs what leaving does (BackTo) and
// restarts the friend-invitation poller, "Cancel" and the back key close it. Main thread only.
#pragma once

#include <functional>

#include "platform/ui/Screen.h"

namespace rv {

class LeaveTableWarningUI : public Screen<LeaveTableWarningUI> {
public:
    static constexpr const char* Resource = "LeaveTableWarningPopUp";
    static constexpr const char* FallbackResource = "LeaveTableWarningPopUp1";
    // What leaving does; set by whoever opens the warning.
    static inline std::function<void()> BackTo;

    LeaveTableWarningUI() { registersForBack = true; }
    // Shows the warning; without either screen template it leaves at once.
    static LeaveTableWarningUI* ShowUI();
    void OnButtonPressed(const std::string& name) override;
    void OnBackButtonPressed() override;
};

}  // namespace rv
