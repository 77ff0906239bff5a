// Routes pointer and key input to the widgets under the pointer or in focus. Main thread only.
//
// A press goes to the topmost drawn Graphic with raycastTarget under the pointer (inside every clipping
// Mask above it, not behind a CanvasGroup that blocks nothing); the handlers are looked up from that object
// up through its parents. A release over the pressed object is a click, unless a drag began: moving more
// than the drag threshold hands the pointer to the nearest drag handler (a scroll list).
#pragma once

#include <deque>
#include <vector>

#include "platform/GameObject.h"
#include "platform/Input.h"

namespace rv {

struct PointerEventData {
    Vec2 position;
    Vec2 pressPosition;
    Vec2 delta;
    int pointerId = 0;
    GameObject* pressed = nullptr;
};

class IPointerDownHandler {
public:
    virtual ~IPointerDownHandler() = default;
    virtual void OnPointerDown(const PointerEventData& e) = 0;
};
class IPointerUpHandler {
public:
    virtual ~IPointerUpHandler() = default;
    virtual void OnPointerUp(const PointerEventData& e) = 0;
};
class IPointerClickHandler {
public:
    virtual ~IPointerClickHandler() = default;
    virtual void OnPointerClick(const PointerEventData& e) = 0;
};
class IDragHandler {
public:
    virtual ~IDragHandler() = default;
    virtual void OnBeginDrag(const PointerEventData&) {}
    virtual void OnDrag(const PointerEventData& e) = 0;
    virtual void OnEndDrag(const PointerEventData&) {}
};
class IScrollHandler {
public:
    virtual ~IScrollHandler() = default;
    virtual void OnScroll(Vec2 wheel) = 0;
};
// Receives typed text and editing keys while it has the focus (input fields).
class IFocusHandler {
public:
    virtual ~IFocusHandler() = default;
    virtual void OnFocus(bool focused) = 0;
    virtual void OnText(const std::string& utf8) = 0;
    virtual void OnKey(Key key, bool shift, bool ctrl) = 0;
};

class EventSystem {
public:
    explicit EventSystem(World& world) : world_(world) {}
    static EventSystem* Current();

    // Events injected by tests and tools are processed with the next frame's input.
    void Inject(const InputEvent& e) { injected_.push_back(e); }
    bool HasPending() const { return !injected_.empty(); }
    void Process(const std::vector<InputEvent>& backendEvents);

    // The topmost raycast target at `p`, or none.
    GameObject* Raycast(Vec2 p) const;
    // Whether `obj` can be interacted with: active, not destroyed, not under a non-interactable CanvasGroup.
    static bool Interactable(const GameObject* obj);

    GameObject* focused() const { return focused_.get(); }
    void SetFocus(GameObject* obj);

    float dragThreshold = 10;

private:
    void Dispatch(const InputEvent& e);
    template <class H>
    static H* FindHandler(GameObject* from, GameObject** owner = nullptr);

    World& world_;
    std::deque<InputEvent> injected_;
    ObjectRef pressed_;
    ObjectRef dragging_;
    ObjectRef focused_;
    Vec2 pressPos_;
    Vec2 lastPos_;
    bool dragStarted_ = false;
};

}  // namespace rv
