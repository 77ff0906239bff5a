// Objects, their rectangle transform and their components. Main thread only.
//
// A GameObject has a name, a parent and children (owned), an active flag, a RectTransform and components
// (owned). Components get Awake when added, OnEnable/OnDisable when they become (in)active, Start before their
// first Update, Update and LateUpdate every frame while active and enabled, and OnDestroy. Destroy() marks an
// object: its tasks stop at once, its updates stop, and it is freed at the end of the frame.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeinfo>
#include <vector>

#include "platform/Math.h"
#include "platform/Task.h"

namespace rv {

class GameObject;
class World;

// Holds a class-wide instance pointer for the lifetime of its owner: sets it when constructed (only if it
// is still empty, unless told otherwise) and clears it when destroyed, so it never dangles.
template <class T>
class ClassInstance {
public:
    ClassInstance(T* self, T*& slot, bool onlyIfEmpty = true) : self_(self), slot_(&slot) {
        if (!onlyIfEmpty || !slot) slot = self;
    }
    ~ClassInstance() {
        if (*slot_ == self_) *slot_ = nullptr;
    }
    ClassInstance(const ClassInstance&) = delete;
    ClassInstance& operator=(const ClassInstance&) = delete;
    void Claim() { *slot_ = self_; }

private:
    T* self_;
    T** slot_;
};

// Position, size and anchoring of an object inside its parent's rectangle; y grows upward, the canvas
// origin is its centre. The rules are those of anchored UI layout: the anchors are fractions of the parent's
// rectangle, the pivot a fraction of this rectangle, and anchoredPosition places the pivot relative to the
// anchor reference point.
struct RectTransform {
    Vec2 anchorMin{0.5f, 0.5f};
    Vec2 anchorMax{0.5f, 0.5f};
    Vec2 pivot{0.5f, 0.5f};
    Vec2 anchoredPosition{0, 0};
    Vec2 sizeDelta{100, 100};
    Vec2 localScale{1, 1};
    float rotationY = 0;  // degrees about the vertical axis (drawn as a horizontal squeeze)
    float rotationZ = 0;  // degrees in the plane, counter-clockwise
};

class Component {
public:
    virtual ~Component();
    Component(const Component&) = delete;
    Component& operator=(const Component&) = delete;

    GameObject* gameObject() const { return gameObject_; }
    RectTransform& rect() const;
    bool enabled() const { return enabled_; }
    void SetEnabled(bool e);
    // Active and enabled, and its object active in the hierarchy and not destroyed.
    bool isActiveAndEnabled() const;

    // Starts a task owned by this component; it runs at once up to its first wait. A component whose object
    // is inactive cannot start tasks (the call is logged and returns an empty handle).
    TaskHandle StartCoroutine(Task task, std::string name = {});
    void StopCoroutine(const TaskHandle& handle);
    void StopAllCoroutines();
    size_t RunningTaskCount() const { return tasks_.size(); }

    // Lifecycle hooks. OnAttached runs when the component has been added to its object (fully constructed),
    // before Awake, whether or not the object is active.
    virtual void OnAttached() {}
    virtual void Awake() {}
    virtual void OnEnable() {}
    virtual void Start() {}
    virtual void Update() {}
    virtual void LateUpdate() {}
    virtual void OnDisable() {}
    virtual void OnDestroy() {}
    // The application went to the background (minimised window, phone switched apps) or came back.
    virtual void OnApplicationPause(bool paused) { (void)paused; }

    // Used by the scheduler.
    void AdoptTask(std::shared_ptr<TaskState> s) { tasks_.push_back(std::move(s)); }
    void ReleaseTask(TaskState* s);

protected:
    Component() = default;

private:
    friend class GameObject;
    friend class World;
    GameObject* gameObject_ = nullptr;
    bool enabled_ = true;
    bool awoken_ = false;
    bool started_ = false;
    bool enabledCalled_ = false;
    // Whether the class overrides Update / LateUpdate: only those are visited every frame.
    bool updates_ = false;
    bool lateUpdates_ = false;
    std::vector<std::shared_ptr<TaskState>> tasks_;
};

class GameObject {
public:
    explicit GameObject(std::string name = "GameObject");
    ~GameObject();
    GameObject(const GameObject&) = delete;
    GameObject& operator=(const GameObject&) = delete;

    // Creates an object under `parent` (or at the top level of the world when parent is none).
    static GameObject* Create(std::string name, GameObject* parent = nullptr);
    // Marks the object (and its children) for destruction at the end of the frame. Safe on none.
    static void Destroy(GameObject* obj);
    // Keeps a top-level object (and everything under it) across scene changes.
    static void DontDestroyOnLoad(GameObject* obj);

    const std::string& name() const { return name_; }
    void SetName(std::string n) { name_ = std::move(n); }
    const std::string& tag() const { return tag_; }
    void SetTag(std::string t) { tag_ = std::move(t); }

    // Hierarchy.
    GameObject* parent() const { return parent_; }
    const std::vector<std::unique_ptr<GameObject>>& children() const { return children_; }
    size_t childCount() const { return children_.size(); }
    GameObject* child(size_t i) const { return i < children_.size() ? children_[i].get() : nullptr; }
    // Moves this object under `newParent` (none: the top level). With keepWorld the world position stays.
    void SetParent(GameObject* newParent, bool keepWorld = false);
    int SiblingIndex() const;
    void SetSiblingIndex(int index);
    void SetAsLastSibling();
    void SetAsFirstSibling();
    // "A/B/C": a path of child names below this object. Returns none when a step is missing.
    GameObject* Find(std::string_view path) const;
    // The first object of this name in the whole subtree (depth first), this object included.
    GameObject* FindDeep(std::string_view name);
    std::string Path() const;  // names from the top level down, joined by '/'

    // Activity.
    void SetActive(bool active);
    bool activeSelf() const { return active_; }
    bool activeInHierarchy() const;
    bool destroyed() const { return destroyed_; }
    bool persistent() const;

    // Components.
    template <class T, class... A>
    T* AddComponent(A&&... args) {
        auto c = std::make_unique<T>(std::forward<A>(args)...);
        T* raw = c.get();
        // Decided by the type: a class that does not override Update is never visited for it.
        c->updates_ = !std::is_same_v<decltype(&T::Update), void (Component::*)()>;
        c->lateUpdates_ = !std::is_same_v<decltype(&T::LateUpdate), void (Component::*)()>;
        Attach(std::move(c));
        return raw;
    }
    template <class T>
    T* GetComponent() const {
        for (auto& c : components_)
            if (auto* t = dynamic_cast<T*>(c.get())) return t;
        return nullptr;
    }
    template <class T>
    T* GetComponentInChildren(bool includeInactive = false) const {
        if (auto* t = GetComponent<T>()) return t;
        for (auto& ch : children_) {
            if (!includeInactive && !ch->activeSelf()) continue;
            if (auto* t = ch->GetComponentInChildren<T>(includeInactive)) return t;
        }
        return nullptr;
    }
    template <class T>
    void GetComponentsInChildren(std::vector<T*>& out, bool includeInactive = true) const {
        for (auto& c : components_)
            if (auto* t = dynamic_cast<T*>(c.get())) out.push_back(t);
        for (auto& ch : children_)
            if (includeInactive || ch->activeSelf()) ch->GetComponentsInChildren<T>(out, includeInactive);
    }
    template <class T>
    T* GetComponentInParent() const {
        for (const GameObject* o = this; o; o = o->parent_)
            if (auto* t = o->GetComponent<T>()) return t;
        return nullptr;
    }
    const std::vector<std::unique_ptr<Component>>& components() const { return components_; }

    // Transform.
    RectTransform& rect() { return rect_; }
    const RectTransform& rect() const { return rect_; }
    // The parent's rectangle size (the canvas for a top-level object).
    Vec2 ParentSize() const;
    // This object's rectangle size.
    Vec2 Size() const;
    void SetSize(Vec2 size);  // sets sizeDelta so that the size becomes `size` (anchors kept)
    // The pivot's position in the parent's space (relative to the parent's pivot).
    Vec2 localPosition() const;
    void SetLocalPosition(Vec2 p);
    // The pivot's position in world (canvas) space and the accumulated scale.
    Vec2 position() const;
    void SetPosition(Vec2 p);
    Vec2 lossyScale() const;
    // The rectangle in world space (scale applied, rotation ignored).
    Rect WorldRect() const;
    // Marks the frame as changed so that it is drawn again.
    static void MarkDirty();
    // Expires when the object is freed; lets holders of a plain pointer tell whether it is still there.
    std::weak_ptr<void> Token() const { return token_; }

private:
    friend class World;
    friend class Component;
    void Attach(std::unique_ptr<Component> c);
    void SetWorld(World* w);
    void PropagateActive(bool wasActive);
    void MarkDestroyed();

    std::string name_;
    std::string tag_;
    GameObject* parent_ = nullptr;
    World* world_ = nullptr;
    std::vector<std::unique_ptr<GameObject>> children_;
    std::vector<std::unique_ptr<Component>> components_;
    RectTransform rect_;
    bool active_ = true;
    bool destroyed_ = false;
    bool persistent_ = false;  // top level only
    std::shared_ptr<void> token_ = std::make_shared<char>(0);
};

// A pointer to an object that turns into none once the object is destroyed (marked or freed).
class ObjectRef {
public:
    ObjectRef() = default;
    ObjectRef(GameObject* o) : ptr_(o), token_(o ? o->Token() : std::weak_ptr<void>{}) {}
    GameObject* get() const { return (!token_.expired() && ptr_ && !ptr_->destroyed()) ? ptr_ : nullptr; }
    GameObject* operator->() const { return get(); }
    explicit operator bool() const { return get() != nullptr; }

private:
    GameObject* ptr_ = nullptr;
    std::weak_ptr<void> token_;
};

// The objects of the running application: the top-level objects of the current scene and those that
// survive scene changes. Drives the component lifecycle; owned by the Application.
class World {
public:
    World();
    ~World();
    static World* Current() { return current_; }

    Vec2 CanvasSize() const { return canvasSize_; }
    void SetCanvasSize(Vec2 s) { canvasSize_ = s; }

    GameObject* AddRoot(std::unique_ptr<GameObject> obj);
    std::unique_ptr<GameObject> DetachRoot(GameObject* obj);
    const std::vector<std::unique_ptr<GameObject>>& roots() const { return roots_; }
    // The first active object of that name anywhere, searched depth first from the top level.
    GameObject* FindObject(std::string_view name) const;

    // Frame steps.
    void StartPending();
    void UpdateAll();
    void BroadcastPause(bool paused);
    void LateUpdateAll();
    void FlushDestroyed();
    // Destroys every top-level object that does not survive scene changes.
    void DestroySceneObjects();
    void DestroyAll();

    // Used by GameObject.
    void NoteDestroyed() { pendingDestroy_ = true; }
    void NoteNewComponent(Component* c);
    void ForgetComponent(Component* c);
    // Something became active or enabled: components waiting for their Start are looked at again.
    void NoteActivity() { startDirty_ = true; }
    // Whether the next frame may have Starts to run (a component was added or became active since).
    bool StartsDue() const { return startDirty_; }

    bool dirty = true;  // something changed since the last frame was drawn

private:
    template <class F>
    void ForEachActive(F&& f);

    static inline World* current_ = nullptr;
    World* previous_ = nullptr;
    Vec2 canvasSize_{1280, 720};
    std::vector<std::unique_ptr<GameObject>> roots_;
    std::vector<Component*> pendingStart_;
    bool startDirty_ = false;
    // Components whose class overrides Update or LateUpdate, in the order they were added.
    std::vector<Component*> updaters_;
    bool pendingDestroy_ = false;
    bool iterating_ = false;
};

}  // namespace rv
