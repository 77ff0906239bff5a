// The view of one achievement, on the achievements screen and in the achievement popup: its title with the
// level's numeral, the description of what the next level asks for, the medals won and the progress bar.
// The template names the achievement and gives the descriptions, one per level and language. Main thread
// only.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "platform/GameObject.h"

namespace rv {

class Image;
class Label;

class SetAchievementsUI : public Component {
public:
    // The display names in index order, and the text ids of their titles.
    static const std::array<const char*, 11> DisplayNames;
    static const std::array<const char*, 11> TitleTids;
    // The index of a display name, or -1.
    static int IndexOfName(const std::string& name);
    // The numeral shown after the title for a level: "I" to "V" for 0 to 4, "VI" for 5 and 6.
    static std::string LevelNumeral(int value);

    std::string name;
    Label* nameOfAchievement = nullptr;
    Label* infoOfAchievement = nullptr;
    std::vector<std::string> discription;
    std::vector<std::string> discriptionSwedish;
    std::vector<Image*> medals;
    Image* imageFillBar = nullptr;

    // Finds the title ("Title"), the description ("Info"), the medals (the children of "Medals", each with
    // an image "Medal") and the bar's fill ("Bar/Fill").
    void Awake() override;
    // The view for `value` (the level, 0..6) and a bar filled to `fillValue`. A popup shows one medal more:
    // the one just won.
    void SetMedals(int value, float fillValue, bool isPopup);
};

// Registers the view as the template component "SetAchievementsUI".
void RegisterSetAchievementsUI();

}  // namespace rv
