// What the frame loop needs from a display backend: input, drawing, waiting, screenshots, sound.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/Input.h"
#include "platform/Math.h"

namespace rv {

class World;
class AudioDevice;

class Backend {
public:
    virtual ~Backend() = default;
    virtual bool HasWindow() const = 0;
    // Appends the input events that arrived since the last call.
    virtual void PollEvents(std::vector<InputEvent>& out) = 0;
    // Draws the frame when the world changed since the last drawn frame (or `force`).
    virtual void Present(World& world, bool force) = 0;
    // Sleeps until an input event arrives or the timeout passes (real time only).
    virtual void WaitEvents(int64_t timeoutUs) = 0;
    // Writes a PNG of the current frame at the given pixel size.
    virtual bool SaveScreenshot(World& world, const std::string& path, int width, int height) = 0;
    virtual AudioDevice& Audio() = 0;
    // The safe area in canvas units (the part of the canvas that no notch or bar covers).
    virtual Rect SafeArea() const = 0;
    // Drawn frames so far (benchmarks and tests).
    virtual uint64_t FramesDrawn() const = 0;
    // Whether the display may go to sleep (a screen saver) while the game runs.
    virtual void SetScreenSleep(bool allowed) { (void)allowed; }
};

struct AppOptions;
// Opens a window backend, or none when no window can be opened. Programs that show a window install one
// (UseSdlMedia); the others never load the window's libraries and always run headless.
using WindowOpener = std::unique_ptr<Backend> (*)(const AppOptions& options);
void SetWindowOpener(WindowOpener opener);
// The window backend, or the headless one when `options.headless` is set. None when no window opens.
std::unique_ptr<Backend> CreateBackend(const AppOptions& options);

}  // namespace rv
