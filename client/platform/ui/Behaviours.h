// Small behaviours that screen templates carry: safe-area fitting, pulsing opacity, spinning, surviving
// scene changes, Tab navigation between fields, and a flying coin. Main thread only.
#pragma once

#include "platform/GameObject.h"
#include "platform/ui/Graphic.h"

namespace rv {

// Fits its object's anchors to the safe area, when created and whenever the safe area changes.
class SafeAreaManager : public Component {
public:
    void Awake() override { Apply(); }
    void Update() override;
    // The safe area in canvas units (set by the backend; the whole canvas by default).
    static Rect SafeArea();
    static void SetSafeArea(Rect r);

private:
    void Apply();
    Rect applied_{-1, -1, -1, -1};
    static inline Rect safeArea_{0, 0, 1280, 720};
    static inline bool safeAreaSet_ = false;
};

// Fits its panel to the safe area like SafeAreaManager and sets its drawing order.
class CanvasPropertyOverrider : public Component {
public:
    bool isSafeCanvas = true;
    int additionalSortingOrder = 0;
    int sortingOrder = 0;
    void UpdateCanvasProperty(int rootSortingOrder);
};

// Pulses an image's opacity between minAlpha and maxAlpha at 1.5 opacity units per second.
class AlphaTween : public Component {
public:
    float minAlpha = 0;
    float maxAlpha = 1;
    void Update() override;

private:
    float direction_ = -1;
};

// Spins its object about the vertical axis at 100 degrees per second.
class Rotate : public Component {
public:
    float speed = 100;
    void Update() override;
};

// Marks its object to survive scene changes.
class KeepAlive : public Component {
public:
    void Awake() override { GameObject::DontDestroyOnLoad(gameObject()); }
};

// In a form: Tab moves the focus to the next field down (Shift+Tab: up), wrapping round at the ends.
class NavigationTab : public Component {
public:
    void Update() override;
};

// Moves its object from where it starts to a target's position over 1 / speed seconds, offset sideways by an
// easing curve.
class CoinAnimation : public Component {
public:
    float speed = 1;
    float sideways = 80;  // the largest sideways offset, in canvas units
    ObjectRef target;
    void SetTargetPostion(Vec2 pos) {
        targetPos_ = pos;
        hasTargetPos_ = true;
    }
    void Start() override;
    void Update() override;
    bool finished() const { return finished_; }

private:
    Vec2 start_;
    Vec2 targetPos_;
    bool hasTargetPos_ = false;
    float t_ = 0;
    bool finished_ = false;
};

// Registers the behaviours above as template component types.
void RegisterBehaviours();

}  // namespace rv
