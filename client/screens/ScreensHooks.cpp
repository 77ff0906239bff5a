#include "screens/ScreensHooks.h"

#include "online/ChatPhoton.h"
#include "platform/Log.h"
#include "platform/Resources.h"
#include "platform/ui/Graphic.h"
#include "screens/GameOverResultsUI.h"
#include "screens/ScoreDropdownUI.h"
#include "screens/art/CardArt.h"
#include "screens/art/EmojiArt.h"
#include "screens/audio/SoundController.h"
#include "screens/gold/GoldCardNotifyPopUpUI.h"
#include "screens/gold/GoldCardsUI.h"
#include "screens/profile/MyProfileUI.h"
#include "screens/profile/OpponentProfileUI.h"
#include "services/AchievementsAPI.h"
#include "services/ApiUI.h"
#include "services/Global.h"
#include "services/RewardPeriod.h"

namespace rv {

void ScreensHooks::PlaySound(const std::string& name) {
    if (SoundController::instance) SoundController::instance->PlaySpecialSound(name);
}
void ScreensHooks::PlayButtonClick() {
    rv::PlayButtonClick();
}
void ScreensHooks::PlayChatNotificationSound() {
    if (SoundController::instance) SoundController::instance->PlayChatNotificationSound();
}
void ScreensHooks::PlayGoldCardReceive() {
    if (SoundController::instance) SoundController::instance->PlayGoldCardReceive();
}

std::string ScreensHooks::Text(const std::string& tid) {
    return Global::Text(tid);
}

std::shared_ptr<ProfileInfo> ScreensHooks::MyProfile() {
    return Global::MyProfile;
}

// The game-wide state object outlives the table, so the report completes after the player has left it.
void ScreensHooks::PostPlayerEndsGame(std::string userId, std::string roomId) {
    if (Global::Instance) Global::Instance->CallPlayerEndsGameEvent(std::move(userId), std::move(roomId));
}

SpritePtr ScreensHooks::CardImage(const Card& card, bool gold) {
    return Resources::GetSprite(art::CardSpriteName(int(card.suit), card.face, gold));
}

SpritePtr ScreensHooks::CardBack() {
    return Resources::GetSprite(art::kCardBack);
}

SpritePtr ScreensHooks::EmojiSprite(int number) {
    return Resources::GetSprite(art::EmojiSpriteName(number));
}

// The gold-card award announces itself in the table chat, when the scene has one.
void ScreensHooks::SendChatCommand(const std::string& message, const std::string& senderName) {
    if (ChatPhoton::instance) ChatPhoton::instance->SetMessage(message, senderName);
}

SpritePtr ProfilePicture(const ProfileInfo* profile) {
    if (profile && profile->picture) return profile->picture;
    int index = profile ? profile->pictureIndex : 0;
    return Resources::GetSprite(index == 1   ? art::kAvatarBoy
                                : index == 2 ? art::kAvatarGirl
                                             : art::kAvatarDefault);
}

void ScreensHooks::AssignProfileIcon(const std::shared_ptr<ProfileInfo>& profile, Image* icon) {
    if (icon) icon->SetSprite(ProfilePicture(profile.get()));
}

// A seat without an account (a bot at the offline table) has no profile to show.
void ScreensHooks::ShowOpponentProfile(const std::shared_ptr<ProfileInfo>& profile) {
    if (!profile || profile->userId.empty()) return;
    OpponentProfileUI::ShowUI()->ShowProfileOfOpponent(profile, true);
}
void ScreensHooks::ShowUserProfile() {
    if (Global::IsLoggedIn()) MyProfileUI::ShowUI();
}

// The scoring reports these for the bidder of an online deal; the server counts them from the table's
// deal report, and the device reloads its achievements afterwards.
void ScreensHooks::SetHomeRunValue() {
    if (AchievementsAPI::instance) AchievementsAPI::instance->CallSetHomeRunValueEvent(nullptr);
}
void ScreensHooks::SetForcerValue() {
    if (AchievementsAPI::instance) AchievementsAPI::instance->CallSetForcerValueEvent(nullptr);
}

// The turn reminder stays quiet while the busy popup of a server request is up.
bool ScreensHooks::IsServerRequestPopupShowing() {
    return ApiUI::IsShown();
}

void ScreensHooks::ScoreDropdownSetFinalScore(int teamA, int teamB) {
    if (ScoreDropdownUI::instance) ScoreDropdownUI::instance->SetFinalScore(teamA, teamB);
}
void ScreensHooks::ScoreDropdownResetUI() {
    if (ScoreDropdownUI::instance) ScoreDropdownUI::instance->ResetUI();
}
void ScreensHooks::ScoreDropdownAddElement(int teamA, int teamB, bool sendScoreToServer) {
    if (ScoreDropdownUI::instance)
        ScoreDropdownUI::instance->AddElementToDropDown(teamA, teamB, sendScoreToServer);
}

void ScreensHooks::ResultsOpen() {
    GameOverResultsUI::ShowUI();
}
void ScreensHooks::ResultsSetPoints(int winnerPoint, int runnerPoint, bool online) {
    if (GameOverResultsUI::instance) GameOverResultsUI::instance->SetData(winnerPoint, runnerPoint, online);
}
void ScreensHooks::ResultsSetPlayers(const std::vector<BasePlayer*>& winners,
                                     const std::vector<BasePlayer*>& runners, bool online) {
    if (GameOverResultsUI::instance) GameOverResultsUI::instance->SetData(winners, runners, online);
}
void ScreensHooks::ResultsEnableScreen() {
    if (GameOverResultsUI::instance) GameOverResultsUI::instance->EnableScreen();
}

int ScreensHooks::CardTheme() {
    return Global::GetCardTheme();
}

std::vector<GoldCard> ScreensHooks::GoldCardCollection() {
    return Global::GetListGoldenCards();
}

// The server's word, unless the end it fixed has passed on this device since (a period that runs out in the
// middle of a game marks no more cards).
bool ScreensHooks::IsRewardActive() {
    return GoldCardsUI::IsRewardActive && !RewardPeriod::Expired();
}

void ScreensHooks::ShowGoldCardNotice(const std::string& text) {
    GoldCardNotifyPopUpUI::ShowUI()->SetText(text);
}

void ScreensHooks::SaveCard(const std::string& cardName) {
    if (Global::Instance) Global::Instance->SaveCard(cardName);
}

ScreensHooks& ScreensHooks::Get() {
    static ScreensHooks hooks;
    return hooks;
}

}  // namespace rv
