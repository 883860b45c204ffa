// Skeleton constraints and what hangs on the pose: IK chains reaching, not reaching,
// stretching, compressing and easing, bend direction and mix keys, the constraint order,
// transform constraints in their four modes at a mix of 0.5, event keys as the node fires
// them, bounding-box hit tests and point attachments. Every expected value is worked out
// by hand from the fixtures in tests/fixtures/skeleton (ik-*, transform-*, events-4.2,
// boxes-4.2), as the comments say.
#include <cmath>
#include <fstream>
#include <sstream>

#include <functional>

#include <gtest/gtest.h>

#include "engine/assets.h"
#include "engine/log.h"
#include "engine/log_quote.h"
#include "engine/skeleton.h"
#include "harness.h"
#include "skeleton_expect.h"

using namespace eng;

namespace {

constexpr double kPi = 3.14159265358979323846;

using salon::testing::expectWorld;
using salon::testing::loadSkeleton;
using salon::testing::rotScale;
using salon::testing::skeletonDir;
using salon::testing::skeletonFixture;
using salon::testing::world;

// Poses `anim` at `time` on a fresh skeleton (setup pose when anim is empty).
std::unique_ptr<Skeleton> posed(const std::shared_ptr<const SkeletonData>& d, const std::string& anim, float time = 0) {
    auto s = std::make_unique<Skeleton>(d);
    if (!anim.empty()) {
        const AnimationData* a = d->findAnimation(anim);
        EXPECT_TRUE(a) << anim;
        if (a) s->apply(*a, time);
    }
    s->updateWorldTransform();
    return s;
}

}  // namespace

// ---------------------------------------------------------------------------------------
// IK
// ---------------------------------------------------------------------------------------

// ik-*.json: thigh at the origin (length 10), shin 10 along it (length 10), foot at the
// shin's tip; "leg" bends thigh and shin toward "goal". "point" aims the arm (at (0, -20),
// length 5, compress and stretch) at "aim". "follow" (after "leg", before "point") copies
// the shin's world rotation onto "copy" at (50, 0).
TEST(SkeletonIk, TwoBoneChainsAndOneBoneAims) {
    const double r = std::sqrt(0.5);
    struct Case {
        const char* anim;
        float time;
        BoneWorld thigh, shin;
        Vec2 foot;
    } cases[] = {
        // goal (10, 10) at sqrt(200) of a reach of 20: the right triangle, bending
        // counter-clockwise: thigh along x, shin turned 90 at (10, 0).
        {"reach", 0, rotScale(0, 1, 1, 0, 0), rotScale(90, 1, 1, 10, 0), {10, 10}},
        // goal (0, 30) out of reach: the chain points straight at it and stops at 20.
        {"far", 0, rotScale(90, 1, 1, 0, 0), rotScale(90, 1, 1, 0, 10), {0, 20}},
        // Stretching: the thigh scales by 30 / 20 along its x axis and the shin with it.
        {"stretch", 0, rotScale(90, 1.5, 1, 0, 0), {0, -1, 1.5f, 0, 0, 15}, {0, 30}},
        // Mix 0.5 keyed at 0.5 s: half of the solved turns (thigh 0, shin 90 -> 45).
        {"bend", 0.5f, rotScale(0, 1, 1, 0, 0), rotScale(45, 1, 1, 10, 0), {float(10 + 10 * r), float(10 * r)}},
        // Mix 1 with the bend flipped at 1 s: the joint on the other side, at (0, 10).
        {"bend", 1, rotScale(90, 1, 1, 0, 0), rotScale(0, 1, 1, 0, 10), {10, 10}},
    };
    for (const char* file : {"ik-4.2.json", "ik-3.8.json"}) {
        const auto d = loadSkeleton(file);
        ASSERT_TRUE(d);
        ASSERT_EQ(d->ikConstraints().size(), 2u) << file;
        for (const Case& c : cases) {
            const std::string what = std::string(file) + " " + c.anim + " at " + std::to_string(c.time);
            const auto s = posed(d, c.anim, c.time);
            expectWorld(world(*s, "thigh"), c.thigh, what + " thigh");
            expectWorld(world(*s, "shin"), c.shin, what + " shin");
            EXPECT_NEAR(world(*s, "foot").worldX, c.foot.x, 1e-3) << what;
            EXPECT_NEAR(world(*s, "foot").worldY, c.foot.y, 1e-3) << what;
        }
        // One bone: at (3, 4) from the arm, 5 away = its length: turned, not scaled.
        const double aimDeg = std::atan2(4, 3) * 180 / kPi;
        expectWorld(world(*posed(d, ""), "arm"), rotScale(aimDeg, 1, 1, 0, -20), std::string(file) + " aim");
        // 18 away: stretched 3.6 times; 2 away: compressed to 0.4 (scale y untouched).
        expectWorld(world(*posed(d, "far"), "arm"), rotScale(90, 3.6, 1, 0, -20), std::string(file) + " aim far");
        expectWorld(world(*posed(d, "near"), "arm"), rotScale(90, 0.4, 1, 0, -20), std::string(file) + " aim near");
        // "follow" runs after "leg": it copies the solved shin (90), not the setup one (0).
        expectWorld(world(*posed(d, "reach"), "copy"), rotScale(90, 1, 1, 50, 0), std::string(file) + " order");
        // The thigh scaled (1, 2): the shin's reach depends on its direction in the thigh,
        // the tip still lands on the goal (10, 10), the knee on the same (clockwise) side.
        const auto squash = posed(d, "squash");
        EXPECT_NEAR(world(*squash, "foot").worldX, 10, 1e-3) << file;
        EXPECT_NEAR(world(*squash, "foot").worldY, 10, 1e-3) << file;
        const BoneWorld& knee = world(*squash, "shin");
        EXPECT_LT(10 * knee.worldY - 10 * knee.worldX, 0) << file;
    }
}

TEST(SkeletonIk, SoftnessEasesTheLastStretchOfReach) {
    // goal (19, 0) with softness 2 on a reach of 20: 1 into the soft zone, which starts
    // at 18, so the chain reaches 18 + 1 - 1/8 = 18.875 toward it.
    const auto d = loadSkeleton("ik-4.2.json");
    ASSERT_TRUE(d);
    const auto s = posed(d, "soft");
    EXPECT_NEAR(world(*s, "foot").worldX, 18.875, 1e-3);
    EXPECT_NEAR(world(*s, "foot").worldY, 0, 1e-3);
    // The thigh bends to the clockwise side (the shin turns counter-clockwise).
    EXPECT_LT(world(*s, "thigh").c, 0);
    // The setup softness (0) reaches the goal itself.
    EXPECT_EQ(d->ikConstraints()[0].softness, 0);
    Skeleton hard(d);
    hard.apply(*d->findAnimation("soft"), 0);
    hard.setBonesToSetupPose();  // drops the keyed softness, and the goal's move
    hard.apply(*d->findAnimation("far"), 0);
    hard.updateWorldTransform();
    EXPECT_NEAR(world(hard, "foot").worldY, 20, 1e-3);
}

TEST(SkeletonIk, ConstraintOrderAndResetToSetup) {
    const auto d = loadSkeleton("ik-4.2.json");
    ASSERT_TRUE(d);
    const auto& order = d->constraintOrder();
    ASSERT_EQ(order.size(), 3u);
    EXPECT_EQ(order[0].kind, ConstraintKind::Ik);  // leg, order 1
    EXPECT_EQ(order[1].kind, ConstraintKind::Transform);  // follow, order 2
    EXPECT_EQ(order[2].kind, ConstraintKind::Ik);  // point, order 3
    EXPECT_EQ(order[2].index, 1);
    // A keyed mix stays until the setup pose puts the constraint's own values back.
    Skeleton s(d);
    s.apply(*d->findAnimation("bend"), 1);
    EXPECT_EQ(s.ikPoses()[0].bendDirection, -1);
    s.setBonesToSetupPose();
    EXPECT_EQ(s.ikPoses()[0].bendDirection, 1);
    EXPECT_FLOAT_EQ(s.ikPoses()[0].mix, 1);
}

// skinned-4.2.json: "point" aims the arm up at (0, 10) but only with the skin "armed",
// which lists it; "ghost" is listed by no skin; "broken" lists a missing constraint.
TEST(SkeletonIk, SkinRequiredConstraintsApplyWithTheirSkin) {
    LogCapture log;
    const auto d = loadSkeleton("skinned-4.2.json");
    ASSERT_TRUE(d);
    EXPECT_EQ(log.count("a skin names a missing constraint"), 1u);
    Skeleton s(d);
    s.updateWorldTransform();
    expectWorld(world(s, "arm"), rotScale(0, 1, 1, 0, 0), "no skin");
    ASSERT_TRUE(s.setSkin("armed"));
    s.updateWorldTransform();
    expectWorld(world(s, "arm"), rotScale(90, 1, 1, 0, 0), "armed");
    ASSERT_TRUE(s.setSkin("broken"));
    s.updateWorldTransform();
    expectWorld(world(s, "arm"), rotScale(0, 1, 1, 0, 0), "another skin");
}

// ---------------------------------------------------------------------------------------
// Transform constraints
// ---------------------------------------------------------------------------------------

// transform-*.json: target t at (10, 0) turned 90 with scale x 2 (local = world, under an
// identity root); b1..b4 at (0, 10) unturned, each moved by one constraint with every mix
// at 0.5.
TEST(SkeletonTransform, TheFourModesAtHalfMix) {
    const double r = std::sqrt(0.5);
    for (const char* file : {"transform-4.2.json", "transform-3.6.json"}) {
        const auto d = loadSkeleton(file);
        ASSERT_TRUE(d);
        const auto s = posed(d, "");
        // World, absolute: halfway to t's turn (45), position (5, 5) and scale x 1.5; the
        // child follows the moved bone.
        expectWorld(world(*s, "b1"), rotScale(45, 1.5, 1, 5, 5), std::string(file) + " world");
        expectWorld(world(*s, "b1tip"), rotScale(45, 1.5, 1, 5 + 15 * r, 5 + 15 * r), std::string(file) + " child");
        // At 0.5 s of "full" the mixes are 0.75: 67.5, (7.5, 2.5), scale 1.75.
        expectWorld(world(*posed(d, "full", 0.5f), "b1"), rotScale(67.5, 1.75, 1, 7.5, 2.5),
                    std::string(file) + " keyed");
    }
    const auto d = loadSkeleton("transform-4.2.json");
    ASSERT_TRUE(d);
    const auto s = posed(d, "");
    // World, relative: turned by half of t's 90, moved by half of t's position (10, 0),
    // scaled by 1 + (2 - 1) / 2.
    expectWorld(world(*s, "b2"), rotScale(45, 1.5, 1, 5, 10), "world relative");
    // Local, absolute, offsets rotation 20 and y 4: rotation (90 + 20) / 2, x 10 / 2,
    // y 10 + (4 - 10) / 2, scale x 1 + (2 - 1) / 2.
    expectWorld(world(*s, "b3"), rotScale(55, 1.5, 1, 5, 7), "local");
    // Local, relative, offset scale x 1: rotation 45, x 5, y 10, scale x 1 * ((2 - 1 + 1) / 2 + 1).
    expectWorld(world(*s, "b4"), rotScale(45, 2, 1, 5, 10), "local relative");
}

// ---------------------------------------------------------------------------------------
// Path constraints
// ---------------------------------------------------------------------------------------

// path-*.json: "line" is a straight open path of one curve, (0, 10) to (90, 10), handles
// at its thirds (so its parameter runs at constant speed), weighted to the rail bone at
// (0, 10). Four two-bone chains (20 long each) sit on it, one per spacing mode: length
// (spacing 0), fixed 30, percent 0.25, proportional 1; "along" keys their position from
// 0 to 1 of the path over a second. "bend" is an L of two such curves (0, 0) -> (90, 0)
// -> (90, 90); "square" a closed square of side 90 paced by the file's lengths.
TEST(SkeletonPath, SpacingModesAtTheStartMiddleAndEnd) {
    struct Case {
        const char* chain;
        double second[3];  // the second bone's x at 0, 0.5 and 1 of the path
    } cases[] = {
        {"l", {20, 65, 110}},      // a bone length further; past the end it runs on straight
        {"f", {30, 75, 120}},      // 30 further
        {"p", {22.5, 67.5, 112.5}},  // a quarter of the path (22.5) further
        {"r", {45, 90, 135}},      // the path shared by the two bones' lengths: half of it
    };
    for (const char* file : {"path-4.2.json", "path-3.8.json"}) {
        const auto d = loadSkeleton(file);
        ASSERT_TRUE(d);
        ASSERT_EQ(d->pathConstraints().size(), 8u) << file;
        const float times[3] = {0, 0.5f, 1};
        for (const Case& c : cases)
            for (int k = 0; k < 3; ++k) {
                const std::string what = std::string(file) + " " + c.chain + " at " + std::to_string(times[k]);
                const auto s = posed(d, "along", times[k]);
                expectWorld(world(*s, std::string(c.chain) + "0"), rotScale(0, 1, 1, 45.0 * k, 10), what + " first");
                expectWorld(world(*s, std::string(c.chain) + "1"), rotScale(0, 1, 1, c.second[k], 10), what + " second");
            }
    }
}

TEST(SkeletonPath, RotateModesAndClosedPaths) {
    const auto d = loadSkeleton("path-4.2.json");
    ASSERT_TRUE(d);
    const auto s = posed(d, "");
    // Chain: each bone turns toward the next one's place, 90 along the L: (0, 0) looks at
    // (90, 0), (90, 0) at (90, 90).
    expectWorld(world(*s, "c0"), rotScale(0, 1, 1, 0, 0), "chain first");
    expectWorld(world(*s, "c1"), rotScale(90, 1, 1, 90, 0), "chain second");
    // Chain scale: and stretches along x to reach it, 90 / 20.
    expectWorld(world(*s, "s0"), rotScale(0, 4.5, 1, 0, 0), "chain scale first");
    expectWorld(world(*s, "s1"), rotScale(90, 4.5, 1, 90, 0), "chain scale second");
    // Tangent at 0.75 of the L (135 of 180): 45 up its second leg, turned along it.
    expectWorld(world(*s, "t0"), rotScale(90, 1, 1, 90, 45), "tangent");
    // Closed: 1.125 of the square's 360 wraps to 45 along its first side.
    expectWorld(world(*s, "k0"), rotScale(0, 1, 1, 45, 0), "closed");
}

// ---------------------------------------------------------------------------------------
// Physics
// ---------------------------------------------------------------------------------------

// physics-4.2.json: "hair" (20 long, hanging down) sits on the head, which "move" carries
// from x 0 to 100 over 0.5 s and then holds; its physics (position and turn, damping 0.9,
// 60 steps a second) lag and spring back. "tail" at (-50, 0) stands still under wind 20
// and gravity 50 with strength 100, 30 steps a second.
struct PhysicsRun {
    SkeletonNode* node;
    explicit PhysicsRun(const char* anim) : node(SkeletonNode::create("physics-4.2.json", "")) {
        EXPECT_TRUE(node->setAnimation(0, anim, false));
    }
    BoneWorld run(double seconds, int fps) {
        const int frames = int(std::lround(seconds * fps));
        for (int i = 0; i < frames; ++i) node->update(1.0f / float(fps));
        return *node->boneWorld("hair");
    }
};

TEST(SkeletonPhysics, FixedStepsWhateverTheFrameRateAndRest) {
    assets::setRoots({skeletonDir()});
    // A sixth of a second in: ten steps at both frame rates, the head at x 33.3.
    PhysicsRun slow("move"), fast("move"), again("move");
    const BoneWorld a = slow.run(1.0 / 6, 30), b = fast.run(1.0 / 6, 144), c = again.run(1.0 / 6, 144);
    expectWorld(a, b, "30 and 144 fps");
    EXPECT_LT(b.worldX, 100.0f / 3 - 0.5f);  // lags behind the head
    EXPECT_GT(b.worldX, 0);
    EXPECT_GT(b.c, -1 + 1e-3f);  // and swings back (its tip trails)
    EXPECT_EQ(b.worldX, c.worldX);  // the same frames give the same pose, to the bit
    EXPECT_EQ(b.a, c.a);
    // Four seconds on, at rest on the head: (100, 0), hanging straight down.
    const BoneWorld restA = slow.run(4, 30), restB = fast.run(4, 144);
    for (const BoneWorld& r : {restA, restB}) {
        EXPECT_NEAR(r.worldX, 100, 1e-2);
        EXPECT_NEAR(r.worldY, 0, 1e-2);
        EXPECT_NEAR(r.a, 0, 1e-3);
        EXPECT_NEAR(r.c, -1, 1e-3);
    }
    // Wind and gravity push the tail to where the spring holds them: (20, -50) / 100.
    const BoneWorld tail = *slow.node->boneWorld("tail");
    EXPECT_NEAR(tail.worldX, -50 + 0.2, 1e-3);
    EXPECT_NEAR(tail.worldY, -0.5, 1e-3);
    drainAutoreleasePool();
    assets::setRoots({});
}

TEST(SkeletonPhysics, ResetsAndMixKeys) {
    assets::setRoots({skeletonDir()});
    // "still" keys the mix of every physics constraint that takes the global mix (the
    // tail, not the hair): 0 for the first second, so the tail stands where it is
    // animated while its physics run unseen; 1 after it shows them; the reset key at 2 s
    // starts it again from rest.
    PhysicsRun p("still");
    p.run(0.5, 60);
    EXPECT_NEAR(p.node->boneWorld("tail")->worldY, 0, 1e-6);
    EXPECT_EQ(p.node->skeleton()->physicsPoses()[0].mix, 1);  // the hair's own
    EXPECT_EQ(p.node->skeleton()->physicsPoses()[1].mix, 0);
    p.run(0.75, 60);  // 1.25 s
    EXPECT_LT(p.node->boneWorld("tail")->worldY, -0.1f);
    p.run(0.75, 60);  // 2.0 s: the reset
    EXPECT_NEAR(p.node->boneWorld("tail")->worldY, 0, 1e-6);
    p.run(0.1, 60);
    EXPECT_LT(p.node->boneWorld("tail")->worldY, -0.01f);
    // The node's reset: at once back on the animated pose.
    p.node->resetPhysics();
    EXPECT_NEAR(p.node->boneWorld("tail")->worldY, 0, 1e-6);
    EXPECT_NEAR(p.node->boneWorld("tail")->worldX, -50, 1e-6);
    drainAutoreleasePool();
    assets::setRoots({});
}

TEST(SkeletonPhysics, JumpsOfThePoseRestartFromRestAndACarriedNodeTrails) {
    assets::setRoots({skeletonDir()});
    // The hair hanging straight down from the head at (x, 0), as at rest.
    auto atRest = [](const BoneWorld& w, float x, const std::string& what) {
        EXPECT_NEAR(w.worldX, x, 1e-4) << what;
        EXPECT_NEAR(w.worldY, 0, 1e-4) << what;
        EXPECT_NEAR(w.a, 0, 1e-5) << what;
        EXPECT_NEAR(w.c, -1, 1e-5) << what;
    };
    // Each jump is made while the hair swings, a quarter second into "move" (head at 50).
    struct Jump {
        const char* what;
        std::function<void(SkeletonNode&)> make;
        float headX;  // where the head is at once after it
    } jumps[] = {
        {"another animation", [](SkeletonNode& n) { n.setAnimation(0, "still", false); }, 0},
        {"the same one from its start", [](SkeletonNode& n) { n.setAnimation(0, "move", false); }, 0},
        {"a seek", [](SkeletonNode& n) { EXPECT_TRUE(n.setTrackTime(0, 1.0)); }, 100},
        {"a teleport", [](SkeletonNode& n) { n.setPosition(SkeletonNode::kPhysicsJump + 1, 0), n.update(0); }, 50},
    };
    for (const Jump& j : jumps) {
        PhysicsRun p("move");
        const BoneWorld swinging = p.run(0.25, 60);
        EXPECT_LT(swinging.worldX, 50 - 0.5f) << j.what;  // lags: the jump has motion to drop
        j.make(*p.node);
        atRest(*p.node->boneWorld("hair"), j.headX, j.what);
    }
    // Not jumps: a seek to the time the track is at, a move within the bound.
    {
        PhysicsRun p("move");
        const BoneWorld swinging = p.run(0.25, 60);
        EXPECT_TRUE(p.node->setTrackTime(0, p.node->trackTime(0)));
        expectWorld(*p.node->boneWorld("hair"), swinging, "seek to the same time");
        EXPECT_FALSE(p.node->setTrackTime(3, 0));  // plays nothing
    }
    // Carried at 120 points a second for a sixth of a second (below the bound per frame at
    // any rate), the standing head's hair trails behind in the skeleton's space, the same
    // at 30 and 144 fps; at rest again once the carrying stops.
    BoneWorld carried[2];
    for (int k = 0; k < 2; ++k) {
        const int fps = k == 0 ? 30 : 144;
        PhysicsRun p("still");
        p.node->update(0);  // the node's motion counts from its first update
        const int frames = int(std::lround(fps / 6.0));
        for (int i = 1; i <= frames; ++i) {
            p.node->setPosition(120.0f * float(i) / float(fps), 0);
            p.node->update(1.0f / float(fps));
        }
        carried[k] = *p.node->boneWorld("hair");
        EXPECT_LT(carried[k].worldX, -0.5f) << fps;
        EXPECT_GT(carried[k].c, -1 + 1e-3f) << fps;
        for (int i = 0; i < 4 * fps; ++i) p.node->update(1.0f / float(fps));
        atRest(*p.node->boneWorld("hair"), 0, "carried, then still");
    }
    expectWorld(carried[0], carried[1], "carried at 30 and 144 fps");
    drainAutoreleasePool();
    assets::setRoots({});
}

// ---------------------------------------------------------------------------------------
// Two-colour tint
// ---------------------------------------------------------------------------------------

// tint-*.json: "shirt" has the dark colour 203040 and keys light red -> transparent blue,
// dark black -> white over a second; "cape" (half transparent, dark black) keys only its
// rgb (4.x) from 0.5 s; "plain" has no dark colour.
TEST(SkeletonTint, DarkColoursAndTheirKeys) {
    const float third = 0x30 / 255.0f;
    for (const char* file : {"tint-4.2.json", "tint-3.8.json"}) {
        const auto d = loadSkeleton(file);
        ASSERT_TRUE(d);
        EXPECT_TRUE(d->skipped().empty()) << file << ": " << d->skipped();
        ASSERT_TRUE(d->slots()[0].dark);
        EXPECT_NEAR(d->slots()[0].dark->g, third, 1e-6) << file;
        EXPECT_FALSE(d->slots()[2].dark);
        Skeleton s(d);
        EXPECT_NEAR(s.slots()[0].dark.b, 0x40 / 255.0f, 1e-6) << file;
        s.apply(*d->findAnimation("flash"), 0.5f);
        const Color4F light = s.slots()[0].color, dark = s.slots()[0].dark;
        EXPECT_NEAR(light.r, 0.5f, 1e-4) << file;
        EXPECT_NEAR(light.g, 0, 1e-4) << file;
        EXPECT_NEAR(light.b, 0.5f, 1e-4) << file;
        EXPECT_NEAR(light.a, 0.5f, 1e-4) << file;
        EXPECT_NEAR(dark.r, 0.5f, 1e-4) << file;
        EXPECT_NEAR(dark.g, 0.5f, 1e-4) << file;
        EXPECT_NEAR(dark.b, 0.5f, 1e-4) << file;
        s.setSlotsToSetupPose();
        EXPECT_NEAR(s.slots()[0].dark.g, third, 1e-6) << file;
    }
    // rgb2 keys the light rgb and the dark colour, not the light alpha.
    const auto d = loadSkeleton("tint-4.2.json");
    ASSERT_TRUE(d);
    Skeleton s(d);
    s.apply(*d->findAnimation("flash"), 0.25f);  // before its first key: the setup colours
    EXPECT_NEAR(s.slots()[1].color.r, 1, 1e-4);
    EXPECT_NEAR(s.slots()[1].dark.r, 0, 1e-4);
    s.apply(*d->findAnimation("flash"), 0.75f);
    EXPECT_NEAR(s.slots()[1].color.r, 0, 1e-4);
    EXPECT_NEAR(s.slots()[1].color.g, 1, 1e-4);
    EXPECT_NEAR(s.slots()[1].color.a, 128 / 255.0f, 1e-4);
    EXPECT_NEAR(s.slots()[1].dark.r, 1, 1e-4);
}

// folders-4.2.json names its slots "body/torso" and "body/arm" in the slot list and
// "torso" and "arm" in its skin and animation; folders-matched-4.2.json uses the full
// names throughout.
TEST(SkeletonFolders, SlotNamesThatDoNotMatchUpRefuseTheFile) {
    {
        LogCapture log;
        EXPECT_FALSE(SkeletonData::parse(skeletonFixture("folders-4.2.json"), 1, "folders-4.2.json"));
        ASSERT_EQ(log.lines().size(), 1u);
        EXPECT_EQ(log.count("named with its folder"), 1u);
        EXPECT_EQ(log.count("'body/arm'"), 1u);  // the first found (keys read in name order)
    }
    LogCapture log;
    const auto d = loadSkeleton("folders-matched-4.2.json");
    ASSERT_TRUE(d);
    EXPECT_TRUE(log.lines().empty());
    ASSERT_EQ(d->skins().size(), 1u);
    EXPECT_GE(d->skins()[0].find(d->findSlot("body/arm"), "arm"), 0);
    EXPECT_EQ(d->findAnimation("wave")->colors.size(), 1u);
}

// ---------------------------------------------------------------------------------------
// Events
// ---------------------------------------------------------------------------------------

// events-4.2.json: "walk" lasts 1 s with "step" at 0 (its defaults: 1, 0.5, "left"),
// "hit" at 0.25 (string "x"), "step" at 0.5 (2, 1.5, "right").
TEST(SkeletonEvents, FiredOncePerPassInOrderIncludingTheWrap) {
    assets::setRoots({skeletonDir()});
    struct Fired {
        std::string name;
        int i;
        float f;
        std::string s;
        float time;
    };
    std::vector<Fired> fired;
    SkeletonNode* n = SkeletonNode::create("events-4.2.json", "");
    ASSERT_TRUE(n);
    n->setEventListener([&](const SkeletonEvent& e) {
        EXPECT_EQ(e.animation->name, "walk");
        EXPECT_EQ(e.track, 0);
        fired.push_back({e.data->name, e.intValue, e.floatValue, e.stringValue, e.time});
    });
    ASSERT_TRUE(n->setAnimation(0, "walk", true));
    struct Step {
        float dt;
        std::vector<std::string> names;  // name@time
    } steps[] = {
        {0.3f, {"step@0", "hit@0.25"}},  // the start fires its keys
        {0.3f, {"step@0.5"}},
        {0.3f, {}},
        {0.3f, {"step@0"}},                          // wrapped: 1.2 is 0.2 into the second pass
        {2.0f, {"hit@0.25", "step@0.5", "step@0", "hit@0.25", "step@0.5", "step@0"}},  // 1.2 -> 3.2
    };
    for (size_t k = 0; k < std::size(steps); ++k) {
        fired.clear();
        n->update(steps[k].dt);
        std::vector<std::string> got;
        for (const Fired& f : fired) {
            std::ostringstream o;
            o << f.name << "@" << f.time;
            got.push_back(o.str());
        }
        EXPECT_EQ(got, steps[k].names) << "step " << k;
    }
    // The key's own values, the event's defaults where the key sets none.
    fired.clear();
    ASSERT_TRUE(n->setAnimation(0, "walk", false));
    n->update(5);
    ASSERT_EQ(fired.size(), 3u);
    EXPECT_EQ(fired[0].i, 1);
    EXPECT_FLOAT_EQ(fired[0].f, 0.5f);
    EXPECT_EQ(fired[0].s, "left");
    EXPECT_EQ(fired[1].s, "x");
    EXPECT_EQ(fired[1].i, 0);
    EXPECT_EQ(fired[2].i, 2);
    EXPECT_FLOAT_EQ(fired[2].f, 1.5f);
    EXPECT_EQ(fired[2].s, "right");
    fired.clear();
    n->update(1);  // held at the end: nothing more
    EXPECT_TRUE(fired.empty());
    // A listener that replaces the animation while being called.
    ASSERT_TRUE(n->setAnimation(0, "walk", true));
    int calls = 0;
    n->setEventListener([&](const SkeletonEvent&) {
        ++calls;
        n->setAnimation(0, "walk", true);
    });
    n->update(0.6f);
    EXPECT_EQ(calls, 3);
    drainAutoreleasePool();
    assets::setRoots({});
}

// ---------------------------------------------------------------------------------------
// Bounding boxes and points
// ---------------------------------------------------------------------------------------

// boxes-4.2.json: the arm at (100, 0) turned 90 shows "hand-box", the square (0..10) in
// its space, so x 90..100, y 0..10 in the skeleton; the root shows "body-box", an L of
// (0..20) x (0..10) and (0..10) x (10..20), drawn behind the hand; the arm's point
// "muzzle" sits at (10, 0) in it: (100, 10), pointing up. "swing" turns the arm to 180
// at 1 s (the square then spans x 90..100, y -10..0). "shield-box" on the root spans
// x 96..110, y 0..10, between the body and the hand in the draw order.
TEST(SkeletonBoxes, HitTestTableAndPoints) {
    assets::setRoots({skeletonDir()});
    SkeletonNode* n = SkeletonNode::create("boxes-4.2.json", "");
    ASSERT_TRUE(n);
    struct Hit {
        Vec2 p;
        const char* front;  // the front-most box holding p
    } table[] = {
        {{95, 5}, "hand-box"}, {{105, 5}, "shield-box"}, {{95, -5}, ""},        {{5, 5}, "body-box"},
        {{15, 5}, "body-box"}, {{15, 15}, ""},           {{5, 15}, "body-box"}, {{-1, 5}, ""},
        {{99.9f, 9.9f}, "hand-box"},
        {{97, 5}, "hand-box"},  // in the shield too; the hand is drawn after it, in front
        {{111, 5}, ""},
    };
    for (const Hit& h : table) {
        EXPECT_EQ(n->hitTest(h.p), h.front) << h.p.x << ", " << h.p.y;
        EXPECT_EQ(n->hitTest("hand-box", h.p), std::string(h.front) == "hand-box") << h.p.x << ", " << h.p.y;
    }
    EXPECT_TRUE(n->hitTest("body", {5, 5}));  // by slot name
    EXPECT_TRUE(n->hitTest("shield-box", {97, 5}));  // behind the hand, still holds it
    EXPECT_FALSE(n->hitTest("nothing", {5, 5}));
    const auto muzzle = n->pointAttachment("muzzle");
    ASSERT_TRUE(muzzle);
    EXPECT_NEAR(muzzle->position.x, 100, 1e-4);
    EXPECT_NEAR(muzzle->position.y, 10, 1e-4);
    EXPECT_NEAR(muzzle->rotation, 90, 1e-4);
    EXPECT_FALSE(n->pointAttachment("body"));
    // In the current pose: the arm turned to 180.
    ASSERT_TRUE(n->setAnimation(0, "swing", false));
    n->update(1);
    EXPECT_EQ(n->hitTest({95, -5}), "hand-box");
    EXPECT_EQ(n->hitTest({95, 5}), "");
    EXPECT_EQ(n->hitTest({97, 5}), "shield-box");
    EXPECT_NEAR(n->pointAttachment("muzzle")->position.x, 90, 1e-4);
    EXPECT_NEAR(n->pointAttachment("muzzle")->position.y, 0, 1e-4);
    EXPECT_NEAR(std::fabs(n->pointAttachment("muzzle")->rotation), 180, 1e-3);
    n->setAttachment("hand", "");
    EXPECT_EQ(n->hitTest({95, -5}), "");  // a hidden box holds nothing
    drainAutoreleasePool();
    assets::setRoots({});
}
