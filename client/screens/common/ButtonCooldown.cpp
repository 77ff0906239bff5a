/*
 * Runs the cool-down as a coroutine on a component that Launch adds to the image's object once and
 * then reuses.
 */
#include "screens/common/ButtonCooldown.h"

#include "platform/Application.h"
#include "platform/ui/Graphic.h"
#include "platform/ui/Widgets.h"

namespace rv {

void ButtonCooldown::Launch(Image* image, double seconds) {
    if (!image || !image->gameObject()->activeInHierarchy()) return;
    GameObject* o = image->gameObject();
    auto* c = o->GetComponent<ButtonCooldown>();
    if (!c) c = o->AddComponent<ButtonCooldown>();
    // Two loops at once would both write the fill, and the older would enable the button too
    // early.
    if (c->task_.Running()) c->StopCoroutine(c->task_);
    c->task_ = c->StartCoroutine(c->Run(image, seconds), "button cool-down");
}

Task ButtonCooldown::Run(Image* image, double seconds) {
    auto* button = image->gameObject()->GetComponent<Button>();
    if (button) button->SetInteractable(false);
    image->SetFillAmount(0);
    float amount = 0;
    while (amount < 1) {
        co_await NextFrame();
        // Over 2 seconds, a 0.02 second frame adds 0.01; a duration of zero or less finishes after
        // one frame.
        amount += seconds > 0 ? float(Time::deltaTime() / seconds) : 1.f;
        image->SetFillAmount(amount);
    }
    image->SetFillAmount(1);
    if (button) button->SetInteractable(true);
}

}  // namespace rv
