/*
 * Turns figures of a profile into what several screens show: a ring colour, a needle angle and a
 * rounded number. It also holds the one-time setup of these screens, which registers their
 * pictures, then their components and screen classes, and last gives the gallery its in-game file
 * chooser.
 */
#include "screens/profile/ProfileWidgets.h"

#include <cmath>
#include <nlohmann/json.hpp>

#include "core/ProfileInfo.h"
#include "platform/Gallery.h"
#include "platform/GameObject.h"
#include "platform/ui/Graphic.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Template.h"
#include "screens/profile/AchievementPopupUI.h"
#include "screens/profile/ChoosePictureUI.h"
#include "screens/profile/CropImageUI.h"
#include "screens/profile/MyAchievementsUI.h"
#include "screens/profile/MyProfileUI.h"
#include "screens/profile/OpponentProfileUI.h"
#include "screens/profile/ProfileArt.h"
#include "screens/profile/SetAchievementsUI.h"
#include "screens/profile/StatsUI.h"

namespace rv {

// The share is in percent, 0 to 100, and the tests run upwards, so each limit settles its own
// case: exactly 50 and 70 are orange, 95 is still yellow and 95.5 is green.
Color FinishedGamesColor(float p) {
    if (p < 50) return {1, 0, 0, 1};
    if (p <= 70) return {1, 0.5f, 0, 1};
    if (p <= 95) return {1, 0.92156863f, 0.015686275f, 1};
    return {0, 1, 0, 1};
}

void ShowFinishedGamesRing(Image* ring, const ProfileInfo& profile) {
    if (ring) ring->SetColor(FinishedGamesColor(profile.finishedGamesPercentage));
}

void SetAgressionMeter(GameObject* needle, float agression) {
    if (!needle) return;
    needle->rect().rotationY = 180;
    // Mirrored, a turn to the left on screen is a turn to the right for the needle.
    needle->rect().rotationZ = -Clamp01(agression) * 180;
    GameObject::MarkDirty();
}

std::string WholeNumber(float value) {
    // Halves round away from zero, so 62.5 becomes "63".
    return std::to_string(std::lround(value));
}

void RegisterProfileScreens() {
    static bool done = false;
    if (done) return;
    // Set before the work starts, so later calls return at once and nothing is registered twice.
    done = true;
    RegisterProfileArt();
    RegisterSetAchievementsUI();
    RegisterStatsComponents();
    Templates::RegisterComponent("CropImage", [](GameObject* o, const TemplateFields&) -> Component* {
        return o->AddComponent<CropImage>();
    });
    RegisterScreen<AchievementPopupUI>("AchievementPopupUI");
    RegisterScreen<MyAchievementsUI>("MyAchievementsUI");
    RegisterScreen<MyProfileUI>("MyProfileUI");
    RegisterScreen<OpponentProfileUI>("OpponentProfileUI");
    RegisterScreen<StatsUI>("StatsUI");
    RegisterScreen<ChooseProfilePicUI>("ChooseProfilePicUI");
    RegisterScreen<ChooseAvatarUI>("ChooseAvatarUI");
    RegisterScreen<CropImageUI>("CropImageUI");
    RegisterScreen<ImageFileListUI>("ImageFileListUI");
    // Desktops without a file chooser of their own pick pictures from the game's list of files.
    Gallery::SetInGameChooser(
        [](const std::shared_ptr<GalleryPick>& pick) { ImageFileListUI::ShowUI(pick); });
}

}  // namespace rv
