/*
 * A generator with four words of state: InitState expands one seed into them, NextU64 advances
 * them, and value and both Range overloads draw from NextU64. The same seed therefore repeats the
 * same sequence, provided the calls are the same too.
 */
#include "platform/Random.h"

#include <random>

namespace rv {
namespace {
uint64_t SplitMix(uint64_t& x) {
    uint64_t z = (x += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}
// k must be from 1 to 63, as a shift by 64 is undefined.
inline uint64_t Rotl(uint64_t x, int k) { return (x << k) | (x >> (64 - k)); }
}  // namespace

void Random::InitState(uint64_t seed) {
    // SplitMix advances the local seed on each call, so the four words differ.
    for (auto& w : s_) w = SplitMix(seed);
}

void Random::SeedFromSystem() {
    std::random_device device;
    InitState((uint64_t(device()) << 32) ^ uint64_t(device()));
}

// xoshiro256**
uint64_t Random::NextU64() {
    uint64_t result = Rotl(s_[1] * 5, 7) * 9;
    uint64_t t = s_[1] << 17;
    s_[2] ^= s_[0];
    s_[3] ^= s_[1];
    s_[1] ^= s_[2];
    s_[0] ^= s_[3];
    s_[2] ^= t;
    s_[3] = Rotl(s_[3], 45);
    return result;
}

float Random::value() {
    // 24 random bits over 2^24 - 1 so that both 0 and 1 can occur.
    return float(NextU64() >> 40) / float((1u << 24) - 1);
}

int Random::Range(int minInclusive, int maxExclusive) {
    // An empty or reversed range uses up no draw.
    if (maxExclusive <= minInclusive) return minInclusive;
    // Widened first, because the distance between two ints may not fit in an int.
    uint64_t span = uint64_t(int64_t(maxExclusive) - int64_t(minInclusive));
    // Rejection keeps the draw unbiased.
    uint64_t limit = UINT64_MAX - UINT64_MAX % span;
    // limit is a multiple of span. For Range(3, 7) span is 4, the top four values are redrawn, and
    // a draw of 10 gives 3 + 2 = 5.
    uint64_t r;
    do {
        r = NextU64();
    } while (r >= limit);
    return int(int64_t(minInclusive) + int64_t(r % span));
}

float Random::Range(float minInclusive, float maxInclusive) {
    return minInclusive + (maxInclusive - minInclusive) * value();
}

}  // namespace rv
