/*
 * Places the children once, in Awake, and lets templates set the angle and radius.
 */
#include "screens/common/CardFan.h"

#include <cmath>
#include <nlohmann/json.hpp>

#include "platform/ui/Template.h"

namespace rv {

void CardFan::Awake() {
    const auto& cards = gameObject()->children();
    float mid = float(cards.size() - 1) / 2;
    for (size_t i = 0; i < cards.size(); ++i) {
        // Five cards at 8 degrees have mid 2 and get -16, -8, 0, 8 and 16. The middle card stays
        // at the origin; the others shift sideways and to negative y.
        float a = (float(i) - mid) * angle;
        float rad = a * 3.14159265f / 180.f;
        RectTransform& r = cards[i]->rect();
        r.anchoredPosition = {radius * std::sin(rad), radius * (std::cos(rad) - 1)};
        r.rotationZ = -a;
    }
    GameObject::MarkDirty();
}

void RegisterCardFan() {
    Templates::RegisterComponent("CardFan", [](GameObject* o, const TemplateFields& f) -> Component* {
        auto* fan = o->AddComponent<CardFan>();
        fan->angle = f.GetFloat("angle", fan->angle);
        fan->radius = f.GetFloat("radius", fan->radius);
        return fan;
    });
}

}  // namespace rv
