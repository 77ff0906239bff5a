// What the table screens share: analytics pairs, the finished-games ring colours, seat pictures and the
// table requests' outcome texts. Main thread only.
#pragma once

#include <string>

#include "platform/Math.h"
#include "platform/ui/Graphic.h"

namespace rv {

class ProfileInfo;

namespace lobby {

// The short analytics event, then the named one.
void Report(const std::string& shortEvent, const std::string& namedEvent);
void Report(const std::string& event);

// The finished-games ring: transparent below 0, red below 50, orange to 70, yellow to 95, green above.
Color RingColor(float percent);
// The percentage read back from a ring's colour: transparent -1, red 1, orange 60, yellow 90, green 100,
// anything else 0.
float PercentOfRing(const Color& c);

// The built-in picture of a picture index (1 boy, 2 girl, else the default picture).
SpritePtr BuiltInPicture(int pictureIndex);
// The picture a profile shows now: its own once loaded, else the built-in one of its index.
SpritePtr PictureOf(const ProfileInfo& p);

}  // namespace lobby
}  // namespace rv
