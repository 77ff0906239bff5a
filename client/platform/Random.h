// A general-purpose, seedable random source (not the deck generator). Class-wide state, main thread only.
#pragma once

#include <cstdint>

namespace rv {

class Random {
public:
    // Seeds the generator; the same seed gives the same sequence on every platform.
    static void InitState(uint64_t seed);
    // Seeds the generator from the operating system's entropy. The application does this when it starts, so
    // that bots bid and flip differently at every launch; whoever needs a replay seeds it again afterwards.
    static void SeedFromSystem();
    // Uniform in [0, 1] (both ends included).
    static float value();
    // Uniform integer in [minInclusive, maxExclusive); returns minInclusive when the range is empty.
    static int Range(int minInclusive, int maxExclusive);
    // Uniform float in [minInclusive, maxInclusive].
    static float Range(float minInclusive, float maxInclusive);
    static uint64_t NextU64();

private:
    static inline uint64_t s_[4] = {0x9E3779B97F4A7C15ull, 0xBF58476D1CE4E5B9ull, 0x94D049BB133111EBull,
                                    0x2545F4914F6CDD1Dull};
};

}  // namespace rv
