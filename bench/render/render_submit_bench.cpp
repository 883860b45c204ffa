// CPU cost of submitting sprites: our front end + GLES2 backend against SDL2's own
// GLES2 renderer (SDL_RenderCopyExF), drawing the same rotated, scaled 64 x 64 sprites in
// the same process. Mesa's no-op driver (GALLIUM_NOOP=1, set before any context exists)
// discards the pixels, so only submission is timed. Each side computes the rotated
// corners of every sprite itself (SDL does it inside RenderCopyEx).
// Run: build/bench/render_submit_bench (add --benchmark_filter=... to pick cases).
#include <benchmark/benchmark.h>

#include <GLES2/gl2.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <random>
#include <vector>

#include "alternate.h"
#include "engine/director.h"
#include "engine/gles2_renderer.h"
#include "engine/image.h"
#include "engine/layer.h"
#include "engine/sprite.h"
#include "engine/texture.h"
#include "engine/headless_gl.h"
#include "engine/renderer.h"

#ifdef BENCH_HAVE_SDL2
#include <SDL.h>
#endif

namespace {

// Measures the CPU work of handing rotated, textured sprites to GL, with the engine and SDL2 given
// the same sprite lists. main builds each side with 50 textures from the same pixels and publishes
// it through g_ours or g_sdl; a side that failed to start stays null, and benchmarks that need it
// report an error. makeSprites decides how often the texture changes, oursFrame and sdlFrame draw
// one list, and the benchmarks repeat one side or alternate the two. The sides have separate GL
// contexts, so the right one must be current before a frame is drawn.
constexpr int kW = 768, kH = 1024, kSide = 64;

// x and y are the centre with y up, angle is in degrees clockwise, and scale multiplies the
// 64-pixel side.
struct Sprite {
    float x, y, angle, scale;
    int texture;  // index into the texture set
};

// The fixed seed gives both sides and repeated runs the same scene. A runLength above 0 makes runs
// of one texture, while 0 cycles through the textures: with 50 textures, sprite 45 gets 45 / 20 =
// 2 for runs of 20 and 45 % 50 = 45 for 0. textures is a divisor and must be above 0.
std::vector<Sprite> makeSprites(size_t n, int textures, int runLength) {
    std::mt19937 rng(42);
    std::uniform_real_distribution<float> px(0, kW), py(0, kH), ang(0, 360), sc(0.5f, 1.5f);
    std::vector<Sprite> s(n);
    for (size_t i = 0; i < n; ++i) {
        const int tex = runLength > 0 ? int(i / size_t(runLength)) % textures : int(i % size_t(textures));
        // Calls inside braces are evaluated left to right, so x, y, angle and scale take their
        // random numbers in a fixed order; function arguments would not promise that.
        s[i] = {px(rng), py(rng), ang(rng), sc(rng), tex};
    }
    return s;
}

// Alpha runs from 128 to 255 and the colours are taken modulo alpha, so they stay below it, as
// premultiplied pixels must. With seed 1, pixel 0 gets alpha 129 and the colours 31, 17 and 5.
std::vector<uint8_t> spritePixels(int seed) {
    std::vector<uint8_t> px(kSide * kSide * 4);
    for (int i = 0; i < kSide * kSide; ++i) {
        const uint8_t a = uint8_t(128 + (i + seed) % 128);
        px[size_t(i) * 4 + 0] = uint8_t((i * 7 + seed * 31) % a);
        px[size_t(i) * 4 + 1] = uint8_t((i * 3 + seed * 17) % a);
        px[size_t(i) * 4 + 2] = uint8_t((seed * 5) % a);
        px[size_t(i) * 4 + 3] = a;
    }
    return px;
}

// --- our renderer -----------------------------------------------------------------------

struct Ours {
    std::unique_ptr<eng::HeadlessGl> gl;
    std::unique_ptr<eng::Renderer> r;
    // Indexed by Sprite::texture, so it needs an entry for each index that makeSprites can give,
    // here 0 to 49.
    std::vector<eng::TextureId> textures;
};
Ours* g_ours = nullptr;

// Corners of a sprite rotated clockwise by `angle` degrees about its centre (design y up).
inline eng::Quad spriteQuad(const Sprite& s) {
    // The formula below turns counter-clockwise when y is up, hence the minus sign. At 90 degrees
    // and scale 1, c is 0 and sn is -1, so the corner (-32, -32) moves to (-32, 32): bottom left
    // becomes top left, a clockwise turn.
    const float rad = -s.angle * 3.14159265f / 180.0f;
    const float c = std::cos(rad) * s.scale, sn = std::sin(rad) * s.scale;
    const float h = kSide / 2.0f;
    auto v = [&](float lx, float ly, float u, float vv) {
        return eng::Vertex{s.x + c * lx - sn * ly, s.y + sn * lx + c * ly, u, vv, 255, 255, 255, 255};
    };
    // The order is bottom left, bottom right, top left, top right, with v = 0 along the top edge.
    return {v(-h, -h, 0, 1), v(h, -h, 1, 1), v(-h, h, 0, 0), v(h, h, 1, 0)};
}

// Each sprite has its own drawQuads call, so the renderer's joining of sprites into batches is
// part of the measured time. glFinish keeps the driver's handling of the commands inside the frame
// as well.
void oursFrame(const std::vector<Sprite>& sprites) {
    eng::Renderer& r = *g_ours->r;
    r.beginFrame(kW, kH, {kW, kH}, {0, 0, 0, 1});
    for (const Sprite& s : sprites) {
        const eng::Quad q = spriteQuad(s);
        r.drawQuads(g_ours->textures[size_t(s.texture)], eng::BlendFunc::premultiplied(),
                    eng::Shader::TextureColor, &q, 1);
    }
    r.endFrame();
    glFinish();
}

// The same sprites as two-colour quads (a dark colour besides the light one), every
// `plainEvery`-th one a plain quad instead (0: none), so the runs switch streams.
void oursTwoColourFrame(const std::vector<Sprite>& sprites, int plainEvery) {
    eng::Renderer& r = *g_ours->r;
    r.beginFrame(kW, kH, {kW, kH}, {0, 0, 0, 1});
    for (size_t i = 0; i < sprites.size(); ++i) {
        const Sprite& s = sprites[i];
        const eng::Quad q = spriteQuad(s);
        const eng::TextureId tex = g_ours->textures[size_t(s.texture)];
        if (plainEvery > 0 && i % size_t(plainEvery) == 0) {
            r.drawQuads(tex, eng::BlendFunc::premultiplied(), eng::Shader::TextureColor, &q, 1);
            continue;
        }
        eng::TintQuad t;
        const eng::Vertex* in = &q.bl;
        eng::TintVertex* out = &t.bl;
        for (int k = 0; k < 4; ++k)
            out[k] = {in[k].x, in[k].y, in[k].u, in[k].v, in[k].r, in[k].g, in[k].b, in[k].a, 32, 48, 64, 255};
        r.drawQuads(tex, eng::BlendFunc::premultiplied(), &t, 1);
    }
    r.endFrame();
    glFinish();
}

void runOurs(benchmark::State& state, const std::vector<Sprite>& sprites, int twoColour = -1) {
    if (!g_ours) {
        state.SkipWithError("no headless GL context");
        return;
    }
    g_ours->gl->makeCurrent();
    eng::Renderer& r = *g_ours->r;
    for (auto _ : state) twoColour < 0 ? oursFrame(sprites) : oursTwoColourFrame(sprites, twoColour);
    state.counters["draws"] = r.stats().drawCalls;
    state.counters["binds"] = r.stats().textureBinds;
    state.counters["quads"] = r.stats().quads;
    state.SetItemsProcessed(state.iterations() * int64_t(sprites.size()));
}

// --- SDL2's renderer ----------------------------------------------------------------------

#ifdef BENCH_HAVE_SDL2
struct Sdl {
    SDL_Window* window = nullptr;
    SDL_Renderer* renderer = nullptr;
    SDL_GLContext context = nullptr;
    std::vector<SDL_Texture*> textures;
};
Sdl* g_sdl = nullptr;

// Our context was made current behind SDL's back: let SDL make its own current again.
void sdlMakeCurrent() {
    // SDL remembers which context it last made current and skips a request for the same one.
    // Releasing it first makes the second call a real switch.
    SDL_GL_MakeCurrent(g_sdl->window, nullptr);
    SDL_GL_MakeCurrent(g_sdl->window, g_sdl->context);
}

void sdlFrame(const std::vector<Sprite>& sprites) {
    SDL_SetRenderDrawColor(g_sdl->renderer, 0, 0, 0, 255);
    SDL_RenderClear(g_sdl->renderer);
    for (const Sprite& s : sprites) {
        // dst is the box before rotation, given by its top-left corner. A sprite at y = 1000 with
        // scale 1 gets dst.y = 1024 - 1000 - 32 = -8, which puts its centre 24 below the top edge.
        const float side = kSide * s.scale;
        // SDL's y runs down: mirror y so both draw the same picture.
        const SDL_FRect dst{s.x - side / 2, float(kH) - s.y - side / 2, side, side};
        // With a null centre SDL turns the sprite about the middle of dst, clockwise in degrees,
        // so s.angle needs no change of sign.
        SDL_RenderCopyExF(g_sdl->renderer, g_sdl->textures[size_t(s.texture)], nullptr, &dst, s.angle,
                          nullptr, SDL_FLIP_NONE);
    }
    // With batching on, SDL queues the copies; presenting sends what is still queued, so it has to
    // be inside the timed frame.
    SDL_RenderPresent(g_sdl->renderer);
    glFinish();
}

void runSdl(benchmark::State& state, const std::vector<Sprite>& sprites) {
    if (!g_sdl) {
        state.SkipWithError("no SDL renderer");
        return;
    }
    sdlMakeCurrent();
    for (auto _ : state) sdlFrame(sprites);
    state.SetItemsProcessed(state.iterations() * int64_t(sprites.size()));
}
#endif

// Built on first use and then shared, so both sides draw the same 10,000 sprites; with one
// texture, the index is 0 throughout.
const std::vector<Sprite>& oneTexture10k() {
    static const std::vector<Sprite> s = makeSprites(10000, 1, 0);
    return s;
}

#ifdef BENCH_HAVE_SDL2
// SDL's time over ours, from the medians of turns in one run.
void reportSpeedup(benchmark::State& state, const salon::bench::TurnMedians& t) {
    // first must be our median and second SDL's, so callers pass our turn to alternate first.
    // Medians of 0.002 s and 0.006 s give 2000, 6000 and a speedup of 3; above 1 means ours is
    // faster.
    state.counters["ours_us"] = t.first * 1e6;
    state.counters["sdl_us"] = t.second * 1e6;
    state.counters["speedup"] = t.first > 0 ? t.second / t.first : 0;
}

// Both renderers alternate frame by frame, so load from other processes hits them
// alike; the counters hold the per-frame medians and SDL's time over ours.
void BM_10kSprites_Alternating(benchmark::State& state) {
    if (!g_ours || !g_sdl) {
        state.SkipWithError("needs both renderers");
        return;
    }
    const std::vector<Sprite>& sprites = oneTexture10k();
    // Each turn comes with a step that makes its own context current, since the other side's turn
    // leaves a different one.
    reportSpeedup(state, salon::bench::alternate(state, {[] { g_ours->gl->makeCurrent(); }, [&] { oursFrame(sprites); }},
                                                 {sdlMakeCurrent, [&] { sdlFrame(sprites); }}));
}
BENCHMARK(BM_10kSprites_Alternating)->Unit(benchmark::kMicrosecond)->UseRealTime()->MinTime(2.0);

// The whole engine path: 10,000 sprite nodes turned every frame (the update), then the
// Director's visit + batch + submit, against SDL drawing the same turning sprites.
void BM_Scene10kSprites_Alternating(benchmark::State& state) {
    if (!g_ours || !g_sdl) {
        state.SkipWithError("needs both renderers");
        return;
    }
    g_ours->gl->makeCurrent();
    eng::Director& d = eng::Director::instance();
    d.reset();
    eng::TextureCache::instance().setRenderer(g_ours->r.get());  // textures are made on it
    d.setRenderer(g_ours->r.get());
    d.setFrameSize(kW, kH);
    eng::Image img;
    img.width = img.height = kSide;
    img.rgba = spritePixels(0);
    eng::RefPtr<eng::Texture> tex = eng::Texture::fromImage(img);
    std::vector<Sprite> sprites = oneTexture10k();
    eng::Scene* scene = eng::Scene::create();
    std::vector<eng::Sprite*> nodes;
    for (const Sprite& s : sprites) {
        eng::Sprite* n = eng::Sprite::createWithTexture(tex.get());
        n->setPosition(s.x, s.y);
        n->setScale(s.scale);
        scene->addChild(n);
        nodes.push_back(n);
    }
    d.runWithScene(scene);
    d.step(1.0f / 60);
    reportSpeedup(state, salon::bench::alternate(state,
                                                 {[] { g_ours->gl->makeCurrent(); },
                                                  [&] {
                                                      for (size_t i = 0; i < nodes.size(); ++i)
                                                          nodes[i]->setRotation(sprites[i].angle += 1.0f);
                                                      d.step(1.0f / 60);
                                                      glFinish();
                                                  }},
                                                 {sdlMakeCurrent, [&] {
                                                      for (Sprite& s : sprites) s.angle += 1.0f;
                                                      sdlFrame(sprites);
                                                  }}));
    state.counters["draws"] = g_ours->r->stats().drawCalls;
    g_ours->gl->makeCurrent();
    d.reset();
    eng::TextureCache::instance().setRenderer(nullptr);  // textures are made on it
    d.setRenderer(nullptr);
}
BENCHMARK(BM_Scene10kSprites_Alternating)->Unit(benchmark::kMicrosecond)->UseRealTime()->MinTime(2.0);
#endif
const std::vector<Sprite>& fiftyGrouped() {  // 50 textures, runs of 20 consecutive sprites
    static const std::vector<Sprite> s = makeSprites(1000, 50, 20);
    return s;
}
const std::vector<Sprite>& fiftyInterleaved() {  // 50 textures, a new one every sprite
    static const std::vector<Sprite> s = makeSprites(1000, 50, 0);
    return s;
}

void BM_Ours_10kSprites_1Texture(benchmark::State& st) { runOurs(st, oneTexture10k()); }
void BM_Ours_1kSprites_50Textures_Grouped(benchmark::State& st) { runOurs(st, fiftyGrouped()); }
void BM_Ours_1kSprites_50Textures_Interleaved(benchmark::State& st) { runOurs(st, fiftyInterleaved()); }
BENCHMARK(BM_Ours_10kSprites_1Texture)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_Ours_1kSprites_50Textures_Grouped)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_Ours_1kSprites_50Textures_Interleaved)->Unit(benchmark::kMicrosecond)->UseRealTime();
// Two-colour quads: all of them (one stream), and one in eight plain (a stream switch and
// a draw every few quads).
void BM_Ours_10kTwoColour_1Texture(benchmark::State& st) { runOurs(st, oneTexture10k(), 0); }
void BM_Ours_10kTwoColour_EighthPlain(benchmark::State& st) { runOurs(st, oneTexture10k(), 8); }
BENCHMARK(BM_Ours_10kTwoColour_1Texture)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_Ours_10kTwoColour_EighthPlain)->Unit(benchmark::kMicrosecond)->UseRealTime();
#ifdef BENCH_HAVE_SDL2
void BM_Sdl_10kSprites_1Texture(benchmark::State& st) { runSdl(st, oneTexture10k()); }
void BM_Sdl_1kSprites_50Textures_Grouped(benchmark::State& st) { runSdl(st, fiftyGrouped()); }
void BM_Sdl_1kSprites_50Textures_Interleaved(benchmark::State& st) { runSdl(st, fiftyInterleaved()); }
BENCHMARK(BM_Sdl_10kSprites_1Texture)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_Sdl_1kSprites_50Textures_Grouped)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_Sdl_1kSprites_50Textures_Interleaved)->Unit(benchmark::kMicrosecond)->UseRealTime();
#endif

}  // namespace

int main(int argc, char** argv) {
    // Both sides run on Mesa's no-op driver; both must be set before any context exists.
    ::setenv("GALLIUM_NOOP", "1", 1);
    ::setenv("LIBGL_ALWAYS_SOFTWARE", "1", 1);

    Ours ours;
    ours.gl = eng::HeadlessGl::create(kW, kH);
    if (ours.gl) ours.r = eng::createGles2Renderer();
    if (ours.r) {
        for (int i = 0; i < 50; ++i) {
            const std::vector<uint8_t> px = spritePixels(i);
            ours.textures.push_back(ours.r->createTexture(kSide, kSide, px.data()));
        }
        g_ours = &ours;
        std::printf("ours: %s\n", ours.gl->rendererName().c_str());
    }

#ifdef BENCH_HAVE_SDL2
    Sdl sdl;
    // The hints are read when SDL starts its video driver and creates the renderer, so they are
    // set before both. The offscreen driver needs no display.
    SDL_SetHint(SDL_HINT_VIDEODRIVER, "offscreen");
    SDL_SetHint(SDL_HINT_RENDER_DRIVER, "opengles2");
    SDL_SetHint(SDL_HINT_RENDER_BATCHING, "1");  // SDL's fastest path (off by default with a driver hint)
    if (SDL_Init(SDL_INIT_VIDEO) == 0) {
        // GL attributes apply to windows and contexts created afterwards, so they come before
        // SDL_CreateWindow.
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_ES);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 2);
        sdl.window = SDL_CreateWindow("bench", 0, 0, kW, kH, SDL_WINDOW_OPENGL);
        if (sdl.window) sdl.renderer = SDL_CreateRenderer(sdl.window, -1, SDL_RENDERER_ACCELERATED);
        if (sdl.renderer) {
            // The new renderer has just made its context current, so this is the moment to pick it
            // up.
            sdl.context = SDL_GL_GetCurrentContext();
            for (int i = 0; i < 50; ++i) {
                std::vector<uint8_t> px = spritePixels(i);
                // ABGR8888 names a packed 32-bit value; on a little-endian machine its bytes lie
                // in memory as R, G, B, A, the order spritePixels writes.
                SDL_Texture* t = SDL_CreateTexture(sdl.renderer, SDL_PIXELFORMAT_ABGR8888,
                                                   SDL_TEXTUREACCESS_STATIC, kSide, kSide);
                SDL_UpdateTexture(t, nullptr, px.data(), kSide * 4);
                SDL_SetTextureBlendMode(t, SDL_BLENDMODE_BLEND);
                sdl.textures.push_back(t);
            }
            SDL_RendererInfo info{};
            SDL_GetRendererInfo(sdl.renderer, &info);
            std::printf("sdl: %s renderer on the %s video driver, GL_RENDERER %s\n", info.name,
                        SDL_GetCurrentVideoDriver(), reinterpret_cast<const char*>(glGetString(GL_RENDERER)));
            g_sdl = &sdl;
        } else {
            std::printf("sdl: no renderer: %s\n", SDL_GetError());
        }
    }
#endif

    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    // SDL's context may be the current one after the benchmarks, and the renderer's GL objects
    // have to be deleted in the context they belong to.
    if (ours.gl) ours.gl->makeCurrent();
    ours.r.reset();
#ifdef BENCH_HAVE_SDL2
    // Destroying the renderer also frees its textures, so the list needs no loop of its own; the
    // renderer goes before the window it draws to.
    if (sdl.renderer) SDL_DestroyRenderer(sdl.renderer);
    if (sdl.window) SDL_DestroyWindow(sdl.window);
    SDL_Quit();
#endif
    return 0;
}
