// The quick-join search popup (screen resource "WaitingPopUp"): starts the quick join of the selected
// table when created and animates "Searching for a table..." until the table service takes the user to a
// table. "Cancel" and the back key leave the table and go back to the main menu. Main thread only.
#pragma once

#include <functional>
#include <string>

#include "platform/Task.h"
#include "platform/ui/Screen.h"

namespace rv {

class Label;

class WaitingUI : public Screen<WaitingUI> {
public:
    static constexpr const char* Resource = "WaitingPopUp";
    WaitingUI() { registersForBack = true; }

    Label* waitingText = nullptr;
    std::string baseText;

    // Shows the popup and starts a new text animation (on every call).
    static WaitingUI* ShowUI();
    void Awake() override;
    void OnButtonPressed(const std::string& buttonName) override;
    void OnBackButtonPressed() override { Cancel(); }

private:
    void Cancel();
    Task AnimateText();
};

}  // namespace rv
