// The sign-in screen (screen resource "Login"), which the menu scene holds from the start: password
// sign-in, and the ways to a new account, an account transfer and the password reminder. A signed-in user
// goes straight on to the main menu. Main thread only.
#pragma once

#include <memory>
#include <string>

#include "platform/Task.h"
#include "platform/ui/Screen.h"

namespace rv {

class AppleUserNamePopup;
class InputField;
class Label;
struct AppleSignInResponse;

class LoginUI : public Screen<LoginUI> {
public:
    static constexpr const char* Resource = "Login";
    enum class AppleSignResponseType { None = 0, UserNameMissing = 1, Complete = 2, InternalError = 3 };
    LoginUI() { registersForBack = true; }

    InputField* userNameInputFeild = nullptr;
    InputField* passwordInputFeild = nullptr;
    Label* checkUserNameText = nullptr;
    Label* checkPasswordText = nullptr;
    Label* version = nullptr;
    GameObject* appleSignInButton = nullptr;
    AppleUserNamePopup* appleUserNamePopup = nullptr;

    static LoginUI* ShowUI();
    void Awake() override;
    void OnEnable() override;
    void OnButtonPressed(const std::string& buttonName) override;
    void OnBackButtonPressed() override;
    void OnInputEndEdit(const std::string& fieldName, const std::string& text) override;
    // Starts Sign in with Apple (the Apple button).
    void OnAppleSignInClick();

private:
    // The user-name note, else the password note; true when both fields are filled.
    bool CheckFields();
    Task SignIn(std::string userName, std::string password);
    // The refusals that the password sign-in and the Apple check share (0, 2, 3, 4); false for others.
    bool ShowRefusal(int status);
    // Exchanges Apple's identity token for the account; asks for a nickname first when the server wants one.
    void StartAppleCheck(const AppleSignInResponse& response);
    Task AppleCheck(std::shared_ptr<const AppleSignInResponse> response);
    TaskHandle appleCheck_;
    Task SetAppleNickname(std::shared_ptr<const AppleSignInResponse> response, std::string location,
                          std::string nickname);
};

// A user name as the forms send it: without the blanks around it, which the server never keeps in a name,
// so that "ann " signs in, signs up and is checked as "ann" on every path.
std::string TypedUserName(const InputField* field);
// The note rules of the sign-in and transfer forms: a field's note shows its "empty" text while the field
// is empty (for a user name: holds nothing but blanks) and nothing otherwise.
void WireEmptyNote(InputField* field, Label* note, const char* emptyTid, bool isUserName = false);
// The password sign-in's field check: the user-name note first; true when both are filled.
bool CheckSignInFields(InputField* userName, InputField* password, Label* userNameNote, Label* passwordNote);

}  // namespace rv
