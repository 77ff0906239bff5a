// The popup that celebrates a level just reached (screen resource "AchievementPopup"): it holds a hidden
// view of every achievement and shows the one asked for, above everything else; it lets touches through to
// the screen below and does not take the back key. Main thread only.
#pragma once

#include <array>

#include "platform/ui/Screen.h"
#include "services/AchievementsAPI.h"

namespace rv {

class SetAchievementsUI;

class AchievementPopupUI : public Screen<AchievementPopupUI> {
public:
    static constexpr const char* Resource = "AchievementPopup";

    // The views in index order.
    std::array<SetAchievementsUI*, 11> achievements{};

    void Awake() override;
    // Shows view `index` alone: its title with the numeral of the level just reached, one medal more than
    // level `value` had.
    void SetAchievement(int index, int value);
    // Stays in front of whatever opens after it.
    void Update() override;
    void OnBackButtonPressed() override { Close(); }

    // What the achievements API shows its popup sequence with.
    static AchievementsAPI::PopupView& View();
};

}  // namespace rv
