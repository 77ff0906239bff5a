// Base of a long-lived component with one class-wide instance: class AnalyticManager : public
// Singelton<AnalyticManager>. The newest object becomes the instance; a top-level object survives scene
// changes. Main thread only, though Instance() reads under a lock.
#pragma once

#include <cxxabi.h>

#include <cstdlib>
#include <mutex>
#include <string>
#include <typeinfo>

#include "platform/GameObject.h"
#include "platform/Log.h"

namespace rv {

template <class T>
class Singelton : public Component {
public:
    // The live instance; logs an error (and returns none) when there is none yet.
    static T* Instance() {
        std::lock_guard lock(lock_);
        if (!instance) Log::Errorf("Instance not greate yet. Fix this. type of : ", TypeName());
        return instance;
    }
    static void SetInstance(T* t) {
        std::lock_guard lock(lock_);
        instance = t;
    }

    static inline T* instance = nullptr;

protected:
    Singelton() = default;
    ~Singelton() override {
        std::lock_guard lock(lock_);
        if (instance == self_) instance = nullptr;
    }
    void OnAttached() override {
        self_ = static_cast<T*>(this);
        SetInstance(self_);
        if (!gameObject()->parent()) GameObject::DontDestroyOnLoad(gameObject());
    }

private:
    static std::string TypeName() {
        int status = 0;
        char* n = abi::__cxa_demangle(typeid(T).name(), nullptr, nullptr, &status);
        std::string s = status == 0 && n ? n : typeid(T).name();
        std::free(n);
        return s;
    }
    static inline std::mutex lock_;
    T* self_ = nullptr;
};

}  // namespace rv
