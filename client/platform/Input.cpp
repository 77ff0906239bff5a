/*
 * Folds input events into static state that the getters read for the rest of the frame. BeginFrame
 * has to run before a frame's events are applied, since it wipes the presses and releases
 * collected so far. Held keys, the pointer and the touches carry over until an event changes them.
 */
#include "platform/Input.h"

namespace rv {

bool Input::GetKeyDown(Key k) {
    return down_.count(k) > 0;
}
bool Input::GetKeyUp(Key k) {
    return up_.count(k) > 0;
}
bool Input::GetKey(Key k) {
    return held_.count(k) > 0;
}
bool Input::PointerHeld() {
    return pointerHeld_;
}
Vec2 Input::PointerPosition() {
    return pointer_;
}

std::vector<Vec2> Input::Touches() {
    std::vector<Vec2> out;
    for (const auto& [id, p] : touches_)
        out.push_back(p);
    return out;
}

void Input::BeginFrame() {
    down_.clear();
    up_.clear();
}

void Input::Apply(const InputEvent& e) {
    switch (e.type) {
        case InputEvent::Type::PointerDown:
            pointerHeld_ = true;
            pointer_ = e.position;
            break;
        case InputEvent::Type::PointerMove:
            pointer_ = e.position;
            break;
        case InputEvent::Type::PointerUp:
            pointerHeld_ = false;
            pointer_ = e.position;
            break;
        case InputEvent::Type::TouchDown:
        case InputEvent::Type::TouchMove:
            touches_[e.pointerId] = e.position;
            break;
        case InputEvent::Type::TouchUp:
            touches_.erase(e.pointerId);
            break;
        case InputEvent::Type::KeyDown:
            shift_ = e.shift;
            // A key pressed and released within one frame ends up in both down_ and up_ but not in
            // held_, so a quick tap is still seen.
            down_.insert(e.key);
            held_.insert(e.key);
            break;
        case InputEvent::Type::KeyUp:
            up_.insert(e.key);
            held_.erase(e.key);
            break;
        // Wheel, Text and SafeAreaChanged events leave this state as it is.
        default:
            break;
    }
}

}  // namespace rv
