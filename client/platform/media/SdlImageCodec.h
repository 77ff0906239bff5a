// Pictures read and written with SDL_image: PNG and JPEG (and whatever else SDL_image decodes).
#pragma once

#include "platform/Resources.h"

namespace rv {

const ImageCodec::Library& SdlImageCodec();

}  // namespace rv
