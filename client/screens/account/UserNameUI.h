// The user-name choice for a new social-network account (screen resource "UserNamePopUp"): registers the
// account with the chosen name and the social data, then goes on to the main menu. Main thread only.
#pragma once

#include <string>

#include "platform/Task.h"
#include "platform/ui/Screen.h"

namespace rv {

class InputField;
class Label;

class UserNameUI : public Screen<UserNameUI> {
public:
    static constexpr const char* Resource = "UserNamePopUp";
    UserNameUI() { registersForBack = true; }

    InputField* usernameInputField = nullptr;
    Label* checkUsernameText = nullptr;

    void Awake() override;
    void OnButtonPressed(const std::string& buttonName) override;
    void OnBackButtonPressed() override { Close(); }

private:
    Task Register(std::string userName);
    // Signs out of the social network, shows the sign-in screen and closes this one.
    void SignOut();
};

}  // namespace rv
