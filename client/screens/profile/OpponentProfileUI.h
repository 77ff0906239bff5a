// Another user's profile (screen resource "OpponentProfile"): picture with the finished-games ring, name,
// level, bio, statistics and aggression meter, with the actions add friend, block or unblock, report and
// achievements. One screen, reused for every profile shown. Main thread only.
#pragma once

#include "core/ProfileInfo.h"
#include "platform/Task.h"
#include "platform/ui/Screen.h"

namespace rv {

class Image;
class Label;

class OpponentProfileUI : public Screen<OpponentProfileUI> {
public:
    static constexpr const char* Resource = "OpponentProfile";
    OpponentProfileUI() { registersForBack = true; }

    std::shared_ptr<ProfileInfo> profileInfo;
    Image* DPOfOpponent = nullptr;
    Label* nameOfOpponent = nullptr;
    Label* bioOfOpponent = nullptr;
    Label* placeHolderBio = nullptr;
    Label* WinP = nullptr;
    Label* TotalGames = nullptr;
    Label* finishedGamesPercent = nullptr;
    Label* CountOfWins = nullptr;
    Label* CountOfLosses = nullptr;
    Image* LevelProgress = nullptr;
    Label* LevelText = nullptr;
    GameObject* AgressionMeter = nullptr;
    Image* state = nullptr;
    Label* blockerText = nullptr;
    GameObject* AddFriend = nullptr;

    // Shows `profile` (nothing for none or the signed-in user's own); with `fetchData` it is fetched from
    // the server first.
    void ShowProfileOfOpponent(std::shared_ptr<ProfileInfo> profile, bool fetchData);
    // Draws the profile, then checks whether the user is a friend already.
    void SetData(const std::shared_ptr<ProfileInfo>& profile);

    void Awake() override;
    void OnButtonPressed(const std::string& buttonName) override;
    void OnBackButtonPressed() override { Close(); }

private:
    Task FetchAndShow(std::shared_ptr<ProfileInfo> profile);
    Task CheckFriendship(std::string shownUserId);
    // Blocks the shown user, or unblocks one blocked already.
    void BlockOrUnblock();
};

}  // namespace rv
