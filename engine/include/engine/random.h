// Seedable random source with the three draws the game uses. Process-wide, one thread.
#pragma once

#include <cstdint>

namespace eng {

namespace random {

// Seeds every draw. The 48-bit generator follows srand48: X = (seed << 16) | 0x330E.
void seed(uint32_t s);

// POSIX lrand48: X = (0x5DEECE66D * X + 0xB) mod 2^48, returns the top 31 bits.
long lrand48();
// drand48 on the same state: X / 2^48 in [0, 1).
double drand48();

// rand()-like: non-negative 31-bit value (0 .. 2^31 - 1) from its own stream.
int rand31();
// 32-bit unsigned draw from its own stream.
uint32_t next32();

// Uniform float in [-1, 1] and [0, 1] (from next32), for particles and effects.
float minus1to1();
float zeroTo1();

}  // namespace random

}  // namespace eng
