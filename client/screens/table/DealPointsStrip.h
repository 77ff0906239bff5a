// Beside the game's score, the deal in play: the points each partnership has taken so far and, beside the
// bidding side's points, the bid it must make ("5 / 9"). Shown from the moment the bid is known on the
// table until the deal ends. Main thread only.
#pragma once

#include "platform/GameObject.h"

namespace rv {

class BaseGameController;
class Label;

class DealPointsStrip : public Component {
public:
    BaseGameController* controller = nullptr;  // handed over by the scene
    GameObject* strip = nullptr;               // the child "Strip", shown during trick play
    Label* team1 = nullptr;                    // partnership A's points ("Team1")
    Label* team2 = nullptr;                    // partnership B's points ("Team2")

    void Awake() override;
    void LateUpdate() override;
};

}  // namespace rv
