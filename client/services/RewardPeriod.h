// The gold-card reward period as the device keeps it: the end the server fixed and the length it had when
// it started, in the stored preferences, so that the progress bar and the local expiry survive a restart.
// The server stays the authority on whether a period runs; these values never start or extend one.
// Main thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace rv {

class RewardPeriod {
public:
    // The period's end in seconds since 1970-01-01 00:00 UTC. Kept as the decimal text of the whole
    // seconds: a 32-bit float holds such a time only to the nearest two minutes. A float stored by an
    // earlier version is still read.
    static constexpr const char* UNTIL_TIME = "UNTIL_TIME";
    // The period's length in seconds when it started; -1 = no period.
    static constexpr const char* TOTAL_REWARD_SECONDS = "TOTAL_REWARD_SECONDS";

    // The server's "until": the text up to its first "." read as "YYYY-MM-DDTHH:MM:SS" in UTC (a "Z" after
    // the seconds is allowed); none when it does not read so.
    static std::optional<int64_t> ParseUntil(const std::string& text);
    // The current UTC time in whole seconds since 1970.
    static int64_t NowSeconds();
    // Tests set the wall clock the period is measured against; none restores the system clock.
    static void SetClock(std::function<int64_t()> nowSeconds) { clock_ = std::move(nowSeconds); }

    // Stores a period that ends at `until` (seconds since 1970), its length measured from now.
    static void Begin(int64_t until);
    // The part of the stored period still left, 0 to 1; none when there is no period or it has run out, in
    // which case both stored values are reset.
    static std::optional<float> Left();
    // Whether a period is stored whose end has passed, without changing anything.
    static bool Expired();
    static int64_t StoredUntil();
    static float StoredTotal();

private:
    static inline std::function<int64_t()> clock_;
};

}  // namespace rv
