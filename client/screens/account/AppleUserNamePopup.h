// The nickname panel of the sign-in screen, for a new Sign in with Apple account: "Submit" passes the name
// to `onCompleteCallback` and hides the panel; its back button and the back key hide it. Main thread only.
#pragma once

#include <functional>
#include <string>

#include "platform/GameObject.h"

namespace rv {

class InputField;
class Label;

class AppleUserNamePopup : public Component {
public:
    InputField* usernameInputField = nullptr;
    Label* checkUsernameText = nullptr;
    std::function<void(const std::string&)> onCompleteCallback = [](const std::string&) {};

    void Awake() override;
    void Show(std::function<void(const std::string&)> onComplete);
    void Hide();
    bool IsShown() const;
    void Submit();

private:
    void Bind();
};

}  // namespace rv
