#include "screens/profile/MyAchievementsUI.h"

#include "platform/Application.h"
#include "platform/ui/Graphic.h"
#include "screens/audio/SoundController.h"
#include "screens/common/UiCommon.h"
#include "screens/profile/MyProfileUI.h"
#include "screens/profile/SetAchievementsUI.h"
#include "screens/profile/StatsUI.h"
#include "services/AchievementsAPI.h"
#include "services/Global.h"

namespace rv {

MyAchievementsUI* MyAchievementsUI::ShowUI(std::function<void()> onExit) {
    MyAchievementsUI* ui = Screen<MyAchievementsUI>::ShowUI();
    ui->callBackFun = std::move(onExit);
    return ui;
}

void MyAchievementsUI::Awake() {
    std::vector<SetAchievementsUI*> views;
    gameObject()->GetComponentsInChildren(views, true);
    for (SetAchievementsUI* v : views) {
        int i = SetAchievementsUI::IndexOfName(v->name);
        if (i >= 0) achievements[size_t(i)] = v;
    }
    statsButton = Child("Stats");
    ownerName = Widget<Label>("Owner");
}

void MyAchievementsUI::SetAchievementsUIValues(const std::shared_ptr<ProfileInfo>& profile) {
    if (!profile) return;
    // During an online game the statistics would take the player away from the table.
    if (Application::instance && Application::instance->activeScene() == Global::SceneList[2])
        ui::SetActive(statsButton, false);
    ui::SetText(ownerName, profile->userName);
    for (size_t i = 0; i < achievements.size(); ++i) {
        if (!achievements[i]) continue;
        int level = 0;
        try {
            level = AchievementsAPI::GetAchievementOfIndex(profile->achievements, int(i));
        } catch (const std::invalid_argument&) {
            // A broken level string shows no levels rather than no screen.
        }
        achievements[i]->SetMedals(level, profile->achievementsCompleted[i], false);
    }
}

void MyAchievementsUI::Leave() {
    auto back = callBackFun;
    Close();
    if (back) back();
}

void MyAchievementsUI::OnButtonPressed(const std::string& name) {
    PlayButtonClick();
    if (name == "Stats") {
        // The statistics take the place of the screens this one was opened from; their way back is the
        // main menu.
        StatsUI::ShowUI();
        MyProfileUI::Clean();
        Close();
    } else if (name == "Back") {
        Leave();
    }
}

void MyAchievementsUI::OnBackButtonPressed() {
    Leave();
}

}  // namespace rv
