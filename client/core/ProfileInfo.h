// A user's profile record: the signed-in user's own, and one per seat, friend or bot. A plain record of
// fields; the services layer fills it from server replies. Main thread only.
#pragma once

#include <array>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/Graphic.h"

namespace rv {

// One entry of a user's gold-card collection.
struct GoldCard {
    std::string Name;  // a card name
    int Count = 1;
};

class ProfileInfo {
public:
    int seatNo = 0;
    std::string userId;
    std::string fbId = "0";  // "0" or empty: no social-network account
    std::string userName;
    std::string name;
    bool stats = false;
    std::string bio;
    SpritePtr picture;
    std::string pictureUrl;
    // 0 default picture, 1 boy avatar, 2 girl avatar, 3 uploaded picture, 4 social-network picture.
    int pictureIndex = 0;
    std::string emailId;
    int noOfGamesPlayed = 0;
    float winPercentage = 0;
    float finishedGamesPercentage = 0;
    std::string achievements = "00000000000";
    bool achievementLoaded = false;
    std::array<float, 11> achievementsCompleted{};
    float CurrentXpPoints = 0;
    float NextLevelIn = 0;
    float NextLevelAt = 0;
    float CurrentLevelProgress = 0;
    int currentLevel = 0;
    bool IsBlocked = false;
    int CountOfWins = 0;
    int CountofLosses = 0;
    // Card name -> how many times the user won that gold face; absent until the own profile is loaded.
    std::optional<std::map<std::string, int>> GoldCards;
    float Agression = 0;

    int CurrentLevel() const { return currentLevel; }
    void SetCurrentLevel(int level) { currentLevel = level; }
};

}  // namespace rv
