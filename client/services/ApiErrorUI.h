// The error popup (screen resource "APIErrorPopUp"): shows the outcome of a server operation, errors and
// confirmations alike. A message reports what has happened, so it offers "Ok" alone and the back key does
// what "Ok" does; only a message whose "Ok" does something the player may decline (a retry) also offers
// "Cancel", which, like the back key then, closes it without running "Ok". One at a time: a second message
// replaces the first one's text, callback and buttons. Main thread only.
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
    // Whether "Cancel" is offered for the current message.
    bool offersCancel = false;

    // Closes a live busy popup first, then shows this popup (created once).
    static ApiErrorUI* ShowUI();
    // Closes the live error popup, if any.
    static void OnDestroyUI() { Clean(); }

    void Awake() override;
    // Shows `text` with "Ok" alone.
    void SetResponseMessage(const std::string& text, std::function<void()> fun = {},
                            bool destroyOnAction = true);
    // Offers "Cancel" beside "Ok" for the current message.
    void OfferCancel();
    void OnButtonPressed(const std::string& buttonName) override;
    void OnBackButtonPressed() override;

private:
    // Counts messages, so that an "Ok" callback that shows a new message keeps the popup open for it.
    int messageSerial_ = 0;
};

}  // namespace rv
