#include "core/PseudoRandom.h"

#include <chrono>

namespace rv {

namespace {
int32_t TickCount() {
    // Milliseconds since the machine started, as a signed 32-bit counter that wraps.
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                  std::chrono::steady_clock::now().time_since_epoch())
                  .count();
    return int32_t(uint32_t(uint64_t(ms)));
}
}  // namespace

int32_t& PseudoRandom::seed() {
    static int32_t state = TickCount();
    return state;
}

int32_t PseudoRandom::value() {
    // Signed 32-bit arithmetic with wrap-around, done on unsigned values so that it is well defined.
    uint32_t t = uint32_t(seed()) * 134775813u;
    int32_t v = int32_t(t + 1u);
    // -(t + 1) with wrap-around is the complement of t; -2147483648 stays -2147483648.
    if (v < 0) v = int32_t(~t);
    seed() = v;
    return v;
}

int32_t PseudoRandom::Range(int32_t aMin, int32_t aMax) {
    int32_t v = value();
    int32_t d = int32_t(uint32_t(aMax) - uint32_t(aMin));
    if (d <= 0) return aMin;
    // v - (v / d) * d with the quotient truncated toward zero is exactly C++'s remainder.
    return int32_t(uint32_t(aMin) + uint32_t(v % d));
}

}  // namespace rv
