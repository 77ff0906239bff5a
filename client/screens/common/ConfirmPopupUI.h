// The yes/no confirmation (screen resource "ConfirmPopup"): a message, "Ok" runs the yes action, "Cancel"
// and the back key run the no action; either action may be absent. Main thread only.
#pragma once

#include <functional>
#include <string>

#include "platform/ui/Screen.h"

namespace rv {

class Label;

class ConfirmPopupUI : public Screen<ConfirmPopupUI> {
public:
    static constexpr const char* Resource = "ConfirmPopup";
    ConfirmPopupUI() { registersForBack = true; }

    Label* message = nullptr;
    std::function<void()> yesAction;
    std::function<void()> noAction;

    void Awake() override;
    void SetDetails(const std::string& text, std::function<void()> yes = {}, std::function<void()> no = {});
    void OnButtonPressed(const std::string& buttonName) override;
    void OnBackButtonPressed() override;

private:
    void Finish(const std::function<void()>& action);
};

}  // namespace rv
