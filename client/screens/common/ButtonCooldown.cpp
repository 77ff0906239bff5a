#include "screens/common/ButtonCooldown.h"

#include "platform/Application.h"
#include "platform/ui/Graphic.h"
#include "platform/ui/Widgets.h"

namespace rv {

void ButtonCooldown::Launch(Button* button, double seconds) {
    if (!button || !button->gameObject()->activeInHierarchy()) return;
    auto* c = button->gameObject()->GetComponent<ButtonCooldown>();
    if (!c) c = button->gameObject()->AddComponent<ButtonCooldown>();
    if (c->task_.Running()) c->StopCoroutine(c->task_);
    c->task_ = c->StartCoroutine(c->Run(button, button->gameObject()->GetComponent<Image>(), seconds),
                                 "button cool-down");
}

Task ButtonCooldown::Run(Button* button, Image* fill, double seconds) {
    button->SetInteractable(false);
    float amount = 0;
    if (fill) fill->SetFillAmount(0);
    while (amount < 1) {
        co_await NextFrame();
        amount += seconds > 0 ? float(Time::deltaTime() / seconds) : 1.f;
        if (fill) fill->SetFillAmount(amount);
    }
    if (fill) fill->SetFillAmount(1);
    button->SetInteractable(true);
}

}  // namespace rv
