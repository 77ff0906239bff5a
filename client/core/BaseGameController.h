// The common base of the offline and the online game controllers: the phase, the dealer, the turn, the
// scene's panels and the class-wide values of the current deal that the rules and the scoring read.
// Main thread only.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "core/Card.h"
#include "core/GameObserver.h"
#include "core/Hook.h"
#include "platform/GameObject.h"
#include "platform/ui/Graphic.h"

namespace rv {

class BasePlayer;
class ProfileHooks;
class SoundHooks;
class UserSeatAgent;

class BaseGameController : public Component {
public:
    enum class GameState : int32_t {
        Ready = 0,
        DealerSelection = 1,
        StartingCardDistribution = 2,
        BetSelection = 3,
        SuitSelection = 4,
        DistributingFinalHand = 5,
        GamePlay = 6,
    };

    // The live controller of the table scene, offline or online (set when created, cleared when destroyed):
    // the bots and the seat agent read the table through it.
    static inline BaseGameController* Current = nullptr;

    GameState State = GameState::Ready;
    // The dealer's seat.
    int Chip = -1;

    // Panels of the table scene. The scene factory creates them and hands them over; any may be absent.
    GameObject* SuitSelectionUi = nullptr;  // the trump choice panel
    GameObject* BetUI = nullptr;            // the bid panel: ten buttons named by their bid, each with "line"
    GameObject* PlayButton = nullptr;
    GameObject* ChipObject = nullptr;       // the dealer chip shown during the dealer draw
    GameObject* SuitObject = nullptr;       // the trump picture in the middle of the table
    std::array<SpritePtr, 4> SuitImages{};  // indexed by Suit
    GameObject* PressWhenReady = nullptr;   // online only

    int TurnPlayerIndex = 0;      // the seat whose turn it is
    int PrevTurnPlayerIndex = 0;  // the seat that led the current trick
    int TurnCounter = 0;          // the current trick of the deal, from 0
    int SeedBeforeInit = 0;       // online only

    std::vector<BasePlayer*> BasePlayers;  // the four seats in seat order

    // Told what happens at the table (game log, tests, a bot's memory of what the table showed).
    GameObservers observers;

    // Optional: answers for the user in position 0 (tests, simulator, headless bot clients).
    UserSeatAgent* userAgent = nullptr;
    // Installed by the scene: the table's sounds and the user's own profile.
    Hook<SoundHooks> sound;
    Hook<ProfileHooks> profiles;

    // The trump suit of the current deal, read by the rules.
    static inline Suit BetSuit = Suit::Heart;
    // Deals finished, incremented at every deal's end.
    static inline int CurrentGameRound = 0;
    // The seat holding the highest bid, then the bidder of the deal. Cleared when that seat goes away.
    static inline BasePlayer* HighestBetPlayer = nullptr;

    BasePlayer* GetCurrentPlayer() const;
    void HideBetUI();
    // The first seat whose panel's profile has this user id, or -1.
    int GetIndexFromUserId(const std::string& userId) const;

    // The scene's controls: a bid button of the bid panel, a suit button of the trump panel.
    virtual void OnBetSelect(GameObject* button) = 0;
    virtual void OnSuitSelect(int index) = 0;
    // The seat whose bid is being taken (after the bidding, the last one that bid; none before the first).
    virtual BasePlayer* CurrentBidder() const = 0;

    // The bid buttons in panel order (6 .. 14, then pass), found under BetUI.
    const std::vector<GameObject*>& BetButtons() const;
    // Whether the turn of `player` that had this serial (BasePlayer::turnSerial) is still running: a delayed
    // answer must not play into a later turn or deal.
    bool HoldsTurn(const BasePlayer* player, uint64_t serial) const;

private:
    ClassInstance<BaseGameController> currentSlot_{this, Current};
    mutable std::vector<GameObject*> betButtons_;
    mutable GameObject* betButtonsOf_ = nullptr;
};

}  // namespace rv
