// The three random draws of the game. The 48-bit generator is the POSIX one, bit-exact.
#include "engine/random.h"

namespace eng {
namespace random {
namespace {

constexpr uint64_t kMask48 = (uint64_t{1} << 48) - 1;
uint64_t g_x48 = 0x1234ABCD330Eull;  // POSIX default state (as after srand48 of nothing)
uint32_t g_randState = 1;            // rand31 stream
uint64_t g_state32 = 0x853C49E6748FEA9Bull;  // next32 stream (PCG32)

void step48() { g_x48 = (0x5DEECE66Dull * g_x48 + 0xB) & kMask48; }

}  // namespace

void seed(uint32_t s) {
    g_x48 = ((uint64_t{s} << 16) | 0x330E) & kMask48;
    g_randState = s ? s : 1;
    g_state32 = 0x853C49E6748FEA9Bull ^ (uint64_t{s} * 0x9E3779B97F4A7C15ull);
}

long lrand48() {
    step48();
    return static_cast<long>(g_x48 >> 17);
}

double drand48() {
    step48();
    return static_cast<double>(g_x48) / static_cast<double>(uint64_t{1} << 48);
}

int rand31() {
    // Park-Miller minimal standard on its own state: non-negative, below 2^31 - 1.
    g_randState = static_cast<uint32_t>((uint64_t{g_randState} * 48271u) % 2147483647u);
    return static_cast<int>(g_randState);
}

uint32_t next32() {
    const uint64_t old = g_state32;
    g_state32 = old * 6364136223846793005ull + 1442695040888963407ull;
    const uint32_t xorshifted = static_cast<uint32_t>(((old >> 18u) ^ old) >> 27u);
    const uint32_t rot = static_cast<uint32_t>(old >> 59u);
    return (xorshifted >> rot) | (xorshifted << ((32u - rot) & 31u));
}

float zeroTo1() { return static_cast<float>(next32() >> 8) * (1.0f / 16777216.0f); }
float minus1to1() { return zeroTo1() * 2.0f - 1.0f; }

}  // namespace random
}  // namespace eng
