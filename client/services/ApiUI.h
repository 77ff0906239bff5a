// The busy popup (screen resource "APIPopUp"): a message with a spinning indicator while a server request
// runs, optionally with an exit button. One at a time; the back key never closes it. Main thread only.
#pragma once

#include <functional>
#include <string>

#include "platform/ui/Screen.h"

namespace rv {

class Label;

class ApiUI : public Screen<ApiUI> {
public:
    static constexpr const char* Resource = "APIPopUp";

    Label* messageText = nullptr;
    GameObject* LoadIndicator = nullptr;
    GameObject* exitButton = nullptr;
    std::function<void()> onExitAction;
    // False for a message that the online game must neither remove nor hide behind its own screens.
    bool isRemovable = true;

    void Awake() override;
    // Sets the text; with `enableAnimation` the exit button hides and the indicator spins (otherwise both
    // keep their state).
    void SetResponseMessage(const std::string& text, bool enableAnimation);
    // Stores the exit action and shows the exit button.
    void SetExitAction(std::function<void()> action);
    void OnExitPressed();
    void SetIsRemovable(bool flag) { isRemovable = flag; }
    void OnButtonPressed(const std::string& buttonName) override;
    // Destroys this popup (only reached when something calls it directly: the popup does not register for
    // the back key).
    void OnBackButtonPressed() override;
};

// The busy popup's indicator: its children (dots in a ring) light up one after the other, so it seems to
// turn without needing rotated drawing.
class SpinIndicator : public Component {
public:
    float stepsPerSecond = 10;
    void Update() override;

private:
    int lit_ = -1;
};

// Registers ApiUI, ApiErrorUI and SpinIndicator for the screen templates.
void RegisterApiScreens();

}  // namespace rv
