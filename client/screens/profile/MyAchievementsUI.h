// The achievements screen (screen resource "MyAchievements"): the eleven achievements of the signed-in user
// or of another user, each with its level, medals and progress. Opened from the main menu, the own and
// other profiles and the statistics. Main thread only.
#pragma once

#include <array>
#include <functional>

#include "core/ProfileInfo.h"
#include "platform/ui/Screen.h"

namespace rv {

class Label;
class SetAchievementsUI;

class MyAchievementsUI : public Screen<MyAchievementsUI> {
public:
    static constexpr const char* Resource = "MyAchievements";
    MyAchievementsUI() { registersForBack = true; }

    std::array<SetAchievementsUI*, 11> achievements{};
    GameObject* statsButton = nullptr;
    Label* ownerName = nullptr;
    // Runs when the screen closes (may be empty).
    std::function<void()> callBackFun;

    static MyAchievementsUI* ShowUI(std::function<void()> onExit);
    // Fills every view from the profile's levels and progress; nothing for no profile.
    void SetAchievementsUIValues(const std::shared_ptr<ProfileInfo>& profile);

    void Awake() override;
    void OnButtonPressed(const std::string& buttonName) override;
    void OnBackButtonPressed() override;

private:
    void Leave();
};

}  // namespace rv
