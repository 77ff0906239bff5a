/*
 * Turns an achievement's count into a level and a progress value by means of a fixed table of
 * thresholds. The constant object defined here makes itself the shared instance during static
 * initialisation, while the table is built on first use.
 */
#include "services/AchievementsRulesSet.h"

#include "core/ProfileInfo.h"

namespace rv {

namespace {
const AchievementsRulesSet rulesSet;
}  // namespace

const std::array<AchievementsRulesSet::Rule, AchievementsRulesSet::Count>& AchievementsRulesSet::Rules() {
    // A row's position is the achievement's index and also the place of its digit in the level
    // string, so reordering rows would change the meaning of stored levels.
    static const std::array<Rule, Count> rules = {{
        {{1, 5, 15, 25, 50, 75}, false},              // Ace
        {{1, 5, 15, 25, 50, 100}, false},             // Unstoppable
        {{5, 100, 800, 2500, 5000, 12500}, true},     // The Winner
        {{10, 200, 1600, 5000, 10000, 25000}, true},  // Player
        {{3, 10, 25, 50, 100, 500}, true},            // X3 Winstreak
        {{2, 5, 12, 25, 50, 200}, true},              // X5 Winstreak
        {{1, 2, 6, 12, 25, 75}, false},               // X10 Winstreak
        {{3, 25, 50, 100, 250, 500}, true},           // The Loser
        {{10, 100, 800, 2500, 5000, 10000}, true},    // Full House
        {{1, 5, 15, 25, 50, 100}, false},             // Homerun
        {{10, 100, 800, 2500, 5000, 10000}, true},    // Forcer
    }};
    return rules;
}

int AchievementsRulesSet::CheckRules(int no, int value, ProfileInfo* profile) const {
    if (no < 0 || no >= Count || !profile) return 0;
    const Rule& rule = Rules()[size_t(no)];
    // Single precision, as the levels have always been computed.
    const float v = float(value);
    int level = 0;
    // Reaching a bound is enough for its level. In row 0 a count of 30 passes 1, 5, 15 and 25 and
    // stops at 50: level 4, progress 30 / 50 = 0.6.
    while (level < MaxLevel && v >= float(rule.bounds[size_t(level)]))
        ++level;
    float progress;
    if (level == MaxLevel)
        progress = 1;
    else if (level == 0 && !rule.progressAtLevelZero)
        progress = v;
    else
        progress = v / float(rule.bounds[size_t(level)]);
    profile->achievementsCompleted[size_t(no)] = progress;
    return level;
}

}  // namespace rv
