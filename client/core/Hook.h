// One slot for an upper layer's implementation of interface I on the object that makes the calls: the
// installed implementation, or the interface's own defaults until one is installed (the interfaces are in
// core/Hooks.h). The slot dies with its object, so nothing outlives a scene or a test. Main thread only.
#pragma once

namespace rv {

template <class I>
class Hook {
public:
    I& operator*() const { return impl_ ? *impl_ : Defaults(); }
    I* operator->() const { return &**this; }
    void Install(I* impl) { impl_ = impl; }

private:
    static I& Defaults() {
        static I defaults;  // the interfaces' defaults keep no state: every object may share them
        return defaults;
    }
    I* impl_ = nullptr;
};

}  // namespace rv
