/*
 * Answers questions about the seats and the turn from the controller's public fields, treating a
 * turn index out of range, an empty seat or a missing bid panel as ordinary cases.
 */
#include "core/BaseGameController.h"

#include "core/BasePlayer.h"
#include "core/PlayerProfile.h"
#include "platform/ui/Widgets.h"

namespace rv {

BasePlayer* BaseGameController::GetCurrentPlayer() const {
    if (TurnPlayerIndex < 0 || size_t(TurnPlayerIndex) >= BasePlayers.size()) return nullptr;
    return BasePlayers[size_t(TurnPlayerIndex)];
}

void BaseGameController::HideBetUI() {
    if (BetUI) BetUI->SetActive(false);
}

int BaseGameController::GetIndexFromUserId(const std::string& userId) const {
    for (size_t i = 0; i < BasePlayers.size(); ++i) {
        const BasePlayer* p = BasePlayers[i];
        if (p && p->Profile && p->Profile->profileInfo && p->Profile->profileInfo->userId == userId)
            return int(i);
    }
    return -1;
}

const std::vector<GameObject*>& BaseGameController::BetButtons() const {
    // The panel's buttons are fixed by the scene: looked up once.
    if (betButtonsOf_ != BetUI) {
        // Runs again when BetUI points to another panel; a null BetUI leaves the list empty. Only
        // direct children with a Button are taken.
        betButtons_.clear();
        if (BetUI)
            for (auto& child : BetUI->children())
                if (child->GetComponent<Button>()) betButtons_.push_back(child.get());
        betButtonsOf_ = BetUI;
    }
    return betButtons_;
}

bool BaseGameController::HoldsTurn(const BasePlayer* player, uint64_t serial) const {
    // The serial tells two turns of the same seat apart, which comparing the seats alone cannot
    // do.
    return player && serial == player->turnSerial() && !player->IsEmptyHand && State == GameState::GamePlay &&
           GetCurrentPlayer() == player;
}

}  // namespace rv
