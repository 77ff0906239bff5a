// What the profile, statistics and achievement screens share: the finished-games ring, the aggression
// meter, number texts, and the registration of their screen classes and components. Main thread only.
#pragma once

#include <string>

#include "platform/Math.h"

namespace rv {

class GameObject;
class Image;
class ProfileInfo;

// The ring around a profile picture, by the share of started games the user finished: under 50 red, up to
// 70 orange, up to 95 yellow, above that green.
Color FinishedGamesColor(float finishedGamesPercentage);
void ShowFinishedGamesRing(Image* ring, const ProfileInfo& profile);
// The needle of the aggression meter: mirrored, then turned by `agression` (0..1) half a turn, so that it
// sweeps from calm on the left over the top to wild on the right.
void SetAgressionMeter(GameObject* needle, float agression);
// A value kept as a float but shown as a whole number (the nearest one).
std::string WholeNumber(float value);

// Registers every screen class and component of these screens for the templates, and their pictures.
void RegisterProfileScreens();

}  // namespace rv
