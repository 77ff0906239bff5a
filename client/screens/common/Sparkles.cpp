/*
 * Animates a burst of sparks from a fixed pool of images, created hidden in Awake and reused. Play
 * gives them staggered starts, Update moves the live ones outwards and launches finished ones
 * again while playing, and Clear hides them all. A spark's age holds its state: negative means
 * waiting or idle, and from 0 up to the lifetime it is shown.
 */
#include "screens/common/Sparkles.h"

#include <cmath>

#include "platform/Application.h"
#include "platform/Random.h"
#include "platform/Resources.h"
#include "platform/ui/Graphic.h"
#include "platform/ui/Template.h"
#include "screens/art/CardArt.h"

namespace rv {

void Sparkles::Awake() {
    for (int i = 0; i < count; ++i) {
        GameObject* o = GameObject::Create("Spark" + std::to_string(i), gameObject());
        o->rect().sizeDelta = {size, size};
        auto* img = o->AddComponent<Image>();
        img->SetSprite(Resources::GetSprite(art::kSparkle));
        img->raycastTarget = false;
        img->SetColor({1, 0.97f, 0.8f, 1});
        o->SetActive(false);
        sparks_.push_back({img, 0, -1, 1});
    }
}

void Sparkles::Launch(Spark& s, float delay) {
    s.angle = Random::Range(0.f, 6.2831853f);
    s.speed = Random::Range(0.6f, 1.f);
    // A delay is a negative age that Update counts up to 0.
    s.age = -delay;
}

void Sparkles::Play() {
    playing_ = true;
    // Spreads the starts over one lifetime: with 10 sparks and 2 seconds they begin 0.2 seconds
    // apart, giving a steady stream instead of one flash.
    for (size_t i = 0; i < sparks_.size(); ++i)
        Launch(sparks_[i], lifetime * float(i) / float(sparks_.size()));
}

void Sparkles::Clear() {
    playing_ = false;
    for (auto& s : sparks_) {
        s.age = -1;
        s.image->gameObject()->SetActive(false);
    }
    GameObject::MarkDirty();
}

int Sparkles::VisibleCount() const {
    int n = 0;
    for (const auto& s : sparks_)
        if (s.image->gameObject()->activeSelf()) ++n;
    return n;
}

void Sparkles::Update() {
    float dt = Time::deltaTime();
    bool any = false;
    for (auto& s : sparks_) {
        GameObject* o = s.image->gameObject();
        // Without this, a cleared spark's age of -1 would count up and bring it back into view
        // after a second.
        if (s.age < 0 && !playing_ && !o->activeSelf()) continue;
        s.age += dt;
        if (s.age < 0) continue;
        if (s.age >= lifetime) {
            if (playing_) {
                // The new flight is first drawn in the next update; until then the image keeps its
                // last, almost faded state.
                Launch(s, 0);
            } else {
                o->SetActive(false);
                s.age = -1;
            }
            continue;
        }
        float t = s.age / lifetime;
        // Fast at first, then slowing: at half its life a spark has covered 0.75 of its distance.
        float d = radius * s.speed * (1 - (1 - t) * (1 - t));
        o->SetActive(true);
        RectTransform& r = o->rect();
        r.anchoredPosition = {d * std::cos(s.angle), d * std::sin(s.angle)};
        r.rotationZ = 360 * t * s.speed;
        // Grows from 0.4 to 1.2 at half life and shrinks back to 0.4.
        float scale = 0.4f + 0.8f * std::sin(3.14159f * t);
        r.localScale = {scale, scale};
        s.image->SetColor({1, 0.97f, 0.8f, 1 - t * t});
        any = true;
    }
    if (any) GameObject::MarkDirty();
}

void RegisterSparkles() {
    Templates::RegisterComponent("Sparkles", [](GameObject* o, const TemplateFields& f) -> Component* {
        auto* s = o->AddComponent<Sparkles>();
        // A field absent from the template keeps the component's own default, passed here as the
        // fallback.
        s->count = f.GetInt("count", s->count);
        s->radius = f.GetFloat("radius", s->radius);
        s->lifetime = f.GetFloat("lifetime", s->lifetime);
        s->size = f.GetFloat("size", s->size);
        return s;
    });
}

}  // namespace rv
