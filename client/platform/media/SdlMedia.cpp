/*
 * Makes SDL the platform's window opener and installs the SDL_image codec for pictures.
 */
#include "platform/media/SdlMedia.h"

#include "platform/Backend.h"
#include "platform/media/SdlImageCodec.h"
#include "platform/media/SdlWindow.h"

namespace rv {

void UseSdlMedia() {
    SetWindowOpener(OpenSdlWindow);
    ImageCodec::Install(&SdlImageCodec());
}

}  // namespace rv
