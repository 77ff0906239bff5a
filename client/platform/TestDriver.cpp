/*
 * Operates the running application by injected input, as a user would. The methods that take a
 * path resolve it with Find; clicks and swipes on objects then pass through Hittable, which
 * refuses a target whose centre is covered, before events go to the event system. A frame runs
 * after each injected event, so its effects are in place before the next one. A missing or covered
 * object gives false with the reason in lastError_, which a later success does not clear.
 */
#include "platform/TestDriver.h"

#include "platform/Backend.h"
#include "platform/Log.h"
#include "platform/ui/EventSystem.h"
#include "platform/ui/Graphic.h"
#include "platform/ui/Widgets.h"

namespace rv {

GameObject* TestDriver::Find(const std::string& path) const {
    World& w = app_.world();
    size_t slash = path.find('/');
    if (slash == std::string::npos) return w.FindObject(path);
    std::string first = path.substr(0, slash), rest = path.substr(slash + 1);
    // Every active object named like the first step is a candidate start.
    std::vector<GameObject*> stack;
    for (auto& r : w.roots()) stack.push_back(r.get());
    while (!stack.empty()) {
        GameObject* o = stack.back();
        stack.pop_back();
        // Skipping an inactive object skips its whole subtree, as nothing below it can be active
        // in the hierarchy.
        if (!o->activeSelf() || o->destroyed()) continue;
        // The first step may match at any depth. If the rest leads to nothing or to a hidden
        // object, the search goes on, so a second "Dialog" can still supply "Dialog/Ok".
        if (o->name() == first)
            if (GameObject* f = o->Find(rest); f && f->activeInHierarchy()) return f;
        for (auto& c : o->children()) stack.push_back(c.get());
    }
    return nullptr;
}

std::string TestDriver::Text(const std::string& path) const {
    GameObject* o = Find(path);
    if (!o) return {};
    // A missing object and an object without a label both give an empty string.
    if (auto* l = o->GetComponentInChildren<Label>()) return l->text();
    return {};
}

bool TestDriver::Hittable(GameObject* obj, Vec2& at) {
    // Layout runs before the rectangle is read, so the centre tested is that of the current
    // arrangement.
    RunLayout(app_.world());
    Rect r = obj->WorldRect();
    at = r.Center();
    GameObject* hit = app_.events().Raycast(at);
    // Walking up from the hit accepts the object itself and its descendants, such as the label on
    // a button.
    for (GameObject* o = hit; o; o = o->parent())
        if (o == obj) return true;
    // The object may be a parent of what was hit, or hit itself further down; also accept a hit inside it.
    lastError_ = "'" + obj->Path() + "' is covered by '" + (hit ? hit->Path() : std::string("nothing")) + "'";
    return false;
}

bool TestDriver::ClickObject(GameObject* obj) {
    if (!obj) return false;
    Vec2 at;
    if (!Hittable(obj, at)) return false;
    return ClickAt(at);
}

bool TestDriver::Click(const std::string& path) {
    GameObject* o = Find(path);
    if (!o) {
        lastError_ = "no visible object '" + path + "'";
        return false;
    }
    return ClickObject(o);
}

bool TestDriver::ClickAt(Vec2 p) {
    InputEvent down;
    down.type = InputEvent::Type::PointerDown;
    down.position = p;
    app_.events().Inject(down);
    app_.RunFrame();
    // Copied from the press, so the release lands on the same point, one frame later.
    InputEvent up = down;
    up.type = InputEvent::Type::PointerUp;
    app_.events().Inject(up);
    app_.RunFrame();
    return true;
}

bool TestDriver::SwipeUpObject(GameObject* obj, float units) {
    if (!obj) return false;
    Vec2 at;
    if (!Hittable(obj, at)) return false;
    InputEvent e;
    e.type = InputEvent::Type::PointerDown;
    e.position = at;
    app_.events().Inject(e);
    app_.RunFrame();
    const int steps = 4;
    for (int i = 1; i <= steps; ++i) {
        e.type = InputEvent::Type::PointerMove;
        // One equal step per frame: 200 units give offsets of 50, 100, 150 and 200 from the
        // centre.
        e.position = at + Vec2{0, units * float(i) / steps};
        app_.events().Inject(e);
        app_.RunFrame();
    }
    // The event still holds the last move's position, so the release comes at the full distance.
    e.type = InputEvent::Type::PointerUp;
    app_.events().Inject(e);
    app_.RunFrame();
    return true;
}

bool TestDriver::SwipeUp(const std::string& path, float units) {
    GameObject* o = Find(path);
    if (!o) {
        lastError_ = "no visible object '" + path + "'";
        return false;
    }
    return SwipeUpObject(o, units);
}

bool TestDriver::Type(const std::string& path, const std::string& text, bool replace) {
    GameObject* o = Find(path);
    if (!o) {
        lastError_ = "no visible object '" + path + "'";
        return false;
    }
    auto* field = o->GetComponentInChildren<InputField>();
    if (!field) {
        lastError_ = "'" + path + "' is not an input field";
        return false;
    }
    // The text event names no target, so the click has to give the field the focus first. A
    // covered field therefore fails before its text is touched.
    if (!ClickObject(field->gameObject())) return false;
    if (replace) field->SetText("");
    InputEvent e;
    e.type = InputEvent::Type::Text;
    e.text = text;
    app_.events().Inject(e);
    app_.RunFrame();
    return true;
}

void TestDriver::PressKey(Key key, bool shift) {
    InputEvent e;
    e.type = InputEvent::Type::KeyDown;
    e.key = key;
    e.shift = shift;
    app_.events().Inject(e);
    app_.RunFrame();
    // The same event is reused, so the release carries the key and shift state of the press.
    e.type = InputEvent::Type::KeyUp;
    app_.events().Inject(e);
    app_.RunFrame();
}

bool TestDriver::Screenshot(const std::string& path, int width, int height) {
    Backend* b = app_.backend();
    // Without a backend there is nothing to draw with, and the result is false.
    return b && b->SaveScreenshot(app_.world(), path, width, height);
}

}  // namespace rv
