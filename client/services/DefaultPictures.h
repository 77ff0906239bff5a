// The stand-in pictures of users without a picture of their own (picture indexes 0, 1 and 2) and the
// sponsor's logo. A picture registered under the same name ("DefaultPicture", "BoyAvatar", "GirlAvatar",
// "SponsorLogo") is used when there is one; otherwise a simple one is drawn here. Main thread only.
#pragma once

#include "platform/ui/Graphic.h"

namespace rv::DefaultPictures {

SpritePtr DefaultPicture();
SpritePtr BoyAvatar();
SpritePtr GirlAvatar();
SpritePtr SponsorLogo();

}  // namespace rv::DefaultPictures
