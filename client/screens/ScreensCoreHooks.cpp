#include "screens/ScreensCoreHooks.h"

#include "platform/Log.h"
#include "platform/Resources.h"
#include "platform/ui/Graphic.h"
#include "screens/GameOverResultsUI.h"
#include "screens/ScoreDropdownUI.h"
#include "screens/art/CardArt.h"
#include "screens/audio/SoundController.h"
#include "screens/profile/MyProfileUI.h"
#include "screens/profile/OpponentProfileUI.h"
#include "services/AchievementsAPI.h"
#include "services/Api.h"
#include "services/ApiList.h"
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

// The end of an offline game, reported for a signed-in user; the reply tells the game nothing it needs.
// Without an account there is nobody to report for, so nothing is sent.
Task ScreensCoreHooks::PostPlayerEndsGame(std::string userId, std::string roomId) {
    if (userId.empty() || ApiList::PlayerEndsGame.empty()) co_return;
    HttpForm form;
    form.AddField("user_id", userId);
    form.AddField("room_id", roomId);
    HttpResponse reply = co_await Api::Post(ApiList::PlayerEndsGame, form);
    if (Api::Failed(reply))
        Log::Infof("End of the offline game not reported: ", Api::PathOf(ApiList::PlayerEndsGame));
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

// A seat without an account (a bot at the offline table) has no profile to show.
void ScreensCoreHooks::ShowOpponentProfile(const std::shared_ptr<ProfileInfo>& profile) {
    if (!profile || profile->userId.empty()) return;
    OpponentProfileUI::ShowUI()->ShowProfileOfOpponent(profile, true);
}
void ScreensCoreHooks::ShowUserProfile() {
    if (Global::IsLoggedIn()) MyProfileUI::ShowUI();
}

// The scoring reports these for the bidder of an online deal; the server counts them from the table's
// deal report, and the device reloads its achievements afterwards.
void ScreensCoreHooks::SetHomeRunValue() {
    if (AchievementsAPI::instance) AchievementsAPI::instance->CallSetHomeRunValueEvent(nullptr);
}
void ScreensCoreHooks::SetForcerValue() {
    if (AchievementsAPI::instance) AchievementsAPI::instance->CallSetForcerValueEvent(nullptr);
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
