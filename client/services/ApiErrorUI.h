// The error popup (screen resource "APIErrorPopUp"): shows the outcome of a server operation, errors and
// confirmations alike, with "Ok" and "Cancel". One at a time: a second message replaces the first one's
// text and callback. Registers for the back key, which closes it without running "Ok". Main thread only.
#pragma once

#include <functional>
#include <string>

#include "platform/ui/Screen.h"

namespace rv {

class Label;

class ApiErrorUI : public Screen<ApiErrorUI> {
public:
    static constexpr const char* Resource = "APIErrorPopUp";

    ApiErrorUI() { registersForBack = true; }

    Label* messageText = nullptr;
    // Run by "Ok".
    std::function<void()> DoneButton;
    // Whether "Ok" closes the popup after running DoneButton.
    bool destroyOnAction = true;

    // Closes a live busy popup first, then shows this popup (created once).
    static ApiErrorUI* ShowUI();
    // Closes the live error popup, if any.
    static void OnDestroyUI() { Clean(); }

    void Awake() override;
    void SetResponseMessage(const std::string& text, std::function<void()> fun = {},
                            bool destroyOnAction = true);
    void OnButtonPressed(const std::string& buttonName) override;
    void OnBackButtonPressed() override;

private:
    // Counts messages, so that an "Ok" callback that shows a new message keeps the popup open for it.
    int messageSerial_ = 0;
};

}  // namespace rv
