// What the screens layer gives the card game core: sounds through the sound controller, texts from the
// language table, the card art, the seat pictures, the score panel and the results screen. Main thread only.
#pragma once

#include <memory>

#include "core/CoreHooks.h"

namespace rv {

class ScreensCoreHooks : public CoreHooks {
public:
    void PlaySound(const std::string& name) override;
    void PlayButtonClick() override;
    void PlayChatNotificationSound() override;
    void PlayGoldCardReceive() override;
    std::string Text(const std::string& tid) override;
    std::shared_ptr<ProfileInfo> MyProfile() override;
    Task PostPlayerEndsGame(std::string userId, std::string roomId) override;
    SpritePtr CardImage(const Card& card, bool gold) override;
    SpritePtr CardBack() override;
    void AssignProfileIcon(const std::shared_ptr<ProfileInfo>& profile, Image* icon) override;
    void ShowOpponentProfile(const std::shared_ptr<ProfileInfo>& profile) override;
    void ShowUserProfile() override;
    void SetHomeRunValue() override;
    void SetForcerValue() override;
    bool IsServerRequestPopupShowing() override;
    void ScoreDropdownSetFinalScore(int teamA, int teamB) override;
    void ScoreDropdownResetUI() override;
    void ScoreDropdownAddElement(int teamA, int teamB, bool sendScoreToServer) override;
    void ResultsOpen() override;
    void ResultsSetPoints(int winnerPoint, int runnerPoint, bool online) override;
    void ResultsSetPlayers(const std::vector<BasePlayer*>& winners, const std::vector<BasePlayer*>& runners,
                           bool online) override;
    void ResultsEnableScreen() override;
};

// Installs the screens' implementation as CoreHooks::instance (once).
void InstallScreensCoreHooks();

// The picture a profile shows: its own picture when it has one, else the avatar its picture index names
// (1 boy, 2 girl), else the default picture.
SpritePtr ProfilePicture(const ProfileInfo* profile);

}  // namespace rv
