/*
 * Supplies the screen templates with factories for three table components, each factory adding its
 * component to the object being built, and runs the grow animation of a PopIn.
 */
#include "screens/table/TableBehaviours.h"

#include <nlohmann/json.hpp>

#include "platform/ui/Template.h"
#include "platform/ui/Tween.h"
#include "screens/table/DealPointsStrip.h"
#include "screens/table/TrickWinnerMark.h"

namespace rv {

void PopIn::OnEnable() {
    // Hiding and showing again within the animation would otherwise leave two tweens driving the
    // same scale.
    if (anim_.Running()) StopCoroutine(anim_);
    rect().localScale = {fromScale, fromScale};
    anim_ = StartCoroutine(Tween::Scale(gameObject(), {1, 1}, seconds), "pop in");
}

void RegisterTableBehaviours() {
    Templates::RegisterComponent("TrickWinnerMark", [](GameObject* o, const TemplateFields&) -> Component* {
        return o->AddComponent<TrickWinnerMark>();
    });
    Templates::RegisterComponent("DealPointsStrip", [](GameObject* o, const TemplateFields&) -> Component* {
        return o->AddComponent<DealPointsStrip>();
    });
    Templates::RegisterComponent("PopIn", [](GameObject* o, const TemplateFields& f) -> Component* {
        auto* c = o->AddComponent<PopIn>();
        // The component's own default is passed as the fallback value.
        c->seconds = f.GetFloat("seconds", c->seconds);
        return c;
    });
}

}  // namespace rv
