#include "screens/ScreensCoreHooks.h"

#include "platform/Log.h"
#include "platform/Resources.h"
#include "platform/ui/Graphic.h"
#include "screens/GameOverResultsUI.h"
#include "screens/ScoreDropdownUI.h"
#include "screens/art/CardArt.h"
#include "screens/audio/SoundController.h"
#include "services/ApiUI.h"
#include "services/Global.h"

namespace rv {

void ScreensCoreHooks::PlaySound(const std::string& name) {
    if (SoundController::instance) SoundController::instance->PlaySpecialSound(name);
}
void ScreensCoreHooks::PlayButtonClick() {
    rv::PlayButtonClick();
}
void ScreensCoreHooks::PlayChatNotificationSound() {
    if (SoundController::instance) SoundController::instance->PlayChatNotificationSound();
}
void ScreensCoreHooks::PlayGoldCardReceive() {
    if (SoundController::instance) SoundController::instance->PlayGoldCardReceive();
}

std::string ScreensCoreHooks::Text(const std::string& tid) {
    return Global::Text(tid);
}

std::shared_ptr<ProfileInfo> ScreensCoreHooks::MyProfile() {
    return Global::MyProfile;
}

// The game-wide state object outlives the table, so the report completes after the player has left it.
void ScreensCoreHooks::PostPlayerEndsGame(std::string userId, std::string roomId) {
    if (Global::Instance) Global::Instance->CallPlayerEndsGameEvent(std::move(userId), std::move(roomId));
}

SpritePtr ScreensCoreHooks::CardImage(const Card& card, bool gold) {
    return Resources::GetSprite(art::CardSpriteName(int(card.suit), card.face, gold));
}

SpritePtr ScreensCoreHooks::CardBack() {
    return Resources::GetSprite(art::kCardBack);
}

SpritePtr ProfilePicture(const ProfileInfo* profile) {
    if (profile && profile->picture) return profile->picture;
    int index = profile ? profile->pictureIndex : 0;
    return Resources::GetSprite(index == 1   ? art::kAvatarBoy
                                : index == 2 ? art::kAvatarGirl
                                             : art::kAvatarDefault);
}

void ScreensCoreHooks::AssignProfileIcon(const std::shared_ptr<ProfileInfo>& profile, Image* icon) {
    if (icon) icon->SetSprite(ProfilePicture(profile.get()));
}

// The profile screens arrive with the menus; until then a tap on a seat panel shows nothing.
void ScreensCoreHooks::ShowOpponentProfile(const std::shared_ptr<ProfileInfo>& profile) {
    Log::Infof("Profile of ", profile ? profile->userName : std::string("nobody"),
               " is not available offline");
}
void ScreensCoreHooks::ShowUserProfile() {
    Log::Info("The own profile is not available offline");
}

// The turn reminder stays quiet while the busy popup of a server request is up.
bool ScreensCoreHooks::IsServerRequestPopupShowing() {
    return ApiUI::IsShown();
}

void ScreensCoreHooks::ScoreDropdownSetFinalScore(int teamA, int teamB) {
    if (ScoreDropdownUI::instance) ScoreDropdownUI::instance->SetFinalScore(teamA, teamB);
}
void ScreensCoreHooks::ScoreDropdownResetUI() {
    if (ScoreDropdownUI::instance) ScoreDropdownUI::instance->ResetUI();
}
void ScreensCoreHooks::ScoreDropdownAddElement(int teamA, int teamB, bool sendScoreToServer) {
    if (ScoreDropdownUI::instance)
        ScoreDropdownUI::instance->AddElementToDropDown(teamA, teamB, sendScoreToServer);
}

void ScreensCoreHooks::ResultsOpen() {
    GameOverResultsUI::ShowUI();
}
void ScreensCoreHooks::ResultsSetPoints(int winnerPoint, int runnerPoint, bool online) {
    if (GameOverResultsUI::instance) GameOverResultsUI::instance->SetData(winnerPoint, runnerPoint, online);
}
void ScreensCoreHooks::ResultsSetPlayers(const std::vector<BasePlayer*>& winners,
                                         const std::vector<BasePlayer*>& runners, bool online) {
    if (GameOverResultsUI::instance) GameOverResultsUI::instance->SetData(winners, runners, online);
}
void ScreensCoreHooks::ResultsEnableScreen() {
    if (GameOverResultsUI::instance) GameOverResultsUI::instance->EnableScreen();
}

void InstallScreensCoreHooks() {
    static ScreensCoreHooks hooks;
    CoreHooks::instance = &hooks;
}

}  // namespace rv
