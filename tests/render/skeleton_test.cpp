// What a skeleton node draws, read back from GLES2 on llvmpipe: a trimmed region, a
// region stored turned in its page (drawn upright again, then turned by its attachment
// and bone), slot alpha with additive blend, a skin change, a weighted mesh and a
// sequence frame, and a region cut by a clipping polygon. The page picture
// (tests/fixtures/skeleton/parts.png) has four quadrants: red+green top-left, green
// top-right, red bottom-left, none bottom-right, blue 128 everywhere. Tolerance: 3.
#include <gtest/gtest.h>

#include "engine/assets.h"
#include "engine/image.h"
#include "engine/layer.h"
#include "engine/skeleton.h"
#include "harness.h"

using namespace eng;
using salon::testing::Harness;
using salon::testing::HarnessOptions;

namespace {

constexpr int kTol = 3;

struct SkeletonPixels : ::testing::Test {
    // A 128 x 128 frame showing a 128 x 128 design space: one point is one pixel.
    Harness h{HarnessOptions{128, 128, 1, true}};
    Scene* scene = nullptr;
    SkeletonNode* rig = nullptr;
    void SetUp() override {
        ASSERT_TRUE(h.hasGl());
        assets::setRoots({salon::testing::fixturesDir() + "/skeleton"});
        h.director().setDesignSize({128, 128});
        scene = Scene::create();
        rig = SkeletonNode::create("rig-3.7.json", "parts.atlas");
        ASSERT_TRUE(rig);
        // Bone space to design: x' = 30 + 2x, y' = 2y. The arm covers x 40..60, y 44..84;
        // the hand x 42..58, y 84..116.
        rig->setPosition(30, 0);
        rig->setScale(2);
        scene->addChild(rig, 0);
        h.run(scene);
    }
    Color4B at(const Image& img, int x, int yUp) const {
        const int row = img.height - 1 - yUp;
        const uint8_t* p = &img.rgba[(static_cast<size_t>(row) * img.width + x) * 4];
        return {p[0], p[1], p[2], p[3]};
    }
    void expectColor(const Image& img, int x, int y, Color4B want, const char* where) const {
        const Color4B got = at(img, x, y);
        EXPECT_NEAR(got.r, want.r, kTol) << where;
        EXPECT_NEAR(got.g, want.g, kTol) << where;
        EXPECT_NEAR(got.b, want.b, kTol) << where;
    }
};

TEST_F(SkeletonPixels, RegionsLandUprightWithSlotAlphaAndBlend) {
    h.frames(1);
    Image img;
    ASSERT_TRUE(h.renderer().readFrame(img));
    ASSERT_EQ(img.width, 128);
    // The arm comes from the top-left quadrant, opaque.
    expectColor(img, 50, 64, {255, 255, 128, 255}, "arm");
    // The hand's region spans x 20..36 of the page, stored turned: its last 4 page columns
    // (green only) are the picture's bottom 4 rows. Turned by 90 (attachment) and 90
    // (bone), that bottom is drawn on top: y 108..116. Half alpha, added to black.
    expectColor(img, 50, 112, {0, 128, 64, 255}, "hand, picture bottom");
    expectColor(img, 50, 96, {128, 128, 64, 255}, "hand, rest");
    expectColor(img, 100, 64, {0, 0, 0, 255}, "outside");

    // The blue skin's arm is cut from the bottom-right quadrant.
    ASSERT_TRUE(rig->setSkin("blue"));
    h.frames(1);
    ASSERT_TRUE(h.renderer().readFrame(img));
    expectColor(img, 50, 64, {0, 0, 128, 255}, "blue arm");
}

// mesh-4.2.json at (40, 20), scale 2: the cloth mesh is a diamond round (60, 40) with
// corners 20 away, cut from the cloth region (red); the wing shows its setup frame wing02
// (from the red+green quadrant) over x 92..108, y 12..28. clip-4.2.json at (64, 64),
// scale 2: the square (x 44..84) is clipped to x 64 and right of it.
TEST_F(SkeletonPixels, MeshesSequencesAndClipping) {
    rig->removeFromParent();
    SkeletonNode* mesh = SkeletonNode::create("mesh-4.2.json", "mesh-4.atlas");
    ASSERT_TRUE(mesh);
    mesh->setPosition(40, 20);
    mesh->setScale(2);
    scene->addChild(mesh, 0);
    h.frames(1);
    Image img;
    ASSERT_TRUE(h.renderer().readFrame(img));
    expectColor(img, 60, 40, {255, 0, 128, 255}, "mesh centre");
    expectColor(img, 60, 55, {255, 0, 128, 255}, "mesh, near its top corner");
    expectColor(img, 48, 52, {0, 0, 0, 255}, "outside the diamond");
    expectColor(img, 100, 20, {255, 255, 128, 255}, "wing frame 2");

    mesh->removeFromParent();
    SkeletonNode* clip = SkeletonNode::create("clip-4.2.json", "mesh-4.atlas");
    ASSERT_TRUE(clip);
    clip->setPosition(64, 64);
    clip->setScale(2);
    scene->addChild(clip, 0);
    h.frames(1);
    ASSERT_TRUE(h.renderer().readFrame(img));
    expectColor(img, 74, 64, {255, 0, 128, 255}, "kept by the clip");
    expectColor(img, 66, 80, {255, 0, 128, 255}, "kept, near the clip edge");
    expectColor(img, 54, 64, {0, 0, 0, 255}, "clipped away");
    expectColor(img, 62, 80, {0, 0, 0, 255}, "clipped, near the edge");
}

}  // namespace
