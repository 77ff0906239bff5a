// A seat at the table: its hand, its played pile, its panel and its per-deal state (bid, dealer chip, forced
// bid, dropped out). The offline and online seats derive from it. Main thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "core/Card.h"
#include "core/Hook.h"
#include "core/ProfileInfo.h"
#include "platform/GameObject.h"

namespace rv {

class CardHand;
class CardVisibility;
class Label;
class OnlineState;
class PlayerProfile;
class SoundHooks;

class BasePlayer : public Component {
public:
    static constexpr double kTurnReminderSeconds = 10;

    ~BasePlayer() override;

    CardHand* Hand = nullptr;                 // at least 9 places
    CardHand* Played = nullptr;               // at least 9 places; place k holds the card of trick k
    Label* FinalBet = nullptr;                // the winning bid next to the seat
    GameObject* FinalBetContainer = nullptr;  // shown and hidden as a whole (none: FinalBet's own object)
    bool IsMainPlayer = false;                // only seat 0, the user
    Component* PunPlayer = nullptr;           // the seat's network player online; none offline
    PlayerProfile* Profile = nullptr;
    bool IsEmptyHand = false;    // dropped out of the current deal
    bool DoublePenalty = false;  // a dealer's 14 over a 14: counts double if lost
    CardVisibility* HighlightedCard = nullptr;
    int Bet = -1;  // -1 not yet bid, 0 passed, 6..14 the bid
    bool IsDealer = false;
    bool IsReady = false;
    bool ForcedBet = false;
    bool IsTurnReminderOn = false;
    bool IsCardSelected = false;
    // Installed by the scene: the seat's sounds, and whether a server request's popup is up (the turn
    // reminder keeps quiet meanwhile).
    Hook<SoundHooks> sound;
    Hook<OnlineState> online;

    void AddCardInHand(const CardPtr& card);
    void AddCardInPlayed(const CardPtr& card, bool showCards, bool showEffect);
    int AvailableCardCount() const;
    void AdjustFinalHandUI();
    void ShowCards(bool animate = false);
    void HideCards();
    int GetFinalBet() const { return Bet; }
    void BetSelected(int bet) { Bet = bet; }
    void SetDealerStatus(bool isDealer);
    void SetProfileInfo(std::shared_ptr<ProfileInfo> profileInfo);
    void DisableTurn();
    void TurnReminderStatus(bool status);
    void ShowFinalBet(int bet);
    void HideFinalBet();
    bool finalBetShown() const { return finalBetShown_; }
    void Reset();

    // The bid buttons are named by their value.
    virtual void OnBetSelect(GameObject* button);
    virtual void SetReady();
    // Plays the card of this place with the given skin: to the played pile, face up, with its flight, log
    // line and sound. A seat adds what follows a play in its game (the next turn, the message online).
    virtual void CardSelected(CardVisibility* card, CardSkin skin);

    // Changes whenever this seat's turn begins, so that a delayed answer can tell its turn from a later one.
    uint64_t turnSerial() const { return turnSerial_; }

protected:
    // A turn of this seat begins.
    void BeginTurn() { ++turnSerial_; }

private:
    GameObject* BetContainer() const;
    Task TurnReminder();
    TaskHandle turnReminder_;
    bool finalBetShown_ = false;
    uint64_t turnSerial_ = 0;
};

}  // namespace rv
