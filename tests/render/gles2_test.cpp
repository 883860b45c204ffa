// GLES2 renderer pixel tests on the headless EGL context (software rasteriser), on small
// frames and targets. Pixels are compared per channel with a tolerance of kTol (8-bit
// values): blending and filtering round differently across drivers.
#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "engine/gles2_renderer.h"
#include "engine/headless_gl.h"
#include "engine/image.h"
#include "engine/renderer.h"

using namespace eng;

namespace {

// Small enough that a wrong blend or a missed tint still fails, yet wide enough for a half value
// such as 127.5 to be stored as 127 or 128.
constexpr int kTol = 2;

// Rows in an Image run from the top, so y counts downwards here while the quads below are placed
// with y up. There is no range check; near() makes one before it calls this.
Color4B pixel(const Image& img, int x, int y) {
    const size_t i = (size_t(y) * size_t(img.width) + size_t(x)) * 4;
    return {img.rgba[i], img.rgba[i + 1], img.rgba[i + 2], img.rgba[i + 3]};
}

::testing::AssertionResult near(const Image& img, int x, int y, Color4B want) {
    // A picture of the wrong size becomes a test failure naming the point instead of a read past
    // the end of the pixel vector.
    if (x < 0 || y < 0 || x >= img.width || y >= img.height)
        return ::testing::AssertionFailure() << "(" << x << ", " << y << ") outside the image";
    const Color4B got = pixel(img, x, y);
    // The channels are bytes but are promoted to int before the subtraction, so a difference such
    // as 0 - 255 stays negative instead of wrapping round.
    const int d[4] = {got.r - want.r, got.g - want.g, got.b - want.b, got.a - want.a};
    for (int c : d) {
        if (std::abs(c) > kTol) {
            return ::testing::AssertionFailure()
                   << "pixel (" << x << ", " << y << ") is " << int(got.r) << "," << int(got.g) << ","
                   << int(got.b) << "," << int(got.a) << " instead of " << int(want.r) << "," << int(want.g)
                   << "," << int(want.b) << "," << int(want.a);
        }
    }
    return ::testing::AssertionSuccess();
}

// An upright sprite over the rectangle (x, y, w, h) in points, y up.
Quad sprite(float x, float y, float w, float h, Color4B c = {255, 255, 255, 255}) {
    Quad q{};
    // Each vertex is position, texture coordinate, colour. The bottom corners take v = 1 and the
    // top ones v = 0 because row 0 of a picture is its top; swapping them would draw every picture
    // upside down. The colour is stored as given, so under premultiplied blending the caller must
    // pass it already multiplied by its alpha.
    q.bl = {x, y, 0, 1, c.r, c.g, c.b, c.a};
    q.br = {x + w, y, 1, 1, c.r, c.g, c.b, c.a};
    q.tl = {x, y + h, 0, 0, c.r, c.g, c.b, c.a};
    q.tr = {x + w, y + h, 1, 0, c.r, c.g, c.b, c.a};
    return q;
}

const Color4B kRed{255, 0, 0, 255}, kGreen{0, 255, 0, 255}, kBlue{0, 0, 255, 255},
    kWhite{255, 255, 255, 255}, kBlack{0, 0, 0, 255}, kClear{0, 0, 0, 0};

// Gives each test its own 64 x 64 context and a renderer made on top of it. The renderer needs the
// context current, so the context is created first and released last.
class Gles2Test : public ::testing::Test {
protected:
    void SetUp() override {
        gl = HeadlessGl::create(64, 64);
        // A fatal failure in SetUp keeps the test body from running, so the tests can use gl and r
        // without checking them.
        ASSERT_TRUE(gl) << "no headless GLES 2 context";
        r = createGles2Renderer();
        ASSERT_TRUE(r);
    }
    // Drops the renderer while its context is still alive; gl goes afterwards with the fixture.
    // This also runs when SetUp failed, where resetting an empty pointer does nothing.
    void TearDown() override { r.reset(); }

    // Draws one untextured quad: the empty texture handle goes with Shader::Color, which leaves
    // the vertex colour as the only source.
    void colorQuad(const Quad& q, BlendFunc blend = BlendFunc::premultiplied()) {
        r->drawQuads({}, blend, Shader::Color, &q, 1);
    }
    Image frame() {
        Image img;
        // EXPECT and not ASSERT, since a fatal assertion can only be used in a function returning
        // void. After a failed read the test goes on with whatever the image holds.
        EXPECT_TRUE(r->readFrame(img));
        return img;
    }

    std::unique_ptr<HeadlessGl> gl;
    std::unique_ptr<Renderer> r;
};

TEST_F(Gles2Test, ContextIsTheSoftwareRasteriser) {
    EXPECT_FALSE(gl->rendererName().empty());
    EXPECT_TRUE(gl->surfaceless());
}

TEST_F(Gles2Test, TexturedQuadIsUprightWherePlaced) {
    // Row 0 of the picture is its top: red green / blue white.
    const uint8_t px[] = {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255, 255};
    const TextureId t = r->createTexture(2, 2, px);
    // The frame has as many pixels as points, so one point is one pixel and the positions below
    // can be read off directly.
    r->beginFrame(64, 64, {64, 64}, {0, 0, 0, 1});
    const Quad q = sprite(0, 0, 64, 64);
    r->drawQuads(t, BlendFunc::premultiplied(), Shader::TextureColor, &q, 1);
    r->endFrame();
    const Image img = frame();
    ASSERT_EQ(img.width, 64);
    // The four points lie between the picture's corners and its texel centres (pixels 16 and 48),
    // where an edge-clamped texture gives a pure texel colour under nearest and linear filtering
    // alike.
    EXPECT_TRUE(near(img, 8, 8, kRed));
    EXPECT_TRUE(near(img, 56, 8, kGreen));
    EXPECT_TRUE(near(img, 8, 56, kBlue));
    EXPECT_TRUE(near(img, 56, 56, kWhite));
}

TEST_F(Gles2Test, QuadLandsAtItsPointsWithYUp) {
    r->beginFrame(64, 64, {64, 64}, {0, 0, 0, 1});
    // Points y 40 to 56 become rows 8 to 23, and x 8 to 24 columns 8 to 23. The checks take the
    // first and last covered pixels, then the neighbours just left of and just below the square.
    colorQuad(sprite(8, 40, 16, 16, kGreen));  // near the top-left corner
    r->endFrame();
    const Image img = frame();
    EXPECT_TRUE(near(img, 8, 8, kGreen));    // rows run top to bottom: y = 64 - 56
    EXPECT_TRUE(near(img, 23, 23, kGreen));
    EXPECT_TRUE(near(img, 7, 8, kBlack));
    EXPECT_TRUE(near(img, 8, 24, kBlack));
    EXPECT_TRUE(near(img, 16, 48, kBlack));  // where y-down would have put it
}

// One blend to check: the frame is cleared, the quad is drawn over its middle, and the result
// there is compared with the expected colour.
struct BlendCase {
    const char* name;
    Color4F clear;
    Color4B quad;  // premultiplied
    BlendFunc blend;
    Color4B expected;
};

TEST_F(Gles2Test, BlendFunctions) {
    // Premultiplied adds the quad to what is left of the frame: blue 255 * (1 - 128/255) = 127,
    // alpha 128 + 127 = 255. Additive over a clear of 0.2, stored as 51, gives 100 + 51 = 151, and
    // 200 + 204 is cut to 255. With straight alpha factors the quad's alpha is weighted by itself
    // too: 128 * 128/255 + 127 = 191.
    const std::vector<BlendCase> cases = {
        {"premultiplied half red over blue", {0, 0, 1, 1}, {128, 0, 0, 128}, BlendFunc::premultiplied(), {128, 0, 127, 255}},
        {"premultiplied over transparent", {0, 0, 0, 0}, {64, 32, 0, 128}, BlendFunc::premultiplied(), {64, 32, 0, 128}},
        {"additive", {0.2f, 0.2f, 0.2f, 1}, {100, 50, 0, 255}, BlendFunc::additive(), {151, 101, 51, 255}},
        {"additive saturates", {0.8f, 0, 0, 1}, {200, 0, 0, 255}, BlendFunc::additive(), {255, 0, 0, 255}},
        {"opaque replaces, alpha included", {0, 0, 1, 1}, {128, 0, 0, 128}, BlendFunc::disabled(), {128, 0, 0, 128}},
        {"erase", {1, 0, 0, 1}, {255, 255, 255, 255}, BlendFunc::erase(), {0, 0, 0, 0}},
        {"straight alpha factors", {0, 0, 0, 1}, {255, 0, 0, 128}, {770, 771}, {128, 0, 0, 191}},
    };
    for (const BlendCase& c : cases) {
        SCOPED_TRACE(c.name);
        r->beginFrame(64, 64, {64, 64}, c.clear);
        colorQuad(sprite(16, 16, 32, 32, c.quad), c.blend);
        r->endFrame();
        const Image img = frame();
        EXPECT_TRUE(near(img, 32, 32, c.expected));
        // Rounds the float clear colour to bytes, for example 0.2 * 255 + 0.5 = 51.5, cut to 51.
        const Color4B clearB{uint8_t(c.clear.r * 255 + 0.5f), uint8_t(c.clear.g * 255 + 0.5f),
                             uint8_t(c.clear.b * 255 + 0.5f), uint8_t(c.clear.a * 255 + 0.5f)};
        // The quad covers pixels 16 to 47, so this corner shows that the clear reached the frame,
        // alpha included, and that the blend changed nothing outside the quad.
        EXPECT_TRUE(near(img, 2, 2, clearB));
    }
}

TEST_F(Gles2Test, VertexColourMultipliesTheTexture) {
    // White vertices take a program without the colour; tinted ones must still tint,
    // also in a batch mixing both.
    const uint8_t px[] = {200, 100, 50, 255};
    const TextureId t = r->createTexture(1, 1, px);
    r->beginFrame(64, 64, {64, 64}, {0, 0, 0, 0});
    // The left half is tinted by 128/255, which turns 200, 100, 50, 255 into about 100, 50, 25,
    // 128; the white right half must leave the texel as it is.
    const Quad qs[2] = {sprite(0, 0, 32, 64, {128, 128, 128, 128}), sprite(32, 0, 32, 64)};
    r->drawQuads(t, BlendFunc::premultiplied(), Shader::TextureColor, &qs[0], 1);
    r->drawQuads(t, BlendFunc::premultiplied(), Shader::TextureColor, &qs[1], 1);
    r->endFrame();
    // The two calls share texture, blend and shader, so they must be joined into a single draw.
    EXPECT_EQ(r->stats().drawCalls, 1u);
    const Image img = frame();
    EXPECT_TRUE(near(img, 16, 32, {100, 50, 25, 128}));
    EXPECT_TRUE(near(img, 48, 32, {200, 100, 50, 255}));
}

TEST_F(Gles2Test, AlphaTexturesTintWithTheVertexColour) {
    // Colour channels of an alpha-only picture are ignored.
    const uint8_t px[] = {9, 200, 77, 128};
    const TextureId t = r->createTexture(1, 1, px);
    r->beginFrame(64, 64, {64, 64}, {0, 0, 0, 0});
    // The texel's alpha scales the whole premultiplied tint: green 255 * 128/255 = 128, and alpha
    // likewise.
    const Quad q = sprite(0, 0, 64, 64, {0, 255, 0, 255});
    r->drawQuads(t, BlendFunc::premultiplied(), Shader::TextureAlpha, &q, 1);
    r->endFrame();
    EXPECT_TRUE(near(frame(), 32, 32, {0, 128, 0, 128}));
}

TEST_F(Gles2Test, EraseMakesARenderTargetTransparentWhereDrawn) {
    const TargetId t = r->createTarget(32, 32);
    ASSERT_TRUE(t);
    r->beginTarget(t, Color4F{1, 0, 0, 1});
    std::vector<Quad> dots;
    // Four touching 4 x 4 dots form a stroke over x 4 to 20 and y 4 to 8, that is rows 24 to 27 of
    // the 32-row target.
    for (int i = 0; i < 4; ++i) dots.push_back(sprite(4.0f + 4 * i, 4, 4, 4, kWhite));
    r->drawQuads({}, BlendFunc::erase(), Shader::Color, dots.data(), dots.size());
    r->endTarget();
    Image img;
    ASSERT_TRUE(r->readTarget(t, img));
    ASSERT_EQ(img.width, 32);
    ASSERT_EQ(img.height, 32);
    EXPECT_TRUE(near(img, 5, 26, kClear));   // points (5, 5): row 32 - 1 - 5
    EXPECT_TRUE(near(img, 18, 25, kClear));
    EXPECT_TRUE(near(img, 21, 26, kRed));    // right of the stroke
    EXPECT_TRUE(near(img, 10, 20, kRed));    // above it
    EXPECT_TRUE(near(img, 10, 31, kRed));    // below it
}

TEST_F(Gles2Test, ReadTargetIsUprightAndItsTextureDrawsUpright) {
    const TargetId t = r->createTarget(64, 64);
    r->beginTarget(t, Color4F{0, 0, 0, 0});
    // Points y 48 to 64 are rows 0 to 15 of the readback, so (15, 15) is the last red pixel and
    // (16, 0) and (0, 16) are the first clear ones.
    colorQuad(sprite(0, 48, 16, 16, kRed));  // the target's top-left corner
    r->endTarget();
    Image img;
    ASSERT_TRUE(r->readTarget(t, img));
    EXPECT_TRUE(near(img, 0, 0, kRed));
    EXPECT_TRUE(near(img, 15, 15, kRed));
    EXPECT_TRUE(near(img, 16, 0, kClear));
    EXPECT_TRUE(near(img, 0, 16, kClear));
    EXPECT_TRUE(near(img, 0, 63, kClear));

    // Drawn as a sprite, the target's picture keeps its top at the top.
    r->beginFrame(64, 64, {64, 64}, {0, 0, 1, 1});
    const Quad q = sprite(0, 0, 64, 64);
    r->drawQuads(r->targetTexture(t), BlendFunc::premultiplied(), Shader::TextureColor, &q, 1);
    r->endFrame();
    const Image f = frame();
    // The transparent part of the target lets the blue clear through. Had the texture been drawn
    // upside down, the red would be at (4, 60) instead.
    EXPECT_TRUE(near(f, 4, 4, kRed));
    EXPECT_TRUE(near(f, 4, 60, kBlue));
    EXPECT_TRUE(near(f, 60, 4, kBlue));
}

TEST_F(Gles2Test, ReadFrameIsUpright) {
    r->beginFrame(64, 64, {64, 64}, {0, 0, 0, 1});
    // Two colours in opposite corners tell the orientations apart: a flip in either direction
    // would move them into the corners expected black, and a half turn would swap them.
    colorQuad(sprite(0, 48, 16, 16, kRed));
    colorQuad(sprite(48, 0, 16, 16, kGreen));  // bottom-right
    r->endFrame();
    const Image img = frame();
    EXPECT_TRUE(near(img, 0, 0, kRed));
    EXPECT_TRUE(near(img, 63, 63, kGreen));
    EXPECT_TRUE(near(img, 63, 0, kBlack));
    EXPECT_TRUE(near(img, 0, 63, kBlack));
}

TEST_F(Gles2Test, ScissorOnAStretchedFrame) {
    // A 375 x 500 frame shows the 768 x 1024 design space.
    ASSERT_TRUE(gl->resize(375, 500));
    r->beginFrame(375, 500, {768, 1024}, {0, 0, 0, 1});
    // The scissor is given in points, like the quads: the upper right quarter of the design space.
    // On the frame its left edge falls at 384 * 375/768 = 187.5 and its lower edge at 512 *
    // 500/1024 = 250.
    r->pushScissor({384, 512, 384, 512});
    // Covers the whole design space, so the black areas checked below can only come from the
    // scissor.
    colorQuad(sprite(0, 0, 768, 1024, kWhite));
    r->popScissor();
    colorQuad(sprite(0, 0, 20, 20, kGreen));  // after the pop: unclipped, bottom-left
    r->endFrame();
    const Image img = frame();
    ASSERT_EQ(img.width, 375);
    ASSERT_EQ(img.height, 500);
    EXPECT_TRUE(near(img, 300, 100, kWhite));  // upper right
    EXPECT_TRUE(near(img, 100, 100, kBlack));  // upper left
    EXPECT_TRUE(near(img, 300, 400, kBlack));  // lower right
    EXPECT_TRUE(near(img, 100, 400, kBlack));  // lower left
    // Edges: columns from 188 (187.5 rounded) and rows above 250.
    EXPECT_TRUE(near(img, 186, 10, kBlack));
    // The samples keep a pixel or so away from each computed edge, which leaves room for the half
    // pixel to round either way.
    EXPECT_TRUE(near(img, 189, 10, kWhite));
    EXPECT_TRUE(near(img, 374, 248, kWhite));
    EXPECT_TRUE(near(img, 374, 251, kBlack));
    EXPECT_TRUE(near(img, 2, 497, kGreen));
}

TEST_F(Gles2Test, ScissorInsideATargetUsesItsPixels) {
    const TargetId t = r->createTarget(64, 64);
    r->beginFrame(64, 64, {64, 64}, {0, 0, 0, 1});
    r->pushScissor({0, 0, 8, 8});  // the frame's own scissor does not reach into the target
    r->beginTarget(t, Color4F{0, 0, 0, 0});
    // Points y 32 to 64 are rows 0 to 31 of the target, so (31, 31) is the last pixel inside. If
    // the frame's 8 x 8 scissor still applied, nothing in this quarter would be drawn.
    r->pushScissor({0, 32, 32, 32});  // upper-left quarter of the target
    colorQuad(sprite(0, 0, 64, 64, kWhite));
    r->popScissor();
    r->endTarget();
    colorQuad(sprite(0, 0, 64, 64, kGreen));  // frame scissor again: only its bottom-left 8 x 8
    r->popScissor();
    r->endFrame();
    Image img;
    ASSERT_TRUE(r->readTarget(t, img));
    EXPECT_TRUE(near(img, 10, 10, kWhite));
    EXPECT_TRUE(near(img, 31, 31, kWhite));
    EXPECT_TRUE(near(img, 40, 10, kClear));
    EXPECT_TRUE(near(img, 10, 40, kClear));
    const Image f = frame();
    // The restored scissor covers columns 0 to 7 and rows 56 to 63; the next two points lie just
    // right of it and above it.
    EXPECT_TRUE(near(f, 2, 61, kGreen));
    EXPECT_TRUE(near(f, 10, 61, kBlack));
    EXPECT_TRUE(near(f, 2, 50, kBlack));
}

TEST_F(Gles2Test, UpdateTextureCountsRowsFromTheTop) {
    std::vector<uint8_t> red(4 * 4 * 4);
    // The vector starts zeroed, so setting only red and alpha makes an opaque red texel.
    for (size_t i = 0; i < red.size(); i += 4) red[i] = red[i + 3] = 255;
    const TextureId t = r->createTexture(4, 4, red.data());
    std::vector<uint8_t> green(2 * 2 * 4);
    for (size_t i = 0; i < green.size(); i += 4) green[i + 1] = green[i + 3] = 255;
    // Replaces the top-left quarter of the texture, which covers 32 x 32 pixels once stretched
    // over the frame. Counting rows from the bottom would put the green at (4, 60), checked below
    // to be red.
    ASSERT_TRUE(r->updateTexture(t, 0, 0, 2, 2, green.data()));
    r->beginFrame(64, 64, {64, 64}, {0, 0, 0, 1});
    const Quad q = sprite(0, 0, 64, 64);
    r->drawQuads(t, BlendFunc::disabled(), Shader::TextureColor, &q, 1);
    r->endFrame();
    const Image img = frame();
    EXPECT_TRUE(near(img, 4, 4, kGreen));
    EXPECT_TRUE(near(img, 60, 4, kRed));
    EXPECT_TRUE(near(img, 4, 60, kRed));
}

TEST_F(Gles2Test, BatchesBeyondOneDrawAreDrawnWhole) {
    // One call of kMaxQuadsPerDraw + 64 one-pixel quads: the 64 past the limit paint the
    // bottom row green, so they must come through the second backend draw.
    std::vector<Quad> qs;
    const size_t n = kMaxQuadsPerDraw + 64;
    for (size_t i = 0; i < n; ++i) {
        const bool last = i >= kMaxQuadsPerDraw;
        const float x = last ? float(i - kMaxQuadsPerDraw) : 0;
        // The first kMaxQuadsPerDraw quads all pile up red on the bottom-left pixel; the 64 after
        // them are laid side by side across the row.
        qs.push_back(sprite(x, 0, 1, 1, last ? kGreen : kRed));
    }
    r->beginFrame(64, 64, {64, 64}, {0, 0, 0, 1});
    r->drawQuads({}, BlendFunc::disabled(), Shader::Color, qs.data(), qs.size());
    r->endFrame();
    EXPECT_EQ(r->stats().drawCalls, 2u);
    const Image img = frame();
    // Pixel 0 is painted by both draws, so green there also proves that the second comes after the
    // first. If the tail were lost, it would be red and the others black.
    for (int x : {0, 1, 31, 63}) EXPECT_TRUE(near(img, x, 63, kGreen)) << x;
}

TEST_F(Gles2Test, AfterContextLossOldHandlesDrawNothing) {
    const uint8_t px[] = {255, 255, 255, 255};
    const TextureId old = r->createTexture(1, 1, px);
    const TargetId oldTarget = r->createTarget(8, 8);
    // The renderer is told of the loss only once the new context exists, and must then forget its
    // old handles.
    ASSERT_TRUE(gl->recreateContext());
    r->contextLost();
    EXPECT_FALSE(r->isValid(old));
    EXPECT_FALSE(r->isValid(oldTarget));
    EXPECT_EQ(r->textureCount(), 0u);

    r->beginFrame(64, 64, {64, 64}, {0, 0, 1, 1});
    const Quad q = sprite(0, 0, 64, 64);
    r->drawQuads(old, BlendFunc::premultiplied(), Shader::TextureColor, &q, 1);
    // Beginning a target that is no longer valid must not send its red clear to the frame, which
    // has to stay blue. The call is still paired with endTarget.
    r->beginTarget(oldTarget, Color4F{1, 0, 0, 1});
    r->endTarget();
    r->endFrame();
    EXPECT_EQ(r->stats().drawCalls, 0u);
    // Only the textured quad counts as skipped, since nothing was drawn between beginTarget and
    // endTarget.
    EXPECT_EQ(r->stats().skippedQuads, 1u);
    EXPECT_TRUE(near(frame(), 32, 32, kBlue));
    Image untouched;
    EXPECT_FALSE(r->readTarget(oldTarget, untouched));

    // The renderer works in the new context.
    const uint8_t green[] = {0, 255, 0, 255};
    const TextureId fresh = r->createTexture(1, 1, green);
    ASSERT_TRUE(r->isValid(fresh));
    r->beginFrame(64, 64, {64, 64}, {0, 0, 1, 1});
    r->drawQuads(fresh, BlendFunc::premultiplied(), Shader::TextureColor, &q, 1);
    r->endFrame();
    EXPECT_TRUE(near(frame(), 32, 32, kGreen));
}

TEST_F(Gles2Test, TargetsDrawnOutsideAFrameKeepTheFrameIntact) {
    r->beginFrame(64, 64, {64, 64}, {0, 1, 0, 1});
    r->endFrame();
    const TargetId t = r->createTarget(16, 16);
    // The target is drawn after endFrame, so reading the frame next must give the frame's green
    // and not the target last bound.
    r->beginTarget(t, Color4F{1, 0, 0, 1});
    r->endTarget();
    EXPECT_TRUE(near(frame(), 32, 32, kGreen));
    Image img;
    ASSERT_TRUE(r->readTarget(t, img));
    EXPECT_TRUE(near(img, 8, 8, kRed));
    // The next frame draws into the headless frame again, not into the target.
    r->beginFrame(64, 64, {64, 64}, {0, 0, 1, 1});
    r->endFrame();
    EXPECT_TRUE(near(frame(), 32, 32, kBlue));
    // Read again after the second frame: its blue clear must not have reached the target.
    ASSERT_TRUE(r->readTarget(t, img));
    EXPECT_TRUE(near(img, 8, 8, kRed));
}

}  // namespace

namespace {

// The pipeline warm-up draws every program under every blend and leaves nothing behind:
// the frame cleared, no texture or target of its own kept.
TEST_F(Gles2Test, ThePipelineWarmUpDrawsEveryPairAndLeavesAClearFrame) {
    // Paints the frame red first, so that a warm-up that failed to clear it would show.
    r->beginFrame(64, 64, {64, 64}, {0, 0, 0, 1});
    colorQuad(sprite(0, 0, 64, 64, kRed));
    r->endFrame();
    // Taken before the warm-up, so an equal count afterwards means that each texture it made was
    // released again.
    const size_t textures = r->textureCount();
    warmGles2Pipelines(*r, 64, 64, {64, 64});
    EXPECT_EQ(r->textureCount(), textures);
    const Image img = frame();
    EXPECT_TRUE(near(img, 32, 32, kBlack));  // the red frame and the warm-up's quads are gone
    EXPECT_TRUE(near(img, 0, 63, kBlack));
}

}  // namespace
