// Renderer front end on the null renderer and on a recording backend: batching rules,
// statistics, handle generations (destroy, context loss), target and scissor stacks and
// the conversion of scissor points to pixels.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/image.h"
#include "engine/log.h"
#include "engine/renderer.h"

using namespace eng;

namespace {

// One zeroed 16 x 16 RGBA image of 1024 bytes. It is the source for full uploads and for partial
// updates alike, so no update in these tests may ask for more than 16 x 16 pixels.
const uint8_t kPixels[16 * 16 * 4] = {};

// Builds an opaque white square with its lower-left corner at (x, y). The second texture
// coordinate runs against y: the bottom corners have 1 and the top corners 0.
Quad quadAt(float x, float y, float s = 10) {
    Quad q{};
    q.bl = {x, y, 0, 1, 255, 255, 255, 255};
    q.br = {x + s, y, 1, 1, 255, 255, 255, 255};
    q.tl = {x, y + s, 0, 0, 255, 255, 255, 255};
    q.tr = {x + s, y + s, 1, 0, 255, 255, 255, 255};
    return q;
}

// Records the backend calls the front end makes.
class RecordingRenderer final : public Renderer {
public:
    // Copied out of a DrawCmd so that a test can look at it after endFrame. n is the number of
    // quads in that one command.
    struct Draw {
        uint32_t texSlot;
        BlendFunc blend;
        Shader shader;
        size_t n;
    };
    // A rectangle in pixels, as the backend receives it. Width and height of -1 stand for
    // scissoring switched off, whereas 0 is a real, empty area.
    struct Scissor {
        int x, y, w, h;
        bool operator==(const Scissor& o) const { return x == o.x && y == o.y && w == o.w && h == o.h; }
    };
    std::vector<Draw> draws;
    std::vector<Scissor> scissors;
    // Several overrides append here, so the order between binds, draws, updates and destroys can
    // be compared. Creation and scissor calls leave no entry.
    std::vector<std::string> events;  // "bind:<slot>", "draw", "update", "begin", "end"

protected:
    // Creation succeeds for any arguments, so a null handle from this renderer can only come from
    // the front end's own checks.
    bool backendCreateTexture(uint32_t, int, int, const uint8_t*) override { return true; }
    void backendUpdateTexture(uint32_t, int, int, int, int, const uint8_t*) override { events.push_back("update"); }
    void backendDestroyTexture(uint32_t) override { events.push_back("destroy"); }
    bool backendCreateTarget(uint32_t, uint32_t, int, int) override { return true; }
    void backendDestroyTarget(uint32_t) override {}
    bool backendReadTarget(uint32_t, int, int, uint8_t*) override { return true; }
    bool backendReadFrame(int, int, uint8_t*) override { return true; }
    void backendBegin() override { events.push_back("begin"); }
    void backendEnd() override { events.push_back("end"); }
    void backendBindTarget(uint32_t slot, Size, int, int, std::optional<Color4F>) override {
        // The frame has a marker value in place of a slot, so it is told apart before the number
        // is turned into text.
        events.push_back(slot == kFrameSlot ? "bind:frame" : "bind:" + std::to_string(slot));
    }
    void backendScissor(int x, int y, int w, int h) override { scissors.push_back({x, y, w, h}); }
    // One call may carry several commands that index into one shared quad array. Each command
    // becomes its own entry, so draws.size() counts commands, not calls, and can be compared with
    // the drawCalls statistic.
    void backendDraw(const DrawCmd* cmds, size_t n, const Quad*, size_t quadCount) override {
        for (size_t i = 0; i < n; ++i) {
            // A command's range must end inside the quads handed over. The sum is made in size_t
            // so that it does not wrap in a narrower type.
            EXPECT_LE(size_t(cmds[i].first) + cmds[i].count, quadCount);
            draws.push_back({cmds[i].textureSlot, cmds[i].blend, cmds[i].shader, cmds[i].count});
            events.push_back("draw");
        }
    }
    void backendContextLost() override {}
};

// Each test gets a new null renderer with two live 16 x 16 textures, so the counts start at 2
// textures and 2048 bytes.
class NullRendererTest : public ::testing::Test {
protected:
    void SetUp() override {
        r = createNullRenderer();
        a = r->createTexture(16, 16, kPixels);
        b = r->createTexture(16, 16, kPixels);
        // A fatal failure in SetUp keeps the test body from running, so no test starts with null
        // handles.
        ASSERT_TRUE(a && b);
    }
    // Sends exactly one quad per call. The quads statistic therefore equals the number of calls
    // that landed, and fewer draws than calls means that the front end merged them.
    void draw(TextureId t, BlendFunc blend = BlendFunc::premultiplied(), Shader s = Shader::TextureColor) {
        const Quad q = quadAt(0, 0);
        r->drawQuads(t, blend, s, &q, 1);
    }
    std::unique_ptr<Renderer> r;
    TextureId a, b;
};

// --- batching ---------------------------------------------------------------------------

struct Op {
    char tex;  // 'a', 'b', or '-' for none
    BlendFunc blend;
    Shader shader;
    int count;  // quads in one drawQuads call
};

// The expected statistics of one frame that runs ops in order. binds counts changes of the bound
// texture, which can be fewer than the draws.
struct BatchCase {
    const char* name;
    std::vector<Op> ops;
    uint32_t draws, binds, quads;
};

// All cases share one renderer. That works because both the statistics and the remembered texture
// binding start afresh with each frame.
TEST_F(NullRendererTest, BatchingRules) {
    const BlendFunc pm = BlendFunc::premultiplied(), add = BlendFunc::additive();
    const Shader tc = Shader::TextureColor, ta = Shader::TextureAlpha, col = Shader::Color;
    std::vector<Op> alternating, sameTex;
    // Even rounds take a and odd ones b, so no two neighbours share a texture and none of the ten
    // calls can merge.
    for (int i = 0; i < 10; ++i) alternating.push_back({i % 2 ? 'b' : 'a', pm, tc, 1});
    for (int i = 0; i < 100; ++i) sameTex.push_back({'a', pm, tc, 1});
    // A batch ends when the blend, the shader or the texture in use changes. In the blend case the
    // runs of 3, 2 and 1 quads make 3 draws, but the texture stays bound, so there is 1 bind. In
    // "A A B B A" the last quad may not join the first two, since it would then be drawn beneath
    // the b quads: 3 draws and 3 binds. Colour quads use no texture, so their three calls merge
    // with 0 binds.
    const std::vector<BatchCase> cases = {
        {"one texture, 100 calls", sameTex, 1, 1, 100},
        {"alternating textures", alternating, 10, 10, 10},
        {"blend change splits", {{'a', pm, tc, 3}, {'a', add, tc, 2}, {'a', pm, tc, 1}}, 3, 1, 6},
        {"shader change splits", {{'a', pm, tc, 1}, {'a', pm, ta, 1}}, 2, 1, 2},
        {"colour quads ignore the texture", {{'a', pm, col, 1}, {'b', pm, col, 1}, {'-', pm, col, 1}}, 1, 0, 3},
        {"colour between textured keeps the binding", {{'a', pm, tc, 1}, {'-', pm, col, 1}, {'a', pm, tc, 1}}, 3, 1, 3},
        {"A A B B A", {{'a', pm, tc, 2}, {'b', pm, tc, 2}, {'a', pm, tc, 1}}, 3, 3, 5},
        {"a batch above the draw limit is cut", {{'a', pm, tc, int(kMaxQuadsPerDraw) + 5}}, 2, 1, uint32_t(kMaxQuadsPerDraw) + 5},
    };
    for (const BatchCase& c : cases) {
        SCOPED_TRACE(c.name);
        r->beginFrame(768, 1024, {768, 1024});
        for (const Op& op : c.ops) {
            // The '-' falls through to the null handle, which is a valid argument as long as the
            // shader samples no texture.
            const TextureId t = op.tex == 'a' ? a : op.tex == 'b' ? b : TextureId{};
            std::vector<Quad> qs(size_t(op.count), quadAt(1, 1));
            // All quads of an op go in with one call. The limit case thus hands over
            // kMaxQuadsPerDraw + 5 at once, and the front end has to cut it itself.
            r->drawQuads(t, op.blend, op.shader, qs.data(), qs.size());
        }
        r->endFrame();
        // stats() changes when a frame ends. Read before endFrame, it would still show the case
        // before.
        const RenderStats s = r->stats();
        EXPECT_EQ(s.drawCalls, c.draws);
        EXPECT_EQ(s.textureBinds, c.binds);
        EXPECT_EQ(s.quads, c.quads);
        EXPECT_EQ(s.skippedQuads, 0u);
    }
}

// Five equal quads that would otherwise merge into one draw. Each push, pop, beginTarget and
// endTarget between them must send what is queued first, or a quad would land under the wrong
// scissor or in the wrong target. The texture binding survives these changes, hence the single
// bind.
TEST_F(NullRendererTest, ScissorAndTargetChangesEndABatch) {
    const TargetId t = r->createTarget(64, 64);
    r->beginFrame(768, 1024, {768, 1024});
    draw(a);
    r->pushScissor({0, 0, 100, 100});
    draw(a);
    r->popScissor();
    draw(a);
    r->beginTarget(t, Color4F{0, 0, 0, 0});
    draw(a);
    r->endTarget();
    draw(a);
    r->endFrame();
    const RenderStats s = r->stats();
    EXPECT_EQ(s.drawCalls, 5u);
    EXPECT_EQ(s.textureBinds, 1u);
    EXPECT_EQ(s.targetSwitches, 3u);  // frame, target, frame again
}

// current() counts the frame being built and stats() holds the last finished one. endFrame moves
// the numbers from the first to the second and sets the first back to zero.
TEST_F(NullRendererTest, StatsArePerFrame) {
    r->beginFrame(768, 1024, {768, 1024});
    draw(a);
    draw(b);
    EXPECT_EQ(r->current().quads, 2u);
    EXPECT_EQ(r->stats().quads, 0u);
    r->endFrame();
    EXPECT_EQ(r->stats().quads, 2u);
    EXPECT_EQ(r->stats().drawCalls, 2u);
    EXPECT_EQ(r->current().quads, 0u);
    // The next frame binds its first texture again, even the one bound last.
    r->beginFrame(768, 1024, {768, 1024});
    draw(b);
    r->endFrame();
    EXPECT_EQ(r->stats().textureBinds, 1u);
    EXPECT_EQ(r->stats().drawCalls, 1u);
    // Without the reset, the numbers of the last finished frame would stay readable until another
    // frame ends.
    r->resetStats();
    EXPECT_EQ(r->stats().quads, 0u);
}

// 500 one-quad calls share target, texture, blend and scissor, so they form one batch. The
// expected count holds only while kMaxQuadsPerDraw is at least 500; a lower limit would cut the
// stroke into more draws.
TEST_F(NullRendererTest, EraserStrokeIntoATargetIsOneDraw) {
    const TargetId t = r->createTarget(768, 1024);
    r->beginFrame(768, 1024, {768, 1024});
    r->beginTarget(t, std::nullopt);
    for (int i = 0; i < 500; ++i) {
        const Quad q = quadAt(float(i), float(i), 12);
        r->drawQuads(a, BlendFunc::erase(), Shader::TextureColor, &q, 1);
    }
    r->endTarget();
    r->endFrame();
    EXPECT_EQ(r->stats().drawCalls, 1u);
    EXPECT_EQ(r->stats().quads, 500u);
}

// --- handles ------------------------------------------------------------------------------

TEST_F(NullRendererTest, DestroyedHandlesStayStaleWhenTheSlotIsReused) {
    EXPECT_EQ(r->textureCount(), 2u);
    // Textures count at four bytes a pixel: 2 x 16 x 16 x 4 = 2048 now, and 1024 once a is
    // destroyed.
    EXPECT_EQ(r->textureBytes(), 2u * 16 * 16 * 4);
    r->destroyTexture(a);
    EXPECT_FALSE(r->isValid(a));
    EXPECT_TRUE(r->isValid(b));
    EXPECT_EQ(r->textureCount(), 1u);
    EXPECT_EQ(r->textureBytes(), 16u * 16 * 4);
    // A stale handle reports the size 0, not the size of a texture that has since taken its slot.
    EXPECT_EQ(r->textureWidth(a), 0);

    // Many create/destroy rounds: no new handle ever equals the destroyed one.
    for (int i = 0; i < 300; ++i) {
        // Each round gives its slot back, so slots come round again and the slot alone cannot tell
        // a new handle from an old one. The generation in the handle has to differ.
        const TextureId t = r->createTexture(8, 4, nullptr);
        ASSERT_TRUE(t);
        ASSERT_NE(t, a);
        EXPECT_EQ(r->textureWidth(t), 8);
        EXPECT_EQ(r->textureHeight(t), 4);
        r->destroyTexture(t);
        ASSERT_FALSE(r->isValid(t));
    }
    EXPECT_FALSE(r->isValid(a));
    r->destroyTexture(a);  // a second destroy is ignored
    EXPECT_EQ(r->textureCount(), 1u);
    // The arguments would fit the old texture. The update is refused because the handle is stale,
    // so it cannot write into another texture in the same slot.
    EXPECT_FALSE(r->updateTexture(a, 0, 0, 1, 1, kPixels));
}

TEST_F(NullRendererTest, ContextLossMakesEveryHandleStale) {
    const TargetId t = r->createTarget(32, 32);
    const TextureId tt = r->targetTexture(t);
    ASSERT_TRUE(r->isValid(tt));
    // A target's texture is counted like an ordinary one: a, b and tt make 3.
    EXPECT_EQ(r->textureCount(), 3u);
    // One call ends textures, targets and the textures inside targets, and takes their bytes out
    // of the count, with no destroy call for each handle.
    r->contextLost();
    for (TextureId id : {a, b, tt}) EXPECT_FALSE(r->isValid(id));
    EXPECT_FALSE(r->isValid(t));
    EXPECT_EQ(r->textureCount(), 0u);
    EXPECT_EQ(r->textureBytes(), 0u);

    // New textures may take the slots of the lost ones, so generations have to outlive the loss.
    // If they started again, fresh could equal a, and a handle kept from before the loss would
    // silently show the wrong image.
    const TextureId fresh = r->createTexture(16, 16, kPixels);
    EXPECT_TRUE(r->isValid(fresh));
    EXPECT_NE(fresh, a);
    EXPECT_NE(fresh, b);
    EXPECT_NE(fresh, tt);
    EXPECT_FALSE(r->isValid(a));

    r->beginFrame(768, 1024, {768, 1024});
    // A stale handle costs just its own quad: this one goes to skippedQuads and the next still
    // lands, giving 1 drawn and 1 skipped.
    draw(a);
    draw(fresh);
    r->endFrame();
    EXPECT_EQ(r->stats().drawCalls, 1u);
    EXPECT_EQ(r->stats().quads, 1u);
    EXPECT_EQ(r->stats().skippedQuads, 1u);
}

TEST_F(NullRendererTest, RefusedSizes) {
    LogCapture log;
    // Zero on either side, a negative side and one pixel above the limit. The limit itself is
    // still allowed, as the last check of the test shows.
    for (auto [w, h] : std::vector<std::pair<int, int>>{{0, 1}, {1, 0}, {-5, 5}, {kMaxTextureSide + 1, 1}}) {
        EXPECT_FALSE(r->createTexture(w, h, nullptr)) << w << " x " << h;
        EXPECT_FALSE(r->createTarget(w, h)) << w << " x " << h;
    }
    EXPECT_TRUE(log.contains("refused texture"));
    // A refused request leaves nothing behind, neither a texture nor a target's texture: only a
    // and b are counted.
    EXPECT_EQ(r->textureCount(), 2u);
    EXPECT_TRUE(r->createTexture(kMaxTextureSide, 1, nullptr));
}

// The far edge decides: 15 + 1 = 16 just fits a texture 16 wide, while 15 + 2 = 17 does not.
// Negative offsets, empty areas and null pixels are refused as well, and the caller learns it from
// the false result.
TEST_F(NullRendererTest, UpdateMustStayInsideTheTexture) {
    LogCapture log;
    EXPECT_TRUE(r->updateTexture(a, 0, 0, 16, 16, kPixels));
    EXPECT_TRUE(r->updateTexture(a, 15, 15, 1, 1, kPixels));
    EXPECT_FALSE(r->updateTexture(a, 15, 15, 2, 1, kPixels));
    EXPECT_FALSE(r->updateTexture(a, -1, 0, 1, 1, kPixels));
    EXPECT_FALSE(r->updateTexture(a, 0, 0, 0, 1, kPixels));
    EXPECT_FALSE(r->updateTexture(a, 0, 0, 1, 1, nullptr));
}

TEST_F(NullRendererTest, TargetsOwnTheirTexture) {
    const TargetId t = r->createTarget(20, 10);
    const TextureId tt = r->targetTexture(t);
    EXPECT_EQ(r->textureWidth(tt), 20);
    EXPECT_EQ(r->textureHeight(tt), 10);
    // The two fixture textures give 2048 bytes and the target adds 20 x 10 x 4 = 800, so 2848 in
    // all.
    EXPECT_EQ(r->textureBytes(), 2u * 16 * 16 * 4 + 20 * 10 * 4);
    {
        LogCapture log;
        // The handle from targetTexture is for drawing with, not for destroying. A direct destroy
        // is logged and ignored, since the target would otherwise be left without the texture it
        // renders into.
        r->destroyTexture(tt);
        EXPECT_TRUE(r->isValid(tt));
        EXPECT_TRUE(log.contains("destroyed with its target"));
    }
    r->destroyTarget(t);
    EXPECT_FALSE(r->isValid(t));
    EXPECT_FALSE(r->isValid(tt));
    // A stale target yields the null texture handle, so the result can be tested like that of a
    // failed creation.
    EXPECT_FALSE(r->targetTexture(t));
    EXPECT_EQ(r->textureCount(), 2u);
}

// The null renderer keeps no pixels, but a read still sizes and fills the image: 7 x 3 x 4 = 84
// zero bytes for the target.
TEST_F(NullRendererTest, ReadsGiveTransparentBlackOfTheRightSize) {
    const TargetId t = r->createTarget(7, 3);
    Image img;
    // Before the first frame there is no size to read. Afterwards the image has the frame's pixel
    // size, 375 x 500, not the 768 x 1024 points it was drawn in.
    EXPECT_FALSE(r->readFrame(img)) << "no frame yet";
    ASSERT_TRUE(r->readTarget(t, img));
    EXPECT_EQ(img.width, 7);
    EXPECT_EQ(img.height, 3);
    EXPECT_TRUE(img.premultiplied);
    EXPECT_EQ(img.rgba, std::vector<uint8_t>(7 * 3 * 4, 0));
    r->beginFrame(375, 500, {768, 1024});
    r->endFrame();
    ASSERT_TRUE(r->readFrame(img));
    EXPECT_EQ(img.width, 375);
    EXPECT_EQ(img.height, 500);
    EXPECT_EQ(img.rgba.size(), 375u * 500 * 4);
    r->destroyTarget(t);
    // A new image is used so that a failed read can be seen to leave it empty; img still holds the
    // frame read before.
    Image untouched;
    EXPECT_FALSE(r->readTarget(t, untouched));
    EXPECT_TRUE(untouched.empty());
}

// Four quads are sent and three are skipped, each for a different reason. skippedQuads must count
// them all, and none of them may stop the last one from landing in the frame.
TEST_F(NullRendererTest, DrawsThatCannotLandAreSkipped) {
    LogCapture log;
    const TargetId t = r->createTarget(16, 16);
    draw(a);  // no frame open
    r->beginFrame(768, 1024, {768, 1024});
    r->beginTarget(t, std::nullopt);
    // Sampling the texture that is being rendered into has no defined result in OpenGL, so the
    // front end drops the quad before it reaches a backend.
    draw(r->targetTexture(t));  // a target sampling itself
    r->endTarget();
    const TargetId dead = r->createTarget(16, 16);
    r->destroyTarget(dead);
    // A stale target still opens a level of its own. The endTarget below can then close that
    // level, and the calls stay balanced for the caller.
    r->beginTarget(dead, std::nullopt);
    draw(a);  // into a stale target: dropped, not drawn into the frame
    r->endTarget();
    draw(a);  // the frame draws again
    r->endFrame();
    const RenderStats s = r->stats();
    EXPECT_EQ(s.drawCalls, 1u);
    EXPECT_EQ(s.quads, 1u);
    EXPECT_EQ(s.skippedQuads, 3u);
    EXPECT_TRUE(log.contains("stale render target"));
}

TEST_F(NullRendererTest, UnbalancedCallsAreHarmless) {
    LogCapture log;
    // With nothing open, each of these must return without popping an empty stack.
    r->endTarget();
    r->popScissor();
    r->endFrame();
    const TargetId t = r->createTarget(8, 8);
    r->beginFrame(768, 1024, {768, 1024});
    r->beginTarget(t, std::nullopt);
    r->pushScissor({0, 0, 4, 4});
    draw(a);
    // The quad queued for the target is sent before the target is closed, so it still counts as a
    // draw.
    r->endFrame();  // closes the target
    EXPECT_FALSE(r->inFrame());
    EXPECT_EQ(r->stats().drawCalls, 1u);
    EXPECT_TRUE(log.contains("left open"));
    // A following frame starts clean.
    r->beginFrame(768, 1024, {768, 1024});
    draw(a);
    r->endFrame();
    EXPECT_EQ(r->stats().drawCalls, 1u);
    // The only switch is the bind of the frame itself. The target and the scissor left open before
    // are not carried over.
    EXPECT_EQ(r->stats().targetSwitches, 1u);
}

// --- blend functions ----------------------------------------------------------------------

TEST(BlendFunc, ValidFactors) {
    // Accepted are 0, 1 and the unbroken run from 768 to 776. The refused list holds the values
    // next to those borders: -1, 2, 767 and 777.
    for (int f : {0, 1, 768, 769, 770, 771, 772, 773, 774, 775, 776}) EXPECT_TRUE(isValidBlendFactor(f)) << f;
    for (int f : {-1, 2, 767, 777, 0x8001, 65535}) EXPECT_FALSE(isValidBlendFactor(f)) << f;
    // 776 passes as the source and fails as the destination, so a pair needs more than a check of
    // each factor alone.
    EXPECT_TRUE(isValidBlendFunc({776, 771}));
    EXPECT_FALSE(isValidBlendFunc({1, 776}));  // saturate is a source factor only
    EXPECT_FALSE(isValidBlendFunc({2, 771}));
}

// --- recording backend: what the backend is asked to do ------------------------------------

TEST(RendererBackendCalls, InvalidBlendDrawsAsPremultiplied) {
    RecordingRenderer r;
    const TextureId t = r.createTexture(4, 4, nullptr);
    r.beginFrame(768, 1024, {768, 1024});
    const Quad q = quadAt(0, 0);
    // Neither 3 nor 5 is a valid factor, so the pair is replaced before batches are compared. This
    // quad then has the same state as the next one, and both go out as one draw of 2.
    r.drawQuads(t, BlendFunc{3, 5}, Shader::TextureColor, &q, 1);
    r.drawQuads(t, BlendFunc::premultiplied(), Shader::TextureColor, &q, 1);
    r.endFrame();
    ASSERT_EQ(r.draws.size(), 1u);
    EXPECT_EQ(r.draws[0].blend, BlendFunc::premultiplied());
    EXPECT_EQ(r.draws[0].n, 2u);
}

TEST(RendererBackendCalls, LongBatchesAreCutAtTheDrawLimit) {
    RecordingRenderer r;
    const TextureId t = r.createTexture(4, 4, nullptr);
    std::vector<Quad> qs(kMaxQuadsPerDraw * 2 + 10, quadAt(0, 0));
    r.beginFrame(768, 1024, {768, 1024});
    r.drawQuads(t, BlendFunc::premultiplied(), Shader::TextureColor, qs.data(), 100);
    // The second call continues the batch that the first began with 100 quads. Cuts fall where a
    // batch is full, not where a call ends, which gives the limit, the limit again and the
    // remaining 10.
    r.drawQuads(t, BlendFunc::premultiplied(), Shader::TextureColor, qs.data() + 100, qs.size() - 100);
    r.endFrame();
    ASSERT_EQ(r.draws.size(), 3u);
    EXPECT_EQ(r.draws[0].n, kMaxQuadsPerDraw);
    EXPECT_EQ(r.draws[1].n, kMaxQuadsPerDraw);
    EXPECT_EQ(r.draws[2].n, 10u);
    EXPECT_EQ(r.stats().drawCalls, 3u);
    EXPECT_EQ(r.stats().textureBinds, 1u);
}

TEST(RendererBackendCalls, QueuedQuadsAreDrawnBeforeTheirTextureChanges) {
    RecordingRenderer r;
    const TextureId t = r.createTexture(4, 4, nullptr);
    const uint8_t px[4] = {1, 2, 3, 4};
    r.beginFrame(768, 1024, {768, 1024});
    const Quad q = quadAt(0, 0);
    r.drawQuads(t, BlendFunc::premultiplied(), Shader::TextureColor, &q, 1);
    // The first quad is still queued here. It has to go out before the pixels change, or it would
    // show the new ones; destroyTexture must likewise send the second quad while the texture
    // exists. Hence a draw stands before both "update" and "destroy".
    r.updateTexture(t, 0, 0, 1, 1, px);
    r.drawQuads(t, BlendFunc::premultiplied(), Shader::TextureColor, &q, 1);
    r.destroyTexture(t);
    r.endFrame();
    EXPECT_EQ(r.events, (std::vector<std::string>{"begin", "bind:frame", "draw", "update", "draw",
                                                   "destroy", "end"}));
}

// pushes are given outermost first, in points of a 768 x 1024 design. expected is the last
// rectangle the backend received, in pixels of the pixelW x pixelH frame.
struct ScissorCase {
    const char* name;
    int pixelW, pixelH;
    std::vector<Rect> pushes;
    RecordingRenderer::Scissor expected;
};

TEST(RendererBackendCalls, ScissorPointsBecomePixelsOfTheFrame) {
    // Edges are scaled and rounded, and the size is the difference between them. At 375 x 500 the
    // left edge 384 becomes 384 x 375 / 768 = 187.5, rounded to 188, and the right edge 768
    // becomes 375, so the width is 187. The left half ends at the same 188, so neighbours neither
    // overlap nor leave a gap. Nested rectangles keep the larger lower edge and the smaller upper
    // one: x from 200 to 400 and y from 300 to 400 give 200 x 100. A negative difference becomes
    // 0, not "off".
    const std::vector<ScissorCase> cases = {
        {"design size", 768, 1024, {{10, 20, 30, 40}}, {10, 20, 30, 40}},
        {"upper-right quarter at 375 x 500", 375, 500, {{384, 512, 384, 512}}, {188, 250, 187, 250}},
        {"x and y ratios apart at 1536 x 1024", 1536, 1024, {{100, 100, 50, 50}}, {200, 100, 100, 50}},
        {"nested rectangles intersect", 768, 1024, {{0, 0, 400, 400}, {200, 300, 400, 400}}, {200, 300, 200, 100}},
        {"disjoint nesting is empty", 768, 1024, {{0, 0, 10, 10}, {50, 50, 10, 10}}, {50, 50, 0, 0}},
        {"clamped to the frame", 768, 1024, {{-50, -50, 2000, 2000}}, {0, 0, 768, 1024}},
        {"negative size is empty", 768, 1024, {{10, 10, -5, 5}}, {10, 10, 0, 5}},
    };
    for (const ScissorCase& c : cases) {
        SCOPED_TRACE(c.name);
        RecordingRenderer r;
        r.beginFrame(c.pixelW, c.pixelH, {768, 1024});
        for (const Rect& p : c.pushes) r.pushScissor(p);
        ASSERT_FALSE(r.scissors.empty());
        // Each push sends the intersection of the whole stack, so the last entry covers all pushes
        // of the case.
        EXPECT_EQ(r.scissors.back(), c.expected)
            << r.scissors.back().x << "," << r.scissors.back().y << " " << r.scissors.back().w << "x"
            << r.scissors.back().h;
        r.endFrame();
    }
}

// Inside a target one point is one pixel, so its rectangle arrives unscaled although the frame
// around it scales by 375 / 768. The frame's scissor is put aside meanwhile and sent again when
// the target closes.
TEST(RendererBackendCalls, ATargetHasItsOwnScissorStack) {
    RecordingRenderer r;
    const TargetId t = r.createTarget(100, 50);
    r.beginFrame(375, 500, {768, 1024});
    r.pushScissor({0, 0, 384, 512});  // lower-left quarter of the frame
    // Forgets the push just made. beginTarget adds no entry of its own, so the record starts with
    // the push inside the target.
    r.scissors.clear();
    r.beginTarget(t, std::nullopt);
    r.pushScissor({10, 5, 20, 10});  // target pixels, not intersected with the frame's
    r.popScissor();
    r.endTarget();
    r.popScissor();
    r.endFrame();
    const std::vector<RecordingRenderer::Scissor> expected = {
        {10, 5, 20, 10},   // inside the target: points = pixels
        {0, 0, -1, -1},    // popped: off within the target
        {0, 0, 188, 250},  // back in the frame: its scissor again
        {0, 0, -1, -1},    // popped in the frame
    };
    EXPECT_EQ(r.scissors, expected);
}

// The eraser's blend gives the same pixels whatever the texture holds: its quads write
// transparent black without blending or texture, and a stale texture does not drop them.
// Other blends that ignore the source only leave the texture out.
TEST(RendererBackendCalls, ABlendThatIgnoresTheSourceSamplesNoTexture) {
    RecordingRenderer r;
    const TextureId tex = r.createTexture(16, 16, kPixels);
    const TextureId stale = r.createTexture(16, 16, kPixels);
    r.destroyTexture(stale);
    std::vector<std::vector<Quad>> quads;
    // Copies the vertices of each draw, so that quads[i] belongs to r.draws[i] when both are
    // checked after the frame.
    r.setDrawTap([&](const DrawTrace& d) { quads.emplace_back(d.quads, d.quads + d.count); });
    const Quad q = quadAt(0, 0);
    r.beginFrame(64, 64, {64, 64});
    r.drawQuads(tex, BlendFunc::erase(), Shader::TextureColor, &q, 1);
    // With a blend that needs the source this quad would be skipped for its stale texture. Erasing
    // reads nothing from it, so the quad joins the batch before it.
    r.drawQuads(stale, BlendFunc::erase(), Shader::TextureColor, &q, 1);
    // The source factor 0 removes the source and the other factor reads only the destination, so
    // the texture cannot matter. The result still depends on what is there, so unlike the erase
    // this draw has to keep its blend.
    r.drawQuads(tex, BlendFunc{0, 774}, Shader::TextureColor, &q, 1);  // ZERO, DST_COLOR
    // The texture's alpha decides how much of the destination remains, so this draw stays textured
    // and causes the frame's only bind.
    r.drawQuads(tex, BlendFunc{0, 771}, Shader::TextureColor, &q, 1);  // reads source alpha
    r.endFrame();
    ASSERT_EQ(r.draws.size(), 3u);
    EXPECT_EQ(r.draws[0].shader, Shader::Color);
    EXPECT_EQ(r.draws[0].blend, BlendFunc::disabled());
    EXPECT_EQ(r.draws[0].n, 2u);  // both erase quads, one draw
    for (const Quad& e : quads[0])
        for (const Vertex* v : {&e.bl, &e.br, &e.tl, &e.tr}) EXPECT_EQ(v->r + v->g + v->b + v->a, 0);
    // Only the colours of an erase quad are rewritten; its corners stay where the caller put them.
    EXPECT_EQ(quads[0][0].tr.x, q.tr.x);
    EXPECT_EQ(r.draws[1].shader, Shader::Color);
    EXPECT_EQ(r.draws[1].blend, (BlendFunc{0, 774}));
    EXPECT_EQ(quads[1][0].tr.a, 255);  // colours stay
    EXPECT_EQ(r.draws[2].shader, Shader::TextureColor);
    EXPECT_EQ(r.stats().skippedQuads, 0u);
    EXPECT_EQ(r.stats().textureBinds, 1u);
}

// The tap sees every draw with the target and scissor it goes to, as the backend gets it.
TEST(RendererBackendCalls, TheDrawTapSeesWhereEachDrawGoes) {
    RecordingRenderer r;
    const TextureId tex = r.createTexture(16, 16, kPixels);
    const TargetId t = r.createTarget(100, 50);
    std::vector<DrawTrace> seen;
    r.setDrawTap([&](const DrawTrace& d) { seen.push_back(d); });
    r.beginFrame(375, 500, {768, 1024});
    const Quad q[2] = {quadAt(0, 0), quadAt(20, 0)};
    // Both quads go in with one call and nothing splits them, so the tap is called once with a
    // count of 2.
    r.drawQuads(tex, BlendFunc::premultiplied(), Shader::TextureColor, q, 2);
    r.beginTarget(t, std::nullopt);
    r.pushScissor({10, 5, 20, 10});
    r.drawQuads(tex, BlendFunc::additive(), Shader::TextureColor, q, 1);
    r.popScissor();
    r.endTarget();
    r.pushScissor({0, 0, 384, 512});
    r.drawQuads(TextureId{}, BlendFunc::disabled(), Shader::Color, q, 1);
    r.popScissor();
    r.endFrame();
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_TRUE(seen[0].toFrame);
    EXPECT_EQ(seen[0].count, 2u);
    // pixelW is the real width of the frame, while points is the space in which quads and scissors
    // are given.
    EXPECT_EQ(seen[0].pixelW, 375);
    EXPECT_EQ(seen[0].points.width, 768);
    // A width of -1 means no scissor, the same form in which the backend is told of it.
    EXPECT_EQ(seen[0].scissor[2], -1);
    EXPECT_FALSE(seen[1].toFrame);
    EXPECT_EQ(seen[1].pixelW, 100);
    EXPECT_EQ(seen[1].blend, BlendFunc::additive());
    EXPECT_EQ(seen[1].scissor, (std::array<int, 4>{10, 5, 20, 10}));
    EXPECT_TRUE(seen[2].toFrame);
    EXPECT_EQ(seen[2].shader, Shader::Color);
    // The frame's scissor is reported after conversion: 384 x 375 / 768 = 187.5 becomes 188, and
    // 512 x 500 / 1024 = 250.
    EXPECT_EQ(seen[2].scissor, (std::array<int, 4>{0, 0, 188, 250}));
    EXPECT_EQ(r.draws.size(), 3u);  // the backend got the same draws
}

TEST(RendererBackendCalls, NestedTargetsRebindTheEnclosingOne) {
    RecordingRenderer r;
    const TargetId t1 = r.createTarget(8, 8), t2 = r.createTarget(8, 8);
    // Outside a frame (a render texture drawn from a touch handler, for example).
    r.beginTarget(t1, Color4F{});
    // Opening t2 inside t1 sends no second "begin", and closing it binds t1 again. The outermost
    // pair alone produces "begin" and "end", as no frame is open to do so.
    r.beginTarget(t2, Color4F{});
    r.endTarget();
    r.endTarget();
    EXPECT_EQ(r.events, (std::vector<std::string>{"begin", "bind:0", "bind:1", "bind:0", "end"}));
    // The binds 0, 1, 0 make 3 switches. They are read from current() because no endFrame has
    // moved them to stats().
    EXPECT_EQ(r.current().targetSwitches, 3u);
}

}  // namespace

// Warming new textures: the frame after textures are made begins with one invisible draw
// of each that still lives (transparent colour, premultiplied blend), once; off by default.
TEST(RendererBackendCalls, NewTexturesAreWarmedOnceInTheNextFrameWhenAsked) {
    for (const bool on : {false, true}) {
        RecordingRenderer r;
        r.setWarmNewTextures(on);
        const TextureId a = r.createTexture(16, 16, kPixels);
        const TextureId gone = r.createTexture(16, 16, kPixels);
        const TextureId b = r.createTexture(8, 8, kPixels);
        r.createTexture(8, 8, nullptr);  // a blank one (a target's, a label's) has nothing to copy
        // Destroyed between its creation and the next frame, so it must drop out of the warming.
        // Of the four textures made, only a and b are left to draw.
        r.destroyTexture(gone);
        std::vector<DrawTrace> seen;
        r.setDrawTap([&](const DrawTrace& d) { seen.push_back(d); });
        r.beginFrame(375, 500, {768, 1024});
        r.endFrame();
        ASSERT_EQ(r.draws.size(), on ? 2u : 0u) << on;
        if (on) {
            // The low 16 bits of a handle hold the slot plus one, so a 1 there means slot 0.
            EXPECT_EQ(r.draws[0].texSlot, (a.value & 0xFFFF) - 1);
            EXPECT_EQ(r.draws[1].texSlot, (b.value & 0xFFFF) - 1);
            for (const DrawTrace& d : seen) {
                // Premultiplied blending adds the source to the destination times one minus the
                // source alpha. With a fully transparent colour that leaves the destination as it
                // was, so the draw cannot be seen.
                EXPECT_EQ(d.blend, BlendFunc::premultiplied());
                for (const Vertex* v = &d.quads[0].bl; v <= &d.quads[0].tr; ++v) EXPECT_EQ(v->a, 0);
            }
        }
        // Empties the record so that the check below sees the second frame alone, before which no
        // texture was made.
        r.draws.clear();
        r.beginFrame(375, 500, {768, 1024});
        r.endFrame();
        EXPECT_TRUE(r.draws.empty()) << "warmed once only";
    }
}
