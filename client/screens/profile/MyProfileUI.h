// The own profile screen (screen resource "MyProfile"): the signed-in user's picture with the
// finished-games ring, name, level and experience, statistics, aggression meter and bio; the bio can be
// edited and the picture changed, and it leads to the achievements, the sign-out and the account's
// deletion. Main thread only.
#pragma once

#include "platform/Task.h"
#include "platform/ui/Screen.h"

namespace rv {

class Image;
class InputField;
class Label;

class MyProfileUI : public Screen<MyProfileUI> {
public:
    static constexpr const char* Resource = "MyProfile";
    MyProfileUI() { registersForBack = true; }

    Image* DP = nullptr;
    Label* nameText = nullptr;
    InputField* bioInputField = nullptr;
    Label* bioPlaceHolder = nullptr;
    Label* level = nullptr;
    Image* levelProgress = nullptr;
    Label* WinP = nullptr;
    Label* TotalGames = nullptr;
    Label* CountOfWins = nullptr;
    Label* CountOfLosses = nullptr;
    Label* CurrXp = nullptr;
    GameObject* AgressionMeter = nullptr;
    Image* state = nullptr;

    void Awake() override;
    void Start() override;
    // Redraws the screen from the own profile.
    void RefreshProfile();
    // Redraws the open screen, if there is one.
    static void Refresh() {
        if (IsShown()) instance->RefreshProfile();
    }
    // The bio's edit button: the box becomes editable and takes the focus.
    void ActiveInputField();
    // The end of bio editing: a changed bio is sent, and the box is read-only again.
    void OnTypedBio();
    void OnDeleteUserAccount();

    void OnButtonPressed(const std::string& buttonName) override;
    void OnInputEndEdit(const std::string& fieldName, const std::string& text) override;
    void OnBackButtonPressed() override;

private:
    Task WaitForProfile();
};

}  // namespace rv
