/*
 * Keeps the back-key stack in step with which screens are visible. A screen that takes part is
 * added when enabled and removed when disabled, so hiding and showing it again puts it on top.
 * When Escape is released, the last entry still alive gets the key.
 */
#include "platform/ui/Screen.h"

#include <algorithm>

#include "platform/Input.h"

namespace rv {

void ScreenBase::OnEnable() {
    if (registersForBack && BackButtonsFunctionality::instance)
        BackButtonsFunctionality::instance->RegisterForBack(gameObject());
}

void ScreenBase::OnDisable() {
    if (registersForBack && BackButtonsFunctionality::instance)
        BackButtonsFunctionality::instance->RemoveFromBack(gameObject());
}

void ScreenBase::OnDestroy() {
    if (BackButtonsFunctionality::instance) BackButtonsFunctionality::instance->RemoveFromBack(gameObject());
}

void BackButtonsFunctionality::RegisterForBack(GameObject* obj) {
    if (!obj) return;
    // An object already listed keeps its place, so registering twice does not raise it.
    for (auto& r : backObjects_)
        if (r.get() == obj) return;
    backObjects_.emplace_back(obj);
}

void BackButtonsFunctionality::RemoveFromBack(GameObject* obj) {
    std::erase_if(backObjects_, [obj](const ObjectRef& r) { return r.get() == obj || !r; });
}

void BackButtonsFunctionality::Update() {
    if (!Input::GetKeyUp(Key::Escape)) return;
    // Entries whose object is gone no longer count.
    std::erase_if(backObjects_, [](const ObjectRef& r) { return !r; });
    if (backObjects_.empty()) return;
    GameObject* top = backObjects_.back().get();
    if (auto* s = top->GetComponent<ScreenBase>()) s->OnBackButtonPressed();
}

}  // namespace rv
