// Spreads its children (cards) as a hand is held: along an arc, each turned a little further than the one
// before. Decoration of the menu screens. Main thread only.
#pragma once

#include "platform/GameObject.h"

namespace rv {

class CardFan : public Component {
public:
    float angle = 8;     // degrees between neighbouring cards
    float radius = 420;  // of the arc the cards' centres lie on

    void Awake() override;
};

void RegisterCardFan();

}  // namespace rv
