// Two-colour tint: the renderer's two-colour quads (front end batching and ordering on the
// recording renderer, pixels from GLES2 on llvmpipe on small targets) and skeleton slots
// with a dark colour drawn through them. The expected pixels come from what a dark colour
// means: a texel of straight grey c shows dark + (light - dark) * c, its alpha times the
// light alpha; white takes the light colour, black the dark one.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "engine/assets.h"
#include "engine/director.h"
#include "engine/texture.h"
#include "engine/gles2_renderer.h"
#include "engine/headless_gl.h"
#include "engine/image.h"
#include "engine/layer.h"
#include "engine/renderer.h"
#include "engine/skeleton.h"
#include "harness.h"
#include "recording_renderer.h"

using namespace eng;
using salon::testing::Harness;
using salon::testing::HarnessOptions;
using salon::testing::RecordingRenderer;

namespace {

constexpr int kTol = 2;
const uint8_t kGreys[8] = {0, 36, 73, 109, 146, 182, 219, 255};

struct Rgb {
    double r, g, b;
};

// The premultiplied pixel of straight grey `grey` with texture alpha `texA`, tinted with
// straight light (alpha lightA) and dark colours, all 0..255.
Color4B expected(int grey, int texA, Rgb light, double lightA, Rgb dark) {
    const double c = grey / 255.0, a = texA / 255.0 * lightA / 255.0;
    auto ch = [&](double l, double d) { return uint8_t(std::lround((d + (l - d) * c) * a)); };
    return {ch(light.r, dark.r), ch(light.g, dark.g), ch(light.b, dark.b), uint8_t(std::lround(a * 255))};
}

::testing::AssertionResult near(Color4B got, Color4B want, bool alpha, const std::string& where) {
    const int d[4] = {got.r - want.r, got.g - want.g, got.b - want.b, alpha ? got.a - want.a : 0};
    for (int v : d)
        if (std::abs(v) > kTol)
            return ::testing::AssertionFailure() << where << ": " << int(got.r) << "," << int(got.g) << ","
                                                 << int(got.b) << "," << int(got.a) << " instead of " << int(want.r)
                                                 << "," << int(want.g) << "," << int(want.b) << "," << int(want.a);
    return ::testing::AssertionSuccess();
}

// Pixel (x, y) of an upright image, y counted from the top.
Color4B pixel(const Image& img, int x, int y) {
    const uint8_t* p = &img.rgba[(size_t(y) * size_t(img.width) + size_t(x)) * 4];
    return {p[0], p[1], p[2], p[3]};
}

TintQuad tintQuad(float x, float y, float w, float h, Color4B light, Color4B dark) {
    auto v = [&](float px, float py, float u, float tv) {
        return TintVertex{px, py, u, tv, light.r, light.g, light.b, light.a, dark.r, dark.g, dark.b, 255};
    };
    return {v(x, y, 0, 1), v(x + w, y, 1, 1), v(x, y + h, 0, 0), v(x + w, y + h, 1, 0)};
}

Quad plainQuad(float x, float y, float w, float h, Color4B c) {
    auto v = [&](float px, float py, float u, float tv) { return Vertex{px, py, u, tv, c.r, c.g, c.b, c.a}; };
    return {v(x, y, 0, 1), v(x + w, y, 1, 1), v(x, y + h, 0, 0), v(x + w, y + h, 1, 0)};
}

// The ramp as a premultiplied 8 x 2 picture: the greys opaque on top, at alpha 128 below.
std::vector<uint8_t> rampPixels() {
    std::vector<uint8_t> px;
    for (int row = 0; row < 2; ++row)
        for (uint8_t g : kGreys) {
            const int a = row == 0 ? 255 : 128;
            const uint8_t pg = uint8_t(std::lround(g * a / 255.0));
            px.insert(px.end(), {pg, pg, pg, uint8_t(a)});
        }
    return px;
}

// --- the front end -------------------------------------------------------------------------

TEST(TintQuads, BatchInOrderWithPlainQuadsAndCount) {
    NullRenderer r(true);
    const uint8_t white[4] = {255, 255, 255, 255};
    const TextureId a = r.createTexture(1, 1, white), b = r.createTexture(1, 1, white);
    const TintQuad t = tintQuad(0, 0, 1, 1, {200, 100, 50, 255}, {10, 20, 30, 255});
    const Quad p = plainQuad(0, 0, 1, 1, {255, 255, 255, 255});
    r.beginFrame(8, 8, {8, 8});
    r.drawQuads(a, BlendFunc::premultiplied(), Shader::TextureColor, &p, 1);
    r.drawQuads(a, BlendFunc::premultiplied(), &t, 1);
    r.drawQuads(a, BlendFunc::premultiplied(), &t, 1);  // joins the two-colour batch
    r.drawQuads(a, BlendFunc::premultiplied(), Shader::TextureColor, &p, 1);
    r.drawQuads(b, BlendFunc::premultiplied(), &t, 1);  // another texture: a new batch
    r.drawQuads(b, BlendFunc::additive(), &t, 1);       // another blend: a new batch
    // A blend that reads no source draws colour only: plain quads of the light colour.
    r.drawQuads(b, BlendFunc{0, 774}, &t, 1);
    r.drawQuads(TextureId{0xDEAD}, BlendFunc::premultiplied(), &t, 1);  // stale: dropped
    r.endFrame();
    struct Want {
        Shader shader;
        size_t quads, tintQuads;
    };
    const Want want[] = {{Shader::TextureColor, 1, 0}, {Shader::TextureTwoColor, 0, 2}, {Shader::TextureColor, 1, 0},
                         {Shader::TextureTwoColor, 0, 1}, {Shader::TextureTwoColor, 0, 1}, {Shader::Color, 1, 0}};
    ASSERT_EQ(r.draws.size(), std::size(want));
    for (size_t i = 0; i < r.draws.size(); ++i) {
        EXPECT_EQ(r.draws[i].shader, want[i].shader) << i;
        EXPECT_EQ(r.draws[i].quads.size(), want[i].quads) << i;
        EXPECT_EQ(r.draws[i].tintQuads.size(), want[i].tintQuads) << i;
    }
    EXPECT_EQ(r.draws[1].tintQuads[1].tr.dg, 20);  // the dark colour arrives as given
    EXPECT_EQ(r.draws[5].quads[0].bl.r, 200);      // the light colour stays
    EXPECT_EQ(r.stats().drawCalls, 6u);
    EXPECT_EQ(r.stats().quads, 7u);
    EXPECT_EQ(r.stats().skippedQuads, 1u);
}

TEST(TintQuads, TheDrawTapSeesTheirGeometryAndColours) {
    NullRenderer r;
    const uint8_t white[4] = {255, 255, 255, 255};
    const TextureId tex = r.createTexture(1, 1, white);
    const TintQuad t = tintQuad(2, 3, 4, 5, {200, 100, 50, 255}, {10, 20, 30, 255});
    std::vector<Quad> seen;
    std::vector<TintQuad> seenTint;
    r.setDrawTap([&](const DrawTrace& d) {
        seen.insert(seen.end(), d.quads, d.quads + d.count);
        if (d.tintQuads) seenTint.insert(seenTint.end(), d.tintQuads, d.tintQuads + d.count);
    });
    r.beginFrame(8, 8, {8, 8});
    r.drawQuads(tex, BlendFunc::premultiplied(), &t, 1);
    r.endFrame();
    ASSERT_EQ(seen.size(), 1u);
    ASSERT_EQ(seenTint.size(), 1u);
    EXPECT_EQ(seen[0].tr.x, 6);
    EXPECT_EQ(seen[0].tr.y, 8);
    EXPECT_EQ(seen[0].tr.g, 100);
    EXPECT_EQ(seenTint[0].bl.db, 30);
}

// --- GLES2 -----------------------------------------------------------------------------------

class TintGl : public ::testing::Test {
protected:
    void SetUp() override {
        gl = HeadlessGl::create(16, 16);
        ASSERT_TRUE(gl) << "no headless GLES 2 context";
        r = createGles2Renderer();
        ASSERT_TRUE(r);
    }
    void TearDown() override { r.reset(); }

    // Into a 24 x 4 target cleared transparent: a plain white-tinted ramp at x 0..8, the
    // two-colour ramp at x 8..16 (both rows), the two-colour ramp again at 16..24 under a
    // plain green bar over its top row drawn after it: one submission switching streams.
    Image drawRamps(Color4B light, Color4B dark) {
        const std::vector<uint8_t> px = rampPixels();
        const TextureId ramp = r->createTexture(8, 2, px.data());
        const TargetId target = r->createTarget(24, 4);
        EXPECT_TRUE(ramp && target);
        r->beginTarget(target, Color4F{0, 0, 0, 0});
        const Quad plain = plainQuad(0, 0, 8, 4, {255, 255, 255, 255});
        const TintQuad tinted[2] = {tintQuad(8, 0, 8, 4, light, dark), tintQuad(16, 0, 8, 4, light, dark)};
        const Quad bar = plainQuad(16, 2, 8, 2, {0, 255, 0, 255});
        r->drawQuads(ramp, BlendFunc::premultiplied(), Shader::TextureColor, &plain, 1);
        r->drawQuads(ramp, BlendFunc::premultiplied(), tinted, 2);
        r->drawQuads({}, BlendFunc::premultiplied(), Shader::Color, &bar, 1);
        r->endTarget();
        Image img;
        EXPECT_TRUE(r->readTarget(target, img));
        r->destroyTarget(target);
        r->destroyTexture(ramp);
        return img;
    }

    // Checks the image of drawRamps for straight light (alpha lightA) and dark colours as
    // given to the vertices premultiplied.
    void check(const Image& img, Rgb light, int lightA, Rgb dark, const std::string& what) {
        ASSERT_EQ(img.width, 24);
        for (int i = 0; i < 8; ++i) {
            const int g = kGreys[i];
            // Rows 0-1 show the picture's top (opaque) row, 2-3 its half-alpha row (the
            // target reads upright: row 0 is its top edge, y 2..4 in points).
            EXPECT_TRUE(near(pixel(img, i, 0), expected(g, 255, {255, 255, 255}, 255, {0, 0, 0}), true,
                             what + " plain " + std::to_string(i)));
            EXPECT_TRUE(near(pixel(img, 8 + i, 0), expected(g, 255, light, lightA, dark), true,
                             what + " opaque " + std::to_string(i)));
            EXPECT_TRUE(near(pixel(img, 8 + i, 3), expected(g, 128, light, lightA, dark), true,
                             what + " half " + std::to_string(i)));
            EXPECT_TRUE(near(pixel(img, 16 + i, 0), {0, 255, 0, 255}, true, what + " bar " + std::to_string(i)));
            EXPECT_TRUE(near(pixel(img, 16 + i, 3), expected(g, 128, light, lightA, dark), true,
                             what + " under " + std::to_string(i)));
        }
    }

    static Color4B premultiplied(Rgb c, int a) {
        auto ch = [&](double v) { return uint8_t(std::lround(v * a / 255.0)); };
        return {ch(c.r), ch(c.g), ch(c.b), uint8_t(a)};
    }

    std::unique_ptr<HeadlessGl> gl;
    std::unique_ptr<Renderer> r;
};

TEST_F(TintGl, GreyRampTakesTheDarkColourInItsBlackAndTheLightInItsWhite) {
    struct Case {
        const char* what;
        Rgb light;
        int lightA;
        Rgb dark;
    } cases[] = {
        {"warm light, cool dark", {255, 192, 128}, 255, {32, 64, 96}},
        {"half light alpha", {128, 255, 64}, 128, {64, 32, 16}},
        {"dark brighter than light (inverts)", {0, 0, 0}, 255, {255, 255, 255}},
        {"black dark: texture times colour", {200, 100, 50}, 255, {0, 0, 0}},
    };
    for (const Case& c : cases) {
        const Image img = drawRamps(premultiplied(c.light, c.lightA), premultiplied(c.dark, c.lightA));
        check(img, c.light, c.lightA, c.dark, c.what);
    }
}

TEST_F(TintGl, TheTwoColourProgramIsWarmedAndMadeAgainAfterAContextLoss) {
    size_t twoColourDraws = 0;
    r->setDrawTap([&](const DrawTrace& d) { twoColourDraws += d.shader == Shader::TextureTwoColor; });
    warmGles2Pipelines(*r, 16, 16, {16, 16});
    r->setDrawTap({});
    EXPECT_GE(twoColourDraws, 6u);  // one per blend at least, in the frame and a target
    r->contextLost();
    check(drawRamps(premultiplied({255, 192, 128}, 255), premultiplied({32, 64, 96}, 255)), {255, 192, 128}, 255,
          {32, 64, 96}, "after the loss");
}

// --- skeleton slots ----------------------------------------------------------------------------

// tint-ramp-4.2.json over tint-ramp.png (the greys of kGreys in 8 columns; rows 0-3 opaque,
// 4-7 at alpha 128, not premultiplied). Draw order: plain (light ffc080, x 0..8 y 0..4),
// plain2 (white, y 8..12), tinted (light ffc080, dark 204060, x 10..18), half (light
// 80ff40 at alpha 0x80, dark 402010, the alpha-128 ramp, x 20..28), black (light ffc080,
// dark 000000, x 10..18 y 8..12; "darken" keys its dark to white over 1 s), plain3 (white,
// x 20..28 y 8..12).
struct TintRoots {
    TintRoots() { assets::setRoots({salon::testing::fixturesDir() + "/skeleton"}); }
    ~TintRoots() { assets::setRoots({}); }
};

TEST(TintSlots, DarkSlotsBatchAsTwoColourAndTheOthersAsBefore) {
    TintRoots roots;
    RecordingRenderer renderer;
    TextureCache::instance().setRenderer(&renderer);
    Director::instance().setRenderer(&renderer);
    struct Detach {
        ~Detach() {
            TextureCache::instance().clear();
            drainAutoreleasePool();
            TextureCache::instance().setRenderer(nullptr);
            Director::instance().setRenderer(nullptr);
        }
    } detach;
    SkeletonNode* rig = SkeletonNode::create("tint-ramp-4.2.json", "tint-ramp.atlas");
    ASSERT_TRUE(rig);
    auto draws = [&](Color3B colour, uint8_t opacity) {
        renderer.draws.clear();
        renderer.beginFrame(32, 16, {32, 16});
        RenderContext ctx{&renderer, Rect(0, 0, 32, 16)};
        rig->draw(ctx, Affine::identity(), opacity, colour);
        renderer.endFrame();
        return renderer.draws;
    };
    auto shape = [](const std::vector<NullRenderer::Draw>& d) {
        std::string s;
        for (const auto& x : d)
            s += (x.shader == Shader::TextureTwoColor ? "T" : "C") +
                 std::to_string(x.shader == Shader::TextureTwoColor ? x.tintQuads.size() : x.quads.size()) + " ";
        return s;
    };
    // Untinted neighbours on one page and blend stay one draw; a black dark colour is
    // texture times colour and batches with them.
    auto d = draws({255, 255, 255}, 255);
    EXPECT_EQ(shape(d), "C2 T2 C2 ");
    ASSERT_EQ(d.size(), 3u);
    const TintVertex& tinted = d[1].tintQuads[0].bl;
    EXPECT_EQ((std::vector<int>{tinted.r, tinted.g, tinted.b, tinted.a, tinted.dr, tinted.dg, tinted.db}),
              (std::vector<int>{255, 192, 128, 255, 0x20, 0x40, 0x60}));
    // The half slot's dark colour is premultiplied by its light alpha.
    const TintVertex& half = d[1].tintQuads[1].bl;
    EXPECT_EQ((std::vector<int>{half.r, half.g, half.b, half.a, half.dr, half.dg, half.db}),
              (std::vector<int>{64, 128, 32, 128, 32, 16, 8}));
    // The node's colour tints the light colour only; its opacity both.
    d = draws({128, 255, 0}, 128);
    ASSERT_EQ(shape(d), "C2 T2 C2 ");
    const TintVertex& faded = d[1].tintQuads[0].bl;
    EXPECT_EQ((std::vector<int>{faded.r, faded.g, faded.b, faded.a, faded.dr, faded.dg, faded.db}),
              (std::vector<int>{64, 96, 0, 128, 16, 32, 48}));
    // Once keyed away from black, the black slot joins the two-colour run.
    ASSERT_TRUE(rig->setAnimation(0, "darken", false));
    rig->update(1);
    EXPECT_EQ(shape(draws({255, 255, 255}, 255)), "C2 T3 C1 ");
}

TEST(TintSlots, GreyRampPixelsInGl) {
    Harness h(HarnessOptions{32, 16, 1, true});
    ASSERT_TRUE(h.hasGl());
    TintRoots roots;  // after the harness, which sets its own
    h.director().setDesignSize({32, 16});
    Scene* scene = Scene::create();
    SkeletonNode* rig = SkeletonNode::create("tint-ramp-4.2.json", "tint-ramp.atlas");
    ASSERT_TRUE(rig);
    scene->addChild(rig);
    h.run(scene);
    auto look = [&] {
        h.frames(1);
        Image img;
        EXPECT_TRUE(h.renderer().readFrame(img));
        EXPECT_EQ(img.width, 32);
        return img;
    };
    // Over the opaque black frame: the premultiplied colour itself. Rows: y 0..4 in points
    // is rows 12..15 of the upright image, y 8..12 rows 4..7.
    auto check = [&](const Image& img, Rgb nodeColour) {
        const Rgb warm{255 * nodeColour.r, 192 * nodeColour.g, 128 * nodeColour.b};
        for (int i = 0; i < 8; ++i) {
            const int g = kGreys[i];
            const std::string at = " column " + std::to_string(i);
            EXPECT_TRUE(near(pixel(img, i, 13), expected(g, 255, warm, 255, {0, 0, 0}), false, "plain" + at));
            EXPECT_TRUE(near(pixel(img, 10 + i, 13), expected(g, 255, warm, 255, {0x20, 0x40, 0x60}), false,
                             "tinted" + at));
            const Rgb green{128 * nodeColour.r, 255 * nodeColour.g, 64 * nodeColour.b};
            // The half ramp's texels carry alpha 128 and the slot's light alpha 0x80:
            // a quarter over black.
            EXPECT_TRUE(near(pixel(img, 20 + i, 13), expected(g, 128, green, 128, {0x40, 0x20, 0x10}), false,
                             "half" + at));
            EXPECT_TRUE(near(pixel(img, 10 + i, 5), expected(g, 255, warm, 255, {0, 0, 0}), false, "black" + at));
        }
    };
    check(look(), {1, 1, 1});
    rig->setColor({128, 255, 0});
    check(look(), {128 / 255.0, 1, 0});
}

}  // namespace
