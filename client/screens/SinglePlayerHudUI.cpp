#include "screens/SinglePlayerHudUI.h"

#include <algorithm>
#include <charconv>
#include <iterator>

#include "core/BasePlayer.h"
#include "core/CardHand.h"
#include "core/CardVisibility.h"
#include "core/PlayerProfile.h"
#include "platform/ui/Graphic.h"
#include "screens/LeaveTableWarningUI.h"
#include "screens/ScoreDropdownUI.h"
#include "screens/audio/SoundController.h"
#include "screens/table/SinglePlayerScene.h"
#include "services/Global.h"
#include "singleplayer/SinglePlayer.h"
#include "singleplayer/SinglePlayerGameManager.h"

namespace rv {

namespace {
// The strength buttons, in the order of the controller's bot types.
constexpr const char* kLevelButtons[] = {"LevelEasy", "LevelMedium", "LevelHard", "LevelExpert"};

int BotTypeOf(const std::string& button) {
    for (int i = 0; i < int(std::size(kLevelButtons)); ++i)
        if (button == kLevelButtons[i]) return i;
    return -1;
}

bool ReadBid(const std::string& name, int& bid) {
    auto [end, ec] = std::from_chars(name.data(), name.data() + name.size(), bid);
    return ec == std::errc() && end == name.data() + name.size() && (bid == 0 || (bid >= 6 && bid <= 14));
}
}  // namespace

void SinglePlayerHudUI::Awake() {
    playHint_ = Child("PlayHint");
    soundOff_ = Child("SoundOff");
    for (size_t i = 0; i < levelMarks_.size(); ++i)
        if (GameObject* b = Child(kLevelButtons[i])) levelMarks_[i] = FindNamed(b, "Selected");
    ShowBotType();
    ShowSoundSwitch();
}

void SinglePlayerHudUI::Update() {
    if (appliedLanguage_ != Global::CurrentLanguage) FollowLanguage();
}

// After the tasks of the frame, so that what they changed on the table shows in the same frame.
void SinglePlayerHudUI::LateUpdate() {
    ShowPlayHint();
    DimEarlierTricks();
}

// Trick k lies at place k of every pile, so the piles hold the whole deal; the cards of the tricks before
// the latest one are shown darker so that the trick being played stands out.
void SinglePlayerHudUI::DimEarlierTricks() {
    auto* mgr = SinglePlayerGameManager::Instance;
    if (!mgr) return;
    const bool playing = mgr->State == BaseGameController::GameState::GamePlay;
    int latest = -1;
    if (playing)
        for (SinglePlayer* seat : mgr->Players)
            for (size_t k = 0; k < seat->Played->hand.size(); ++k)
                if (seat->Played->hand[k]->card) latest = std::max(latest, int(k));
    const Color earlier{0.62f, 0.62f, 0.62f, 1};
    for (SinglePlayer* seat : mgr->Players)
        for (size_t k = 0; k < seat->Played->hand.size(); ++k)
            if (auto* img = seat->Played->hand[k]->gameObject()->GetComponent<Image>())
                img->SetTint(playing && int(k) < latest ? earlier : Color::White());
}

// While the user may play and has not raised a card yet, a short note says how cards are played.
void SinglePlayerHudUI::ShowPlayHint() {
    if (!playHint_) return;
    bool show = false;
    auto* mgr = SinglePlayerGameManager::Instance;
    if (mgr && !mgr->Players.empty() && mgr->State == BaseGameController::GameState::GamePlay &&
        mgr->TurnPlayerIndex == 0 && !mgr->Players[0]->HighlightedCard) {
        for (CardVisibility* place : mgr->Players[0]->Hand->hand)
            if (place->card && place->IsInteractable()) show = true;
    }
    if (playHint_->activeSelf() != show) playHint_->SetActive(show);
}

// The table's texts that the game writes itself (log lines, the user's name) follow a language switch in
// the same frame as the labels of the templates.
void SinglePlayerHudUI::FollowLanguage() {
    appliedLanguage_ = Global::CurrentLanguage;
    auto* mgr = SinglePlayerGameManager::Instance;
    if (!mgr) return;
    for (SinglePlayer* seat : mgr->Players) {
        PlayerProfile* p = seat ? seat->Profile : nullptr;
        if (!p) continue;
        if (!p->logTid.empty()) p->SetLog(p->logTid, p->logExtra);
        if (seat->IsMainPlayer && p->name && (!p->profileInfo || p->profileInfo->userName.empty()))
            p->name->SetText(Global::Text("TID_You"));
    }
}

void SinglePlayerHudUI::OnButtonPressed(const std::string& name) {
    auto* mgr = SinglePlayerGameManager::Instance;
    int bid = 0;
    if (name == "LeaveGame") {
        PlayButtonClick();
        OpenLeaveWarning();
    } else if (name == "Sound") {
        PlayButtonClick();
        SoundController::SetSoundSwitch(!SoundController::SoundSwitchOn());
        ShowSoundSwitch();
    } else if (name == "DropIt" || name == "CloseDropDown") {
        if (ScoreDropdownUI::instance) ScoreDropdownUI::instance->OnButtonPressed(name);
    } else if (const int type = BotTypeOf(name); type >= 0) {
        PlayButtonClick();
        botType_ = type;
        if (mgr) mgr->SelectTypeBot(botType_);
        ShowBotType();
    } else if (name == "Play") {
        if (mgr) mgr->OnPlayPressed();  // plays the click itself
    } else if (name.size() == 5 && name.rfind("Suit", 0) == 0) {
        if (mgr) mgr->OnSuitSelect(name[4] - '0');  // naming trumps plays the click itself
    } else if (ReadBid(name, bid)) {
        PlayButtonClick();
        GameObject* bet = mgr ? mgr->BetUI : nullptr;
        if (GameObject* button = bet ? bet->Find(name) : nullptr) mgr->OnBetSelect(button);
    }
}

void SinglePlayerHudUI::OnBackButtonPressed() {
    PlayButtonClick();
    OpenLeaveWarning();
}

void SinglePlayerHudUI::OpenLeaveWarning() {
    LeaveTableWarningUI::BackTo = [] { LeaveGame(); };
    LeaveTableWarningUI::ShowUI();
}

void SinglePlayerHudUI::LeaveGame() {
    // The invitation poller belongs to the menus; it starts again with them.
    LoadMenuScene();
}

void SinglePlayerHudUI::ShowBotType() {
    for (size_t i = 0; i < levelMarks_.size(); ++i)
        if (levelMarks_[i]) levelMarks_[i]->SetActive(int(i) == botType_);
}

void SinglePlayerHudUI::ShowSoundSwitch() {
    if (soundOff_) soundOff_->SetActive(!SoundController::SoundSwitchOn());
}

}  // namespace rv
