// The credits (screen resource "Credits"), reached from the about page: one fixed text block per language.
// Main thread only.
#pragma once

#include "platform/ui/Screen.h"

namespace rv {

class CreditsUI : public Screen<CreditsUI> {
public:
    static constexpr const char* Resource = "Credits";
    CreditsUI() { registersForBack = true; }

    GameObject* englishTextObj = nullptr;
    GameObject* swedishTextObj = nullptr;

    static CreditsUI* ShowUI();
    void Awake() override;
    void OnButtonPressed(const std::string& buttonName) override;
    void OnBackButtonPressed() override { Back(); }

private:
    void Back();
};

}  // namespace rv
