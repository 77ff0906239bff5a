// A canvas group's opacity moved from one value to another at a fixed speed, one step per frame, measured on
// the frame clock from the frame the fade starts in: a frame that comes late (after a wait, or a virtual
// clock's jump) does not skip the fade. Main thread only.
#pragma once

#include "platform/Task.h"

namespace rv {

class CanvasGroup;

// `group` none: the fade still takes its time.
Task FadeGroup(CanvasGroup* group, float from, float to, float perSecond);

}  // namespace rv
