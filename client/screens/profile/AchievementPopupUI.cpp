/*
 * Shows one achievement view at a time on behalf of the achievements API, which drives the popup
 * through the small adapter that View returns. Awake sorts the views into slots by name, and
 * SetAchievement relies on those slots.
 */
#include "screens/profile/AchievementPopupUI.h"

#include "screens/audio/SoundController.h"
#include "screens/common/UiCommon.h"
#include "screens/profile/SetAchievementsUI.h"

namespace rv {

void AchievementPopupUI::Awake() {
    std::vector<SetAchievementsUI*> views;
    gameObject()->GetComponentsInChildren(views, true);
    for (SetAchievementsUI* v : views) {
        // A view with an unknown name gives a negative index and is skipped; a slot without a view
        // stays null, hence the checks below.
        int i = SetAchievementsUI::IndexOfName(v->name);
        if (i >= 0) achievements[size_t(i)] = v;
    }
}

void AchievementPopupUI::SetAchievement(int index, int value) {
    // An index out of range hides every view.
    for (size_t i = 0; i < achievements.size(); ++i)
        if (achievements[i]) achievements[i]->gameObject()->SetActive(int(i) == index);
    if (index >= 0 && size_t(index) < achievements.size() && achievements[size_t(index)])
        achievements[size_t(index)]->SetMedals(value, 0, true);
}

void AchievementPopupUI::Update() {
    ui::BringToFront(gameObject());
}

AchievementsAPI::PopupView& AchievementPopupUI::View() {
    struct ScreenView : AchievementsAPI::PopupView {
        void ShowPopup(int index, int previousLevel) override {
            ShowUI()->SetAchievement(index, previousLevel);
        }
        void ClosePopup() override { Clean(); }
        void PlayUnlockSound() override {
            if (SoundController::instance) SoundController::instance->PlaySpecialSound("AchievementUnlock");
        }
    };
    // One static adapter serves all calls, so the reference stays valid after the popup closes.
    static ScreenView view;
    return view;
}

}  // namespace rv
