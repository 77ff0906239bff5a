// Small behaviours of the table's objects. Main thread only.
#pragma once

#include "platform/GameObject.h"

namespace rv {

// Pops its object in (a quick grow from smaller) each time it is shown: the chat bubbles.
class PopIn : public Component {
public:
    float seconds = 0.15f;
    float fromScale = 0.6f;
    void OnEnable() override;

private:
    TaskHandle anim_;
};

// Registers the table's behaviours for the screen templates: PopIn, TrickWinnerMark, DealPointsStrip.
void RegisterTableBehaviours();

}  // namespace rv
