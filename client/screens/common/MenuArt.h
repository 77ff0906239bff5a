// Pictures of the menu screens drawn by code: the soft light behind a screen's title, and the lobby's seat
// marks (an empty chair, a padlock, a star). White shapes, tinted by the image colour. Registered by name and
// drawn on first use. Main thread only.
#pragma once

#include <memory>
#include <string>

#include "platform/ui/Graphic.h"

namespace rv {

inline const char* kMenuGlow = "menu/glow";
inline const char* kMenuChair = "menu/chair";
inline const char* kMenuLock = "menu/lock";
inline const char* kMenuStar = "menu/star";

// White, fully opaque in the middle and fading smoothly to nothing at the edge (tinted by the image colour).
std::shared_ptr<Bitmap> DrawMenuGlow(int size);
// The seat marks, `size` pixels square; `kind` is one of the names above.
std::shared_ptr<Bitmap> DrawMenuMark(const std::string& kind, int size);
void RegisterMenuArt();

}  // namespace rv
