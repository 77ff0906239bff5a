// What a program that shows the game needs beyond the headless engine: the SDL window (with its sound) and
// the SDL_image picture codec. Programs that link ruvak_media call UseSdlMedia() once, before their
// Application; headless tools (ruvak-sim, bot clients) do not, and never load these libraries.
#pragma once

namespace rv {

void UseSdlMedia();

}  // namespace rv
