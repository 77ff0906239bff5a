// Renders a line of text into a bitmap with the game's fonts, for pictures drawn by code (card indexes,
// avatar letters). Any thread: the fonts are used one at a time.
#pragma once

#include <memory>
#include <string>

#include "platform/ui/Graphic.h"

namespace rv {

// The text in white with anti-aliased opacity, cropped to the glyphs' ink (no blank margin), at
// `pixelSize` pixels per em. None when the fonts cannot be opened or the text is empty.
std::shared_ptr<Bitmap> RasterizeText(const std::string& utf8, int pixelSize, bool bold);

}  // namespace rv
