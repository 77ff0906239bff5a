// Pictures of the menu screens drawn by code: the soft light behind a screen's title. Registered by name
// and drawn on first use. Main thread only.
#pragma once

#include <memory>

#include "platform/ui/Graphic.h"

namespace rv {

inline const char* kMenuGlow = "menu/glow";

// White, fully opaque in the middle and fading smoothly to nothing at the edge (tinted by the image colour).
std::shared_ptr<Bitmap> DrawMenuGlow(int size);
void RegisterMenuArt();

}  // namespace rv
