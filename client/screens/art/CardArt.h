// The pictures of the table, drawn by our own code: card faces (ordinary and gold), the card back, suit
// symbols, the dealer chip, avatars, the felt and the turn glow. Every picture is registered by name and
// drawn on first use, at twice its on-screen size so that it stays sharp on large windows. Main thread only.
#pragma once

#include <memory>
#include <string>

#include "platform/ui/Graphic.h"
#include "screens/art/Raster.h"

namespace rv::art {

// Card pictures in pixels (the table shows them at half this size on a 1280x720 canvas).
constexpr int kCardW = 240;
constexpr int kCardH = 336;

// Suits by their number: 0 hearts, 1 diamonds, 2 spades, 3 clubs. Faces 1 (ace) to 13 (king).
std::string CardSpriteName(int suit, int face, bool gold);  // "card/face/H/1", "card/gold/S/13"
std::string SuitSpriteName(int suit);                       // "suit/Heart" ...
inline const char* kCardBack = "card/back";
inline const char* kDealerChip = "ui/chip";
inline const char* kTurnGlow = "ui/glow";
inline const char* kFelt = "table/felt";
inline const char* kAvatarBoy = "avatar/boy";
inline const char* kAvatarGirl = "avatar/girl";
inline const char* kAvatarDefault = "avatar/default";
inline const char* kSoftShadow = "ui/shadow";
inline const char* kSparkle = "ui/sparkle";  // white, tinted where it is used

// Registers every picture above, and the chat's emoji (EmojiArt.h), with the resources (once; later calls
// do nothing).
void RegisterArt();
// Draws the felt, which the table's first frame needs at once, and starts drawing the table's other pictures
// on the background worker, so that no frame of the deal stops to draw a card. For tables that are shown.
void PrepareTableArt();

// The drawing functions behind the pictures (tests call them directly).
std::shared_ptr<Bitmap> DrawCardFace(int suit, int face, bool gold);
std::shared_ptr<Bitmap> DrawCardBack();
std::shared_ptr<Bitmap> DrawSuitIcon(int suit, int size);
std::shared_ptr<Bitmap> DrawDealerChip(int size);
enum class Avatar { Boy, Girl, Default };
std::shared_ptr<Bitmap> DrawAvatar(Avatar kind, int size);
std::shared_ptr<Bitmap> DrawFelt(int width, int height);
std::shared_ptr<Bitmap> DrawGlow(int width, int height);
std::shared_ptr<Bitmap> DrawShadow(int width, int height);
std::shared_ptr<Bitmap> DrawSparkle(int size);

// A suit symbol in a unit box centred on the origin (x right, y down), about one unit tall.
Path SuitShape(int suit);
bool IsRedSuit(int suit);

}  // namespace rv::art
