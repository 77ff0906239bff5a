/*
 * Sends analytics events, turns a finished-games percentage into a ring colour and back, and picks
 * the sprite for a profile. RingColor and PercentOfRing share the same four colour constants, so a
 * changed constant takes effect in both directions.
 */
#include "screens/lobby/LobbyCommon.h"

#include "ads_analytics/EventReportManager.h"
#include "ads_analytics/GameAnalyticManager.h"
#include "core/ProfileInfo.h"
#include "services/Global.h"

namespace rv::lobby {

void Report(const std::string& shortEvent, const std::string& namedEvent) {
    EventReportManager::Send(shortEvent);
    GameAnalyticManager::Send(namedEvent);
}

void Report(const std::string& event) {
    EventReportManager::Send(event);
}

namespace {
constexpr Color kRed{1, 0, 0, 1};
constexpr Color kOrange{1, 0.5f, 0, 1};
constexpr Color kYellow{1, 0.92156863f, 0.015686275f, 1};
constexpr Color kGreen{0, 1, 0, 1};

// Compares the squared distance over the four channels, so colours less than 0.00001 apart count
// as equal despite float rounding.
bool Near(const Color& a, const Color& b) {
    float dr = a.r - b.r, dg = a.g - b.g, db = a.b - b.b, da = a.a - b.a;
    return dr * dr + dg * dg + db * db + da * da < 1e-10f;
}
}  // namespace

Color RingColor(float p) {
    if (p < 0) return Color::Clear();
    if (p < 50) return kRed;
    if (p <= 70) return kOrange;
    if (p <= 95) return kYellow;
    return kGreen;
}

// The exact value is lost on the way: 72 is drawn yellow and read back as 90. Each value returned
// for a known colour gives that same colour again in RingColor.
float PercentOfRing(const Color& c) {
    if (Near(c, Color::Clear())) return -1;
    if (Near(c, kRed)) return 1;
    if (Near(c, kOrange)) return 60;
    if (Near(c, kYellow)) return 90;
    if (Near(c, kGreen)) return 100;
    return 0;
}

SpritePtr BuiltInPicture(int pictureIndex) {
    Global* g = Global::Instance;
    if (!g) return nullptr;
    if (pictureIndex == 1) return g->boyAvatar;
    if (pictureIndex == 2) return g->girlAvatar;
    return g->defaultPic;
}

SpritePtr PictureOf(const ProfileInfo& p) {
    return p.picture ? p.picture : BuiltInPicture(p.pictureIndex);
}

}  // namespace rv::lobby
