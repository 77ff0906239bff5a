// Interactive widgets: button, toggle, input field, scroll list; layout groups and size fitting.
// Main thread only.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/ui/EventSystem.h"
#include "platform/ui/Graphic.h"

namespace rv {

// A list of callbacks; a callback may add or remove others while it runs (the list is copied first).
template <class... A>
class Event {
public:
    using Fn = std::function<void(A...)>;
    int AddListener(Fn f) {
        listeners_.push_back({++next_, std::move(f)});
        return next_;
    }
    void RemoveListener(int id) { std::erase_if(listeners_, [id](auto& p) { return p.first == id; }); }
    void RemoveAllListeners() { listeners_.clear(); }
    bool Empty() const { return listeners_.empty(); }
    void Invoke(A... args) const {
        auto copy = listeners_;
        for (auto& [id, f] : copy) f(args...);
    }

private:
    std::vector<std::pair<int, Fn>> listeners_;
    int next_ = 0;
};

class Button : public Component, public IPointerClickHandler, public IPointerDownHandler, public IPointerUpHandler {
public:
    Event<> onClick;
    Graphic* targetGraphic = nullptr;  // none: the first Graphic of this object
    Color normalColor = Color::White();
    Color pressedColor{0.78f, 0.78f, 0.78f, 1};
    Color disabledColor{0.78f, 0.78f, 0.78f, 0.5f};

    bool interactable() const { return interactable_; }
    void SetInteractable(bool b);
    // Whether a click would reach the button now (interactable, active, not blocked by a group).
    bool IsInteractable() const;

    void Awake() override;
    void OnPointerClick(const PointerEventData& e) override;
    void OnPointerDown(const PointerEventData& e) override;
    void OnPointerUp(const PointerEventData& e) override;
    void OnDisable() override;

private:
    void Refresh();
    Graphic* Target();
    bool interactable_ = true;
    bool pressed_ = false;
};

class Toggle : public Component, public IPointerClickHandler {
public:
    Event<bool> onValueChanged;
    GameObject* graphic = nullptr;  // shown while on (the check mark)
    bool interactable = true;

    bool isOn() const { return isOn_; }
    void SetIsOn(bool on);  // notifies when the value changes
    void SetIsOnWithoutNotify(bool on);
    void Awake() override { Refresh(); }
    void OnPointerClick(const PointerEventData& e) override;

private:
    void Refresh();
    bool isOn_ = false;
};

class InputField : public Component, public IPointerClickHandler, public IFocusHandler {
public:
    enum class ContentType { Standard, Password, Email, IntegerNumber, Name };
    Event<const std::string&> onValueChanged;
    Event<const std::string&> onEndEdit;
    Label* textComponent = nullptr;  // shows the text
    Label* placeholder = nullptr;    // shown while the text is empty
    ContentType contentType = ContentType::Standard;
    int characterLimit = 0;          // 0: none
    bool interactable = true;

    const std::string& text() const { return text_; }
    void SetText(const std::string& t);  // notifies onValueChanged when it changes
    void SetTextWithoutNotify(const std::string& t);
    bool isFocused() const { return focused_; }
    void ActivateInputField();
    void DeactivateInputField();

    void Start() override { Refresh(); }
    void OnPointerClick(const PointerEventData& e) override;
    void OnFocus(bool focused) override;
    void OnText(const std::string& utf8) override;
    void OnKey(Key key, bool shift, bool ctrl) override;

private:
    void Refresh();
    // Scrolls the shown text sideways so that the caret at byte `caretShown` stays inside the field.
    void KeepCaretInView(const std::string& shown, size_t caretShown);
    bool Accepts(const std::string& ch) const;
    std::string text_;
    size_t caret_ = 0;  // byte offset
    bool focused_ = false;
    float scroll_ = 0;  // how far the shown text is scrolled to the left, in canvas units
};

// A scroll list: `content` moves inside this object's rectangle (give this object a Mask to clip).
class ScrollRect : public Component, public IDragHandler, public IScrollHandler {
public:
    GameObject* content = nullptr;
    bool vertical = true;
    bool horizontal = false;
    float wheelStep = 60;

    // 1 = top (or left), 0 = bottom (or right), as usual for scroll lists.
    float verticalNormalizedPosition() const;
    void SetVerticalNormalizedPosition(float v);
    float horizontalNormalizedPosition() const;
    void SetHorizontalNormalizedPosition(float v);

    void OnDrag(const PointerEventData& e) override;
    void OnScroll(Vec2 wheel) override;
    void LateUpdate() override { Clamp(); }
    void Clamp();

private:
    void MoveContent(Vec2 delta);
};

// Per-child layout wishes.
class LayoutElement : public Component {
public:
    float minWidth = -1, minHeight = -1;
    float preferredWidth = -1, preferredHeight = -1;
    float flexibleWidth = -1, flexibleHeight = -1;
    bool ignoreLayout = false;
};

struct Padding {
    float left = 0, right = 0, top = 0, bottom = 0;
};

class LayoutGroup : public Component {
public:
    Padding padding;
    float spacing = 0;
    TextAnchor childAlignment = TextAnchor::UpperLeft;
    bool childControlWidth = false;
    bool childControlHeight = false;
    bool childForceExpandWidth = false;
    bool childForceExpandHeight = false;
    // Arranges the active children; returns the size the group would like.
    virtual Vec2 Arrange() = 0;
    virtual Vec2 Preferred() const = 0;

protected:
    std::vector<GameObject*> LayoutChildren() const;
};

class HorizontalLayoutGroup : public LayoutGroup {
public:
    Vec2 Arrange() override;
    Vec2 Preferred() const override;
};
class VerticalLayoutGroup : public LayoutGroup {
public:
    Vec2 Arrange() override;
    Vec2 Preferred() const override;
};
class GridLayoutGroup : public LayoutGroup {
public:
    Vec2 cellSize{100, 100};
    Vec2 cellSpacing{0, 0};
    int columns = 0;  // 0: as many as fit the width
    Vec2 Arrange() override;
    Vec2 Preferred() const override;
};

class ContentSizeFitter : public Component {
public:
    bool fitWidth = false;
    bool fitHeight = true;
};

// The preferred size of an object for layout: its LayoutElement, its layout group, or its label.
Vec2 PreferredSizeOf(const GameObject* obj);
// Runs every layout group and size fitter of the world, children before parents.
void RunLayout(World& world);
void RunLayout(GameObject* root);

}  // namespace rv
