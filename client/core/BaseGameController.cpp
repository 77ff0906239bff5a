#include "core/BaseGameController.h"

#include "core/BasePlayer.h"
#include "core/PlayerProfile.h"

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

}  // namespace rv
