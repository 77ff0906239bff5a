// The deck generator: a 32-bit linear congruential generator, fixed to the bit, because every client of an
// online table must shuffle the same decks from one shared seed. The deck shuffle is its only user, so a deck
// always consumes exactly as many values as it has cards. Class-wide state; main thread only.
#pragma once

#include <cstdint>

namespace rv {

class PseudoRandom {
public:
    // The current state. Until it is first written it starts from the device's millisecond tick count.
    static int32_t Seed() { return seed(); }
    static void SetSeed(int32_t value) { seed() = value; }

    // Advances the generator and returns the new state (never negative except for -2147483648).
    static int32_t value();
    // An integer in [aMin, aMax) for aMax > aMin, from one value. The remainder is taken as the language's
    // truncating division gives it, so the single negative value -2147483648 yields a result below aMin.
    static int32_t Range(int32_t aMin, int32_t aMax);

private:
    static int32_t& seed();
};

}  // namespace rv
