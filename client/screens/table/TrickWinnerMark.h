// Marks the winner of each trick for a moment, so that a player sees who took it before the next trick
// begins: a ring round the winning card with a short tag, once the trick's last card has landed. It only
// watches the game controller and never holds the game up. Main thread only.
#pragma once

#include "platform/GameObject.h"

namespace rv {

class BaseGameController;

class TrickWinnerMark : public Component {
public:
    static constexpr double kSeconds = 1.5;

    BaseGameController* controller = nullptr;  // handed over by the scene
    GameObject* ring = nullptr;                // the child "Ring", shown while a trick is marked

    void Awake() override;
    void LateUpdate() override;

    // The seat and the trick marked now; -1 when nothing is.
    int markedSeat() const { return ring && ring->activeSelf() ? seat_ : -1; }
    int markedTrick() const { return ring && ring->activeSelf() ? trick_ : -1; }

private:
    Task Mark(int seat, int trick);
    bool TrickLanded(int trick) const;
    void Hide();

    int seenTricks_ = 0;
    int seat_ = -1, trick_ = -1;
    TaskHandle marking_;
};

}  // namespace rv
