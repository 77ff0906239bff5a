// The card theme choice (screen resource "CardsSelection"): gold cards or the classic faces, the current
// one marked. Opened from the settings screen; "Back" and the back key return there. Main thread only.
#pragma once

#include "platform/ui/Screen.h"

namespace rv {

class CardSelectionUI : public Screen<CardSelectionUI> {
public:
    static constexpr const char* Resource = "CardsSelection";
    CardSelectionUI() { registersForBack = true; }

    GameObject* GoldCardSelector = nullptr;
    GameObject* ClassicCardSelector = nullptr;

    void Awake() override;
    void OnButtonPressed(const std::string& buttonName) override;
    void OnBackButtonPressed() override { Back(); }
    // Marks the stored theme.
    void Highlight();

private:
    void Back();
};

}  // namespace rv
