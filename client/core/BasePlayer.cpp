/*
 * Carries out a seat's part in the deal by passing work on to its hand, its played pile and its
 * panel, and keeps the seat's own flags in step. A bid reaches Bet through OnBetSelect or
 * ShowFinalBet. A played card goes from CardSelected through Hand->PopCard and AddCardInPlayed to
 * its flight, so Hand and Played must both be set by then, while the simpler forwards skip a null
 * one. DisableTurn also ends the reminder loop, and Reset prepares the seat for the next deal.
 */
#include "core/BasePlayer.h"

#include <charconv>

#include "core/BaseGameController.h"
#include "core/CardHand.h"
#include "core/CardVisibility.h"
#include "core/Hooks.h"
#include "core/PlayerProfile.h"
#include "platform/Log.h"
#include "platform/ui/Graphic.h"

namespace rv {

BasePlayer::~BasePlayer() {
    // The class-wide bidder must not outlive its seat.
    if (BaseGameController::HighestBetPlayer == this) BaseGameController::HighestBetPlayer = nullptr;
}

void BasePlayer::AddCardInHand(const CardPtr& card) {
    if (!card || !Hand) return;
    Hand->AddCard(card, false);
    // Reset leaves this flag alone, so it is a card dealt to the hand that brings a dropped-out
    // seat back in.
    IsEmptyHand = false;
}

// A null card adds nothing, yet showCards still turns up the whole pile.
void BasePlayer::AddCardInPlayed(const CardPtr& card, bool showCards, bool showEffect) {
    if (!Played) return;
    if (card) Played->AddCard(card, showEffect);
    if (showCards) Played->ShowCards();
}

int BasePlayer::AvailableCardCount() const {
    return Hand ? Hand->AvailableCardCount() : 0;
}

void BasePlayer::AdjustFinalHandUI() {
    if (Hand) Hand->AdjustFinalHandUI();
}

void BasePlayer::ShowCards(bool animate) {
    if (Hand) Hand->ShowCards(animate);
}

void BasePlayer::HideCards() {
    if (Hand) Hand->HideCards();
}

void BasePlayer::SetDealerStatus(bool isDealer) {
    IsDealer = isDealer;
    if (Profile) Profile->SetChipStatus(isDealer);
}

void BasePlayer::SetProfileInfo(std::shared_ptr<ProfileInfo> profileInfo) {
    if (Profile) Profile->SetProfileInfo(std::move(profileInfo));
}

void BasePlayer::DisableTurn() {
    if (Profile) Profile->SetGlowStatus(false);
    if (Hand) Hand->SetCardInteractable(false);
    TurnReminderStatus(false);
}

void BasePlayer::TurnReminderStatus(bool status) {
    IsTurnReminderOn = status;
    // The old loop is stopped before a new one starts, so two never sound together; switching on
    // again restarts the wait from zero.
    if (turnReminder_.Running()) StopCoroutine(turnReminder_);
    turnReminder_ = {};
    if (status) turnReminder_ = StartCoroutine(TurnReminder(), "turn reminder");
}

// The loop has no exit of its own and runs until TurnReminderStatus stops it. The first sound is
// due after 10 seconds, the next after 20; a popup skips a sound, not the wait.
Task BasePlayer::TurnReminder() {
    for (;;) {
        co_await WaitForSeconds(kTurnReminderSeconds);
        if (!online->IsServerRequestPopupShowing()) sound->PlaySound("YourTurnReminder");
    }
}

GameObject* BasePlayer::BetContainer() const {
    if (FinalBetContainer) return FinalBetContainer;
    return FinalBet ? FinalBet->gameObject() : nullptr;
}

void BasePlayer::ShowFinalBet(int bet) {
    finalBetShown_ = true;
    if (GameObject* box = BetContainer()) {
        box->SetActive(true);
        if (Profile) {
            GameObject* anchor = nullptr;
            if (IsDealer && Profile->suit) {
                anchor = Profile->suit->gameObject();
            } else if (!IsDealer) {
                anchor = Profile->chip;
            }
            if (anchor) box->SetLocalPosition(anchor->localPosition());
        }
    }
    if (FinalBet) FinalBet->SetText(std::to_string(bet));
    Bet = bet;
    if (Profile) Profile->HideSuit();
}

void BasePlayer::HideFinalBet() {
    finalBetShown_ = false;
    if (GameObject* box = BetContainer()) box->SetActive(false);
}

void BasePlayer::Reset() {
    IsReady = false;
    ForcedBet = false;
    Bet = -1;
    DoublePenalty = false;
    if (Hand) Hand->Reset();
    if (Played) Played->Reset();
    HideFinalBet();
    SetDealerStatus(false);
    if (Profile) Profile->SetGlowStatus(false);
    // Undoes the refill's zoom of 1.1 over six places, ready for nine cards.
    if (IsMainPlayer && Hand) Hand->ZoomHandUI(1, 0, 9);
}

void BasePlayer::OnBetSelect(GameObject* button) {
    if (!button) return;
    const std::string& label = button->name();
    int bet = 0;
    auto [end, ec] = std::from_chars(label.data(), label.data() + label.size(), bet);
    // The whole name must be a number: "12" gives 12, while "12x" stops before the x and is
    // refused, leaving Bet as it was.
    if (ec != std::errc() || end != label.data() + label.size()) {
        Log::Errorf("Bid button '", label, "' is not named by its bid");
        return;
    }
    Bet = bet;
}

void BasePlayer::CardSelected(CardVisibility* card, CardSkin skin) {
    if (!card || !card->card) return;
    IsCardSelected = true;
    // PopCard resets the place, so the card is copied out first and the flight's start is noted
    // here.
    CardPtr played = card->card;
    played->CardSkin = skin;
    const Vec2 from = card->gameObject()->position();
    if (HighlightedCard) {
        HighlightedCard->Highlight(false);
        HighlightedCard->SetAction(nullptr);
        HighlightedCard = nullptr;
    }
    if (Profile) Profile->SetLog("TID_Plays", " " + Card::GetFaceName(*played));
    Hand->PopCard(card);
    AddCardInPlayed(played, true, false);
    // Looks the card up in the pile by its record, so it has to follow AddCardInPlayed.
    Played->ShowMoveAnimation(played, from);
    sound->PlaySound("CardTurn");
}

void BasePlayer::SetReady() {
    IsReady = true;
    if (Profile) Profile->SetLog("TID_Ready");
}

}  // namespace rv
