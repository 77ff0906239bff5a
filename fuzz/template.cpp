// Fuzz target: the screen-template loader. Any text either builds a tree or is refused with a
// TemplateError that leaves nothing behind; nothing else may come out of it.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/Application.h"
#include "platform/GameObject.h"
#include "platform/Log.h"
#include "platform/Resources.h"
#include "platform/ui/Template.h"

using namespace rv;

// The loader runs without an application (EventSystem::Current() is then null): Application.cpp and the
// backends behind it are not part of this target, so its instance pointer is defined here.
Application* Application::instance = nullptr;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    Log::SetQuiet(true);
    Resources::SetRoot("/nonexistent-fuzz-root");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    World world;
    GameObject* root = GameObject::Create("root", nullptr);
    try {
        Templates::InstantiateJson(std::string(reinterpret_cast<const char*>(data), size), root, "fuzz");
    } catch (const TemplateError&) {
        // A refused template leaves nothing half-built behind.
        for (size_t i = 0; i < root->childCount(); ++i)
            if (!root->child(i)->destroyed()) std::abort();
    }
    return 0;
}
