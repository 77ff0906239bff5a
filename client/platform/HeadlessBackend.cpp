/*
 * Meets the backend interface without a window: presenting only clears the world's dirty flag, and
 * idle waits block on the application's main-thread queue.
 */
#include "platform/HeadlessBackend.h"

#include "platform/Application.h"
#include "platform/sdl/SoftwareFrame.h"

namespace rv {

void HeadlessBackend::Present(World& world, bool) {
    world.dirty = false;
}

void HeadlessBackend::WaitEvents(int64_t timeoutUs) {
    // With no application there is no queue to block on, so this returns at once.
    if (Application::instance) Application::instance->mainQueue().Wait(std::chrono::microseconds(timeoutUs));
}

bool HeadlessBackend::SaveScreenshot(World& world, const std::string& path, int width, int height) {
    return SaveFramePng(world, path, width, height);
}

}  // namespace rv
