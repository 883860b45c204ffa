// Skeleton animation: atlas parsing in both syntaxes, skeleton JSON in the 3.7, 3.8 and
// 4.2 spellings posing to the same hand-computed world transforms, the rotation rule of
// each version, load faults, and the node's tracks, time scale, setup pose, drawing and
// bounds. Fixtures: tests/fixtures/skeleton (one rig written in three spellings).
#include <cmath>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "recording_renderer.h"

#include "engine/texture.h"
#include "engine/assets.h"
#include "engine/director.h"
#include "engine/layer.h"
#include "engine/log.h"
#include "engine/log_quote.h"
#include "engine/skeleton.h"
#include "harness.h"
#include "skeleton_expect.h"

using namespace eng;

namespace {

const float kR = std::sqrt(0.5f);  // cos 45 = sin 45
constexpr double kPi = 3.14159265358979323846;

using salon::testing::expectWorld;
using salon::testing::loadSkeleton;
using salon::testing::rotScale;
using salon::testing::skeletonDir;
using salon::testing::skeletonFixture;
using salon::testing::world;

// ---------------------------------------------------------------------------------------
// Atlas
// ---------------------------------------------------------------------------------------

TEST(SkeletonAtlas, BothSyntaxesGiveTheSameRegions) {
    const auto oldSyntax = Atlas::parse(skeletonFixture("parts.atlas"));
    const auto newSyntax = Atlas::parse(skeletonFixture("parts-4.atlas"));
    ASSERT_TRUE(oldSyntax && newSyntax);
    for (const Atlas* a : {&*oldSyntax, &*newSyntax}) {
        ASSERT_EQ(a->pages().size(), 1u);
        EXPECT_EQ(a->pages()[0].name, "parts.png");
        EXPECT_EQ(a->pages()[0].width, 64);
        EXPECT_EQ(a->pages()[0].height, 64);
        EXPECT_EQ(a->pages()[0].minFilter, "Linear");
        ASSERT_EQ(a->regions().size(), 4u);

        const AtlasRegion* arm = a->find("arm");
        ASSERT_TRUE(arm);
        EXPECT_EQ(std::make_tuple(arm->x, arm->y, arm->width, arm->height), std::make_tuple(0, 0, 20, 10));
        EXPECT_EQ(std::make_tuple(arm->originalWidth, arm->originalHeight), std::make_tuple(24, 12));
        EXPECT_EQ(std::make_tuple(arm->offsetX, arm->offsetY), std::make_tuple(2.0f, 1.0f));
        EXPECT_EQ(arm->degrees, 0);
        EXPECT_EQ(arm->index, -1);

        const AtlasRegion* hand = a->find("hand-open");
        ASSERT_TRUE(hand);
        EXPECT_EQ(hand->degrees, 90);
        EXPECT_EQ(std::make_tuple(hand->x, hand->y, hand->width, hand->height), std::make_tuple(20, 0, 8, 16));
        EXPECT_EQ(std::make_tuple(hand->storedWidth(), hand->storedHeight()), std::make_tuple(16, 8));
        // No orig/offsets: the original is the packed size, untrimmed.
        const AtlasRegion* blue = a->find("arm-blue");
        ASSERT_TRUE(blue);
        EXPECT_EQ(std::make_tuple(blue->originalWidth, blue->originalHeight, blue->offsetX),
                  std::make_tuple(20, 10, 0.0f));
    }
    EXPECT_EQ(oldSyntax->pages()[0].format, "RGBA8888");
    EXPECT_EQ(oldSyntax->pages()[0].repeat, "none");
}

TEST(SkeletonAtlas, LenientLayoutPagesIndexAndPremultiplied) {
    // No indentation, CRLF, tabs, spaces around ':' and ',', a leading blank line, two
    // pages, repeated names with frame indices out of order, and page-vs-region `size`.
    const std::string text =
        "\r\nfirst.png\r\nsize:512,256\r\nformat: RGBA4444\r\nfilter: MipMapLinearLinear , Nearest\r\n"
        "repeat: xy\r\nwalk\r\n  xy : 1 , 2\r\n  size: 3,4\r\n  index: 1\r\nwalk\r\n\txy: 5, 6\r\n\tsize: 7, 8\r\n"
        "\tindex: 0\r\n  split: 1, 2, 3, 4\r\n  pad: 5, 6, 7, 8\r\n\r\n"
        "second-pma.png\nsize: 32, 32\n  knob  \n  bounds: 9, 10, 11, 12\n  offsets: 1, 2, 13, 14\n"
        "\nthird.png\nsize: 8, 8\npma: true\n";
    const auto a = Atlas::parse(text);
    ASSERT_TRUE(a);
    ASSERT_EQ(a->pages().size(), 3u);
    EXPECT_EQ(std::make_tuple(a->pages()[0].width, a->pages()[0].height), std::make_tuple(512, 256));
    EXPECT_EQ(a->pages()[0].format, "RGBA4444");
    EXPECT_EQ(a->pages()[0].minFilter, "MipMapLinearLinear");
    EXPECT_EQ(a->pages()[0].magFilter, "Nearest");
    EXPECT_EQ(a->pages()[0].repeat, "xy");
    EXPECT_FALSE(a->pages()[0].pma);
    EXPECT_TRUE(a->pages()[1].pma);  // said by the file name only
    EXPECT_TRUE(a->pages()[2].pma);  // said by the property

    ASSERT_EQ(a->regions().size(), 3u);
    const AtlasRegion* w0 = a->find("walk", 0);
    const AtlasRegion* w1 = a->find("walk", 1);
    ASSERT_TRUE(w0 && w1);
    EXPECT_EQ(std::make_tuple(w1->x, w1->y, w1->width, w1->height), std::make_tuple(1, 2, 3, 4));
    EXPECT_EQ(std::make_tuple(w0->x, w0->y, w0->width, w0->height), std::make_tuple(5, 6, 7, 8));
    EXPECT_EQ(a->find("walk"), w1);  // without an index: the first in the file
    EXPECT_EQ(a->find("walk", 2), nullptr);
    ASSERT_TRUE(w0->split && w0->pad);
    EXPECT_EQ((*w0->split)[3], 4);
    EXPECT_EQ((*w0->pad)[0], 5);
    EXPECT_FALSE(w1->split);

    const AtlasRegion* knob = a->find("knob");
    ASSERT_TRUE(knob);
    EXPECT_EQ(knob->page, 1);
    EXPECT_EQ(std::make_tuple(knob->x, knob->y, knob->width, knob->height), std::make_tuple(9, 10, 11, 12));
    EXPECT_EQ(std::make_tuple(knob->offsetX, knob->offsetY), std::make_tuple(1.0f, 2.0f));
    EXPECT_EQ(std::make_tuple(knob->originalWidth, knob->originalHeight), std::make_tuple(13, 14));
}

TEST(SkeletonAtlas, RotateValues) {
    const std::pair<const char*, int> cases[] = {
        {"true", 90}, {"false", 0}, {"90", 90}, {"180", 180}, {"270", 270}, {"-90", 270},
        {"0", 0}, {"sideways", 0}, {"", 0}};
    for (const auto& [value, degrees] : cases) {
        const auto a = Atlas::parse(std::string("p.png\nr\n  rotate: ") + value + "\n  xy: 0, 0\n");
        ASSERT_TRUE(a) << value;
        ASSERT_EQ(a->regions().size(), 1u) << value;
        EXPECT_EQ(a->regions()[0].degrees, degrees) << value;
    }
}

TEST(SkeletonAtlas, CornerUVsUndoTheTurn) {
    // A 4 x 2 picture at (8, 16) of a 32 x 32 page. Corners: bl, br, tl, tr of the original.
    struct Case {
        int degrees;
        Vec2 bl, br, tl, tr;  // in page pixels, y down
    };
    const Case cases[] = {
        {0, {8, 18}, {12, 18}, {8, 16}, {12, 16}},
        // Stored turned a quarter counter-clockwise (2 x 4 in the page): the original's top
        // edge runs up the stored left side.
        {90, {10, 20}, {10, 16}, {8, 20}, {8, 16}},
        {180, {12, 16}, {8, 16}, {12, 18}, {8, 18}},
        {270, {8, 16}, {8, 20}, {10, 16}, {10, 20}},
    };
    for (const Case& c : cases) {
        AtlasRegion r;
        r.x = 8;
        r.y = 16;
        r.width = 4;
        r.height = 2;
        r.degrees = c.degrees;
        const auto uv = atlasCornerUVs(r, 32, 32);
        const Vec2 want[4] = {c.bl, c.br, c.tl, c.tr};
        for (size_t i = 0; i < 4; ++i) {
            EXPECT_FLOAT_EQ(uv[i].x * 32, want[i].x) << c.degrees << " corner " << i;
            EXPECT_FLOAT_EQ(uv[i].y * 32, want[i].y) << c.degrees << " corner " << i;
        }
    }
}

TEST(SkeletonAtlas, MalformedTextNeverFails) {
    std::string error;
    EXPECT_FALSE(Atlas::parse("", &error));
    EXPECT_FALSE(error.empty());
    EXPECT_FALSE(Atlas::parse("   \n\n\t\n"));
    EXPECT_FALSE(Atlas::parse("size: 1, 2\nxy: 3, 4\n"));  // properties with no page
    // Bad numbers keep defaults; absurd numbers clamp; missing values are ignored.
    const auto a = Atlas::parse("p.png\nsize: x, y\nr\n  xy: 1e300, -1e300\n  size: 5\n  bounds:\n  index: nan\n"
                                "  orig: -4, -4\n");
    ASSERT_TRUE(a);
    EXPECT_EQ(a->pages()[0].width, 0);
    ASSERT_EQ(a->regions().size(), 1u);
    const AtlasRegion& r = a->regions()[0];
    EXPECT_EQ(r.x, INT32_MAX);
    EXPECT_EQ(r.y, INT32_MIN);
    EXPECT_EQ(r.width, 0);
    EXPECT_EQ(r.index, -1);
    EXPECT_EQ(r.originalWidth, 0);
}

// ---------------------------------------------------------------------------------------
// Skeleton data and posing: one rig in three spellings
// ---------------------------------------------------------------------------------------

class SkeletonRig : public ::testing::TestWithParam<const char*> {};
INSTANTIATE_TEST_SUITE_P(Spellings, SkeletonRig,
                         ::testing::Values("rig-3.7.json", "rig-3.8.json", "rig-4.2.json"));

TEST_P(SkeletonRig, ReadsTheSameData) {
    const auto d = loadSkeleton(GetParam());
    ASSERT_TRUE(d);
    EXPECT_EQ(d->bones().size(), 10u);
    ASSERT_EQ(d->slots().size(), 2u);
    EXPECT_EQ(d->slots()[0].name, "arm");  // draw order = array order
    EXPECT_EQ(d->slots()[1].blend, SlotBlend::Additive);
    EXPECT_NEAR(d->slots()[1].color.a, 128 / 255.0f, 1e-6f);
    EXPECT_EQ(d->skins().size(), 2u);
    ASSERT_GE(d->defaultSkin(), 0);
    EXPECT_EQ(d->skins()[size_t(d->defaultSkin())].name, "default");
    const AnimationData* swing = d->findAnimation("swing");
    ASSERT_TRUE(swing);
    EXPECT_FLOAT_EQ(swing->duration, 1);
    EXPECT_EQ(swing->bones.size(), 4u);
    EXPECT_EQ(swing->attachments.size(), 1u);
    EXPECT_EQ(swing->colors.size(), 1u);
    EXPECT_TRUE(d->skipped().empty()) << d->skipped();
    EXPECT_EQ(d->bones()[size_t(d->findBone("free"))].inherit, BoneInherit::OnlyTranslation);
}

TEST_P(SkeletonRig, SetupPoseWorldTransformsPerInheritanceMode) {
    const auto d = loadSkeleton(GetParam());
    ASSERT_TRUE(d);
    Skeleton s(d);
    expectWorld(world(s, "root"), {1, 0, 0, 1, 0, 0}, "root");
    expectWorld(world(s, "upper"), {0, -1, 1, 0, 10, 0}, "upper");
    expectWorld(world(s, "lower"), {0, -1, 1, 0, 10, 20}, "lower");      // parent turned 90
    expectWorld(world(s, "free"), rotScale(30, 1, 1, 10, 5), "free");    // only translation
    expectWorld(world(s, "big"), {0, -2, 2, 0, 100, 0}, "big");
    expectWorld(world(s, "nosc"), {0, -1, 1, 0, 100, 6}, "nosc");        // turn, not scale
    expectWorld(world(s, "norot"), {2, 0, 0, 2, 100, 6}, "norot");       // scale, not turn
    expectWorld(world(s, "mirror"), {-1, 0, 0, 1, -50, 0}, "mirror");
    expectWorld(world(s, "keepmirror"), {-1, 0, 0, 1, -50, 0}, "keepmirror");
    expectWorld(world(s, "dropmirror"), {-1, 0, 0, -1, -50, 0}, "dropmirror");  // half turn
}

TEST_P(SkeletonRig, AnimatedWorldTransforms) {
    const auto d = loadSkeleton(GetParam());
    ASSERT_TRUE(d);
    Skeleton s(d);
    const AnimationData& swing = *d->findAnimation("swing");

    // The rotate key's Bezier (cx1 .5, cy1 0, cx2 1, cy2 1) is read through its samples at
    // parameters 0.1 ... 0.9: at 0.3 the time is 0.4365 and the value fraction 0.216; at
    // 0.5, 0.6875 and 0.5.
    struct Sample {
        float time;
        double upperDeg;   // 90 setup + keyed
        Vec2 lowerLocal;   // 20 setup + stepped/linear translate
        Vec2 lowerScale;
        float freeX;       // 5 setup + linear 0..8
        const char* hand;
    };
    const Sample samples[] = {
        {0.4365f, 90 + 90 * 0.216, {20, 0}, {1.4365f, 1 - 0.5f * 0.4365f}, 5 + 8 * 0.4365f, "hand-open"},
        {0.5f, 90 + 90 * 0.5, {30, 4}, {1.5f, 0.75f}, 9, "hand-closed"},
        {0.6875f, 90 + 45, {33.75f, 4}, {1.6875f, 0.65625f}, 10.5f, "hand-closed"},
        {1.0f, 180, {40, 4}, {2, 0.5f}, 13, "hand-closed"},
    };
    for (const Sample& smp : samples) {
        s.setToSetupPose();
        s.apply(swing, smp.time);
        s.updateWorldTransform();
        const std::string at = std::string(GetParam()) + " t=" + std::to_string(smp.time);
        if (smp.time != 0.5f) {  // the Bezier value at 0.5 is not a round number
            expectWorld(world(s, "upper"), rotScale(smp.upperDeg, 1, 1, 10, 0), at + " upper");
        }
        const BoneWorld u = world(s, "upper");
        const Vec2 lp = u.apply(smp.lowerLocal);
        expectWorld(world(s, "lower"),
                    {u.a * smp.lowerScale.x, u.b * smp.lowerScale.y, u.c * smp.lowerScale.x,
                     u.d * smp.lowerScale.y, lp.x, lp.y},
                    at + " lower");
        const Vec2 fp = u.apply({smp.freeX, 0});
        expectWorld(world(s, "free"), rotScale(30, 1, 1, fp.x, fp.y), at + " free");
        EXPECT_EQ(s.slots()[1].attachment, smp.hand) << at;
    }
    // Just before the stepped key the translation still holds the first key's value.
    s.apply(swing, 0.4999f);
    s.updateWorldTransform();
    const BoneWorld u = world(s, "upper");
    EXPECT_NEAR(world(s, "lower").worldX, u.apply({20, 0}).x, 1e-3f);
    EXPECT_NEAR(world(s, "lower").worldY, u.apply({20, 0}).y, 1e-3f);
    // Colour keys: white to (1, 0, 0, 128/255), linear.
    s.apply(swing, 0.6875f);
    const Color4F c = s.slots()[1].color;
    EXPECT_NEAR(c.r, 1, 1e-5f);
    EXPECT_NEAR(c.g, 1 - 0.6875f, 1e-5f);
    EXPECT_NEAR(c.b, 1 - 0.6875f, 1e-5f);
    EXPECT_NEAR(c.a, 1 + (128 / 255.0f - 1) * 0.6875f, 1e-5f);
}

TEST_P(SkeletonRig, HideKeyAndLoadScale) {
    const auto d = loadSkeleton(GetParam());
    ASSERT_TRUE(d);
    Skeleton s(d);
    EXPECT_EQ(s.slots()[1].attachment, "hand-open");
    EXPECT_GE(s.slots()[1].attachmentIndex, 0);
    s.apply(*d->findAnimation("hide"), 0);
    EXPECT_EQ(s.slots()[1].attachment, "");
    EXPECT_EQ(s.slots()[1].attachmentIndex, -1);

    // Load scale 2 doubles positions, lengths, attachment sizes and keyed translations.
    const auto d2 = loadSkeleton(GetParam(), 2);
    ASSERT_TRUE(d2);
    Skeleton s2(d2);
    expectWorld(world(s2, "lower"), {0, -1, 1, 0, 20, 40}, "lower at scale 2");
    EXPECT_FLOAT_EQ(d2->bones()[1].length, 40);
    const int arm = d2->skins()[size_t(d2->defaultSkin())].find(d2->findSlot("arm"), "arm");
    ASSERT_GE(arm, 0);
    EXPECT_FLOAT_EQ(d2->attachments()[size_t(arm)].width, 48);
    s2.apply(*d2->findAnimation("swing"), 1);
    s2.updateWorldTransform();
    const Vec2 lp = world(s2, "upper").apply({80, 8});
    EXPECT_NEAR(world(s2, "lower").worldX, lp.x, 1e-3f);
    EXPECT_NEAR(world(s2, "lower").worldY, lp.y, 1e-3f);
}

// 3.x turns the short way between keyed angles (170 -> -170 passes 180); 4.x follows the
// stored numbers (170 -> -170 passes 0).
TEST(SkeletonRotation, EachVersionKeepsItsRule) {
    const std::pair<const char*, double> cases[] = {
        {"rig-3.7.json", 90 + 180}, {"rig-3.8.json", 90 + 180}, {"rig-4.2.json", 90 + 0}};
    for (const auto& [file, deg] : cases) {
        const auto d = loadSkeleton(file);
        ASSERT_TRUE(d);
        Skeleton s(d);
        s.apply(*d->findAnimation("spin"), 0.5f);
        s.updateWorldTransform();
        expectWorld(world(s, "upper"), rotScale(deg, 1, 1, 10, 0), file);
        s.apply(*d->findAnimation("spin"), 0.25f);
        s.updateWorldTransform();
        expectWorld(world(s, "upper"), rotScale(deg == 270 ? 90 + 175 : 90 + 85, 1, 1, 10, 0),
                    std::string(file) + " quarter");
    }
}

TEST(SkeletonCurves, SamplingRules) {
    KeyedValues kv;
    kv.channels = 1;
    kv.times = {1, 2, 2, 4};  // a repeated time is a jump
    kv.values = {10, 20, 30, 50};
    kv.curves.assign(4, Curve{});
    kv.curves[2].type = CurveType::Stepped;
    EXPECT_FLOAT_EQ(kv.sample(0, 0), 10);    // before the first key: the first value
    EXPECT_FLOAT_EQ(kv.sample(0, 1.5f), 15);
    EXPECT_FLOAT_EQ(kv.sample(0, 2), 30);    // at a repeated time: the last of them
    EXPECT_FLOAT_EQ(kv.sample(0, 3.9f), 30); // stepped
    EXPECT_FLOAT_EQ(kv.sample(0, 4), 50);
    EXPECT_FLOAT_EQ(kv.sample(0, 99), 50);
    EXPECT_FLOAT_EQ(kv.sample(1, 1.5f), 0);  // no such channel

    // Absolute Bezier from (0, 0) to (1, 90) through (0.5, 0) and (1, 90): see above. At
    // the samples the value is the curve's; between them it is on the line through them:
    // parameters 0.2 and 0.3 sit at times 0.296 and 0.4365 with values 0.104 and 0.216 of 90.
    const Curve c{CurveType::Bezier, 0.5f, 0, 1, 90};
    EXPECT_NEAR(bezierValue(0, 0, c, 1, 90, 0.6875f), 45, 1e-4f);
    EXPECT_NEAR(bezierValue(0, 0, c, 1, 90, 0.4365f), 19.44f, 1e-3f);
    EXPECT_NEAR(bezierValue(0, 0, c, 1, 90, (0.296f + 0.4365f) / 2), 90 * (0.104f + 0.216f) / 2, 1e-3f);

    // Handles past their segment are used as written. From (0, 0) to (1, 10) through
    // (2, 10) and (-1, 0): the first sample (parameter 0.1) is at time 3*.81*.1*2 -
    // 3*.9*.01 + .001 = 0.46 with value 3*.81*.1*10 + .001*10 = 2.44; before it the value
    // runs on the line from the key: 1.22 at 0.23, where the curve itself (solved for its
    // time) would give about 0.6.
    const Curve past{CurveType::Bezier, 2, 10, -1, 0};
    EXPECT_NEAR(bezierValue(0, 0, past, 1, 10, 0.46f), 2.44f, 1e-3f);
    EXPECT_NEAR(bezierValue(0, 0, past, 1, 10, 0.23f), 1.22f, 1e-3f);
    // The ninth sample (parameter 0.9): time 3*.01*.9*2 - 3*.1*.81 + .729 = 0.54, value
    // 3*.01*.9*10 + .729*10 = 7.56; after it the line to the next key: 8.78 at 0.77.
    EXPECT_NEAR(bezierValue(0, 0, past, 1, 10, 0.77f), 8.78f, 1e-3f);
    // A zero-length segment jumps.
    EXPECT_FLOAT_EQ(bezierValue(2, 0, c, 2, 7, 2), 7);
}

// ---------------------------------------------------------------------------------------
// Faults in skeleton data
// ---------------------------------------------------------------------------------------

TEST(SkeletonFaults, OneLineEachAndTheRestLoads) {
    struct Case {
        const char* name;
        const char* json;
        bool loads;
        size_t bones, slots;
        std::vector<const char*> lines;  // each must appear exactly once
    };
    const Case cases[] = {
        {"not json", "{\"bones\": [", false, 0, 0, {"not a JSON object"}},
        {"an array", "[1, 2]", false, 0, 0, {"not a JSON object"}},
        {"empty object", "{}", true, 0, 0, {}},
        {"missing parent",
         R"({"bones":[{"name":"root"},{"name":"a","parent":"nope"},{"name":"b","parent":"a"}],
             "slots":[{"name":"s","bone":"b"}]})",
         true, 1, 0,
         // What hangs on the skipped bone goes with it without lines of its own.
         {"a bone names a missing parent and is skipped: 'a' (parent 'nope')"}},
        {"parent listed later",
         R"({"bones":[{"name":"child","parent":"root","x":1},{"name":"root","x":2}]})", true, 2, 0, {}},
        {"cycle", R"({"bones":[{"name":"a","parent":"b"},{"name":"b","parent":"a"},{"name":"c","parent":"c"}]})",
         true, 0, 0,
         // One line for the three, naming the first.
         {"a bone names a missing parent and is skipped: 'c' (parent 'c') (3 times)"}},
        {"slot on a missing bone", R"({"bones":[{"name":"root"}],"slots":[{"name":"s","bone":"ghost"}]})", true,
         1, 0, {"a slot names a missing bone and is skipped: 's' (bone 'ghost')"}},
        {"wrong types",
         R"({"skeleton":7,"bones":[{"name":"root","x":"abc","rotation":null,"scaleX":[]},5],
             "slots":{"x":1},"skins":"none","animations":{"a":{"bones":{"root":{"rotate":5,
             "translate":[1,{"time":"x","x":1e300,"curve":[1,2]}]}}},"b":[]}})",
         true, 1, 0, {"a bone without a name"}},
    };
    for (const Case& c : cases) {
        LogCapture log;
        const auto d = SkeletonData::parse(c.json, 1, c.name);
        EXPECT_EQ(bool(d), c.loads) << c.name;
        for (const char* line : c.lines) EXPECT_EQ(log.count(line), 1u) << c.name << ": " << line;
        if (!d) continue;
        EXPECT_EQ(d->bones().size(), c.bones) << c.name;
        EXPECT_EQ(d->slots().size(), c.slots) << c.name;
        for (const BoneData& b : d->bones())
            EXPECT_LT(b.parent, int(&b - d->bones().data())) << c.name;  // parents come first
        Skeleton s(std::shared_ptr<const SkeletonData>(d.get(), [](const SkeletonData*) {}));
        for (const AnimationData& a : d->animations()) s.apply(a, 0.5f);
        s.updateWorldTransform();
    }
}

TEST(SkeletonFaults, UnsupportedItemsAreListedInOneLine) {
    LogCapture log;
    const auto d = SkeletonData::parse(skeletonFixture("extras-4.2.json"), 1, "extras-4.2.json");
    ASSERT_TRUE(d);
    EXPECT_EQ(log.lines().size(), 1u);
    ASSERT_EQ(log.count("skipped"), 1u);
    for (const char* what : {"sketch attachment x1", "wobble timeline x1"}) {
        EXPECT_EQ(log.count(what), 1u) << what;
        EXPECT_NE(d->skipped().find(what), std::string::npos) << what;
    }
    // Meshes, the linked mesh, the clipping polygon, the bounding box, the path, the
    // point, the IK constraint and the timelines load.
    EXPECT_EQ(d->attachments().size(), 8u);
    EXPECT_EQ(d->ikConstraints().size(), 1u);
    const AnimationData* wave = d->findAnimation("wave");
    ASSERT_TRUE(wave);
    EXPECT_EQ(wave->deforms.size(), 1u);
    EXPECT_TRUE(wave->drawOrder);
    // Before 3.5, "inheritRotation": false means the parent's turn is not taken.
    const auto old = SkeletonData::parse(skeletonFixture("extras-3.1.json"));
    ASSERT_TRUE(old);
    EXPECT_EQ(old->bones()[1].inherit, BoneInherit::NoRotationOrReflection);
}

// ---------------------------------------------------------------------------------------
// Meshes, linked meshes, deforms, sequences, draw order and clipping (4.x fixtures)
// ---------------------------------------------------------------------------------------

// mesh-4.2.json: arm at (10, 0) turned 90 (keyed 0 -> 90 over 1 s), hand 20 along it. The
// cloth mesh: v0 on the arm's origin, v1 on the hand's, v2 half (0, -10) in the arm and
// half (0, -10) in the hand, v3 (0, 10) in the root. The deform moves v1's bind by (2, 4)
// over the second.
std::vector<Vec2> clothAt(double armDeg, Vec2 v1Offset) {
    const double r = (90 + armDeg) * kPi / 180, c = std::cos(r), s = std::sin(r);
    auto arm = [&](double x, double y) { return Vec2{float(c * x - s * y + 10), float(s * x + c * y)}; };
    const Vec2 hand = arm(20, 0);
    auto inHand = [&](double x, double y) { return Vec2{float(hand.x + c * x - s * y), float(hand.y + s * x + c * y)}; };
    const Vec2 a = arm(0, -10), h = inHand(0, -10);
    return {arm(0, 0), inHand(v1Offset.x, v1Offset.y), {(a.x + h.x) / 2, (a.y + h.y) / 2}, {0, 10}};
}

void expectVertices(const std::vector<Vec2>& got, const std::vector<Vec2>& want, const std::string& what) {
    ASSERT_EQ(got.size(), want.size()) << what;
    for (size_t i = 0; i < got.size(); ++i) {
        EXPECT_NEAR(got[i].x, want[i].x, 1e-3f) << what << " vertex " << i;
        EXPECT_NEAR(got[i].y, want[i].y, 1e-3f) << what << " vertex " << i;
    }
}

TEST(SkeletonMesh, WeightedVerticesFollowTheirBonesAndTheDeform) {
    const auto d = loadSkeleton("mesh-4.2.json");
    ASSERT_TRUE(d);
    EXPECT_TRUE(d->skipped().empty()) << d->skipped();
    Skeleton s(d);
    const int cloth = d->findSlot("cloth");
    std::vector<Vec2> v;
    ASSERT_TRUE(s.meshVertices(cloth, v));
    // Setup: (10, 0), (10, 20), the middle of (20, 0) and (20, 20), (0, 10).
    expectVertices(v, {{10, 0}, {10, 20}, {20, 10}, {0, 10}}, "setup");
    const AnimationData& flap = *d->findAnimation("flap");
    const struct {
        float time;
        double armDeg;
        Vec2 v1Offset;
    } poses[] = {{0.25f, 22.5, {0.5f, 1}}, {0.5f, 45, {1, 2}}, {1, 90, {2, 4}}};
    for (const auto& p : poses) {
        s.apply(flap, p.time);
        s.updateWorldTransform();
        v.clear();
        ASSERT_TRUE(s.meshVertices(cloth, v));
        expectVertices(v, clothAt(p.armDeg, p.v1Offset), "flap t=" + std::to_string(p.time));
    }
    // At 1 s by hand: the arm turned 180, the hand at (-10, 0), v1 = (-12, -4), v2 = (0, 10).
    expectVertices(v, {{10, 0}, {-12, -4}, {0, 10}, {0, 10}}, "flap end by hand");

    // A linked mesh shares the geometry; by default it follows its parent's deform, with
    // "timelines": false it does not.
    for (const auto& [key, deformed] : {std::pair<const char*, bool>{"cloth-blue", true}, {"cloth-still", false}}) {
        s.setAttachment(cloth, key);
        s.apply(flap, 0.5f);
        s.updateWorldTransform();
        v.clear();
        ASSERT_TRUE(s.meshVertices(cloth, v)) << key;
        expectVertices(v, clothAt(45, deformed ? Vec2{1, 2} : Vec2{0, 0}), key);
    }
    EXPECT_FALSE(s.meshVertices(d->findSlot("wing"), v));  // a region has no mesh vertices
}

TEST(SkeletonMesh, SequencesPlayTheirModes) {
    const auto d = loadSkeleton("mesh-4.2.json");
    ASSERT_TRUE(d);
    Skeleton s(d);
    const int wing = d->findSlot("wing");
    EXPECT_EQ(s.sequenceFrameOf(wing), 1);  // the setup frame
    const struct {
        const char* anim;
        float time;
        int frame;
    } cases[] = {
        // loop from 0, a frame each 0.25 s
        {"flap", 0, 0}, {"flap", 0.3f, 1}, {"flap", 0.6f, 2}, {"flap", 0.8f, 0},
        // pingpong 0 1 2 1 0 1 ..., then its reverse from the last frame, then once
        // reverse from 1, then hold 2
        {"bounce", 0, 0}, {"bounce", 0.1f, 1}, {"bounce", 0.2f, 2}, {"bounce", 0.3f, 1}, {"bounce", 0.45f, 0},
        {"bounce", 0.5f, 1}, {"bounce", 1, 2}, {"bounce", 1.1f, 1}, {"bounce", 1.2f, 0}, {"bounce", 1.3f, 1},
        {"bounce", 2, 1}, {"bounce", 2.1f, 0}, {"bounce", 2.5f, 0}, {"bounce", 3.5f, 2},
    };
    for (const auto& c : cases) {
        s.apply(*d->findAnimation(c.anim), c.time);
        EXPECT_EQ(s.sequenceFrameOf(wing), c.frame) << c.anim << " t=" << c.time;
    }
    const SequenceData& seq = *d->attachments()[size_t(s.slots()[size_t(wing)].attachmentIndex)].sequence;
    EXPECT_EQ(seq.framePath("wing", 0), "wing01");
    EXPECT_EQ(seq.framePath("wing", 2), "wing03");
    EXPECT_EQ((SequenceData{12, 0, 3, 0}.framePath("f", 7)), "f007");
    EXPECT_EQ((SequenceData{12, 1, 0, 0}.framePath("f", 10)), "f11");
}

TEST(SkeletonMesh, DrawOrderKeysMoveSlots) {
    const auto d = loadSkeleton("mesh-4.2.json");
    ASSERT_TRUE(d);
    Skeleton s(d);
    EXPECT_EQ(s.drawOrder(), (std::vector<int>{0, 1}));
    s.apply(*d->findAnimation("flap"), 0.4f);
    EXPECT_EQ(s.drawOrder(), (std::vector<int>{0, 1}));
    s.apply(*d->findAnimation("flap"), 0.5f);
    EXPECT_EQ(s.drawOrder(), (std::vector<int>{1, 0}));  // the wing moved one place up
    s.setSlotsToSetupPose();
    EXPECT_EQ(s.drawOrder(), (std::vector<int>{0, 1}));
}

TEST(SkeletonMesh, MeshUVsGoThroughTrimAndTurn) {
    // cloth-blue: 16 x 12 packed at (32, 32), turned 90, from a 20 x 16 picture with the
    // packed pixels 2 from its left and 3 from its bottom. Its centre is 8 from the packed
    // pixels' left and 7 from their top; turned, that is (32 + 7, 32 + 16 - 8) in the page.
    const auto atlas = Atlas::parse(skeletonFixture("mesh-4.atlas"));
    ASSERT_TRUE(atlas);
    const AtlasRegion* r = atlas->find("cloth-blue");
    ASSERT_TRUE(r);
    const Vec2 centre = atlasPointUV(*r, 64, 64, 0.5f, 0.5f);
    EXPECT_NEAR(centre.x * 64, 39, 1e-4f);
    EXPECT_NEAR(centre.y * 64, 40, 1e-4f);
    // The original's top-left corner lies in the trimmed margin, 2 left and 1 above the
    // packed pixels: turned, 1 left of and 2 below their stored bottom-left corner.
    const Vec2 corner = atlasPointUV(*r, 64, 64, 0, 0);
    EXPECT_NEAR(corner.x * 64, 31, 1e-4f);
    EXPECT_NEAR(corner.y * 64, 50, 1e-4f);
    // An untrimmed, unturned region maps straight.
    const Vec2 plain = atlasPointUV(*atlas->find("cloth"), 64, 64, 0.25f, 1);
    EXPECT_NEAR(plain.x * 64, 4, 1e-4f);
    EXPECT_NEAR(plain.y * 64, 48, 1e-4f);
}

double triangleArea(Vec2 a, Vec2 b, Vec2 c) {
    return std::fabs((double(b.x) - a.x) * (double(c.y) - a.y) - (double(b.y) - a.y) * (double(c.x) - a.x)) / 2;
}

TEST(SkeletonMesh, TriangleClipperKeepsWhatIsInside) {
    // A 20 x 20 square from (-10, -10), as two triangles, against polygons of known overlap.
    const std::vector<Vec2> square = {{-10, -10}, {10, -10}, {10, 10}, {-10, 10}};
    const struct {
        const char* name;
        std::vector<Vec2> polygon;
        double area;
    } cases[] = {
        {"right half", {{0, -20}, {20, -20}, {20, 20}, {0, 20}}, 200},
        {"right half, clockwise", {{0, 20}, {20, 20}, {20, -20}, {0, -20}}, 200},
        // An L: the square's left half and its bottom-right quarter.
        {"concave L", {{-20, -20}, {20, -20}, {20, 0}, {0, 0}, {0, 20}, {-20, 20}}, 300},
        {"outside", {{30, 30}, {40, 30}, {40, 40}}, 0},
        {"covers", {{-50, -50}, {50, -50}, {0, 50}}, 400},
    };
    for (const auto& c : cases) {
        TriangleClipper clipper;
        ASSERT_TRUE(clipper.setPolygon(c.polygon)) << c.name;
        std::vector<TriangleClipper::Point> out;
        auto uvOf = [](Vec2 p) { return Vec2{(p.x + 10) / 20, (10 - p.y) / 20}; };
        for (const auto& t : {std::array<int, 3>{0, 1, 2}, std::array<int, 3>{0, 2, 3}})
            clipper.clip({square[size_t(t[0])], uvOf(square[size_t(t[0])])}, {square[size_t(t[1])], uvOf(square[size_t(t[1])])},
                         {square[size_t(t[2])], uvOf(square[size_t(t[2])])}, out);
        ASSERT_EQ(out.size() % 3, 0u) << c.name;
        double area = 0;
        for (size_t i = 0; i < out.size(); i += 3) area += triangleArea(out[i].p, out[i + 1].p, out[i + 2].p);
        EXPECT_NEAR(area, c.area, 1e-3) << c.name;
        for (const auto& pt : out) {  // texture coordinates follow the positions
            EXPECT_NEAR(pt.uv.x, uvOf(pt.p).x, 1e-5f) << c.name;
            EXPECT_NEAR(pt.uv.y, uvOf(pt.p).y, 1e-5f) << c.name;
        }
    }
    TriangleClipper flat;
    EXPECT_FALSE(flat.setPolygon({{0, 0}, {1, 1}, {2, 2}}));
    EXPECT_FALSE(flat.setPolygon({{0, 0}, {1, 1}}));
}

// ---------------------------------------------------------------------------------------
// The node
// ---------------------------------------------------------------------------------------


class SkeletonNodeTest : public ::testing::Test {
protected:
    void SetUp() override {
        assets::setRoots({skeletonDir()});
        eng::TextureCache::instance().setRenderer(&renderer);  // textures are made on it
        Director::instance().setRenderer(&renderer);
        FaultLog::forgetReported();  // each test sees the faults of its files afresh
    }
    void TearDown() override {
        TextureCache::instance().clear();
        drainAutoreleasePool();
        eng::TextureCache::instance().setRenderer(nullptr);  // textures are made on it
        Director::instance().setRenderer(nullptr);
        assets::setRoots({});
    }
    // Draws the node alone into a frame and returns what reached the backend.
    std::vector<salon::testing::RecordingRenderer::Draw> drawNode(Node* n) {
        renderer.draws.clear();
        renderer.beginFrame(768, 1024, {768, 1024});
        RenderContext ctx{&renderer, Rect(0, 0, 768, 1024)};
        n->visit(ctx, Affine::identity(), 255, Color3B::white());
        renderer.endFrame();
        return renderer.draws;
    }
    salon::testing::RecordingRenderer renderer{false};  // sizes only, as the null renderer
};

void expectBone(const SkeletonNode& n, const std::string& bone, const BoneWorld& want, const std::string& what) {
    const auto w = n.boneWorld(bone);
    ASSERT_TRUE(w) << bone;
    expectWorld(*w, want, what);
}

TEST_F(SkeletonNodeTest, LoopingWrapsAndOnceHolds) {
    for (const char* file : {"rig-3.7.json", "rig-4.2.json"}) {
        SkeletonNode* n = SkeletonNode::create(file, "parts.atlas");
        ASSERT_TRUE(n);
        ASSERT_TRUE(n->setAnimation(1, "swing", true));
        EXPECT_EQ(n->trackAnimation(1), "swing");
        n->update(0.6875f);
        expectBone(*n, "upper", rotScale(135, 1, 1, 10, 0), std::string(file) + " first pass");
        n->update(1.0f);  // 1.6875 wraps to 0.6875
        expectBone(*n, "upper", rotScale(135, 1, 1, 10, 0), std::string(file) + " wrapped");
        EXPECT_EQ(n->slotAttachment("hand"), "hand-closed");
        n->update(0.5f);  // 2.1875 -> 0.1875: before the attachment key at 0.5
        EXPECT_EQ(n->slotAttachment("hand"), "hand-open");

        ASSERT_TRUE(n->setAnimation(1, "swing", false));
        n->update(1.5f);
        expectBone(*n, "upper", rotScale(180, 1, 1, 10, 0), std::string(file) + " held");
        n->update(10);
        expectBone(*n, "upper", rotScale(180, 1, 1, 10, 0), std::string(file) + " still held");
        EXPECT_DOUBLE_EQ(n->trackTime(1), 1.0);
    }
}

TEST_F(SkeletonNodeTest, TimeScaleAndTracks) {
    SkeletonNode* n = SkeletonNode::create("rig-3.8.json", "parts.atlas");
    ASSERT_TRUE(n);
    n->setTimeScale(0.5f);
    ASSERT_TRUE(n->setAnimation(0, "swing", true));
    n->update(1.375f);  // 0.6875 s of animation
    expectBone(*n, "upper", rotScale(135, 1, 1, 10, 0), "half speed");
    n->setTimeScale(0);
    n->update(3);
    expectBone(*n, "upper", rotScale(135, 1, 1, 10, 0), "frozen");

    // A higher track wins where both key the same property.
    n->setTimeScale(1);
    n->clearTracks();
    n->setToSetupPose();
    ASSERT_TRUE(n->setAnimation(0, "swing", true));
    ASSERT_TRUE(n->setAnimation(3, "spin", true));
    n->update(0.5f);
    expectBone(*n, "upper", rotScale(270, 1, 1, 10, 0), "spin over swing");
    EXPECT_EQ(n->slotAttachment("hand"), "hand-closed");  // swing still plays its slots

    LogCapture log;
    EXPECT_FALSE(n->setAnimation(0, "dance", true));
    EXPECT_FALSE(n->setAnimation(-1, "swing", true));
    EXPECT_FALSE(n->setAnimation(SkeletonNode::kMaxTracks, "swing", true));
    EXPECT_EQ(log.lines().size(), 3u);
    EXPECT_EQ(n->trackAnimation(0), "swing");
}

TEST_F(SkeletonNodeTest, SetupPoseResets) {
    SkeletonNode* n = SkeletonNode::create("rig-4.2.json", "parts.atlas");
    ASSERT_TRUE(n);
    ASSERT_TRUE(n->setAnimation(0, "swing", false));
    n->update(0.75f);
    ASSERT_EQ(n->slotAttachment("hand"), "hand-closed");
    ASSERT_LT(n->slotColor("hand")->g, 0.5f);
    const BoneWorld posed = *n->boneWorld("lower");

    n->setSlotsToSetupPose();  // slots only
    EXPECT_EQ(n->slotAttachment("hand"), "hand-open");
    EXPECT_NEAR(n->slotColor("hand")->a, 128 / 255.0f, 1e-6f);
    EXPECT_FLOAT_EQ(n->slotColor("hand")->g, 1);
    expectBone(*n, "lower", posed, "bones untouched by the slot reset");

    n->update(0);  // the animation poses the slots again
    EXPECT_EQ(n->slotAttachment("hand"), "hand-closed");
    n->setBonesToSetupPose();  // bones only
    expectBone(*n, "lower", {0, -1, 1, 0, 10, 20}, "bones reset");
    expectBone(*n, "upper", {0, -1, 1, 0, 10, 0}, "bones reset");
    EXPECT_EQ(n->slotAttachment("hand"), "hand-closed");

    n->update(0);
    n->setToSetupPose();
    expectBone(*n, "lower", {0, -1, 1, 0, 10, 20}, "full reset");
    EXPECT_EQ(n->slotAttachment("hand"), "hand-open");
    EXPECT_FALSE(n->slotAttachment("nope"));
    EXPECT_FALSE(n->boneWorld("nope"));
}

TEST_F(SkeletonNodeTest, DrawsRegionsInDrawOrderWithTrimRotationColourAndBlend) {
    for (const char* atlas : {"parts.atlas", "parts-4.atlas"}) {
        SkeletonNode* n = SkeletonNode::create("rig-3.7.json", atlas);
        ASSERT_TRUE(n);
        const auto draws = drawNode(n);
        // arm (normal blend) then hand (additive): two runs on one page.
        ASSERT_EQ(draws.size(), 2u) << atlas;
        EXPECT_EQ(draws[0].blend, BlendFunc::premultiplied());
        EXPECT_EQ(draws[1].blend, BlendFunc::additive());
        ASSERT_EQ(draws[0].quads.size(), 1u);
        ASSERT_EQ(draws[1].quads.size(), 1u);
        EXPECT_EQ(n->drawnQuads(), 2u);

        // Arm: 24 x 12 centred 12 along the lower bone, packed 20 x 10 at offset (2, 1),
        // so x 2..22, y -5..5 in bone space; the bone maps (x, y) to (10 - y, 20 + x).
        const Quad& arm = draws[0].quads[0];
        auto expectVertex = [&](const Vertex& v, float x, float y, float u, float vv, const char* which) {
            EXPECT_NEAR(v.x, x, 1e-3f) << atlas << " " << which;
            EXPECT_NEAR(v.y, y, 1e-3f) << atlas << " " << which;
            EXPECT_NEAR(v.u, u, 1e-6f) << atlas << " " << which;
            EXPECT_NEAR(v.v, vv, 1e-6f) << atlas << " " << which;
        };
        expectVertex(arm.bl, 15, 22, 0, 10 / 64.0f, "arm bl");
        expectVertex(arm.br, 15, 42, 20 / 64.0f, 10 / 64.0f, "arm br");
        expectVertex(arm.tl, 5, 22, 0, 0, "arm tl");
        expectVertex(arm.tr, 5, 42, 20 / 64.0f, 0, "arm tr");
        EXPECT_EQ(arm.bl.a, 255);
        EXPECT_EQ(arm.bl.r, 255);

        // Hand: 8 x 16 turned 90 at x 30; stored turned in the page (16 x 8 at (20, 0)).
        const Quad& hand = draws[1].quads[0];
        expectVertex(hand.bl, 14, 58, 36 / 64.0f, 8 / 64.0f, "hand bl");
        expectVertex(hand.br, 6, 58, 36 / 64.0f, 0, "hand br");
        expectVertex(hand.tl, 14, 42, 20 / 64.0f, 8 / 64.0f, "hand tl");
        expectVertex(hand.tr, 6, 42, 20 / 64.0f, 0, "hand tr");
        // Slot alpha 128/255, premultiplied.
        EXPECT_EQ(hand.tr.a, 128);
        EXPECT_EQ(hand.tr.r, 128);
    }
}

TEST_F(SkeletonNodeTest, NodeTintSkinsAndBounds) {
    SkeletonNode* n = SkeletonNode::create("rig-3.8.json", "parts.atlas");
    ASSERT_TRUE(n);
    n->setPosition(211, -60);
    n->setScale(2, 0.8f);
    // Union of the arm (x 5..15, y 22..42) and the hand (x 6..14, y 42..58).
    const Rect local = n->skeletonBounds();
    EXPECT_NEAR(local.minX(), 5, 1e-3f);
    EXPECT_NEAR(local.minY(), 22, 1e-3f);
    EXPECT_NEAR(local.maxX(), 15, 1e-3f);
    EXPECT_NEAR(local.maxY(), 58, 1e-3f);
    const Rect box = n->boundingBox();
    EXPECT_NEAR(box.minX(), 211 + 10, 1e-3f);
    EXPECT_NEAR(box.size.width, 20, 1e-3f);
    EXPECT_NEAR(box.minY(), -60 + 22 * 0.8f, 1e-3f);
    EXPECT_NEAR(box.size.height, 36 * 0.8f, 1e-3f);
    n->setScale(0);
    EXPECT_FALSE(n->boundingBox().containsPoint({211, -60}));
    n->setScale(1);
    n->setPosition(211, 100);  // inside the view: quads outside it are culled

    // The node's opacity and colour tint every quad; the node transform places them.
    n->setOpacity(51);
    n->setColor({255, 0, 255});
    auto draws = drawNode(n);
    ASSERT_EQ(draws.size(), 2u);
    const Vertex& v = draws[0].quads[0].bl;
    EXPECT_EQ(v.a, 51);
    EXPECT_EQ(v.r, 51);
    EXPECT_EQ(v.g, 0);
    EXPECT_NEAR(v.x, 211 + 15, 1e-3f);
    EXPECT_NEAR(v.y, 100 + 22, 1e-3f);

    // The blue skin replaces the arm; the default skin still supplies the hand.
    ASSERT_TRUE(n->setSkin("blue"));
    draws = drawNode(n);
    ASSERT_EQ(draws.size(), 2u);
    EXPECT_NEAR(draws[0].quads[0].tl.u, 40 / 64.0f, 1e-6f);
    EXPECT_NEAR(draws[0].quads[0].tl.v, 40 / 64.0f, 1e-6f);
    LogCapture log;
    EXPECT_FALSE(n->setSkin("green"));
    EXPECT_EQ(log.lines().size(), 1u);
    draws = drawNode(n);
    EXPECT_NEAR(draws[0].quads[0].tl.u, 0, 1e-6f);  // back to the default skin's arm

    // A hidden slot draws nothing and leaves the bounds.
    ASSERT_TRUE(n->setAttachment("hand", ""));
    EXPECT_NEAR(n->skeletonBounds().maxY(), 42, 1e-3f);
    EXPECT_EQ(drawNode(n).size(), 1u);
    EXPECT_FALSE(n->setAttachment("nope", "x"));
}

TEST_F(SkeletonNodeTest, LoadFaultsLogOnceAndStillCreate) {
    struct Case {
        const char* json;
        const char* atlas;
        const char* line;    // the one line expected
        size_t quads;        // drawn at the setup pose
        bool posed;          // the skeleton has its bones
    };
    const Case cases[] = {
        {"rig-3.7.json", "absent.atlas", "absent.atlas", 0, true},
        {"rig-3.7.json", "nopage.atlas", "page picture is missing; its regions are not drawn: 'absent.png'", 0, true},
        {"rig-4.2.json", "partial.atlas", "names a region the atlas lacks: 'hand-closed' (region 'hand-closed')", 2, true},
        {"broken.json", "parts.atlas", "not a JSON object", 0, false},
        {"absent.json", "parts.atlas", "absent.json", 0, false},
        {"rig-3.7.json", "empty.atlas", "no page in the atlas", 0, true},
    };
    for (const Case& c : cases) {
        TextureCache::instance().clear();
        FaultLog::forgetReported();
        LogCapture log;
        SkeletonNode* n = SkeletonNode::create(c.json, c.atlas);
        ASSERT_TRUE(n) << c.json << " + " << c.atlas;
        EXPECT_EQ(log.count(c.line), 1u) << c.json << " + " << c.atlas;
        EXPECT_LE(log.lines().size(), 2u) << c.json << " + " << c.atlas;  // + the picture lookup's own
        EXPECT_EQ(bool(n->boneWorld("upper")), c.posed) << c.json;
        drawNode(n);
        EXPECT_EQ(n->drawnQuads(), c.quads) << c.json << " + " << c.atlas;
        n->setAnimation(0, "swing", true);
        n->update(0.7f);
        n->setToSetupPose();
    }
}

double quadArea(const Quad& q) {
    const Vec2 bl{q.bl.x, q.bl.y}, br{q.br.x, q.br.y}, tl{q.tl.x, q.tl.y}, tr{q.tr.x, q.tr.y};
    return triangleArea(bl, br, tl) + triangleArea(tl, br, tr);
}

TEST_F(SkeletonNodeTest, DrawsMeshesSequenceFramesAndTheDrawOrder) {
    SkeletonNode* n = SkeletonNode::create("mesh-4.2.json", "mesh-4.atlas");
    ASSERT_TRUE(n);
    auto draws = drawNode(n);
    // One page, one blend: the wing's region and the cloth's two triangles as one quad.
    ASSERT_EQ(draws.size(), 1u);
    ASSERT_EQ(draws[0].quads.size(), 2u);
    const Quad& wing = draws[0].quads[0];
    EXPECT_NEAR(wing.bl.x, 26, 1e-3f);
    EXPECT_NEAR(wing.tr.y, 4, 1e-3f);
    EXPECT_NEAR(wing.bl.u, 8 / 64.0f, 1e-6f);  // the setup frame: wing02
    // The cloth's triangles (0, 1, 2) and (0, 2, 3) share 0-2: bl v1, br v2, tl v0, tr v3,
    // with the cloth region's page coordinates (0, 32) + 16 x the mesh UVs.
    const Quad& cloth = draws[0].quads[1];
    const struct {
        const Vertex& v;
        float x, y, u, vv;
    } corners[] = {{cloth.bl, 10, 20, 16, 48}, {cloth.br, 20, 10, 16, 32}, {cloth.tl, 10, 0, 0, 48}, {cloth.tr, 0, 10, 0, 32}};
    for (const auto& c : corners) {
        EXPECT_NEAR(c.v.x, c.x, 1e-3f);
        EXPECT_NEAR(c.v.y, c.y, 1e-3f);
        EXPECT_NEAR(c.v.u * 64, c.u, 1e-4f);
        EXPECT_NEAR(c.v.v * 64, c.vv, 1e-4f);
    }

    // Half way through "flap": the wing draws last, showing its third frame; the cloth is
    // posed and deformed.
    ASSERT_TRUE(n->setAnimation(0, "flap", false));
    n->update(0.5f);
    draws = drawNode(n);
    ASSERT_EQ(draws.size(), 1u);
    ASSERT_EQ(draws[0].quads.size(), 2u);
    EXPECT_NEAR(draws[0].quads[1].bl.u, 16 / 64.0f, 1e-6f);  // wing03
    const std::vector<Vec2> want = clothAt(45, {1, 2});
    const Quad& posed = draws[0].quads[0];
    EXPECT_NEAR(posed.bl.x, want[1].x, 1e-3f);
    EXPECT_NEAR(posed.bl.y, want[1].y, 1e-3f);
    EXPECT_NEAR(posed.br.x, want[2].x, 1e-3f);
    EXPECT_NEAR(posed.tl.y, want[0].y, 1e-3f);
    // The bounds hold every mesh vertex and region corner.
    const Rect b = n->skeletonBounds();
    EXPECT_NEAR(b.maxX(), 34, 1e-3f);
    EXPECT_NEAR(b.minX(), std::min({want[0].x, want[1].x, want[2].x, want[3].x}), 1e-3f);
}

TEST_F(SkeletonNodeTest, ClippingCutsTheSlotsUpToItsEnd) {
    // clip-4.2.json: the mask (x 0..20, y -20..20) clips "square" (x, y -10..10) and ends
    // there; "after" (the same picture 40 higher) is drawn whole.
    SkeletonNode* n = SkeletonNode::create("clip-4.2.json", "mesh-4.atlas");
    ASSERT_TRUE(n);
    const auto draws = drawNode(n);
    ASSERT_EQ(draws.size(), 1u);
    double clippedArea = 0, wholeArea = 0;
    for (const Quad& q : draws[0].quads) {
        const bool high = q.bl.y > 20 || q.tl.y > 20;
        (high ? wholeArea : clippedArea) += quadArea(q);
        if (high) continue;
        for (const Vertex* v : {&q.bl, &q.br, &q.tl, &q.tr}) {
            EXPECT_GE(v->x, -1e-3f);
            EXPECT_LE(v->x, 10 + 1e-3f);
            // The picture's u runs 0..16 px over x -10..10: u = 8 + 0.8 x, in page pixels.
            EXPECT_NEAR(v->u * 64, 8 + 0.8f * v->x, 1e-3f);
        }
    }
    EXPECT_NEAR(clippedArea, 200, 1e-2);
    EXPECT_NEAR(wholeArea, 400, 1e-2);
    EXPECT_EQ(n->drawnQuads(), draws[0].quads.size());

    // clip-open-4.2.json: the end names the clipping slot itself, so the clip runs to the
    // end of the draw order: "after" (y 30..50) lies outside the mask and is cut away.
    SkeletonNode* open = SkeletonNode::create("clip-open-4.2.json", "mesh-4.atlas");
    ASSERT_TRUE(open);
    double area = 0;
    const auto openDraws = drawNode(open);
    ASSERT_EQ(openDraws.size(), 1u);
    for (const Quad& q : openDraws[0].quads) {
        area += quadArea(q);
        EXPECT_GE(std::min({q.bl.x, q.br.x, q.tl.x, q.tr.x}), -1e-3f);
        EXPECT_LE(std::max({q.bl.y, q.br.y, q.tl.y, q.tr.y}), 10 + 1e-3f);
    }
    EXPECT_NEAR(area, 200, 1e-2);
}

// What the title screen does with its character: scheduled updates advance the track.
TEST(SkeletonNodeScene, PlaysOnTheFrameClock) {
    salon::testing::Harness h;
    assets::setRoots({skeletonDir()});
    Scene* scene = Scene::create();
    SkeletonNode* girl = SkeletonNode::create("rig-4.2.json", "parts-4.atlas", 1);
    ASSERT_TRUE(girl);
    girl->setScaleX(0.9f);
    girl->setScaleY(0.8f * 1.1f);
    ASSERT_TRUE(girl->setAnimation(1, "swing", true));
    girl->setSlotsToSetupPose();
    girl->setTimeScale(0.8f);
    girl->setPosition(211, 60);  // the fixture is small: placed where it is on screen
    scene->addChild(girl, 0);
    h.run(scene);
    h.frames(61);  // the first frame enters the scene
    EXPECT_NEAR(girl->trackTime(1), 0.8, 1.0 / 60 * 0.8 + 1e-6);
    EXPECT_GT(girl->trackTime(1), 0.7);
    EXPECT_GT(h.renderer().stats().quads, 0u);
}

}  // namespace
