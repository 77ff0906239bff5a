// A button's cool-down: the button takes no presses and its fill image empties, then fills again over the
// cool-down, and the button takes presses again once it is full. The chat button after a message, the quit
// button when the results appear, the results screen's buttons. Main thread only.
#pragma once

#include "platform/GameObject.h"
#include "platform/Task.h"

namespace rv {

class Image;

class ButtonCooldown : public Component {
public:
    // Starts (or starts again) the cool-down of the button whose fill is `image` (the button on the same
    // object, if any).
    static void Launch(Image* image, double seconds);
    bool Running() const { return task_.Running(); }

private:
    Task Run(Image* image, double seconds);
    TaskHandle task_;
};

}  // namespace rv
