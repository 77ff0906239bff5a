// The new-account form (screen resource "CreateNewAccountPopUp"), which replaces the sign-in screen: e-mail,
// user name and password with their notes, and the privacy policy that must be accepted before anything is
// sent (its note says so when it is not). Main thread only.
#pragma once

#include <string>

#include "platform/Task.h"
#include "platform/ui/Screen.h"

namespace rv {

class InputField;
class Label;

class CreateNewAccountUI : public Screen<CreateNewAccountUI> {
public:
    static constexpr const char* Resource = "CreateNewAccountPopUp";
    CreateNewAccountUI() { registersForBack = true; }

    InputField* emailInputField = nullptr;
    InputField* userNameInputField = nullptr;
    InputField* passwordInputField = nullptr;
    Label* checkEmailText = nullptr;
    Label* checkUserNameText = nullptr;
    Label* checkpasswordText = nullptr;
    // At the privacy box: says that it must be ticked when "Create account" is pressed without it.
    Label* checkPrivacyText = nullptr;
    bool playerAcceptedPrivacyPolicy = false;

    void Awake() override;
    void ToggleAcceptPrivacyPolicy(bool isAccepted);
    void OnToggleChanged(const std::string& toggleName, bool isOn) override;
    void OnInputEndEdit(const std::string& fieldName, const std::string& text) override;
    void OnButtonPressed(const std::string& buttonName) override;
    void OnBackButtonPressed() override;

private:
    void CheckUserName();
    void CheckPassword();
    // True when the address is valid.
    bool CheckEmail();
    void Cancel();
    Task CheckUserNameOnServer(std::string name);
    Task SignUp(std::string email, std::string userName, std::string password);
};

}  // namespace rv
