// The 48-bit generator must equal the C library's lrand48 for the same seeds.
#include <cstdlib>

#include <gtest/gtest.h>

#include "engine/random.h"

// Seeds the engine's generator and the C library's with the same value and steps both together,
// then checks that a reseed replays a mix of the engine's draws. The generator state is global, so
// each test seeds before it draws.
TEST(Random, Lrand48MatchesTheCLibrary) {
    for (uint32_t seed : {0u, 1u, 42u, 123456789u, 0xFFFFFFFFu}) {
        eng::random::seed(seed);
        ::srand48(static_cast<long>(seed));
        for (int i = 0; i < 1000; ++i) ASSERT_EQ(eng::random::lrand48(), ::lrand48()) << "seed " << seed << " draw " << i;
        EXPECT_DOUBLE_EQ(eng::random::drand48(), ::drand48());
    }
}

TEST(Random, DrawsAreInRangeAndRepeatForASeed) {
    eng::random::seed(7);
    std::vector<uint32_t> first;
    for (int i = 0; i < 200; ++i) {
        const int r = eng::random::rand31();
        ASSERT_GE(r, 0);
        const float f = eng::random::minus1to1();
        ASSERT_GE(f, -1.0f);
        ASSERT_LE(f, 1.0f);
        first.push_back(eng::random::next32());
    }
    eng::random::seed(7);
    for (int i = 0; i < 200; ++i) {
        // The results are dropped, but the calls must stay: they bring next32 to the same point of
        // the sequence as in the first pass.
        eng::random::rand31();
        eng::random::minus1to1();
        ASSERT_EQ(eng::random::next32(), first[i]);
    }
}
