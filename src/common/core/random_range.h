#pragma once
// A bounded pseudo-random integer with a generator that tests can replace.
#include <cstdint>

#include "platform/core/exception.h"

namespace common {

class RandomGenerator {
public:
    virtual ~RandomGenerator() = default;
    virtual void Seed(uint32_t seed) = 0;
    // A uniform draw in [0, range), range > 0.
    virtual int Draw(int range) = 0;
};

// The process-wide generator (std::mt19937), and a way to replace it; returns the
// previous one (nullptr restores the default).
RandomGenerator& Random();
RandomGenerator* SetRandom(RandomGenerator* generator);

// An integer in [min, range). With reseed the generator is first seeded with the
// millisecond part of the time of day. Raises platform::Exception unless
// 0 <= min < range, since no draw could then ever succeed.
int RandomInRange(bool reseed, int range, int min);

}  // namespace common
