/*
 * Keeps the end and the starting length of a reward period in the preferences and measures both
 * against one replaceable clock. Begin writes the pair, Expired only looks at it, and Left turns
 * it into a fraction and clears it once it is over. A negative length marks the absence of a
 * period.
 */
#include "services/RewardPeriod.h"

#include <chrono>
#include <ctime>

#include "platform/Application.h"
#include "platform/Prefs.h"

namespace rv {

std::optional<int64_t> RewardPeriod::ParseUntil(const std::string& text) {
    std::string head = text.substr(0, text.find('.'));
    // Only a text without a fraction still has its "Z" here; "10:00:00.5Z" lost it with the cut at
    // the dot.
    if (!head.empty() && head.back() == 'Z') head.pop_back();
    std::tm tm{};
    const char* end = strptime(head.c_str(), "%Y-%m-%dT%H:%M:%S", &tm);
    if (!end || *end != '\0') return std::nullopt;
    // timegm reads the fields as UTC, where mktime would apply the device's time zone.
    return int64_t(timegm(&tm));
}

int64_t RewardPeriod::NowSeconds() {
    if (clock_) return clock_();
    return std::chrono::duration_cast<std::chrono::seconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

int64_t RewardPeriod::StoredUntil() {
    Prefs* p = Application::StoredPrefs();
    if (!p) return 0;
    std::string text = p->GetString(UNTIL_TIME);
    if (text.empty()) return int64_t(p->GetFloat(UNTIL_TIME, 0));
    try {
        return std::stoll(text);
    } catch (const std::exception&) {
        return 0;
    }
}

float RewardPeriod::StoredTotal() {
    Prefs* p = Application::StoredPrefs();
    return p ? p->GetFloat(TOTAL_REWARD_SECONDS, -1) : -1;
}

void RewardPeriod::Begin(int64_t until) {
    Prefs* p = Application::StoredPrefs();
    if (!p) return;
    p->SetString(UNTIL_TIME, std::to_string(until));
    // An end already past gives a negative length, which the readers take as no period.
    p->SetFloat(TOTAL_REWARD_SECONDS, float(until - NowSeconds()));
}

bool RewardPeriod::Expired() {
    // The comparison is strict, so a period still counts in the very second of its end, as in
    // Left.
    return StoredTotal() >= 0 && StoredUntil() - NowSeconds() < 0;
}

std::optional<float> RewardPeriod::Left() {
    float total = StoredTotal();
    int64_t left = StoredUntil() - NowSeconds();
    if (total < 0 || left < 0) {
        if (Prefs* p = Application::StoredPrefs()) {
            p->SetFloat(TOTAL_REWARD_SECONDS, -1);
            p->SetString(UNTIL_TIME, "0");
        }
        return std::nullopt;
    }
    // A period whose length was stored as 0 (it ended as it began) has nothing left to show.
    return total > 0 ? std::min(1.f, float(left) / total) : 0.f;
}

}  // namespace rv
