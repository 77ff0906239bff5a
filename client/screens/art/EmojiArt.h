// The table chat's eight emoji, drawn by our own code: 1 smiling, 2 laughing, 3 winking, 4 sad, 5 angry,
// 6 surprised, 7 in love, 8 cool. Registered by name ("emoji/1" ... "emoji/8") with the other pictures of
// the table. Main thread only.
#pragma once

#include <memory>
#include <string>

#include "platform/ui/Graphic.h"

namespace rv::art {

// "emoji/1" to "emoji/8".
std::string EmojiSpriteName(int number);
// Emoji `number` (1 to 8) in a `size` x `size` picture; a blank picture for any other number.
std::shared_ptr<Bitmap> DrawEmoji(int number, int size);
// Registers the eight pictures with the resources (RegisterArt does).
void RegisterEmojiArt();

}  // namespace rv::art
