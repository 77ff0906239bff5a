/*
 * Implements per-frame behaviours for template-built objects and registers the factories that
 * create them by name. The animated ones scale their step by Time::deltaTime and request further
 * frames for as long as they run. Safe-area fitting turns a rectangle in canvas units into anchor
 * fractions; that rectangle is static state, replaced by SetSafeArea and polled by SafeAreaManager
 * on each update.
 */
#include "platform/ui/Behaviours.h"

#include <algorithm>
#include <cmath>

#include "platform/Application.h"
#include "platform/Input.h"
#include "platform/ui/EventSystem.h"
#include "platform/ui/Template.h"
#include "platform/ui/Widgets.h"

namespace rv {

namespace {
// Anchors are fractions of the canvas: a safe area with x = 64 and w = 1152 on a 1280-wide canvas
// gives 0.05 and 0.95. Without a current world, the fallback size matches the initial safeArea_.
void FitToSafeArea(GameObject* o) {
    Rect safe = SafeAreaManager::SafeArea();
    Vec2 canvas = World::Current() ? World::Current()->CanvasSize() : Vec2{1280, 720};
    RectTransform& r = o->rect();
    r.anchorMin = {safe.x / canvas.x, safe.y / canvas.y};
    r.anchorMax = {(safe.x + safe.w) / canvas.x, (safe.y + safe.h) / canvas.y};
    GameObject::MarkDirty();
}
}  // namespace

Rect SafeAreaManager::SafeArea() {
    // Until SetSafeArea is called the result follows the live canvas size; afterwards the stored
    // rectangle stands until it is set again.
    if (!safeAreaSet_ && World::Current()) {
        Vec2 c = World::Current()->CanvasSize();
        return {0, 0, c.x, c.y};
    }
    return safeArea_;
}

void SafeAreaManager::SetSafeArea(Rect r) {
    safeArea_ = r;
    safeAreaSet_ = true;
}

void SafeAreaManager::Apply() {
    Rect safe = SafeArea();
    // applied_ starts at -1 in every field, so the first call normally fits the object. Later
    // calls do nothing until the area changes, which avoids marking the frame dirty on every
    // update.
    if (safe == applied_) return;
    applied_ = safe;
    FitToSafeArea(gameObject());
}

void SafeAreaManager::Update() { Apply(); }

void CanvasPropertyOverrider::UpdateCanvasProperty(int rootSortingOrder) {
    // Nothing here polls: the anchors are refitted only when this method is called.
    if (isSafeCanvas) FitToSafeArea(gameObject());
    sortingOrder = rootSortingOrder + additionalSortingOrder;
}

void AlphaTween::Update() {
    auto* img = gameObject()->GetComponent<Graphic>();
    if (!img) return;
    Color c = img->color;
    c.a += direction_ * 1.5f * Time::deltaTime();
    // Clamping before the direction flips keeps opacity inside the limits even after a long frame.
    // A sweep from 0 to 1 takes about 0.67 seconds.
    if (c.a <= minAlpha) {
        c.a = minAlpha;
        direction_ = 1;
    } else if (c.a >= maxAlpha) {
        c.a = maxAlpha;
        direction_ = -1;
    }
    img->SetColor(c);
    Application::Get().RequestFrames();
}

void Rotate::Update() {
    float& a = rect().rotationY;
    // fmod keeps the angle within one turn, so it does not lose float precision as time passes. It
    // keeps the sign, so a negative speed gives negative angles.
    a = std::fmod(a + speed * Time::deltaTime(), 360.f);
    GameObject::MarkDirty();
    Application::Get().RequestFrames();
}

void NavigationTab::Update() {
    if (!Input::GetKeyDown(Key::Tab)) return;
    std::vector<InputField*> fields;
    gameObject()->GetComponentsInChildren<InputField>(fields, false);
    // Fields that cannot take input drop out of the cycle, and an empty cycle leaves the focus
    // alone.
    std::erase_if(fields, [](InputField* f) { return !f->isActiveAndEnabled() || !f->interactable; });
    if (fields.empty()) return;
    // Top to bottom, then left to right.
    std::stable_sort(fields.begin(), fields.end(), [](InputField* a, InputField* b) {
        Vec2 pa = a->gameObject()->position(), pb = b->gameObject()->position();
        if (std::fabs(pa.y - pb.y) > 1) return pa.y > pb.y;
        return pa.x < pb.x;
    });
    EventSystem* es = EventSystem::Current();
    GameObject* focused = es ? es->focused() : nullptr;
    int cur = -1;
    for (size_t i = 0; i < fields.size(); ++i)
        if (fields[i]->gameObject() == focused) cur = int(i);
    int n = int(fields.size());
    int next;
    // With the focus outside these fields, Tab enters at the first and Shift+Tab at the last.
    // Adding n keeps the remainder from going negative: from field 0 of 3, Shift+Tab gives (0 - 1
    // + 3) % 3 = 2.
    if (cur < 0)
        next = Input::ShiftHeld() ? n - 1 : 0;
    else
        next = Input::ShiftHeld() ? (cur - 1 + n) % n : (cur + 1) % n;
    fields[size_t(next)]->ActivateInputField();
}

void CoinAnimation::Start() { start_ = gameObject()->position(); }

void CoinAnimation::Update() {
    if (finished_) return;
    // A position from SetTargetPostion wins over target, and with neither the coin stays where it
    // started. This is read again on each update, so a moving target is followed.
    Vec2 to = hasTargetPos_ ? targetPos_ : (target ? target->position() : start_);
    // The lower bound on speed lets a zero or negative value still reach the end.
    t_ += Time::deltaTime() * std::max(speed, 0.001f);
    float t = std::min(t_, 1.f);
    Vec2 d = to - start_;
    float len = d.Length();
    // The unit vector at right angles to the path; zero length is handled apart to avoid dividing
    // by zero.
    Vec2 side = len > 0 ? Vec2{-d.y / len, d.x / len} : Vec2{0, 0};
    // An ease-in-out path that bows out sideways and lands exactly on the target.
    float ease = t * t * (3 - 2 * t);
    // The bow is zero at both ends. At t = 0.5 the ease is 0.5 and the sine is 1, so the coin is
    // halfway along and a full sideways offset out.
    float bow = std::sin(t * 3.14159265f) * sideways;
    gameObject()->SetPosition(start_ + d * ease + side * bow);
    if (t >= 1) finished_ = true;
    Application::Get().RequestFrames();
}

// Each factory adds its component and copies the template's fields, with a default for those left
// out. CoinAnimation gets only its speed here, so its destination has to be set elsewhere.
void RegisterBehaviours() {
    Templates::RegisterComponent("SafeAreaManager", [](GameObject* o, const TemplateFields&) -> Component* {
        return o->AddComponent<SafeAreaManager>();
    });
    Templates::RegisterComponent("CanvasPropertyOverrider",
                                 [](GameObject* o, const TemplateFields& f) -> Component* {
                                     auto* c = o->AddComponent<CanvasPropertyOverrider>();
                                     c->isSafeCanvas = f.GetBool("isSafeCanvas", true);
                                     c->additionalSortingOrder = f.GetInt("additionalSortingOrder", 0);
                                     return c;
                                 });
    Templates::RegisterComponent("AlphaTween", [](GameObject* o, const TemplateFields& f) -> Component* {
        auto* c = o->AddComponent<AlphaTween>();
        c->minAlpha = f.GetFloat("minAlpha", 0);
        c->maxAlpha = f.GetFloat("maxAlpha", 1);
        return c;
    });
    Templates::RegisterComponent("Rotate", [](GameObject* o, const TemplateFields& f) -> Component* {
        auto* c = o->AddComponent<Rotate>();
        c->speed = f.GetFloat("speed", 100);
        return c;
    });
    Templates::RegisterComponent("KeepAlive", [](GameObject* o, const TemplateFields&) -> Component* {
        return o->AddComponent<KeepAlive>();
    });
    Templates::RegisterComponent("NavigationTab", [](GameObject* o, const TemplateFields&) -> Component* {
        return o->AddComponent<NavigationTab>();
    });
    Templates::RegisterComponent("CoinAnimation", [](GameObject* o, const TemplateFields& f) -> Component* {
        auto* c = o->AddComponent<CoinAnimation>();
        c->speed = f.GetFloat("speed", 1);
        return c;
    });
}

}  // namespace rv
