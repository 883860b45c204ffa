// The renderer interface: textures and render targets behind typed handles, and quads
// submitted in draw order. The front end (this class) batches consecutive quads that
// share texture + blend + shader into one backend draw; backends (gles2, null) only
// upload, bind and draw. Vertex positions are in the current target's points: design
// units for the frame (the backend stretches them over the frame's pixels), pixels for a
// render target.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "engine/geometry.h"

namespace eng {

struct Image;

// Handles carry a slot index and a generation: after the context is lost (or the object
// is destroyed) an old handle is detected as stale instead of naming a reused object.
struct TextureId {
    uint32_t value = 0;  // 0 = none
    explicit operator bool() const { return value != 0; }
    bool operator==(TextureId o) const { return value == o.value; }
    bool operator!=(TextureId o) const { return value != o.value; }
};
struct TargetId {
    uint32_t value = 0;
    explicit operator bool() const { return value != 0; }
    bool operator==(TargetId o) const { return value == o.value; }
};

// GL blend factors as their GL enum values (0 ZERO, 1 ONE, 770 SRC_ALPHA, 771 ...).
struct BlendFunc {
    uint16_t src = 1, dst = 771;  // premultiplied alpha
    static constexpr BlendFunc premultiplied() { return {1, 771}; }
    static constexpr BlendFunc additive() { return {1, 1}; }
    static constexpr BlendFunc disabled() { return {1, 0}; }  // opaque: no blending
    static constexpr BlendFunc erase() { return {0, 0}; }
    bool operator==(BlendFunc o) const { return src == o.src && dst == o.dst; }
    bool operator!=(BlendFunc o) const { return !(*this == o); }
};
bool isValidBlendFactor(int glEnum);

enum class Shader : uint8_t {
    TextureColor,  // texture * vertex colour (colours premultiplied)
    Color,         // vertex colour only (texture ignored)
    TextureAlpha,  // alpha-only texture (text) * vertex colour
};

struct Vertex {
    float x, y;
    float u, v;
    uint8_t r, g, b, a;  // premultiplied colour
};
// Corners in the order bottom-left, bottom-right, top-left, top-right.
struct Quad {
    Vertex bl, br, tl, tr;
};

struct RenderStats {
    uint32_t drawCalls = 0;     // backend draws (one per batch)
    uint32_t textureBinds = 0;  // texture changes between batches
    uint32_t quads = 0;
    uint32_t targetSwitches = 0;
};

class Renderer {
public:
    virtual ~Renderer();

    // --- textures -----------------------------------------------------------------
    // Pixels: 8-bit RGBA, premultiplied, rows top to bottom (row 0 is the picture's top).
    virtual TextureId createTexture(int width, int height, const uint8_t* rgba) = 0;
    virtual void updateTexture(TextureId id, int x, int y, int width, int height,
                               const uint8_t* rgba) = 0;
    virtual void destroyTexture(TextureId id) = 0;
    virtual bool isValid(TextureId id) const = 0;
    virtual size_t textureCount() const = 0;
    virtual size_t textureBytes() const = 0;

    // --- render targets (a target owns a texture of its size) -----------------------
    virtual TargetId createTarget(int width, int height) = 0;
    virtual void destroyTarget(TargetId id) = 0;
    virtual bool isValid(TargetId id) const = 0;
    virtual TextureId targetTexture(TargetId id) const = 0;
    // Reads a target's pixels, rows top to bottom (upright), premultiplied RGBA.
    virtual bool readTarget(TargetId id, Image& out) = 0;

    // --- frame ------------------------------------------------------------------------
    // Starts a frame on the default framebuffer of pixelW x pixelH pixels showing a design
    // space of designW x designH points (stretched, no border), cleared to `clear`.
    void beginFrame(int pixelW, int pixelH, Size design, Color4F clear = {0, 0, 0, 1});
    void endFrame();
    // Reads the finished default framebuffer, upright.
    virtual bool readFrame(Image& out) = 0;

    // Draws into `target` until the matching endTarget (nesting allowed).
    void beginTarget(TargetId target, std::optional<Color4F> clear);
    void endTarget();

    // Scissor in the current target's points (converted to pixels by the backend); a
    // nullopt turns it off. Nested use intersects with the enclosing rectangle.
    void pushScissor(const Rect& pointsRect);
    void popScissor();

    // Queues quads in draw order; they join the open batch when texture, blend and
    // shader are equal.
    void drawQuads(TextureId tex, BlendFunc blend, Shader shader, const Quad* quads, size_t n);

    // Draws nothing and flushes the open batch (before reading pixels, for example).
    void flush();

    RenderStats stats() const { return stats_; }       // of the last finished frame
    RenderStats current() const { return current_; }    // of the frame under way
    void resetStats() { stats_ = current_ = {}; }

    // False for a renderer that keeps only bookkeeping (the null renderer): pictures
    // are then not decoded, only their sizes read.
    virtual bool drawsPixels() const { return true; }

    // The context was lost and re-created: every handle becomes stale; the backend
    // starts again with no object.
    virtual void contextLost() = 0;

    // Frame size in pixels as given to beginFrame.
    int framePixelWidth() const { return frameW_; }
    int framePixelHeight() const { return frameH_; }
    Size designSize() const { return design_; }

protected:
    // Backend hooks, called by the front end in order.
    virtual void backendBeginFrame(int pixelW, int pixelH, Color4F clear) = 0;
    virtual void backendEndFrame() = 0;
    // Selects where drawing goes: target 0 = the default framebuffer; `projection` is the
    // points rectangle the viewport shows.
    virtual void backendBindTarget(TargetId target, Size points, std::optional<Color4F> clear) = 0;
    // Scissor in pixels of the bound target (x, y from its lower-left corner); w < 0 = off.
    virtual void backendScissor(int x, int y, int w, int h) = 0;
    virtual void backendDraw(TextureId tex, BlendFunc blend, Shader shader, const Quad* quads,
                             size_t n) = 0;

private:
    void flushBatch();
    void applyScissor();

    struct TargetFrame {
        TargetId id;
        Size points;
        int pixelW, pixelH;
    };
    std::vector<TargetFrame> targets_;
    std::vector<Rect> scissors_;  // per-target stacks are flattened: a target saves its depth
    std::vector<size_t> scissorBase_;
    std::vector<Quad> batch_;
    TextureId batchTex_;
    BlendFunc batchBlend_;
    Shader batchShader_ = Shader::TextureColor;
    TextureId lastBoundTex_;
    int frameW_ = 0, frameH_ = 0;
    Size design_{768, 1024};
    RenderStats stats_, current_;
};

// Draws nothing; keeps handles, sizes and counters exactly like a real backend. Reading
// pixels gives transparent black.
std::unique_ptr<Renderer> createNullRenderer();

}  // namespace eng
