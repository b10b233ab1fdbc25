/*
 * Draws through whichever generator SetRandom installed, falling back to a lazily made
 * std::mt19937 seeded from std::random_device.
 */
#include "common/core/random_range.h"

#include <chrono>
#include <random>

namespace common {

namespace {

class DefaultGenerator : public RandomGenerator {
public:
    void Seed(uint32_t seed) override { engine_.seed(seed); }
    int Draw(int range) override { return std::uniform_int_distribution<int>(0, range - 1)(engine_); }

private:
    std::mt19937 engine_{std::random_device{}()};
};

DefaultGenerator& Default() {
    static DefaultGenerator generator;
    return generator;
}

RandomGenerator* g_current = nullptr;

}  // namespace

RandomGenerator& Random() { return g_current ? *g_current : Default(); }

RandomGenerator* SetRandom(RandomGenerator* generator) {
    RandomGenerator* previous = g_current;
    g_current = generator;
    return previous;
}

int RandomInRange(bool reseed, int range, int min) {
    if (min < 0 || min >= range) throw platform::Exception("RandomInRange needs 0 <= min < range");
    RandomGenerator& gen = Random();
    if (reseed) {
        const auto now = std::chrono::system_clock::now().time_since_epoch();
        // The seed is milliseconds since the epoch modulo 1000, so only 1000 seeds are possible.
        gen.Seed(static_cast<uint32_t>(std::chrono::duration_cast<std::chrono::milliseconds>(now).count() % 1000));
    }
    while (true) {
        const int r = gen.Draw(range);
        if (r >= min) return r;
        // A draw below min is raised by min, and if that reaches range it draws again. With range
        // 10 and min 7, r = 2 gives 9, while r = 4 draws again.
        if (min + r < range) return min + r;
    }
}

}  // namespace common
