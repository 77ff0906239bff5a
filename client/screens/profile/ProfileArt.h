// Pictures of the profile and achievement screens drawn by code: the six medals of an achievement, the dial
// of the aggression meter and its needle. Registered by name and drawn on first use. Main thread only.
#pragma once

#include <memory>
#include <string>

#include "platform/ui/Graphic.h"

namespace rv {

// "medal/1" .. "medal/6": bronze, silver and gold, then the same with a star.
std::string MedalSpriteName(int medal);
inline const char* kMeterDial = "profile/dial";
// A square picture whose needle runs from the centre to the right edge, so that turning the picture about
// its centre turns the needle about its hub.
inline const char* kMeterNeedle = "profile/needle";

std::shared_ptr<Bitmap> DrawMedal(int medal, int size);
std::shared_ptr<Bitmap> DrawMeterDial(int width, int height);
std::shared_ptr<Bitmap> DrawMeterNeedle(int size);
void RegisterProfileArt();

}  // namespace rv
