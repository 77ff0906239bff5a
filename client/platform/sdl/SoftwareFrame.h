// A frame drawn in software into a picture: the screenshots of both backends, with no display needed.
// Main thread only.
#pragma once

#include <memory>
#include <string>

#include "platform/ui/Graphic.h"

namespace rv {

class World;

// The frame as the window would show it at width x height pixels (letterboxed). None when the software
// renderer cannot be made.
std::shared_ptr<Bitmap> RenderFrame(World& world, int width, int height);
// Writes a PNG of the frame with the installed image library; false (and logged) when it cannot.
bool SaveFramePng(World& world, const std::string& path, int width, int height);

}  // namespace rv
