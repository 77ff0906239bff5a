// Drives the running application the way a person would: finds widgets by name or path, clicks, swipes,
// types, presses back, and advances virtual time. Used by tests and tools; main thread only.
#pragma once

#include <functional>
#include <string>

#include "platform/Application.h"
#include "platform/Input.h"

namespace rv {

class Label;

class TestDriver {
public:
    explicit TestDriver(Application& app) : app_(app) {}

    // "Name" finds the first active object of that name; "A/B/C" a path from a top-level object (or from
    // any object named A). None when there is no such active object.
    GameObject* Find(const std::string& nameOrPath) const;
    bool Visible(const std::string& nameOrPath) const { return Find(nameOrPath) != nullptr; }
    // The text of the label on (or under) that object; empty when there is none.
    std::string Text(const std::string& nameOrPath) const;

    // A press and a release at the object's centre, one frame each, through the event system. False (with
    // the reason in lastError()) when the object is missing or something else lies on top of it.
    bool Click(const std::string& nameOrPath);
    bool ClickObject(GameObject* obj);
    bool ClickAt(Vec2 canvasPoint);
    // Press at the centre, move straight up by `units` in a few frames, release.
    bool SwipeUp(const std::string& nameOrPath, float units);
    bool SwipeUpObject(GameObject* obj, float units);
    // Focuses the field (by clicking it) and types the text; `replace` clears it first.
    bool Type(const std::string& nameOrPath, const std::string& text, bool replace = true);
    void PressKey(Key key, bool shift = false);
    void PressBack() { PressKey(Key::Escape); }

    void Frame() { app_.RunFrame(); }
    void Advance(double seconds) { app_.RunFor(seconds); }
    // Runs frames until `cond` holds, at most `maxSeconds` of clock time.
    bool RunUntil(const std::function<bool()>& cond, double maxSeconds) { return app_.RunUntil(cond, maxSeconds); }
    bool WaitFor(const std::string& nameOrPath, double maxSeconds) {
        return RunUntil([&] { return Visible(nameOrPath); }, maxSeconds);
    }
    bool Screenshot(const std::string& path, int width = 1280, int height = 720);

    const std::string& lastError() const { return lastError_; }

private:
    bool Hittable(GameObject* obj, Vec2& at);
    Application& app_;
    std::string lastError_;
};

}  // namespace rv
