// Input events and the per-frame input state (pointer, keys, typed text). Main thread only.
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "platform/Math.h"

namespace rv {

enum class Key {
    None,
    Escape,  // the back key
    Tab,
    Enter,
    Backspace,
    Delete,
    Left,
    Right,
    Up,
    Down,
    Home,
    End,
    Space,
    Other,
};

struct InputEvent {
    // Touch events report each finger on a touch screen (pointerId tells them apart) beside the pointer
    // events, which the first finger also drives; only gestures of several fingers read them.
    enum class Type {
        PointerDown,
        PointerMove,
        PointerUp,
        Wheel,
        KeyDown,
        KeyUp,
        Text,
        SafeAreaChanged,
        TouchDown,
        TouchMove,
        TouchUp
    };
    Type type = Type::PointerMove;
    Vec2 position;  // canvas coordinates (origin at the centre, y up)
    Vec2 wheel;     // wheel steps
    int pointerId = 0;
    Key key = Key::None;
    bool shift = false;
    bool ctrl = false;
    std::string text;  // UTF-8 for Text events
};

// What happened this frame; filled by the event system, read by components in their updates.
class Input {
public:
    static bool GetKeyDown(Key k);
    static bool GetKeyUp(Key k);
    static bool GetKey(Key k);
    static bool PointerHeld();
    // Whether Shift was held at the last key event.
    static bool ShiftHeld() { return shift_; }
    static Vec2 PointerPosition();
    // The fingers on a touch screen now, in the order they came down.
    static std::vector<Vec2> Touches();

    // Used by the event system.
    static void BeginFrame();
    static void Apply(const InputEvent& e);

private:
    static inline std::set<Key> down_, up_, held_;
    static inline bool pointerHeld_ = false;
    static inline bool shift_ = false;
    static inline Vec2 pointer_;
    static inline std::map<int, Vec2> touches_;  // by finger id
};

}  // namespace rv
