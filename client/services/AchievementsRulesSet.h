// The levels of the eleven achievements: the thresholds that turn a count into a level (0 = none yet, 1 to
// 6) and how far a count is towards the next level. Main thread only.
#pragma once

#include <array>

namespace rv {

class ProfileInfo;

class AchievementsRulesSet {
public:
    static constexpr int Count = 11;
    static constexpr int MaxLevel = 6;

    // One achievement: the counts B1 < ... < B6 at which levels 1 to 6 begin, and whether level 0 shows
    // the progress towards B1 (otherwise it keeps the count itself, which is 0 below the first level).
    struct Rule {
        std::array<int, MaxLevel> bounds;
        bool progressAtLevelZero;
    };
    static const std::array<Rule, Count>& Rules();

    // The one set of rules, created when the program starts.
    static inline const AchievementsRulesSet* instance = nullptr;
    AchievementsRulesSet() { instance = this; }

    // The level of achievement `no` for the count `value`; stores the progress towards the next level
    // (0..1; 1 at level 6) in profile->achievementsCompleted[no]. 0 for an index outside 0..10 or no
    // profile.
    int CheckRules(int no, int value, ProfileInfo* profile) const;
};

}  // namespace rv
