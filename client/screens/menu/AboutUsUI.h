// The about page (screen resource "AboutUs"): one fixed text block per language. Behind it lie the
// credits, which open on the 11th press of its "Credits". Main thread only.
#pragma once

#include "platform/ui/Screen.h"

namespace rv {

class AboutUsUI : public Screen<AboutUsUI> {
public:
    static constexpr const char* Resource = "AboutUs";
    AboutUsUI() { registersForBack = true; }

    GameObject* englishTextObj = nullptr;
    GameObject* swedishTextObj = nullptr;
    int creditpresscounter = 0;

    static AboutUsUI* ShowUI();
    void Awake() override;
    void OnButtonPressed(const std::string& buttonName) override;
    void OnBackButtonPressed() override { Back(); }

private:
    void Back();
};

}  // namespace rv
