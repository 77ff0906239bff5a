/*
 * Steps a group's opacity once per frame until the target is reached.
 */
#include "screens/common/Fade.h"

#include <algorithm>

#include "platform/Application.h"
#include "platform/ui/Graphic.h"

namespace rv {

Task FadeGroup(CanvasGroup* group, float from, float to, float perSecond) {
    const double start = Time::time();
    const float span = to - from;
    for (;;) {
        // From 0 to 1 at 2 per second, 0.25 seconds gives 0.5. A zero span or non-positive speed
        // jumps straight to the end.
        float done =
            perSecond > 0 && span != 0 ? float(Time::time() - start) * perSecond / std::abs(span) : 1.f;
        done = std::clamp(done, 0.f, 1.f);
        if (group) group->SetAlpha(from + span * done);
        if (done >= 1) co_return;
        if (Application::instance) Application::instance->RequestFrames();
        co_await NextFrame();
    }
}

}  // namespace rv
