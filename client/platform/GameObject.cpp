/*
 * Implements the object tree, its layout arithmetic and the component lifecycle. Parents own their
 * children and the World owns the top-level objects, while the World's start and update lists hold
 * plain pointers that components leave when they are freed. Attach and PropagateActive both hand
 * out Awake and OnEnable, and the flags awoken_, started_ and enabledCalled_ record which hooks
 * have run. Destroying has two phases: MarkDestroyed stops tasks and calls OnDisable at once, and
 * FlushDestroyed later calls OnDestroy and frees the memory. Components get Update only after
 * StartPending has started them, so it belongs before UpdateAll in a frame.
 */
#include "platform/GameObject.h"

#include <algorithm>
#include <cmath>
#include <unordered_set>

#include "platform/Log.h"
#include "platform/Scheduler.h"

namespace rv {

// ---- Component ---------------------------------------------------------------------------------------

Component::~Component() = default;

RectTransform& Component::rect() const { return gameObject_->rect(); }

// On an inactive object only the flag changes; PropagateActive calls OnEnable later, once the
// object becomes active. enabledCalled_ makes sure OnDisable runs only after an OnEnable.
void Component::SetEnabled(bool e) {
    if (enabled_ == e) return;
    enabled_ = e;
    if (e && gameObject_ && gameObject_->world_) gameObject_->world_->NoteActivity();
    if (!gameObject_ || !gameObject_->activeInHierarchy() || gameObject_->destroyed()) return;
    if (e) {
        enabledCalled_ = true;
        OnEnable();
    } else {
        if (enabledCalled_) OnDisable();
        enabledCalled_ = false;
    }
    GameObject::MarkDirty();
}

bool Component::isActiveAndEnabled() const {
    return enabled_ && gameObject_ && !gameObject_->destroyed() && gameObject_->activeInHierarchy();
}

TaskHandle Component::StartCoroutine(Task task, std::string name) {
    if (!gameObject_ || gameObject_->destroyed() || !gameObject_->activeInHierarchy()) {
        Log::Errorf("Task '", name, "' not started: its object '", gameObject_ ? gameObject_->name() : "?",
                    "' is inactive");
        return {};
    }
    auto* sched = Scheduler::Current();
    if (!sched) {
        Log::Error("Task not started: no scheduler");
        return {};
    }
    auto s = sched->Start(this, std::move(task), std::move(name));
    return TaskHandle(s);
}

void Component::StopCoroutine(const TaskHandle& handle) {
    auto s = handle.State();
    if (!s || s->owner != this) return;
    if (auto* sched = Scheduler::Current()) sched->Stop(s);
}

void Component::StopAllCoroutines() {
    auto* sched = Scheduler::Current();
    if (!sched) return;
    // Stopping releases entries from tasks_; work on a copy.
    auto copy = tasks_;
    for (auto& s : copy) sched->Stop(s);
}

void Component::ReleaseTask(TaskState* s) {
    auto it = std::find_if(tasks_.begin(), tasks_.end(), [s](auto& p) { return p.get() == s; });
    if (it != tasks_.end()) tasks_.erase(it);
}

// ---- GameObject --------------------------------------------------------------------------------------

GameObject::GameObject(std::string name) : name_(std::move(name)) {}

GameObject::~GameObject() {
    // Children first, then own components in reverse order of creation.
    children_.clear();
    while (!components_.empty()) {
        auto c = std::move(components_.back());
        components_.pop_back();
        // The world keeps plain pointers to components, so they leave its lists before they are
        // freed. ForgetComponent still reads the component's flags.
        if (world_) world_->ForgetComponent(c.get());
        c.reset();
    }
}

GameObject* GameObject::Create(std::string name, GameObject* parent) {
    auto obj = std::make_unique<GameObject>(std::move(name));
    GameObject* raw = obj.get();
    if (parent) {
        raw->parent_ = parent;
        parent->children_.push_back(std::move(obj));
        raw->SetWorld(parent->world_);
    } else {
        World* w = World::Current();
        if (!w) {
            Log::Error("GameObject::Create without a world");
            return nullptr;
        }
        w->AddRoot(std::move(obj));
    }
    MarkDirty();
    return raw;
}

void GameObject::Destroy(GameObject* obj) {
    if (!obj || obj->destroyed_) return;
    obj->MarkDestroyed();
    if (obj->world_) obj->world_->NoteDestroyed();
    MarkDirty();
}

void GameObject::MarkDestroyed() {
    bool wasActive = activeInHierarchy();
    // Set before the hooks run, so that isActiveAndEnabled is already false in OnDisable and no
    // new task can start there. A child that was destroyed earlier is marked again but gets no
    // second OnDisable, because its enabledCalled_ is already false.
    destroyed_ = true;
    for (auto& c : components_) {
        c->StopAllCoroutines();
        if (wasActive && c->enabledCalled_) {
            c->enabledCalled_ = false;
            c->OnDisable();
        }
    }
    for (auto& ch : children_) ch->MarkDestroyed();
}

void GameObject::DontDestroyOnLoad(GameObject* obj) {
    if (!obj) return;
    while (obj->parent_) obj = obj->parent_;  // the whole top-level object survives
    obj->persistent_ = true;
}

bool GameObject::persistent() const {
    const GameObject* o = this;
    while (o->parent_) o = o->parent_;
    return o->persistent_;
}

// Reports the whole subtree to its new world, including components added while the object had
// none. The early return also keeps components from entering the update list twice.
void GameObject::SetWorld(World* w) {
    if (world_ == w) return;  // moving within the same world changes nothing here
    world_ = w;
    for (auto& c : components_)
        if (w) w->NoteNewComponent(c.get());
    for (auto& ch : children_) ch->SetWorld(w);
}

void GameObject::Attach(std::unique_ptr<Component> c) {
    Component* raw = c.get();
    raw->gameObject_ = this;
    components_.push_back(std::move(c));
    // The object already owns the component here, so OnAttached can use gameObject(). On an
    // inactive object Awake and OnEnable wait for PropagateActive.
    raw->OnAttached();
    if (world_) world_->NoteNewComponent(raw);
    if (activeInHierarchy() && !destroyed_) {
        raw->awoken_ = true;
        raw->Awake();
        // Awake may have disabled the component, destroyed the object or already caused OnEnable,
        // so all three are checked anew.
        if (raw->enabled_ && !destroyed_ && !raw->enabledCalled_) {
            raw->enabledCalled_ = true;
            raw->OnEnable();
        }
    }
    MarkDirty();
}

void GameObject::SetParent(GameObject* newParent, bool keepWorld) {
    if (newParent == parent_) return;
    for (GameObject* p = newParent; p; p = p->parent_)
        if (p == this) return;  // would make a cycle
    // Position, scale and activity depend on the chain of parents, so they are read before the
    // move.
    Vec2 world = position();
    Vec2 scale = lossyScale();
    bool wasActive = activeInHierarchy();

    std::unique_ptr<GameObject> self;
    if (parent_) {
        auto& sib = parent_->children_;
        auto it = std::find_if(sib.begin(), sib.end(), [this](auto& p) { return p.get() == this; });
        self = std::move(*it);
        sib.erase(it);
    } else if (world_) {
        self = world_->DetachRoot(this);
    }
    // An object with neither parent nor world has no owner here to take it from, and stays as it
    // is.
    if (!self) return;
    parent_ = newParent;
    if (newParent) {
        newParent->children_.push_back(std::move(self));
        SetWorld(newParent->world_);
    } else {
        World* w = world_ ? world_ : World::Current();
        w->AddRoot(std::move(self));
    }
    if (keepWorld) {
        Vec2 ps = parent_ ? parent_->lossyScale() : Vec2{1, 1};
        // A world scale of 2 under a parent scaled by 4 gives a local scale of 0.5. An axis on
        // which the parent is scaled to 0 cannot be undone and gets 1.
        rect_.localScale = {ps.x != 0 ? scale.x / ps.x : 1, ps.y != 0 ? scale.y / ps.y : 1};
        SetPosition(world);
    }
    PropagateActive(wasActive);
    MarkDirty();
}

int GameObject::SiblingIndex() const {
    if (!parent_) {
        if (!world_) return 0;
        auto& r = world_->roots();
        for (size_t i = 0; i < r.size(); ++i)
            if (r[i].get() == this) return int(i);
        return 0;
    }
    auto& sib = parent_->children_;
    for (size_t i = 0; i < sib.size(); ++i)
        if (sib[i].get() == this) return int(i);
    return 0;
}

void GameObject::SetSiblingIndex(int index) {
    if (!parent_) return;  // top-level order is creation order
    auto& sib = parent_->children_;
    int cur = SiblingIndex();
    // The index is the place after the removal: with children A B C D, moving A to 2 gives B C A
    // D. The list holds at least this object, so the clamp range is never empty.
    index = std::clamp(index, 0, int(sib.size()) - 1);
    if (cur == index) return;
    auto self = std::move(sib[size_t(cur)]);
    sib.erase(sib.begin() + cur);
    sib.insert(sib.begin() + index, std::move(self));
    MarkDirty();
}

void GameObject::SetAsLastSibling() {
    if (parent_) SetSiblingIndex(int(parent_->children_.size()) - 1);
}
void GameObject::SetAsFirstSibling() { SetSiblingIndex(0); }

// Takes one step per name without going back: if two children are called A and only the second has
// a B, "A/B" finds nothing. Empty steps are skipped, so "A//B" equals "A/B" and an empty path
// gives this object. Inactive children are found too.
GameObject* GameObject::Find(std::string_view path) const {
    const GameObject* cur = this;
    while (!path.empty()) {
        size_t slash = path.find('/');
        std::string_view step = path.substr(0, slash);
        path = slash == std::string_view::npos ? std::string_view{} : path.substr(slash + 1);
        if (step.empty()) continue;
        const GameObject* next = nullptr;
        for (auto& ch : cur->children_)
            if (ch->name_ == step && !ch->destroyed_) {
                next = ch.get();
                break;
            }
        if (!next) return nullptr;
        cur = next;
    }
    return const_cast<GameObject*>(cur);
}

GameObject* GameObject::FindDeep(std::string_view name) {
    if (name_ == name && !destroyed_) return this;
    for (auto& ch : children_)
        if (auto* f = ch->FindDeep(name)) return f;
    return nullptr;
}

std::string GameObject::Path() const {
    if (!parent_) return name_;
    return parent_->Path() + "/" + name_;
}

bool GameObject::activeInHierarchy() const {
    for (const GameObject* o = this; o; o = o->parent_)
        if (!o->active_) return false;
    return true;
}

void GameObject::SetActive(bool active) {
    if (active_ == active) return;
    bool wasActive = activeInHierarchy();
    active_ = active;
    PropagateActive(wasActive);
    MarkDirty();
}

// Expects the state from before the change, with the flag or parent already changed. A child whose
// own flag is on had the same state as its parent, so wasActive holds for it too; a child switched
// off by its own flag was inactive before and after, and is skipped.
void GameObject::PropagateActive(bool wasActive) {
    bool nowActive = activeInHierarchy();
    if (wasActive == nowActive || destroyed_) return;
    if (nowActive && world_) world_->NoteActivity();
    for (auto& c : components_) {
        if (nowActive) {
            if (!c->awoken_) {
                c->awoken_ = true;
                c->Awake();
            }
            if (c->enabled_ && !c->enabledCalled_) {
                c->enabledCalled_ = true;
                c->OnEnable();
            }
        } else {
            // An inactive object runs no tasks.
            c->StopAllCoroutines();
            if (c->enabledCalled_) {
                c->enabledCalled_ = false;
                c->OnDisable();
            }
        }
    }
    for (auto& ch : children_)
        if (ch->active_) ch->PropagateActive(wasActive);
}

Vec2 GameObject::ParentSize() const {
    if (parent_) return parent_->Size();
    return world_ ? world_->CanvasSize() : Vec2{1280, 720};
}

Vec2 GameObject::Size() const {
    Vec2 ps = ParentSize();
    // Equal anchors leave sizeDelta as the size. Anchors from 0 to 1 in a parent 800 wide with a
    // sizeDelta of -20 give 800 - 20 = 780.
    return (rect_.anchorMax - rect_.anchorMin) * ps + rect_.sizeDelta;
}

void GameObject::SetSize(Vec2 size) {
    Vec2 ps = ParentSize();
    rect_.sizeDelta = size - (rect_.anchorMax - rect_.anchorMin) * ps;
    MarkDirty();
}

Vec2 GameObject::localPosition() const {
    Vec2 ps = ParentSize();
    Vec2 parentPivot = parent_ ? parent_->rect_.pivot : Vec2{0.5f, 0.5f};
    // With anchors at 0 and a parent 800 wide with its pivot at 0.5, the reference point is (0 -
    // 0.5) * 800 = -400; an anchoredPosition of 10 then gives -390.
    Vec2 anchorRef = (rect_.anchorMin + (rect_.anchorMax - rect_.anchorMin) * rect_.pivot - parentPivot) * ps;
    return anchorRef + rect_.anchoredPosition;
}

void GameObject::SetLocalPosition(Vec2 p) {
    rect_.anchoredPosition += p - localPosition();
    MarkDirty();
}

Vec2 GameObject::position() const {
    if (!parent_) return localPosition();
    // Only the parents' scales matter: an object's own scale does not move its own pivot. Rotation
    // is left out.
    return parent_->position() + localPosition() * parent_->lossyScale();
}

void GameObject::SetPosition(Vec2 p) {
    if (!parent_) {
        SetLocalPosition(p);
        return;
    }
    Vec2 ps = parent_->lossyScale();
    Vec2 d = p - parent_->position();
    // On an axis scaled to 0 every local offset lands on the parent's pivot, so 0 is taken rather
    // than dividing by zero.
    SetLocalPosition({ps.x != 0 ? d.x / ps.x : 0, ps.y != 0 ? d.y / ps.y : 0});
}

Vec2 GameObject::lossyScale() const {
    Vec2 s = rect_.localScale;
    for (const GameObject* o = parent_; o; o = o->parent_) s = s * o->rect_.localScale;
    return s;
}

Rect GameObject::WorldRect() const {
    Vec2 size = Size() * lossyScale();
    Vec2 pos = position();
    Rect r{pos.x - rect_.pivot.x * size.x, pos.y - rect_.pivot.y * size.y, size.x, size.y};
    // A negative scale mirrors the rectangle. With the pivot at 0.5 on x = 0 and a width of -100,
    // x is 50 and becomes -50 with width 100.
    if (r.w < 0) {
        r.x += r.w;
        r.w = -r.w;
    }
    if (r.h < 0) {
        r.y += r.h;
        r.h = -r.h;
    }
    return r;
}

// Marks the current world, which need not be the one an object belongs to; without a current world
// nothing happens.
void GameObject::MarkDirty() {
    if (auto* w = World::Current()) w->dirty = true;
}

// ---- World -------------------------------------------------------------------------------------------

World::World() : previous_(current_) { current_ = this; }

World::~World() {
    // Runs before current_ is put back, so that OnDisable and OnDestroy hooks still find this
    // world if it is the current one.
    DestroyAll();
    if (current_ == this) current_ = previous_;
}

GameObject* World::AddRoot(std::unique_ptr<GameObject> obj) {
    GameObject* raw = obj.get();
    raw->parent_ = nullptr;
    roots_.push_back(std::move(obj));
    raw->SetWorld(this);
    dirty = true;
    return raw;
}

std::unique_ptr<GameObject> World::DetachRoot(GameObject* obj) {
    auto it = std::find_if(roots_.begin(), roots_.end(), [obj](auto& p) { return p.get() == obj; });
    if (it == roots_.end()) return nullptr;
    auto self = std::move(*it);
    roots_.erase(it);
    return self;
}

GameObject* World::FindObject(std::string_view name) const {
    for (auto& r : roots_) {
        if (r->destroyed() || !r->activeSelf()) continue;
        if (auto* f = r->FindDeep(name); f && f->activeInHierarchy()) return f;
    }
    return nullptr;
}

void World::NoteNewComponent(Component* c) {
    if (!c->started_) {
        pendingStart_.push_back(c);
        startDirty_ = true;
    }
    // The two flags must be set before Attach, as AddComponent does, or the component is never
    // visited.
    if (c->updates_ || c->lateUpdates_) updaters_.push_back(c);
}

void World::ForgetComponent(Component* c) {
    std::erase(pendingStart_, c);
    if (c->updates_ || c->lateUpdates_) std::erase(updaters_, c);
}

void World::StartPending() {
    // Only when something was added or became active since the last look.
    if (!startDirty_) return;
    // Cleared before the rounds, so that a component created or activated by a Start sets it again
    // and gets another look in the next call.
    startDirty_ = false;
    // Start runs before a component's first Update; components created by a Start get theirs too, for a
    // bounded number of rounds (Starts that keep creating components would otherwise never end the frame).
    constexpr int kStartRounds = 16;
    for (int round = 0; !pendingStart_.empty(); ++round) {
        if (round == kStartRounds) {
            Log::Errorf("Components still being created by Start after ", kStartRounds,
                        " rounds; the rest start in a later frame");
            break;
        }
        std::vector<Component*> batch;
        // The Starts add new components to the emptied pendingStart_, so the batch does not change
        // while it is walked.
        batch.swap(pendingStart_);
        for (Component* c : batch) {
            if (c->started_) continue;
            if (!c->isActiveAndEnabled()) {
                pendingStart_.push_back(c);  // starts once it becomes active
                continue;
            }
            c->started_ = true;
            c->Start();
        }
        // Components that stay inactive remain in the list; without this check they would use up
        // all rounds and log the error.
        bool anyActive = false;
        for (Component* c : pendingStart_)
            if (c->isActiveAndEnabled() && !c->started_) anyActive = true;
        if (!anyActive) break;
    }
}

template <class F>
void World::ForEachActive(F&& f) {
    // Collect first: updates may create, move or destroy objects.
    std::vector<Component*> list;
    std::vector<GameObject*> stack;
    // Pushed in reverse so that the stack gives siblings in order, each parent ahead of its
    // children.
    for (auto it = roots_.rbegin(); it != roots_.rend(); ++it) stack.push_back(it->get());
    while (!stack.empty()) {
        GameObject* o = stack.back();
        stack.pop_back();
        if (!o->active_ || o->destroyed_) continue;
        for (auto& c : o->components_) list.push_back(c.get());
        for (auto it = o->children_.rbegin(); it != o->children_.rend(); ++it) stack.push_back(it->get());
    }
    // A component destroyed during this pass is still allocated (freed at the end of the frame) and skipped.
    for (Component* c : list)
        if (c->started_ && c->isActiveAndEnabled()) f(c);
}

void World::UpdateAll() {
    // Components added during the pass wait for the next frame (they have not started yet anyway); none is
    // freed before the end of the frame, so the pointers stay valid.
    const size_t n = updaters_.size();
    for (size_t i = 0; i < n && i < updaters_.size(); ++i) {
        Component* c = updaters_[i];
        if (c->updates_ && c->started_ && c->isActiveAndEnabled()) c->Update();
    }
}

void World::BroadcastPause(bool paused) {
    ForEachActive([paused](Component* c) { c->OnApplicationPause(paused); });
}

void World::LateUpdateAll() {
    const size_t n = updaters_.size();
    for (size_t i = 0; i < n && i < updaters_.size(); ++i) {
        Component* c = updaters_[i];
        if (c->lateUpdates_ && c->started_ && c->isActiveAndEnabled()) c->LateUpdate();
    }
}

namespace {
void CallOnDestroy(GameObject* o) {
    for (auto& ch : o->children()) CallOnDestroy(ch.get());
    for (auto& c : o->components()) c->OnDestroy();
}
}  // namespace

void World::FlushDestroyed() {
    if (!pendingDestroy_) return;
    // Cleared first, so that a Destroy called from an OnDestroy sets it again and asks for another
    // round.
    pendingDestroy_ = false;
    // Each round finds the destroyed subtrees (parents' lists before their children's), runs their OnDestroy,
    // and then frees them. An OnDestroy may destroy or create other objects: nothing is freed or moved while
    // OnDestroys run, and what they destroy gets its own OnDestroy in the next round. Loop until stable, for
    // a bounded number of rounds (OnDestroys that keep destroying would otherwise never end the frame).
    constexpr int kDestroyRounds = 8;
    for (int round = 0;; ++round) {
        std::vector<std::vector<std::unique_ptr<GameObject>>*> lists{&roots_};
        std::vector<GameObject*> doomed;
        // The list grows while it is walked, hence the index. The children of a destroyed object
        // are not added, so doomed holds only the tops of destroyed subtrees and CallOnDestroy
        // reaches each object once.
        for (size_t i = 0; i < lists.size(); ++i) {
            for (auto& o : *lists[i]) {
                if (o->destroyed())
                    doomed.push_back(o.get());
                else
                    lists.push_back(&o->children_);
            }
        }
        for (GameObject* o : doomed)
            CallOnDestroy(o);
        // Freed by this set and not by the destroyed flag: an object marked during the OnDestroys
        // has not had its own yet.
        const std::unordered_set<GameObject*> freed(doomed.begin(), doomed.end());
        for (auto* l : lists)
            std::erase_if(*l, [&](auto& p) { return freed.count(p.get()) > 0; });
        if (!pendingDestroy_) break;
        pendingDestroy_ = false;
        if (round + 1 == kDestroyRounds) {
            Log::Errorf("Objects still being destroyed by OnDestroy after ", kDestroyRounds,
                        " rounds; the rest wait for a later flush");
            break;
        }
    }
    dirty = true;
}

void World::DestroySceneObjects() {
    for (auto& r : roots_)
        if (!r->persistent_) GameObject::Destroy(r.get());
    FlushDestroyed();
}

void World::DestroyAll() {
    for (auto& r : roots_) GameObject::Destroy(r.get());
    FlushDestroyed();
    // Frees what an OnDestroy created during the flush, or what the round limit left.
    roots_.clear();
}

}  // namespace rv
