// What the screens layer answers to the layers below it: sounds through the sound controller, texts from the
// language table, the card art, the emoji and the seat pictures, the user's profile and gold cards, the
// table chat, the busy popup, the score panel, the results screen and the end-of-game report. One object for
// the process; the table scenes install it on their objects (TableHooks::InstallOn). Main thread only.
#pragma once

#include <memory>

#include "core/Hooks.h"

namespace rv {

class ScreensHooks : public TableHooks {
public:
    static ScreensHooks& Get();

    void PlaySound(const std::string& name) override;
    void PlayButtonClick() override;
    void PlayChatNotificationSound() override;
    void PlayGoldCardReceive() override;
    std::string Text(const std::string& tid) override;
    SpritePtr CardImage(const Card& card, bool gold) override;
    SpritePtr CardBack() override;
    SpritePtr EmojiSprite(int number) override;
    void SendChatCommand(const std::string& message, const std::string& senderName) override;
    std::shared_ptr<ProfileInfo> MyProfile() override;
    void AssignProfileIcon(const std::shared_ptr<ProfileInfo>& profile, Image* icon) override;
    void ShowOpponentProfile(const std::shared_ptr<ProfileInfo>& profile) override;
    void ShowUserProfile() override;
    int CardTheme() override;
    std::vector<GoldCard> GoldCardCollection() override;
    bool IsRewardActive() override;
    void ShowGoldCardNotice(const std::string& text) override;
    void SaveCard(const std::string& cardName) override;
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
    void PostPlayerEndsGame(std::string userId, std::string roomId) override;
};

// The picture a profile shows: its own picture when it has one, else the avatar its picture index names
// (1 boy, 2 girl), else the default picture.
SpritePtr ProfilePicture(const ProfileInfo* profile);

}  // namespace rv
