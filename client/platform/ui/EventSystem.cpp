/*
 * Delivers input to components by hit-testing the object tree, then searching up through parents
 * for one that implements the wanted handler interface. Process feeds events one by one to
 * Dispatch, which updates Input before it calls a handler. pressed_, dragging_, pressPos_ and
 * lastPos_ carry a gesture from press through moves to release. Objects are kept as ObjectRef and
 * fetched again for each event, with a null check, because they may go away between events.
 */
#include "platform/ui/EventSystem.h"

#include "platform/Application.h"
#include "platform/ui/Graphic.h"

namespace rv {

EventSystem* EventSystem::Current() { return Application::instance ? &Application::instance->events() : nullptr; }

namespace {
// Passed by value down the walk, so a mask's clip reaches its own subtree but not its siblings.
struct HitState {
    bool hasClip = false;
    Rect clip;
};

// Visits objects in the order Walk in Graphic.cpp draws them and overwrites hit each time, so the
// last match is the topmost. The two orders must stay the same. Opacity is not looked at, so a
// fully transparent target still takes presses.
void RaycastWalk(const GameObject* o, Vec2 p, HitState st, GameObject*& hit) {
    if (!o->activeSelf() || o->destroyed()) return;
    // Returning here drops the whole subtree, not just this object.
    if (auto* g = o->GetComponent<CanvasGroup>(); g && !g->blocksRaycasts) return;
    Rect r = o->WorldRect();
    if (!st.hasClip || st.clip.Contains(p)) {
        for (auto& c : o->components()) {
            auto* gr = dynamic_cast<const Graphic*>(c.get());
            if (gr && gr->enabled() && gr->raycastTarget && r.Contains(p)) {
                hit = const_cast<GameObject*>(o);
                break;
            }
        }
    }
    // The clip is narrowed after the object's own test, so a mask limits its children but not
    // itself.
    if (o->GetComponent<Mask>()) {
        st.clip = st.hasClip ? st.clip.Intersect(r) : r;
        st.hasClip = true;
    }
    for (auto& ch : o->children()) RaycastWalk(ch.get(), p, st, hit);
}
}  // namespace

GameObject* EventSystem::Raycast(Vec2 p) const {
    GameObject* hit = nullptr;
    for (auto& r : world_.roots()) RaycastWalk(r.get(), p, HitState{}, hit);
    return hit;
}

bool EventSystem::Interactable(const GameObject* obj) {
    if (!obj || obj->destroyed() || !obj->activeInHierarchy()) return false;
    // The walk starts at the object itself, and one non-interactable group anywhere above it is
    // enough; a nearer group cannot override it.
    for (const GameObject* o = obj; o; o = o->parent())
        if (auto* g = o->GetComponent<CanvasGroup>(); g && !g->interactable) return false;
    return true;
}

template <class H>
H* EventSystem::FindHandler(GameObject* from, GameObject** owner) {
    // Disabled components are passed over and the search goes on upwards. owner is written only on
    // success, so callers set it to null first.
    for (GameObject* o = from; o; o = o->parent()) {
        for (auto& c : o->components()) {
            if (!c->isActiveAndEnabled()) continue;
            if (auto* h = dynamic_cast<H*>(c.get())) {
                if (owner) *owner = o;
                return h;
            }
        }
    }
    return nullptr;
}

void EventSystem::SetFocus(GameObject* obj) {
    GameObject* cur = focused_.get();
    if (cur == obj) return;
    // The old holder is told while focused_ still names it, and the new one after focused_ has
    // changed.
    if (cur)
        if (auto* h = FindHandler<IFocusHandler>(cur)) h->OnFocus(false);
    focused_ = ObjectRef(obj);
    if (obj)
        if (auto* h = FindHandler<IFocusHandler>(obj)) h->OnFocus(true);
    GameObject::MarkDirty();
}

void EventSystem::Process(const std::vector<InputEvent>& backendEvents) {
    for (auto& e : backendEvents) Dispatch(e);
    // Injected events follow the backend's. Each is copied and popped before dispatch, so a
    // handler may inject more, and those run in this same call.
    while (!injected_.empty()) {
        InputEvent e = injected_.front();
        injected_.pop_front();
        Dispatch(e);
    }
}

void EventSystem::Dispatch(const InputEvent& e) {
    Input::Apply(e);
    PointerEventData pe;
    pe.position = e.position;
    pe.pressPosition = pressPos_;
    pe.pointerId = e.pointerId;
    switch (e.type) {
        case InputEvent::Type::PointerDown: {
            GameObject* target = Raycast(e.position);
            pressed_ = ObjectRef(target);
            pressPos_ = lastPos_ = e.position;
            pe.pressPosition = e.position;
            pe.pressed = target;
            dragStarted_ = false;
            dragging_ = {};
            if (!target || !Interactable(target)) {
                SetFocus(nullptr);
                break;
            }
            GameObject* focusOwner = nullptr;
            FindHandler<IFocusHandler>(target, &focusOwner);
            // focusOwner is null when nothing above the target takes focus, so pressing a plain
            // button takes the focus away from a field.
            SetFocus(focusOwner);
            if (auto* h = FindHandler<IPointerDownHandler>(target)) h->OnPointerDown(pe);
            break;
        }
        case InputEvent::Type::PointerMove: {
            pe.delta = e.position - lastPos_;
            lastPos_ = e.position;
            GameObject* pressed = pressed_.get();
            if (!pressed) break;
            pe.pressed = pressed;
            // Distance is measured from the press, not from the last move. With the default
            // threshold of 10, a move of (6, 8) is exactly 10 and does not start a drag, while (6,
            // 9) does.
            if (!dragStarted_ && (e.position - pressPos_).Length() > dragThreshold) {
                GameObject* owner = nullptr;
                if (auto* h = FindHandler<IDragHandler>(pressed, &owner); h && Interactable(owner)) {
                    dragStarted_ = true;
                    dragging_ = ObjectRef(owner);
                    // The move that starts a drag also reaches OnDrag below, right after
                    // OnBeginDrag.
                    h->OnBeginDrag(pe);
                }
            }
            if (dragStarted_)
                if (GameObject* d = dragging_.get())
                    if (auto* h = FindHandler<IDragHandler>(d)) h->OnDrag(pe);
            break;
        }
        case InputEvent::Type::PointerUp: {
            GameObject* pressed = pressed_.get();
            pressed_ = {};
            pe.pressed = pressed;
            lastPos_ = e.position;
            if (!pressed) break;
            if (auto* h = FindHandler<IPointerUpHandler>(pressed)) h->OnPointerUp(pe);
            // OnPointerUp has already run at this point; leaving here is what stops a drag from
            // also counting as a click.
            if (dragStarted_) {
                if (GameObject* d = dragging_.get())
                    if (auto* h = FindHandler<IDragHandler>(d)) h->OnEndDrag(pe);
                dragging_ = {};
                dragStarted_ = false;
                break;
            }
            GameObject* clickOwner = nullptr;
            auto* h = FindHandler<IPointerClickHandler>(pressed, &clickOwner);
            if (!h || !Interactable(clickOwner)) break;
            // A click needs the release over the same control.
            GameObject* over = Raycast(e.position);
            // Climbing from the object under the pointer lets a release over a button's child,
            // such as its label, count as a click on the button.
            for (GameObject* o = over; o; o = o->parent())
                if (o == clickOwner) {
                    h->OnPointerClick(pe);
                    break;
                }
            break;
        }
        case InputEvent::Type::Wheel: {
            GameObject* target = Raycast(e.position);
            if (auto* h = target ? FindHandler<IScrollHandler>(target) : nullptr) h->OnScroll(e.wheel);
            break;
        }
        case InputEvent::Type::KeyDown: {
            // Without a focused object the key goes no further than Input.
            if (GameObject* f = focused_.get())
                if (auto* h = FindHandler<IFocusHandler>(f)) h->OnKey(e.key, e.shift, e.ctrl);
            break;
        }
        case InputEvent::Type::Text: {
            if (GameObject* f = focused_.get())
                if (auto* h = FindHandler<IFocusHandler>(f)) h->OnText(e.text);
            break;
        }
        default:
            break;
    }
}

}  // namespace rv
