// OpenGL ES 2.0 backend of the renderer. The front end hands over its queued draws with
// their quads at each point where the state they depend on changes: one vertex upload
// (the buffer store re-specified, so the driver never waits on a buffer in use) and one
// glDrawElements per draw with a static index buffer of 6 indices per quad. GL state is cached between backendBegin and backendEnd only: outside that
// window other code may change it.
// Render targets are drawn with a y-flipped projection so their texture rows run top to
// bottom like an uploaded picture's: a target's texture shows upright with v = 0 at the
// top, and readTarget needs no flip. The frame is read with a flip (GL rows go up).
#include "engine/gles2_renderer.h"

#include <GLES2/gl2.h>

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <vector>

#include "engine/log.h"

namespace eng {
namespace {

const char* const kVertexShader = R"(
attribute vec2 a_pos;
attribute vec2 a_uv;
attribute vec4 a_color;
uniform vec4 u_proj;  // ndc = pos * u_proj.xy + u_proj.zw
varying vec2 v_uv;
varying vec4 v_color;
void main() {
    v_uv = a_uv;
    v_color = a_color;
    gl_Position = vec4(a_pos * u_proj.xy + u_proj.zw, 0.0, 1.0);
}
)";

// Textured quads whose vertices are all opaque white need neither the colour varying nor
// the multiply: the software rasteriser fills full-screen layers about 10% faster so.
const char* const kVertexShaderNoColor = R"(
attribute vec2 a_pos;
attribute vec2 a_uv;
uniform vec4 u_proj;
varying vec2 v_uv;
void main() {
    v_uv = a_uv;
    gl_Position = vec4(a_pos * u_proj.xy + u_proj.zw, 0.0, 1.0);
}
)";

// Two-colour quads: their own vertex layout (TintVertex) with the dark colour.
const char* const kVertexShaderTint = R"(
attribute vec2 a_pos;
attribute vec2 a_uv;
attribute vec4 a_color;
attribute vec3 a_dark;
uniform vec4 u_proj;
varying vec2 v_uv;
varying vec4 v_color;
varying vec3 v_dark;
void main() {
    v_uv = a_uv;
    v_color = a_color;
    v_dark = a_dark;
    gl_Position = vec4(a_pos * u_proj.xy + u_proj.zw, 0.0, 1.0);
}
)";

// Programs: one per Shader kind, then the plain textured one.
constexpr int kProgramCount = 5;
constexpr int kTwoColor = int(Shader::TextureTwoColor);
constexpr int kPlainTexture = 4;
static_assert(kTwoColor == 3, "programs are indexed by Shader");
// Draws of at most this many quads are checked for all-white vertices.
constexpr uint32_t kPlainCheckQuads = 64;

const char* const kFragmentShaders[kProgramCount] = {
    // TextureColor
    R"(precision mediump float;
uniform sampler2D u_tex;
varying vec2 v_uv;
varying vec4 v_color;
void main() { gl_FragColor = texture2D(u_tex, v_uv) * v_color; }
)",
    // Color
    R"(precision mediump float;
varying vec4 v_color;
void main() { gl_FragColor = v_color; }
)",
    // TextureAlpha
    R"(precision mediump float;
uniform sampler2D u_tex;
varying vec2 v_uv;
varying vec4 v_color;
void main() { gl_FragColor = v_color * texture2D(u_tex, v_uv).a; }
)",
    // TextureTwoColor: premultiplied texel t; black takes the dark colour, white the
    // light one (both premultiplied by the light alpha).
    R"(precision mediump float;
uniform sampler2D u_tex;
varying vec2 v_uv;
varying vec4 v_color;
varying vec3 v_dark;
void main() {
    vec4 t = texture2D(u_tex, v_uv);
    gl_FragColor = vec4((t.a - t.rgb) * v_dark + t.rgb * v_color.rgb, t.a * v_color.a);
}
)",
    // plain texture
    R"(precision mediump float;
uniform sampler2D u_tex;
varying vec2 v_uv;
void main() { gl_FragColor = texture2D(u_tex, v_uv); }
)",
};

bool allWhite(const Quad* q, uint32_t n) {
    for (uint32_t i = 0; i < n; ++i) {
        const Vertex* v = &q[i].bl;
        for (int k = 0; k < 4; ++k)
            if ((v[k].r & v[k].g & v[k].b & v[k].a) != 255) return false;
    }
    return true;
}

enum Attrib : GLuint { kPos = 0, kUv = 1, kColor = 2, kDark = 3 };

// The browser's WebGL (see backendCreateTexture for what it changes).
#ifdef __EMSCRIPTEN__
constexpr bool kWebGl = true;
#else
constexpr bool kWebGl = false;
#endif

// Forgets errors left by earlier calls so the next glGetError speaks of ours (bounded:
// some drivers report an error per flag).

void drainErrors() {
    for (int i = 0; i < 8 && glGetError() != GL_NO_ERROR; ++i) {
    }
}

GLuint compile(GLenum type, const char* src) {
    const GLuint s = glCreateShader(type);
    glShaderSource(s, 1, &src, nullptr);
    glCompileShader(s);
    GLint ok = 0;
    glGetShaderiv(s, GL_COMPILE_STATUS, &ok);
    if (!ok) {
        char log[1024] = {};
        glGetShaderInfoLog(s, sizeof log - 1, nullptr, log);
        ENG_LOGE("gles2: shader does not compile: %s", log);
        glDeleteShader(s);
        return 0;
    }
    return s;
}

class Gles2Renderer final : public Renderer {
public:
    Gles2Renderer() = default;
    ~Gles2Renderer() override { releaseOwn(); freeObjects(); }

    bool init() {
        GLint maxSide = 0;
        glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxSide);
        maxTextureSide_ = maxSide > 0 ? maxSide : 2048;
        const GLuint vs = compile(GL_VERTEX_SHADER, kVertexShader);
        const GLuint vsPlain = compile(GL_VERTEX_SHADER, kVertexShaderNoColor);
        const GLuint vsTint = compile(GL_VERTEX_SHADER, kVertexShaderTint);
        bool ok = vs && vsPlain && vsTint;
        for (int i = 0; i < kProgramCount && ok; ++i) {
            const GLuint fs = compile(GL_FRAGMENT_SHADER, kFragmentShaders[i]);
            if (!fs) {
                ok = false;
                break;
            }
            const GLuint p = glCreateProgram();
            glAttachShader(p, i == kPlainTexture ? vsPlain : i == kTwoColor ? vsTint : vs);
            glAttachShader(p, fs);
            glBindAttribLocation(p, kPos, "a_pos");
            glBindAttribLocation(p, kUv, "a_uv");
            glBindAttribLocation(p, kColor, "a_color");
            if (i == kTwoColor) glBindAttribLocation(p, kDark, "a_dark");
            glLinkProgram(p);
            glDeleteShader(fs);
            GLint linked = 0;
            glGetProgramiv(p, GL_LINK_STATUS, &linked);
            if (!linked) {
                char log[1024] = {};
                glGetProgramInfoLog(p, sizeof log - 1, nullptr, log);
                ENG_LOGE("gles2: program does not link: %s", log);
                glDeleteProgram(p);
                ok = false;
                break;
            }
            programs_[i].id = p;
            programs_[i].uProj = glGetUniformLocation(p, "u_proj");
            const GLint uTex = glGetUniformLocation(p, "u_tex");
            if (uTex >= 0) {
                glUseProgram(p);
                glUniform1i(uTex, 0);
            }
        }
        if (vs) glDeleteShader(vs);
        if (vsPlain) glDeleteShader(vsPlain);
        if (vsTint) glDeleteShader(vsTint);
        if (!ok) {
            releaseOwn();
            return false;
        }

        std::vector<uint16_t> indices(kMaxQuadsPerDraw * 6);
        for (size_t q = 0; q < kMaxQuadsPerDraw; ++q) {
            const uint16_t b = uint16_t(q * 4);  // bl, br, tl, tr
            const uint16_t quad[6] = {b, uint16_t(b + 1), uint16_t(b + 2),
                                      uint16_t(b + 2), uint16_t(b + 1), uint16_t(b + 3)};
            std::memcpy(&indices[q * 6], quad, sizeof quad);
        }
        glGenBuffers(1, &ibo_);
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, ibo_);
        glBufferData(GL_ELEMENT_ARRAY_BUFFER, GLsizeiptr(indices.size() * sizeof(uint16_t)),
                     indices.data(), GL_STATIC_DRAW);
        glGenBuffers(1, &vbo_);
        glBindBuffer(GL_ARRAY_BUFFER, vbo_);
        glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(kMaxQuadsPerDraw * sizeof(Quad)), nullptr,
                     GL_STREAM_DRAW);
        glGenBuffers(1, &tintVbo_);
        glBindBuffer(GL_ARRAY_BUFFER, vbo_);
        glUseProgram(0);
        const GLenum err = glGetError();
        if (err != GL_NO_ERROR) {
            ENG_LOGE("gles2: set-up failed with GL error 0x%x", err);
            releaseOwn();
            return false;
        }
        return true;
    }

protected:
    // --- objects --------------------------------------------------------------------
    bool backendCreateTexture(uint32_t slot, int w, int h, const uint8_t* rgba) override {
        if (w > maxTextureSide_ || h > maxTextureSide_) return false;
        // WebGL answers glGetError only after a round trip to the GPU process (several ms
        // a call while a scene's pictures come in), so there a texture the GPU refuses is
        // not seen here (a browser short of memory usually loses the context, which the
        // lost-context path handles). Elsewhere a refused texture is an error here.
        if (!kWebGl) drainErrors();
        GLuint tex = 0;
        glGenTextures(1, &tex);
        glActiveTexture(GL_TEXTURE0);
        glBindTexture(GL_TEXTURE_2D, tex);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
        std::vector<uint8_t> zeros;
        // WebGL clears a texture made without pixels; GLES leaves it undefined.
        if (!rgba && !kWebGl) {
            zeros.assign(size_t(w) * size_t(h) * 4, 0);
            rgba = zeros.data();
        }
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
        boundTex_ = tex;
        if (!kWebGl && glGetError() != GL_NO_ERROR) {
            glDeleteTextures(1, &tex);
            boundTex_ = 0;
            return false;
        }
        if (textures_.size() <= slot) textures_.resize(slot + 1, 0);
        textures_[slot] = tex;
        return true;
    }

    void backendUpdateTexture(uint32_t slot, int x, int y, int w, int h, const uint8_t* rgba) override {
        glActiveTexture(GL_TEXTURE0);
        glBindTexture(GL_TEXTURE_2D, textures_[slot]);
        boundTex_ = textures_[slot];
        glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
        glTexSubImage2D(GL_TEXTURE_2D, 0, x, y, w, h, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
    }

    void backendDestroyTexture(uint32_t slot) override {
        if (slot >= textures_.size() || !textures_[slot]) return;
        if (boundTex_ == textures_[slot]) boundTex_ = 0;
        glDeleteTextures(1, &textures_[slot]);
        textures_[slot] = 0;
    }

    bool backendCreateTarget(uint32_t slot, uint32_t textureSlot, int w, int h) override {
        GLint previous = 0;
        glGetIntegerv(GL_FRAMEBUFFER_BINDING, &previous);
        GLuint fbo = 0;
        glGenFramebuffers(1, &fbo);
        glBindFramebuffer(GL_FRAMEBUFFER, fbo);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D,
                               textures_[textureSlot], 0);
        const bool complete = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
        glBindFramebuffer(GL_FRAMEBUFFER, GLuint(previous));
        if (!complete) {
            glDeleteFramebuffers(1, &fbo);
            return false;
        }
        if (targets_.size() <= slot) targets_.resize(slot + 1);
        targets_[slot] = {fbo, w, h};
        return true;
    }

    void backendDestroyTarget(uint32_t slot) override {
        if (slot >= targets_.size() || !targets_[slot].fbo) return;
        if (slot == boundTarget_) {
            // Drawing continues nowhere until the enclosing target is re-bound.
            glBindFramebuffer(GL_FRAMEBUFFER, outerFbo_);
            boundTarget_ = kFrameSlot;
        }
        glDeleteFramebuffers(1, &targets_[slot].fbo);
        targets_[slot] = {};
    }

    bool backendReadTarget(uint32_t slot, int w, int h, uint8_t* rgba) override {
        if (slot >= targets_.size() || !targets_[slot].fbo) return false;
        GLint previous = 0;
        glGetIntegerv(GL_FRAMEBUFFER_BINDING, &previous);
        glBindFramebuffer(GL_FRAMEBUFFER, targets_[slot].fbo);
        glPixelStorei(GL_PACK_ALIGNMENT, 4);
        drainErrors();
        // Target rows are stored top first (flipped projection): no flip here.
        glReadPixels(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
        glBindFramebuffer(GL_FRAMEBUFFER, GLuint(previous));
        return glGetError() == GL_NO_ERROR;
    }

    bool backendReadFrame(int w, int h, uint8_t* rgba) override {
        GLint previous = 0;
        glGetIntegerv(GL_FRAMEBUFFER_BINDING, &previous);
        glBindFramebuffer(GL_FRAMEBUFFER, frameFbo_);
        glPixelStorei(GL_PACK_ALIGNMENT, 4);
        drainErrors();
        glReadPixels(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
        glBindFramebuffer(GL_FRAMEBUFFER, GLuint(previous));
        if (glGetError() != GL_NO_ERROR) return false;
        const size_t row = size_t(w) * 4;
        std::vector<uint8_t> tmp(row);
        for (int y = 0; y < h / 2; ++y) {
            uint8_t* a = rgba + size_t(y) * row;
            uint8_t* b = rgba + size_t(h - 1 - y) * row;
            std::memcpy(tmp.data(), a, row);
            std::memcpy(a, b, row);
            std::memcpy(b, tmp.data(), row);
        }
        return true;
    }

    // --- drawing --------------------------------------------------------------------
    void backendBegin() override {
        // Whatever framebuffer the host has bound is the frame (and is restored at the end).
        GLint fbo = 0;
        glGetIntegerv(GL_FRAMEBUFFER_BINDING, &fbo);
        outerFbo_ = GLuint(fbo);
        boundTarget_ = kNoBinding;
        glDisable(GL_DEPTH_TEST);
        glDisable(GL_CULL_FACE);
        glDisable(GL_STENCIL_TEST);
        glDisable(GL_DITHER);
        glDisable(GL_SCISSOR_TEST);
        glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        glDisable(GL_BLEND);
        blendOn_ = false;
        blend_ = BlendFunc::disabled();
        glActiveTexture(GL_TEXTURE0);
        glBindTexture(GL_TEXTURE_2D, 0);
        boundTex_ = 0;
        glUseProgram(0);
        currentProgram_ = -1;
        glBindBuffer(GL_ARRAY_BUFFER, vbo_);
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, ibo_);
        glEnableVertexAttribArray(kPos);
        glEnableVertexAttribArray(kUv);
        glEnableVertexAttribArray(kColor);
        glDisableVertexAttribArray(kDark);
        tintStream_ = false;
        setAttribPointers();
    }

    void backendEnd() override {
        if (boundTarget_ != kFrameSlot) glBindFramebuffer(GL_FRAMEBUFFER, outerFbo_);
        glDisable(GL_SCISSOR_TEST);
        glFlush();
    }

    void backendBindTarget(uint32_t slot, Size points, int pixelW, int pixelH,
                           std::optional<Color4F> clear) override {
        const bool frame = slot == kFrameSlot;
        const GLuint fbo = frame ? outerFbo_ : targets_[slot].fbo;
        if (frame) frameFbo_ = outerFbo_;
        glBindFramebuffer(GL_FRAMEBUFFER, fbo);
        boundTarget_ = slot;
        boundHeight_ = pixelH;
        glViewport(0, 0, pixelW, pixelH);
        glDisable(GL_SCISSOR_TEST);
        // x in [0, w] -> [-1, 1]; y in [0, h] -> [-1, 1] (frame) or [1, -1] (target).
        const float sx = 2.0f / points.width, sy = 2.0f / points.height;
        proj_[0] = sx;
        proj_[1] = frame ? sy : -sy;
        proj_[2] = -1.0f;
        proj_[3] = frame ? -1.0f : 1.0f;
        projVersion_ += 1;
        if (clear) {
            glClearColor(clear->r, clear->g, clear->b, clear->a);
            glClear(GL_COLOR_BUFFER_BIT);
        }
    }

    void backendScissor(int x, int y, int w, int h) override {
        if (w < 0) {
            glDisable(GL_SCISSOR_TEST);
            return;
        }
        glEnable(GL_SCISSOR_TEST);
        // Target rows are stored top first: mirror the rectangle vertically.
        const int glY = boundTarget_ == kFrameSlot ? y : boundHeight_ - y - h;
        glScissor(x, glY, w, h);
    }

    // One vertex upload for all the draws, then one glDrawElements each. 16-bit indices
    // reach kMaxQuadsPerDraw quads from the attribute base, so the base moves when a draw
    // starts beyond that window.
    // Two-colour quads go to their own buffer; the draws switch the attributes to it and
    // back (the plain buffer stays the bound one between calls).
    void backendTintQuads(const TintQuad* quads, size_t count) override {
        glBindBuffer(GL_ARRAY_BUFFER, tintVbo_);
        glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(count * sizeof(TintQuad)), quads, GL_STREAM_DRAW);
        glBindBuffer(GL_ARRAY_BUFFER, vbo_);
    }

    void backendDraw(const DrawCmd* cmds, size_t cmdCount, const Quad* quads, size_t quadCount) override {
        if (quadCount > 0)
            glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(quadCount * sizeof(Quad)), quads, GL_STREAM_DRAW);
        for (size_t i = 0; i < cmdCount; ++i) {
            const DrawCmd& c = cmds[i];
            const bool tint = c.shader == Shader::TextureTwoColor;
            if (tint != tintStream_) useStream(tint, c.first);
            int program = int(c.shader);
            if (c.shader == Shader::TextureColor && c.count <= kPlainCheckQuads && allWhite(quads + c.first, c.count))
                program = kPlainTexture;
            Program& p = programs_[program];
            if (currentProgram_ != program) {
                glUseProgram(p.id);
                currentProgram_ = program;
            }
            if (p.projVersion != projVersion_) {
                glUniform4fv(p.uProj, 1, proj_);
                p.projVersion = projVersion_;
            }
            if (c.textureSlot != kNoTexture && textures_[c.textureSlot] != boundTex_) {
                boundTex_ = textures_[c.textureSlot];
                glBindTexture(GL_TEXTURE_2D, boundTex_);
            }
            if (c.blend == BlendFunc::disabled()) {
                if (blendOn_) glDisable(GL_BLEND);
                blendOn_ = false;
            } else {
                if (!blendOn_) glEnable(GL_BLEND);
                blendOn_ = true;
                if (c.blend != blend_) glBlendFunc(c.blend.src, c.blend.dst);
                blend_ = c.blend;
            }
            if (c.first < attribBase_ || c.first + c.count > attribBase_ + kMaxQuadsPerDraw)
                tint ? useStream(true, c.first) : setAttribPointers(c.first);
            const size_t indexOffset = (c.first - attribBase_) * 6 * sizeof(uint16_t);
            glDrawElements(GL_TRIANGLES, GLsizei(c.count * 6), GL_UNSIGNED_SHORT,
                           reinterpret_cast<const void*>(indexOffset));
        }
        if (tintStream_) useStream(false, 0);
        else if (attribBase_ != 0) setAttribPointers(0);
    }

    // Points the attributes at the plain or the two-colour buffer from quad `firstQuad`.
    void useStream(bool tint, size_t firstQuad) {
        tintStream_ = tint;
        glBindBuffer(GL_ARRAY_BUFFER, tint ? tintVbo_ : vbo_);
        if (tint) {
            glEnableVertexAttribArray(kDark);
            setTintAttribPointers(firstQuad);
        } else {
            glDisableVertexAttribArray(kDark);
            setAttribPointers(firstQuad);
        }
        glBindBuffer(GL_ARRAY_BUFFER, vbo_);
    }

    void backendContextLost() override {
        // The old context's objects are gone with it: forget the names, free nothing.
        textures_.clear();
        targets_.clear();
        for (Program& p : programs_) p = {};
        vbo_ = ibo_ = tintVbo_ = 0;
        tintStream_ = false;
        outerFbo_ = frameFbo_ = 0;
        boundTarget_ = kNoBinding;
        if (!init()) ENG_LOGE("gles2: the renderer could not be set up in the new context");
    }

private:
    static constexpr uint32_t kNoBinding = 0xFFFFFFFEu;

    struct Program {
        GLuint id = 0;
        GLint uProj = -1;
        uint32_t projVersion = 0;
    };
    struct TargetGl {
        GLuint fbo = 0;
        int w = 0, h = 0;
    };

    // Vertex attributes start at quad `firstQuad` of the vertex buffer.
    void setAttribPointers(size_t firstQuad = 0) {
        const GLsizei stride = sizeof(Vertex);
        const size_t base = firstQuad * sizeof(Quad);
        glVertexAttribPointer(kPos, 2, GL_FLOAT, GL_FALSE, stride,
                              reinterpret_cast<const void*>(base + offsetof(Vertex, x)));
        glVertexAttribPointer(kUv, 2, GL_FLOAT, GL_FALSE, stride,
                              reinterpret_cast<const void*>(base + offsetof(Vertex, u)));
        glVertexAttribPointer(kColor, 4, GL_UNSIGNED_BYTE, GL_TRUE, stride,
                              reinterpret_cast<const void*>(base + offsetof(Vertex, r)));
        attribBase_ = firstQuad;
    }

    // The same for two-colour quads (the two-colour buffer bound).
    void setTintAttribPointers(size_t firstQuad) {
        const GLsizei stride = sizeof(TintVertex);
        const size_t base = firstQuad * sizeof(TintQuad);
        glVertexAttribPointer(kPos, 2, GL_FLOAT, GL_FALSE, stride,
                              reinterpret_cast<const void*>(base + offsetof(TintVertex, x)));
        glVertexAttribPointer(kUv, 2, GL_FLOAT, GL_FALSE, stride,
                              reinterpret_cast<const void*>(base + offsetof(TintVertex, u)));
        glVertexAttribPointer(kColor, 4, GL_UNSIGNED_BYTE, GL_TRUE, stride,
                              reinterpret_cast<const void*>(base + offsetof(TintVertex, r)));
        glVertexAttribPointer(kDark, 3, GL_UNSIGNED_BYTE, GL_TRUE, stride,
                              reinterpret_cast<const void*>(base + offsetof(TintVertex, dr)));
        attribBase_ = firstQuad;
    }

    // The renderer's own objects (programs, buffers).
    void releaseOwn() {
        for (Program& p : programs_) {
            if (p.id) glDeleteProgram(p.id);
            p = {};
        }
        if (vbo_) glDeleteBuffers(1, &vbo_);
        if (ibo_) glDeleteBuffers(1, &ibo_);
        if (tintVbo_) glDeleteBuffers(1, &tintVbo_);
        vbo_ = ibo_ = tintVbo_ = 0;
    }

    // Textures and framebuffers still alive (at destruction).
    void freeObjects() {
        for (TargetGl& t : targets_)
            if (t.fbo) glDeleteFramebuffers(1, &t.fbo);
        for (GLuint& t : textures_)
            if (t) glDeleteTextures(1, &t);
        targets_.clear();
        textures_.clear();
    }

    Program programs_[kProgramCount];
    GLuint vbo_ = 0, ibo_ = 0, tintVbo_ = 0;
    size_t attribBase_ = 0;   // of the stream the attributes point into
    bool tintStream_ = false;  // the attributes point into the two-colour buffer
    std::vector<GLuint> textures_;  // by texture slot
    std::vector<TargetGl> targets_;  // by target slot
    GLint maxTextureSide_ = 2048;

    GLuint outerFbo_ = 0;  // bound by the host when drawing began: the frame's framebuffer
    GLuint frameFbo_ = 0;  // the frame's framebuffer as of the last frame (for readFrame)
    uint32_t boundTarget_ = kNoBinding;
    int boundHeight_ = 0;
    float proj_[4] = {1, 1, 0, 0};
    uint32_t projVersion_ = 1;
    int currentProgram_ = -1;
    GLuint boundTex_ = 0;
    bool blendOn_ = false;
    BlendFunc blend_ = BlendFunc::disabled();
};

}  // namespace

std::unique_ptr<Renderer> createGles2Renderer() {
    auto r = std::make_unique<Gles2Renderer>();
    if (!r->init()) return nullptr;
    return r;
}

// One draw of every program under every blend the engine's scenes use, into the frame and
// into a render target: WebGL implementations that make a pipeline per program and blend
// state at its first draw (SwiftShader, the ANGLE back ends) make them now, not in the
// middle of a scene. One-unit quads of transparent colour, then of opaque white (what
// the renderer draws with its plain-texture program); the frame is cleared again after.
void warmGles2Pipelines(Renderer& r, int pixelW, int pixelH, Size design) {
    // The scenes' blends: their named ones and the particle systems' straight-alpha pairs.
    static const BlendFunc kBlends[] = {BlendFunc::disabled(), BlendFunc::premultiplied(), BlendFunc::additive(),
                                        {GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA}, {GL_SRC_ALPHA, GL_ONE}, BlendFunc::erase()};
    static const Shader kShaders[] = {Shader::TextureColor, Shader::Color, Shader::TextureAlpha};
    const uint8_t white[4] = {255, 255, 255, 255};
    const TextureId tex = r.createTexture(1, 1, white);
    const TargetId target = r.createTarget(4, 4);
    auto quad = [](uint8_t c) {
        Quad q{};
        q.bl = {0, 0, 0, 1, c, c, c, c};
        q.br = {1, 0, 1, 1, c, c, c, c};
        q.tl = {0, 1, 0, 0, c, c, c, c};
        q.tr = {1, 1, 1, 0, c, c, c, c};
        return q;
    };
    const Quad quads[2] = {quad(0), quad(255)};
    auto tintQuad = [](const Quad& q) {
        TintQuad t{};
        const Vertex* in = &q.bl;
        TintVertex* out = &t.bl;
        for (int k = 0; k < 4; ++k) out[k] = {in[k].x, in[k].y, in[k].u, in[k].v, in[k].r, in[k].g, in[k].b, in[k].a, 0, 0, 0, 0};
        return t;
    };
    const TintQuad tintQuads[2] = {tintQuad(quads[0]), tintQuad(quads[1])};
    auto drawAll = [&] {
        for (int i = 0; i < 2; ++i)
            for (BlendFunc b : kBlends) {
                for (Shader s : kShaders) {
                    r.drawQuads(tex, b, s, &quads[i], 1);
                    r.flush();  // one backend draw each
                }
                r.drawQuads(tex, b, &tintQuads[i], 1);  // the two-colour program
                r.flush();
            }
    };
    const Color4F black{0, 0, 0, 1};
    r.beginFrame(pixelW, pixelH, design, black);
    drawAll();
    if (target) {
        r.beginTarget(target, Color4F{0, 0, 0, 0});
        drawAll();
        r.endTarget();
    }
    r.endFrame();
    r.beginFrame(pixelW, pixelH, design, black);  // nothing of the above stays on show
    r.endFrame();
    if (target) r.destroyTarget(target);
    if (tex) r.destroyTexture(tex);
}


}  // namespace eng
