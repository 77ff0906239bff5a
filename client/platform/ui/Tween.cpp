/*
 * Runs linear animations as coroutines that take one step per frame. Progress is measured from
 * Time::time() and not from a count of frames, so a slow frame makes a larger step and not a
 * longer tween. Move, MoveLocal, Scale and Fade read their start value when they begin and hand
 * Animate a step that blends from it by a fraction t, which is exactly 1 in the last step.
 */
#include "platform/ui/Tween.h"

#include "platform/Application.h"
#include "platform/ui/Graphic.h"

namespace rv::Tween {

Task Value(float from, float to, float seconds, std::function<void(float)> set) {
    double start = Time::time();
    while (true) {
        // Zero or negative seconds gives 1 at once, leaving only the final set(to).
        double t = seconds > 0 ? (Time::time() - start) / seconds : 1;
        if (t >= 1) break;
        set(from + (to - from) * float(t));
        GameObject::MarkDirty();
        co_await NextFrame();
    }
    set(to);
    GameObject::MarkDirty();
}

namespace {
Task Animate(ObjectRef obj, float seconds, std::function<void(GameObject*, float)> step) {
    double start = Time::time();
    // The reference is resolved anew after each wait, since the object can go away between frames;
    // the tween then simply ends.
    while (GameObject* o = obj.get()) {
        double t = seconds > 0 ? (Time::time() - start) / seconds : 1;
        if (t >= 1) {
            step(o, 1);
            break;
        }
        step(o, float(t));
        co_await NextFrame();
    }
    GameObject::MarkDirty();
}
}  // namespace

Task Move(ObjectRef obj, Vec2 to, float seconds) {
    Vec2 from = obj ? obj->position() : to;
    co_await Animate(obj, seconds, [from, to](GameObject* o, float t) { o->SetPosition(Vec2::Lerp(from, to, t)); });
}

Task MoveLocal(ObjectRef obj, Vec2 to, float seconds) {
    Vec2 from = obj ? obj->localPosition() : to;
    co_await Animate(obj, seconds,
                     [from, to](GameObject* o, float t) { o->SetLocalPosition(Vec2::Lerp(from, to, t)); });
}

Task Scale(ObjectRef obj, Vec2 to, float seconds) {
    Vec2 from = obj ? obj->rect().localScale : to;
    co_await Animate(obj, seconds, [from, to](GameObject* o, float t) {
        o->rect().localScale = Vec2::Lerp(from, to, t);
        GameObject::MarkDirty();
    });
}

Task Fade(ObjectRef obj, float alpha, float seconds) {
    GameObject* o = obj.get();
    if (!o) co_return;
    auto* g = o->GetComponent<CanvasGroup>();
    if (!g) g = o->AddComponent<CanvasGroup>();
    float from = g->alpha;
    co_await Animate(obj, seconds, [from, alpha](GameObject* o, float t) {
        if (auto* g = o->GetComponent<CanvasGroup>()) g->SetAlpha(from + (alpha - from) * t);
    });
}

}  // namespace rv::Tween
