// The face spa on the software rasteriser (llvmpipe), with the generated asset pack:
//  - BM_SpaBusiestFrame/S: one whole frame (input, actions, update, timers, drawing,
//    glFinish) while the soap paints a stroke of S units on every move (one eraser dot per
//    unit) and the shower spray, the steam and two reward bursts run. S = 120 is a fast
//    flick (7,200 units a second, the width of the screen in a tenth of a second); S = 300
//    is beyond any finger, a stress case; S = 0 holds the soap still (the effects alone).
//    The effects and the stroke fill a few 64-pixel tiles of the rasteriser, so only a
//    few of its threads can share their work. Target: at most 4 ms, and at most 1.5 x the pure
//    fill cost of the same frame (x_fill; see fill_replay.h).
//  - BM_SpaSetUp: building the scene (every node, the snapshot target) with warm caches
//    (pictures and particle definitions already loaded once). Target: at most 15 ms.
//  - BM_SpaIdleFrame: a frame of the scene with nothing held, for comparison.
// The strokes run above the rub points, so the painting never finishes and every move
// costs the same. Run: build/bench/spa_bench
#include <benchmark/benchmark.h>

#include <GLES2/gl2.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "GameGlobals.h"
#include "ParticleSetup.h"
#include "Spaview.h"
#include "engine/texture.h"
#include "engine/assets.h"
#include "engine/audio.h"
#include "engine/director.h"
#include "engine/gles2_renderer.h"
#include "engine/headless_gl.h"
#include "engine/image.h"
#include "engine/log.h"
#include "engine/particles.h"
#include "engine/renderer.h"
#include "fill_replay.h"

namespace {

constexpr float kDt = 1.0f / 60;

struct World {
    std::unique_ptr<eng::HeadlessGl> gl;
    std::unique_ptr<eng::Renderer> renderer;
    std::unique_ptr<eng::RecordingAudio> audio;
};
World* g = nullptr;

bool setUp() {
    if (g) return true;
    g = new World;
    eng::logSetConsoleLevel(eng::LogLevel::Warning);
    g->gl = eng::HeadlessGl::create(768, 1024);
    if (!g->gl) return false;
    g->renderer = eng::createGles2Renderer();
    if (!g->renderer) return false;
    g->audio = std::make_unique<eng::RecordingAudio>(false);
    eng::assets::setRoots({SALON_ASSET_PACK_DIR, SALON_ASSET_SRC_DIR});
    if (!eng::assets::exists("MV_Character.png")) {
        std::fprintf(stderr, "spa_bench: the asset pack is not made (%s)\n", SALON_ASSET_PACK_DIR);
        return false;
    }
    My_ScreenSize = {768, 1024};
    eng::Director& d = eng::Director::instance();
    eng::TextureCache::instance().setRenderer(g->renderer.get());  // textures are made on it
    d.setRenderer(g->renderer.get());
    d.setAudio(g->audio.get());
    d.setFrameSize(768, 1024);
    return true;
}

void frame() {
    eng::Director::instance().step(kDt);
    glFinish();
}

// Design point to the view pixels the director takes.
eng::Vec2 view(eng::Vec2 p) { return eng::Director::instance().designToView(p); }

Spaview* runSpa() {
    eng::Director& d = eng::Director::instance();
    d.reset();
    d.runWithScene(Spaview::scene());
    frame();
    for (eng::Node* c : d.runningScene()->children())
        if (auto* s = dynamic_cast<Spaview*>(c)) return s;
    return nullptr;
}

// Effects that run during the busiest frame, placed over the face.
void startEffect(eng::ParticleSystem* ps, eng::Vec2 at) {
    if (!ps) return;
    ps->setPosition(at);
    ps->setVisible(true);
    ps->reset();
}

size_t liveBursts(const Spaview* spa) {
    size_t n = 0;
    for (eng::Node* c : spa->parts().bursts->children())
        if (auto* ps = dynamic_cast<eng::ParticleSystem*>(c); ps && !ps->isFinished()) ++n;
    return n;
}

void BM_SpaBusiestFrame(benchmark::State& state) {
    if (!setUp()) {
        state.SkipWithError("no GL context or no asset pack");
        return;
    }
    Spaview* spa = runSpa();
    if (!spa) {
        state.SkipWithError("no spa scene");
        return;
    }
    eng::Director& d = eng::Director::instance();
    // Pick the soap up.
    const eng::Rect icon = spa->parts().icon[1]->boundingBox();
    const eng::Vec2 down = view({icon.midX(), std::max(icon.midY(), 2.0f)});
    d.queueInput(eng::InputEvent::touch(eng::InputEvent::Kind::TouchBegan, 1, {down.x, down.y}));
    frame();
    startEffect(spa->parts().spray, {470, 800});
    startEffect(spa->parts().steam, {300, 700});
    for (int i = 0; i < 30; ++i) frame();  // effects at full flow

    const float sweep = static_cast<float>(state.range(0));
    int n = 0;
    uint64_t quads = 0, draws = 0;
    static salon::bench::FillReplay replay(g->gl->framebuffer(), 768, 1024);
    // For tuning: the draws of the first frame of the first (one-iteration) run.
    if (std::getenv("FILL_REPLAY_DUMP") && state.max_iterations == 1) replay.dumpNextFrame();
    salon::bench::timeAgainstFill(state, *g->renderer, replay, [&] {
        // The brush (100 units above the finger) sweeps S units at y 790-820, centred on
        // x 380.
        const float y = 690.0f + static_cast<float>(n % 4) * 10.0f;
        const eng::Vec2 to = view({n % 2 ? 380.0f - sweep / 2 : 380.0f + sweep / 2, y});
        d.queueInput(eng::InputEvent::touch(eng::InputEvent::Kind::TouchMoved, 1, {to.x, to.y}));
        if (liveBursts(spa) < 2) spa->parts().bursts->ResetParticle(false, {n % 2 ? 300.0f : 460.0f, 560}, 0);
        frame();
        quads += g->renderer->stats().quads;
        draws += g->renderer->stats().drawCalls;
        ++n;
    });
    state.counters["quads"] = benchmark::Counter(static_cast<double>(quads) / n);
    state.counters["draws"] = benchmark::Counter(static_cast<double>(draws) / n);
    state.counters["held"] = spa->state().selectedTool;  // 1: still painting at the end
    d.queueInput(eng::InputEvent::touch(eng::InputEvent::Kind::TouchEnded, 1, {0, 0}));
    frame();
}
BENCHMARK(BM_SpaBusiestFrame)->Arg(0)->Arg(120)->Arg(300)->Unit(benchmark::kMillisecond)->UseManualTime()->MinTime(2.0);

void BM_SpaIdleFrame(benchmark::State& state) {
    if (!setUp()) {
        state.SkipWithError("no GL context or no asset pack");
        return;
    }
    if (!runSpa()) {
        state.SkipWithError("no spa scene");
        return;
    }
    for (auto _ : state) frame();
    state.counters["quads"] = benchmark::Counter(g->renderer->stats().quads);
}
BENCHMARK(BM_SpaIdleFrame)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1.0);

void BM_SpaSetUp(benchmark::State& state) {
    if (!setUp()) {
        state.SkipWithError("no GL context or no asset pack");
        return;
    }
    eng::Director::instance().reset();
    {
        eng::RefPtr<eng::Scene> warm(Spaview::scene());  // loads every picture and definition once
        eng::drainAutoreleasePool();
    }
    for (auto _ : state) {
        eng::RefPtr<eng::Scene> s(Spaview::scene());
        benchmark::DoNotOptimize(s.get());
        state.PauseTiming();
        eng::drainAutoreleasePool();
        s.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_SpaSetUp)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
