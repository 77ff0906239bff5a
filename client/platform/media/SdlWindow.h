// The SDL2 window backend: a resizable window drawn with an SDL renderer, mouse, touch and keyboard input
// (Escape and the Android back key are the back key), and sound through SDL_mixer. Main thread only.
#pragma once

#include <memory>

#include "platform/Backend.h"

namespace rv {

// None when no window opens.
std::unique_ptr<Backend> OpenSdlWindow(const AppOptions& options);

}  // namespace rv
