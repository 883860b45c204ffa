// The renderer interface: textures and render targets behind typed handles, and quads
// submitted in draw order. The front end (this class) owns the handle tables, the target
// and scissor stacks and the batching: consecutive quads that share texture + blend +
// shader become one draw. Draws are handed to the backend together with their quads at
// the next point where the state they depend on changes (one vertex upload for many
// draws). Backends (gles2, null) only create native objects, bind and draw. Vertex positions are in the current target's points: design units for
// the frame (stretched over the frame's pixels, no border), pixels for a render target.
// Not thread-safe: one thread, the one whose GL context is current.
#pragma once

#include <cstddef>
#include <cstdint>
#include <array>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "engine/geometry.h"

namespace eng {

struct Image;

// Handles carry a slot index (low 16 bits, 1-based) and a generation (high 16 bits):
// after the context is lost or the object is destroyed, an old handle is detected as
// stale instead of naming a reused object. 0 = none.
struct TextureId {
    uint32_t value = 0;
    explicit operator bool() const { return value != 0; }
    bool operator==(TextureId o) const { return value == o.value; }
    bool operator!=(TextureId o) const { return value != o.value; }
};
struct TargetId {
    uint32_t value = 0;
    explicit operator bool() const { return value != 0; }
    bool operator==(TargetId o) const { return value == o.value; }
    bool operator!=(TargetId o) const { return value != o.value; }
};

// GL blend factors as their GL enum values (0 ZERO, 1 ONE, 768 SRC_COLOR ... 771
// ONE_MINUS_SRC_ALPHA ... 776 SRC_ALPHA_SATURATE). Colours and textures are premultiplied.
struct BlendFunc {
    uint16_t src = 1, dst = 771;
    static constexpr BlendFunc premultiplied() { return {1, 771}; }
    static constexpr BlendFunc additive() { return {1, 1}; }
    static constexpr BlendFunc disabled() { return {1, 0}; }  // opaque: blending off
    static constexpr BlendFunc erase() { return {0, 0}; }     // clears where drawn
    constexpr bool operator==(BlendFunc o) const { return src == o.src && dst == o.dst; }
    constexpr bool operator!=(BlendFunc o) const { return !(*this == o); }
};
// True for the GL blend factors 0, 1 and 768-776 (from a data file, for example).
bool isValidBlendFactor(int glEnum);
// Both factors valid, and SRC_ALPHA_SATURATE (776) only as the source factor (GLES 2).
bool isValidBlendFunc(BlendFunc f);
// True when the source colour plays no part: source factor ZERO, destination factor ZERO,
// ONE or one of the destination's own (DST_ALPHA, DST_COLOR and their complements).
bool ignoresSource(BlendFunc f);

enum class Shader : uint8_t {
    TextureColor,  // texture * vertex colour
    Color,         // vertex colour only (the texture is ignored and not bound)
    TextureAlpha,  // alpha-only picture (text): vertex colour * texture alpha
    // Two-colour tint (drawQuads with TintQuads only): the picture's white takes the light
    // colour, its black the dark colour, the tones between a mix of the two; alpha is the
    // texture's times the light alpha.
    TextureTwoColor,
};

struct Vertex {
    float x, y;          // in the current target's points, y up
    float u, v;          // texture coordinates: (0, 0) = the picture's top-left corner
    uint8_t r, g, b, a;  // premultiplied colour
};
static_assert(sizeof(Vertex) == 20, "vertices are uploaded as they are");
// Corners in the order bottom-left, bottom-right, top-left, top-right. An upright sprite
// has v = 1 at its bottom corners and v = 0 at its top corners.
struct Quad {
    Vertex bl, br, tl, tr;
};

// A vertex of a two-colour quad: the light colour premultiplied as in Vertex, the dark
// colour premultiplied by the light alpha (dark * light alpha). With a premultiplied
// texel t the pixel is rgb = (t.a - t.rgb) * dark + t.rgb * light, a = t.a * light.a:
// a straight texel colour c becomes dark + (light - dark) * c. `da` is not used.
struct TintVertex {
    float x, y;
    float u, v;
    uint8_t r, g, b, a;      // light
    uint8_t dr, dg, db, da;  // dark
};
static_assert(sizeof(TintVertex) == 24, "vertices are uploaded as they are");
struct TintQuad {
    TintVertex bl, br, tl, tr;
};

struct RenderStats {
    uint32_t drawCalls = 0;       // backend draws (one per batch, or per kMaxQuadsPerDraw)
    uint32_t textureBinds = 0;    // texture changes between batches
    uint32_t quads = 0;           // quads drawn
    uint32_t targetSwitches = 0;  // framebuffer bindings (frame or render target)
    uint32_t skippedQuads = 0;    // dropped: stale texture or target, or nowhere to draw
};

// A batch is cut into backend draws of at most this many quads (16-bit indices).
constexpr size_t kMaxQuadsPerDraw = 16384;
// Larger textures and targets are refused.
constexpr int kMaxTextureSide = 4096;

// One backend draw as a tool sees it (the frame benchmarks replay a frame's draws as pure
// fill): where it went, its state and its quads (valid during the call only).
struct DrawTrace {
    bool toFrame;                 // false: into a render target
    Size points;                  // what the bound target's viewport shows
    int pixelW, pixelH;           // the bound target's size in pixels
    std::array<int, 4> scissor;   // x, y, w, h in pixels; w < 0 = off
    BlendFunc blend;
    Shader shader;
    // The quads as the texture-times-colour path sees them (for TextureTwoColor: their
    // positions, texture coordinates and light colours) ...
    const Quad* quads;
    size_t count;
    // ... and for TextureTwoColor the quads as drawn (null for the other shaders).
    const TintQuad* tintQuads = nullptr;
};

class Renderer {
public:
    virtual ~Renderer();
    Renderer(const Renderer&) = delete;
    Renderer& operator=(const Renderer&) = delete;

    // --- textures -----------------------------------------------------------------
    // Pixels: 8-bit RGBA, premultiplied, rows top to bottom (row 0 is the picture's top);
    // null pixels make a transparent texture. A none handle and a log line when the size
    // is not 1..kMaxTextureSide or the backend fails.
    TextureId createTexture(int width, int height, const uint8_t* rgba);
    // Replaces a rectangle (x, y from the top-left corner); false when the handle is
    // stale or the rectangle leaves the texture. Quads queued before it show the old
    // pixels.
    bool updateTexture(TextureId id, int x, int y, int width, int height, const uint8_t* rgba);
    // A stale handle is ignored; a render target's texture goes with its target only.
    void destroyTexture(TextureId id);
    bool isValid(TextureId id) const;
    // Pixel size; 0 x 0 for a stale handle.
    int textureWidth(TextureId id) const;
    int textureHeight(TextureId id) const;
    // Live textures, render targets' textures included, and their bytes (w * h * 4).
    size_t textureCount() const { return textureCount_; }
    size_t textureBytes() const { return textureBytes_; }

    // --- render targets (a target owns a texture of its size) -----------------------
    // A new target is transparent black. Its texture reads like a picture: v = 0 is the
    // target's top edge (its highest points), so a sprite shows it upright.
    TargetId createTarget(int width, int height);
    void destroyTarget(TargetId id);
    bool isValid(TargetId id) const;
    TextureId targetTexture(TargetId id) const;  // none when stale
    // Reads a target's pixels, rows top to bottom (upright), premultiplied RGBA; flushes
    // queued quads first. False (and `out` untouched) for a stale handle.
    bool readTarget(TargetId id, Image& out);

    // --- frame ------------------------------------------------------------------------
    // Starts a frame on the default framebuffer of pixelW x pixelH pixels showing a design
    // space of design.width x design.height points (stretched, no border), cleared to
    // `clear`. The GL backend draws into whatever framebuffer is bound at this call.
    void beginFrame(int pixelW, int pixelH, Size design, Color4F clear = {0, 0, 0, 1});
    // Flushes, closes targets left open (with a log line) and publishes stats().
    void endFrame();
    bool inFrame() const { return inFrame_; }
    // Reads the default framebuffer (as last drawn), upright, premultiplied RGBA.
    bool readFrame(Image& out);

    // Draws into `target` until the matching endTarget (nesting allowed, and allowed
    // outside a frame); cleared first when `clear` is given. Drawing into a stale target
    // draws nothing until its endTarget.
    void beginTarget(TargetId target, std::optional<Color4F> clear);
    void endTarget();

    // Scissor in the current target's points: design points for the frame (mapped to
    // pixels by the x and y ratios separately), pixels for a render target. A nested
    // rectangle is intersected with the enclosing one; a target starts unscissored.
    void pushScissor(const Rect& pointsRect);
    void popScissor();

    // Queues quads in draw order; they join the open batch when texture, blend and
    // shader are equal. Quads with a stale texture (for a textured shader), with the
    // texture of the target being drawn into, or with nowhere to go are dropped and
    // counted in skippedQuads. An invalid blend function draws as premultiplied. Under a
    // blend that ignores the source (ignoresSource) quads draw as Shader::Color: the
    // texture is neither sampled nor checked.
    void drawQuads(TextureId tex, BlendFunc blend, Shader shader, const Quad* quads, size_t n) {
        // Fast path: the open batch's (already checked) texture, blend and shader.
        if (keyOpen_ && tex.value == keyTex_ && blend == batchBlend_ && shader == batchShader_ &&
            n <= kMaxQuadsPerDraw - (quads_.size() - openFirst_) && quads) {
            quads_.insert(quads_.end(), quads, quads + n);
            current_.quads += uint32_t(n);
            return;
        }
        drawQuadsChecked(tex, blend, shader, quads, n);
    }

    // Two-colour quads (Shader::TextureTwoColor; another shader draws them as Quads with
    // their light colour), checked, batched and ordered with the quads above: a run of
    // them with the same texture and blend is one draw.
    void drawQuads(TextureId tex, BlendFunc blend, const TintQuad* quads, size_t n) {
        if (tintKeyOpen_ && tex.value == keyTex_ && blend == batchBlend_ &&
            n <= kMaxQuadsPerDraw - (tintQuads_.size() - openFirst_) && quads) {
            tintQuads_.insert(tintQuads_.end(), quads, quads + n);
            current_.quads += uint32_t(n);
            return;
        }
        drawTintQuadsChecked(tex, blend, quads, n);
    }

    // Draws nothing and hands every queued draw to the backend.
    void flush();

    // Called for every draw as it goes to the backend; an empty function stops it.
    void setDrawTap(std::function<void(const DrawTrace&)> tap) { tap_ = std::move(tap); }

    // Some WebGL implementations copy a texture's pixels only when a draw first samples it,
    // so the frame that first shows a picture pays for it, long after the scene set-up that
    // made it. With this on, the next frame begins by drawing every texture made since the
    // last frame once, as a transparent quad of one design unit at the origin (no pixel
    // changes): the copy lands in the frame that made the texture. Off by default.
    void setWarmNewTextures(bool on) {
        warmNew_ = on;
        if (!on) toWarm_.clear();
    }
    RenderStats stats() const { return stats_; }     // of the last finished frame
    RenderStats current() const { return current_; }  // since then (targets outside a frame too)
    void resetStats() { stats_ = current_ = {}; }

    // False only for a renderer made to ask for sizes (a test's null renderer made so):
    // pictures are then not decoded, only their headers read. Every backend, the null
    // one too, is true by default and gets the pixels the product's path makes.
    virtual bool drawsPixels() const { return true; }

    // The context was lost and re-created: every handle becomes stale and the backend
    // starts again with no object, freeing nothing (the old context's objects are gone).
    // Call it with the new context current.
    void contextLost();

    // Frame size in pixels as given to the last beginFrame.
    int framePixelWidth() const { return frameW_; }
    int framePixelHeight() const { return frameH_; }
    Size designSize() const { return design_; }

protected:
    Renderer() = default;

    // --- backend hooks --------------------------------------------------------------
    // Slots are dense indices (0-based) into the front end's tables; the backend keeps
    // its native object per slot. Slots arrive valid: the front end checks handles.
    virtual bool backendCreateTexture(uint32_t slot, int width, int height, const uint8_t* rgba) = 0;
    virtual void backendUpdateTexture(uint32_t slot, int x, int y, int width, int height,
                                      const uint8_t* rgba) = 0;
    virtual void backendDestroyTexture(uint32_t slot) = 0;
    // The target's texture (textureSlot) already exists; the target draws into it.
    virtual bool backendCreateTarget(uint32_t slot, uint32_t textureSlot, int width, int height) = 0;
    virtual void backendDestroyTarget(uint32_t slot) = 0;
    // Fills width * height * 4 bytes, rows top to bottom. The front end has sized and
    // zeroed the buffer.
    virtual bool backendReadTarget(uint32_t slot, int width, int height, uint8_t* rgba) = 0;
    virtual bool backendReadFrame(int width, int height, uint8_t* rgba) = 0;

    // Called when drawing starts with nothing bound (a frame, or a target outside a
    // frame) and when it stops again; the backend may re-establish its GL state.
    virtual void backendBegin() = 0;
    virtual void backendEnd() = 0;
    // Selects where drawing goes: kFrameSlot = the default framebuffer. `points` is the
    // rectangle (0, 0)-(points) that the pixelW x pixelH viewport shows. Scissor is off.
    static constexpr uint32_t kFrameSlot = 0xFFFFFFFFu;
    virtual void backendBindTarget(uint32_t slot, Size points, int pixelW, int pixelH,
                                   std::optional<Color4F> clear) = 0;
    // Scissor in pixels of the bound target (x, y from its lower-left corner); w < 0 = off.
    virtual void backendScissor(int x, int y, int w, int h) = 0;
    // One draw: `count` quads from quads[first] (count <= kMaxQuadsPerDraw); for
    // Shader::TextureTwoColor from the two-colour quads instead.
    static constexpr uint32_t kNoTexture = 0xFFFFFFFFu;
    struct DrawCmd {
        uint32_t textureSlot;  // kNoTexture for Shader::Color
        BlendFunc blend;
        Shader shader;
        uint32_t first, count;
    };
    // Draws `cmds` in order into the bound target with the current scissor; every quad
    // they use is in quads[0, quadCount) or, for two-colour draws, in the quads last
    // given to backendTintQuads.
    virtual void backendDraw(const DrawCmd* cmds, size_t cmdCount, const Quad* quads, size_t quadCount) = 0;
    // The two-colour quads of the draws of the backendDraw that follows (called only when
    // there are some). A backend without the two-colour shader ignores them and the
    // draws that use them.
    virtual void backendTintQuads(const TintQuad* quads, size_t count) {}
    // Forget every native object without freeing it; re-create the backend's own objects.
    virtual void backendContextLost() = 0;

private:
    struct TexSlot {
        uint16_t gen = 1;
        bool alive = false;
        int w = 0, h = 0;
        uint32_t ownerTarget = 0;  // TargetId value of the owning target, 0 = none
    };
    struct TargetSlot {
        uint16_t gen = 1;
        bool alive = false;
        int w = 0, h = 0;
        TextureId texture;
    };
    struct TargetFrame {
        uint32_t slot;        // kFrameSlot for the frame
        bool drawable;        // false for a stale target: its draws are dropped
        TextureId texture;    // the target's own texture (never sampled while bound)
        Size points;
        int pixelW, pixelH;
        size_t scissorBase;   // scissors_ index where this target's stack starts
    };

    // Slot index of a live handle, or -1.
    int64_t texSlot(TextureId id) const;
    int64_t targetSlot(TargetId id) const;
    static uint32_t makeHandle(uint32_t slot, uint16_t gen) { return (uint32_t(gen) << 16) | (slot + 1); }
    static uint16_t nextGen(uint16_t g) { return g == 0xFFFF ? 1 : uint16_t(g + 1); }
    int64_t allocTexSlot();
    void releaseTexSlot(uint32_t slot);

    void drawQuadsChecked(TextureId tex, BlendFunc blend, Shader shader, const Quad* quads, size_t n);
    void drawTintQuadsChecked(TextureId tex, BlendFunc blend, const TintQuad* quads, size_t n);
    // Common checks of a submission: false when it is dropped; may change shader, blend.
    bool admit(TextureId tex, BlendFunc& blend, Shader& shader, size_t n, uint32_t& slot, bool& writeClear);
    void openBatch(uint32_t slot, BlendFunc blend, Shader shader);
    size_t openSize() const;
    bool batchUses(uint32_t texSlot) const;  // a queued draw or the open batch samples it
    void closeBatch();  // the open batch becomes a draw
    void submit();      // every draw goes to the backend
    void bindTop(std::optional<Color4F> clear);
    void applyScissor();
    void warnOnce(int which, const char* what);

    std::vector<TexSlot> texSlots_;
    std::deque<uint32_t> freeTex_;  // FIFO: a freed slot is reused last, generations spread
    std::vector<TargetSlot> targetSlots_;
    std::deque<uint32_t> freeTargets_;
    size_t textureCount_ = 0, textureBytes_ = 0;

    std::vector<TargetFrame> targets_;  // bottom = the frame while inFrame_
    std::vector<Rect> scissors_;        // intersected rectangles, in the owning target's points
    std::vector<Quad> quads_;     // quads of the queued draws and of the open batch
    std::vector<TintQuad> tintQuads_;  // two-colour quads of the same
    std::vector<DrawCmd> cmds_;   // queued draws
    size_t openFirst_ = 0;        // the open batch is quads_ (or tintQuads_)[openFirst_, end)
    std::vector<Quad> tapScratch_;  // two-colour quads as plain ones for the draw tap
    bool keyOpen_ = false;        // keyTex_ + batch blend + shader were checked for this batch
    bool tintKeyOpen_ = false;    // the same for an open two-colour batch
    uint32_t keyTex_ = 0;         // handle value the open batch was checked with
    uint32_t batchTexSlot_ = kNoTexture;
    BlendFunc batchBlend_;
    Shader batchShader_ = Shader::TextureColor;
    uint32_t lastBoundTex_ = kNoTexture;
    bool inFrame_ = false;
    int frameW_ = 0, frameH_ = 0;
    Size design_{768, 1024};
    RenderStats stats_, current_;
    uint32_t warned_ = 0;
    std::array<int, 4> scissorPx_{0, 0, -1, -1};  // as last given to the backend
    std::function<void(const DrawTrace&)> tap_;
    bool warmNew_ = false;
    std::vector<TextureId> toWarm_;  // made since the last frame began (warmNew_)
    void warmNewTextures();
};

// The dummy backend: the front end's whole path as with a real backend (handles, stacks,
// batching, counters; the texture cache decodes, inspects and packs pictures for it as
// for any renderer) with only the GL calls left out. Reading pixels gives transparent
// black of the right size. With `record`, it keeps what the front end handed it: every
// draw (blend, shader, quads, in order) and every scissor rectangle (tests); without
// `pixels` (tests of page-space texture coordinates), pictures are only sized.
class NullRenderer : public Renderer {
public:
    explicit NullRenderer(bool record = false, bool pixels = true) : record_(record), pixels_(pixels) {}
    bool drawsPixels() const override { return pixels_; }
    struct Draw {
        BlendFunc blend;
        Shader shader;
        std::vector<Quad> quads;          // empty for TextureTwoColor
        std::vector<TintQuad> tintQuads;  // TextureTwoColor only
    };
    std::vector<Draw> draws;
    std::vector<std::vector<int>> scissors;  // x, y, w, h in pixels as the backend got them

protected:
    bool backendCreateTexture(uint32_t, int, int, const uint8_t*) override { return true; }
    void backendUpdateTexture(uint32_t, int, int, int, int, const uint8_t*) override {}
    void backendDestroyTexture(uint32_t) override {}
    bool backendCreateTarget(uint32_t, uint32_t, int, int) override { return true; }
    void backendDestroyTarget(uint32_t) override {}
    bool backendReadTarget(uint32_t, int, int, uint8_t*) override { return true; }
    bool backendReadFrame(int, int, uint8_t*) override { return true; }
    void backendBegin() override {}
    void backendEnd() override {}
    void backendBindTarget(uint32_t, Size, int, int, std::optional<Color4F>) override {}
    void backendScissor(int x, int y, int w, int h) override;
    void backendDraw(const DrawCmd* cmds, size_t n, const Quad* quads, size_t quadCount) override;
    void backendTintQuads(const TintQuad* quads, size_t count) override;
    void backendContextLost() override {}

private:
    std::vector<TintQuad> tint_;  // as last handed over (record)
    bool record_;
    bool pixels_;
};
std::unique_ptr<Renderer> createNullRenderer();

}  // namespace eng
