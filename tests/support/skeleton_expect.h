// What the skeleton suites share: their fixtures (tests/fixtures/skeleton), loading one,
// a hand-built world transform and the check of a bone's world transform against one.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "engine/skeleton.h"
#include "harness.h"

namespace salon::testing {

inline std::string skeletonDir() { return fixturesDir() + "/skeleton"; }

inline std::string skeletonFixture(const std::string& name) {
    std::ifstream in(skeletonDir() + "/" + name, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    EXPECT_TRUE(in.good() || in.eof()) << name;
    return s.str();
}

inline std::shared_ptr<const eng::SkeletonData> loadSkeleton(const std::string& name, float scale = 1) {
    std::shared_ptr<const eng::SkeletonData> d = eng::SkeletonData::parse(skeletonFixture(name), scale, name);
    EXPECT_TRUE(d) << name;
    return d;
}

// A rotation by `deg` counter-clockwise with scales (sx, sy), at (x, y).
inline eng::BoneWorld rotScale(double deg, double sx, double sy, double x, double y) {
    const double r = deg * 3.14159265358979323846 / 180;
    return {float(std::cos(r) * sx), float(-std::sin(r) * sy), float(std::sin(r) * sx), float(std::cos(r) * sy),
            float(x), float(y)};
}

inline void expectWorld(const eng::BoneWorld& got, const eng::BoneWorld& want, const std::string& what) {
    constexpr float eps = 1e-4f;
    EXPECT_NEAR(got.a, want.a, eps) << what << " a";
    EXPECT_NEAR(got.b, want.b, eps) << what << " b";
    EXPECT_NEAR(got.c, want.c, eps) << what << " c";
    EXPECT_NEAR(got.d, want.d, eps) << what << " d";
    EXPECT_NEAR(got.worldX, want.worldX, 1e-3f) << what << " worldX";
    EXPECT_NEAR(got.worldY, want.worldY, 1e-3f) << what << " worldY";
}

// The world transform of `bone` (a failure when the skeleton has none of that name).
inline const eng::BoneWorld& world(const eng::Skeleton& s, const std::string& bone) {
    const int i = s.data().findBone(bone);
    EXPECT_GE(i, 0) << bone;
    return s.bones()[size_t(std::max(i, 0))].world;
}

}  // namespace salon::testing
