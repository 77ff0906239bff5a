// The achievements of a user on the server: the level string the device computed last, the counts the
// server keeps, the level update that turns counts into levels (with a popup for every level the signed-in
// user newly reached, and the upload of the new string), and the two calls the scoring makes after a home
// run or a forced bid made. One long-lived instance; main thread only.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "core/ProfileInfo.h"
#include "platform/GameObject.h"
#include "platform/Task.h"
#include "services/GlobalHooks.h"

namespace rv {

using ProfilePtr = std::shared_ptr<ProfileInfo>;

// The screens create it and install it as Global's achievement hook, through which the profile fetches and
// the heartbeat reach it.
class AchievementsAPI : public Component, public AchievementHooks {
public:
    // What the popup sequence shows: installed by the screens; without one the sequence shows nothing.
    class PopupView {
    public:
        virtual ~PopupView() = default;
        // The popup for achievement `index`, reached from level `previousLevel` to the next one.
        virtual void ShowPopup(int index, int previousLevel) = 0;
        virtual void ClosePopup() = 0;
        virtual void PlayUnlockSound() = 0;
    };

    using ValuesCallback = std::function<void(const std::vector<int>&, const ProfilePtr&)>;

    static inline AchievementsAPI* instance = nullptr;
    static constexpr double PopupSeconds = 5;
    static constexpr const char* DefaultLevels = "00000000000";

    PopupView* popupView = nullptr;

    AchievementsAPI() : instanceSlot_(this, instance) {}
    void OnDestroy() override;

    // Loads the user's level string and counts and updates the levels; nothing for no profile.
    void CallGetAchievementsEvent(ProfilePtr profile);
    void LoadAchievements(const ProfilePtr& profile) override { CallGetAchievementsEvent(profile); }
    // Turns counts (at least 11, in index order) into levels; for the signed-in user a change starts the
    // popup sequence and uploads the new string.
    void CheckForCompletedAchievements(const std::vector<int>& values, const ProfilePtr& profile) override;
    // Tells the server of a home run or a forced bid made (`userId` empty: the signed-in user), then
    // reloads the signed-in user's achievements; `callBacFun` (may be empty) runs at the end.
    void CallSetHomeRunValueEvent(std::function<void()> callBacFun, std::string userId = {});
    void CallSetForcerValueEvent(std::function<void()> callBacFun, std::string userId = {});
    // Uploads the signed-in user's level string.
    void CallUpdateAchievementsEvent();
    // Loads the user's counts and passes them on.
    void CallGetAchievementsValueEvent(ValuesCallback callBacFun, ProfilePtr profile);
    // The level digit at `index` of a level string; throws std::invalid_argument for a string that has no
    // digit there.
    static int GetAchievementOfIndex(const std::string& levels, int index);

    // One popup for every level between `oldLevels` and `newLevels`, in index order, each for PopupSeconds.
    // A newer sequence replaces a running one and its popup.
    void ShowAchievementPopup(std::string oldLevels, std::string newLevels);
    bool PopupSequenceRunning() const { return popupTask_.Running(); }
    bool UploadRunning() const { return uploadTask_.Running(); }

private:
    Task GetAchievements(ProfilePtr profile);
    // The counts, or none when they did not arrive.
    Task GetValues(ProfilePtr profile, std::vector<int>* out, bool* arrived);
    Task SetCount(std::string url, std::function<void()> callBacFun, std::string userId);
    Task UpdateAchievements();
    Task PopupSequence(std::string oldLevels, std::string newLevels);

    TaskHandle popupTask_;
    TaskHandle uploadTask_;
    bool uploadAgain_ = false;
    ClassInstance<AchievementsAPI> instanceSlot_;
};

}  // namespace rv
