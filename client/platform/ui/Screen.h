// The screen pattern: one live screen object per screen class, created from its template on demand, placed
// under "UIRoot", shown, and closed by destroying it; and the back-key stack. Main thread only.
#pragma once

#include <string>
#include <vector>

#include "platform/GameObject.h"
#include "platform/Log.h"
#include "platform/ui/Template.h"

namespace rv {

class ScreenBase : public Component {
public:
    // Every button of the template calls this with its fixed name.
    virtual void OnButtonPressed(const std::string& buttonName) { (void)buttonName; }
    // What the back key does on this screen (only asked when the screen registered for it).
    virtual void OnBackButtonPressed() {}
    virtual void OnToggleChanged(const std::string& toggleName, bool isOn) {
        (void)toggleName;
        (void)isOn;
    }
    virtual void OnInputEndEdit(const std::string& fieldName, const std::string& text) {
        (void)fieldName;
        (void)text;
    }

    // Screens that take part in back-key handling register each time they become visible and leave the stack
    // each time they are hidden or destroyed.
    void OnEnable() override;
    void OnDisable() override;
    void OnDestroy() override;

    // Closes the screen (destroys its object at the end of the frame).
    void Close() { GameObject::Destroy(gameObject()); }

    // The named descendant's component, or the descendant itself; a name the screen's template lacks is
    // reported (Templates::ReportMismatch) and gives none.
    template <class T>
    T* Widget(const std::string& name) const {
        return FindWidget<T>(gameObject(), name);
    }
    GameObject* Child(const std::string& name) const { return FindNamed(gameObject(), name); }

protected:
    bool registersForBack = false;
};

// The live screen of class T: `instance` is set when the object is created (if still none) and by
// ShowUI, and cleared when it is destroyed. T names its template in `static constexpr const char* Resource`.
template <class T>
class Screen : public ScreenBase {
public:
    static inline T* instance = nullptr;

    static T* ShowUI() {
        if (!instance || instance->gameObject()->destroyed()) {
            instance = nullptr;
            GameObject* root = World::Current() ? World::Current()->FindObject("UIRoot") : nullptr;
            GameObject* obj = Templates::Instantiate(T::Resource, root);
            T* screen = obj->GetComponent<T>();
            if (!screen) {
                GameObject::Destroy(obj);
                throw TemplateError(std::string("screen template screens/") + T::Resource + ".json: its class is not the screen asked for");
            }
            instance = screen;
        }
        instance->gameObject()->SetActive(true);
        return instance;
    }
    // Destroys the live screen, if any.
    static void Clean() {
        if (instance) GameObject::Destroy(instance->gameObject());
        instance = nullptr;
    }
    static bool IsShown() {
        return instance && !instance->gameObject()->destroyed() && instance->gameObject()->activeInHierarchy();
    }

protected:
    Screen() = default;
    ~Screen() override {
        if (self_ && instance == self_) instance = nullptr;
    }
    // Runs once T is fully constructed (a cast in the base constructor would be too early).
    void OnAttached() override {
        self_ = static_cast<T*>(this);
        if (!instance) instance = self_;
    }

private:
    T* self_ = nullptr;
};

// Registers a component type that templates name and that reads no keys of its own:
// RegisterComponentType<InitGoldenCards>("InitGoldenCards").
template <class T>
void RegisterComponentType(const std::string& type) {
    Templates::RegisterComponent(
        type, [](GameObject* o, const TemplateFields&) -> Component* { return o->AddComponent<T>(); });
}

// Registers a screen class for templates: RegisterScreen<LoginUI>("LoginUI").
template <class T>
void RegisterScreen(const std::string& className) {
    RegisterComponentType<T>(className);
}

// The back-key stack of a scene: the back key reaches only the topmost registered screen.
class BackButtonsFunctionality : public Component {
public:
    static inline BackButtonsFunctionality* instance = nullptr;
    BackButtonsFunctionality() : instanceSlot_(this, instance) {}

    void RegisterForBack(GameObject* obj);
    void RemoveFromBack(GameObject* obj);
    const std::vector<ObjectRef>& backObjects() const { return backObjects_; }
    void Update() override;

private:
    ClassInstance<BackButtonsFunctionality> instanceSlot_;
    std::vector<ObjectRef> backObjects_;
};

}  // namespace rv
