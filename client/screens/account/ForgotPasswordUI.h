// The password reminder (screen resource "ForgotPasswordPopUp"), over the sign-in screen: the server mails a
// reset link to the given address. Main thread only.
#pragma once

#include <string>

#include "platform/Task.h"
#include "platform/ui/Screen.h"

namespace rv {

class InputField;
class Label;

class ForgotPasswordUI : public Screen<ForgotPasswordUI> {
public:
    static constexpr const char* Resource = "ForgotPasswordPopUp";
    ForgotPasswordUI() { registersForBack = true; }

    InputField* emailIDField = nullptr;
    Label* checkEmailText = nullptr;

    void Awake() override;
    void OnInputEndEdit(const std::string& fieldName, const std::string& text) override;
    void OnButtonPressed(const std::string& buttonName) override;
    void OnBackButtonPressed() override { Close(); }

private:
    bool CheckEmail();
    Task SendReminder(std::string email);
};

}  // namespace rv
