// Fill cost on the real software rasteriser (llvmpipe) at 768 x 1024: four full-screen
// premultiplied layers through our renderer against the same four textured quads drawn by
// a minimal raw GL program in the same context; and a 500-dot eraser stroke (blend
// ZERO, ZERO) into a 768 x 1024 render target, which must be one draw call. Every frame
// ends with glFinish, so the time includes rasterisation.
// Run: build/bench/render_fill_bench
#include <benchmark/benchmark.h>

#include <GLES2/gl2.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

#include "alternate.h"
#include "engine/gles2_renderer.h"
#include "engine/headless_gl.h"
#include "engine/renderer.h"

namespace {

// Times full-screen alpha blending through the engine's renderer and through plain GL calls, on
// identical pixels in one shared context. main creates the context, uploads the four layers twice,
// once as raw textures and once through the renderer, and then points g at the World; while g is
// null the benchmarks skip themselves. Each frame function draws one complete picture and waits
// for it, and the benchmarks run these frames in a loop or in turns. The eraser case uses the same
// renderer but draws into an offscreen target.
constexpr int kW = 768, kH = 1024, kLayers = 4;

// Both sides hold the same four pictures: layers are the renderer's textures, rawTextures plain GL
// ones.
struct World {
    std::unique_ptr<eng::HeadlessGl> gl;
    std::unique_ptr<eng::Renderer> r;
    eng::TextureId layers[kLayers];
    GLuint rawTextures[kLayers] = {};
    GLuint rawProgram = 0, rawVbo = 0;
    eng::TextureId dot;
    eng::TargetId canvas;
};
// Points at main's local World while the benchmarks run; null means the context, the renderer or
// the raw program could not be made.
World* g = nullptr;

// A half-transparent premultiplied gradient, different per layer.
std::vector<uint8_t> layerPixels(int layer) {
    std::vector<uint8_t> px(size_t(kW) * kH * 4);
    for (int y = 0; y < kH; ++y) {
        for (int x = 0; x < kW; ++x) {
            uint8_t* p = &px[(size_t(y) * kW + size_t(x)) * 4];
            // Alpha stays within 96 to 191 and the colours are scaled by it, so no channel exceeds
            // alpha, as premultiplied blending expects. For layer 0 at x = 384, y = 0, 384 % 96 is
            // 0, so a is 96 and red is 384 * 96 / 768 = 48.
            const int a = 96 + (x + y + layer * 40) % 96;
            p[0] = uint8_t((x * a) / kW);
            p[1] = uint8_t((y * a) / kH);
            p[2] = uint8_t(((layer * 60) % 256) * a / 255);
            p[3] = uint8_t(a);
        }
    }
    return px;
}

// Does not ask for the compile status: a shader that failed to compile makes the link fail, and
// makeRaw checks that.
GLuint compile(GLenum type, const char* src) {
    const GLuint s = glCreateShader(type);
    glShaderSource(s, 1, &src, nullptr);
    glCompileShader(s);
    return s;
}

// The smallest program that draws the layers: one textured triangle strip each.
bool makeRaw(World& w) {
    const char* vs =
        "attribute vec2 a_pos; attribute vec2 a_uv; varying vec2 v_uv;\n"
        "void main() { v_uv = a_uv; gl_Position = vec4(a_pos, 0.0, 1.0); }\n";
    const char* fs =
        "precision mediump float; uniform sampler2D u_tex; varying vec2 v_uv;\n"
        "void main() { gl_FragColor = texture2D(u_tex, v_uv); }\n";
    w.rawProgram = glCreateProgram();
    glAttachShader(w.rawProgram, compile(GL_VERTEX_SHADER, vs));
    glAttachShader(w.rawProgram, compile(GL_FRAGMENT_SHADER, fs));
    // Locations take effect at the next link, so they are bound before it; rawFrame relies on 0
    // for the position and 1 for the texture coordinates.
    glBindAttribLocation(w.rawProgram, 0, "a_pos");
    glBindAttribLocation(w.rawProgram, 1, "a_uv");
    glLinkProgram(w.rawProgram);
    GLint ok = 0;
    glGetProgramiv(w.rawProgram, GL_LINK_STATUS, &ok);
    // Four corners as x, y, u, v in clip space, 16 bytes each. v is 0 at the top (y = 1), so the
    // picture stands the same way up as one drawn with rect.
    const float strip[] = {-1, -1, 0, 1, 1, -1, 1, 1, -1, 1, 0, 0, 1, 1, 1, 0};
    glGenBuffers(1, &w.rawVbo);
    glBindBuffer(GL_ARRAY_BUFFER, w.rawVbo);
    glBufferData(GL_ARRAY_BUFFER, sizeof strip, strip, GL_STATIC_DRAW);
    glGenTextures(kLayers, w.rawTextures);
    for (int i = 0; i < kLayers; ++i) {
        const std::vector<uint8_t> px = layerPixels(i);
        glBindTexture(GL_TEXTURE_2D, w.rawTextures[i]);
        // There are no mipmaps and 768 is not a power of two: core GLES2 samples such a texture as
        // black unless the minifying filter avoids mipmaps and both wraps clamp to the edge.
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, kW, kH, 0, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
    }
    return ok != 0;
}

// x, y is the bottom-left corner, with y up; v runs from 1 at the bottom to 0 at the top, so the
// texture's first row is drawn uppermost.
eng::Quad rect(float x, float y, float w, float h) {
    eng::Quad q{};
    q.bl = {x, y, 0, 1, 255, 255, 255, 255};
    q.br = {x + w, y, 1, 1, 255, 255, 255, 255};
    q.tl = {x, y + h, 0, 0, 255, 255, 255, 255};
    q.tr = {x + w, y + h, 1, 0, 255, 255, 255, 255};
    return q;
}

void oursFrame() {
    const eng::Quad q = rect(0, 0, kW, kH);
    g->r->beginFrame(kW, kH, {kW, kH}, {0, 0, 0, 1});
    for (const eng::TextureId t : g->layers)
        g->r->drawQuads(t, eng::BlendFunc::premultiplied(), eng::Shader::TextureColor, &q, 1);
    g->r->endFrame();
    glFinish();
}

void rawFrame() {
    // The renderer works in the same context and may leave other state behind, so the target,
    // viewport, scissor, program, buffers, attributes and blending are set again in each frame.
    glBindFramebuffer(GL_FRAMEBUFFER, g->gl->framebuffer());
    glViewport(0, 0, kW, kH);
    glDisable(GL_SCISSOR_TEST);
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    glUseProgram(g->rawProgram);
    glBindBuffer(GL_ARRAY_BUFFER, g->rawVbo);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
    glEnableVertexAttribArray(0);
    glEnableVertexAttribArray(1);
    glDisableVertexAttribArray(2);
    glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 16, nullptr);
    // With a buffer bound, the last argument is a byte offset: 8 skips the two position floats,
    // and the stride of 16 steps over a whole vertex.
    glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, 16, reinterpret_cast<const void*>(8));
    glEnable(GL_BLEND);
    glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    glActiveTexture(GL_TEXTURE0);
    for (GLuint t : g->rawTextures) {
        glBindTexture(GL_TEXTURE_2D, t);
        glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    }
    glFinish();
}

void BM_Fill4Layers_Ours(benchmark::State& state) {
    if (!g) return state.SkipWithError("no headless GL context");
    g->gl->makeCurrent();
    for (auto _ : state) oursFrame();
    state.counters["draws"] = g->r->stats().drawCalls;
}

void BM_Fill4Layers_RawGl(benchmark::State& state) {
    if (!g) return state.SkipWithError("no headless GL context");
    g->gl->makeCurrent();
    for (auto _ : state) rawFrame();
}

// Both frames alternate within one run, so load from other processes hits them alike;
// the counters hold the per-frame medians and their ratio.
void BM_Fill4Layers_Alternating(benchmark::State& state) {
    if (!g) return state.SkipWithError("no headless GL context");
    g->gl->makeCurrent();
    // The empty first halves fit here because both frames use the context made current above.
    // Medians of 0.003 s and 0.002 s would give 3000, 2000 and a ratio of 1.5; above 1 means ours
    // took longer.
    const salon::bench::TurnMedians t = salon::bench::alternate(state, {{}, oursFrame}, {{}, rawFrame});
    state.counters["ours_us"] = t.first * 1e6;
    state.counters["raw_us"] = t.second * 1e6;
    state.counters["ratio"] = t.second > 0 ? t.first / t.second : 0;
}

// 500 dots of 24 points along a wavy line, each its own drawQuads call as a brush would.
void BM_EraserStroke500Dots(benchmark::State& state) {
    if (!g) return state.SkipWithError("no headless GL context");
    g->gl->makeCurrent();
    std::vector<eng::Quad> dots;
    for (int i = 0; i < 500; ++i) {
        const float t = float(i) / 500.0f;
        // x runs from 40 to about 719 and y stays between 212 and 812, so the 24-point dots lie
        // wholly inside the canvas.
        dots.push_back(rect(40 + t * 680, 512 + 300 * std::sin(t * 12.0f), 24, 24));
    }
    uint32_t draws = 0;
    for (auto _ : state) {
        // No beginFrame runs here, so the stroke's draw calls are counted as a difference, read
        // after endTarget has closed the batch.
        const uint32_t before = g->r->current().drawCalls;
        g->r->beginTarget(g->canvas, std::nullopt);
        for (const eng::Quad& q : dots)
            g->r->drawQuads(g->dot, eng::BlendFunc::erase(), eng::Shader::TextureColor, &q, 1);
        g->r->endTarget();
        glFinish();
        draws = g->r->current().drawCalls - before;
    }
    // draws holds the last iteration's count; anything but exactly 1 turns the result into an
    // error.
    if (draws != 1) state.SkipWithError("the stroke took more than one draw call");
    state.counters["draws"] = draws;
}

BENCHMARK(BM_Fill4Layers_Ours)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_Fill4Layers_RawGl)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_Fill4Layers_Alternating)->Unit(benchmark::kMicrosecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_EraserStroke500Dots)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    ::unsetenv("GALLIUM_NOOP");  // real pixels
    World w;
    w.gl = eng::HeadlessGl::create(kW, kH);
    if (w.gl) w.r = eng::createGles2Renderer();
    // If a step fails, g stays null: the benchmarks are still started, but they report an error,
    // and the program exits with 0.
    if (w.r && makeRaw(w)) {
        for (int i = 0; i < kLayers; ++i) {
            const std::vector<uint8_t> px = layerPixels(i);
            w.layers[i] = w.r->createTexture(kW, kH, px.data());
        }
        // Plain white will do, since the erase blend (ZERO, ZERO) ignores the source's colour and
        // alpha.
        std::vector<uint8_t> dot(32 * 32 * 4, 255);
        w.dot = w.r->createTexture(32, 32, dot.data());
        w.canvas = w.r->createTarget(kW, kH);
        g = &w;
        std::printf("GL_RENDERER %s\n", w.gl->rendererName().c_str());
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    g = nullptr;
    // The renderer goes first, while the context it made its GL objects in still exists; w.gl
    // follows at the end of main.
    w.r.reset();
    return 0;
}
