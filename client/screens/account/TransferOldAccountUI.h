// The account transfer (screen resource "TransferOldAccountPopUp"), over the sign-in screen: moves an
// account of an earlier installation to this device with its user name and password. Main thread only.
#pragma once

#include <string>

#include "platform/Task.h"
#include "platform/ui/Screen.h"

namespace rv {

class InputField;
class Label;

class TransferOldAccountUI : public Screen<TransferOldAccountUI> {
public:
    static constexpr const char* Resource = "TransferOldAccountPopUp";
    TransferOldAccountUI() { registersForBack = true; }

    InputField* userNameInputFeild = nullptr;
    InputField* passwordInputFeild = nullptr;
    Label* checkUserNameText = nullptr;
    Label* checkPasswordText = nullptr;

    void Awake() override;
    void OnInputEndEdit(const std::string& fieldName, const std::string& text) override;
    void OnButtonPressed(const std::string& buttonName) override;
    void OnBackButtonPressed() override { Close(); }

private:
    Task Transfer(std::string userName, std::string password);
};

}  // namespace rv
