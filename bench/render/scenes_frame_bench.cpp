// A frame of each screen at a busy moment, update and draw to a finished frame,
// headless GLES2 on llvmpipe at 768 x 1024 with the generated asset pack (target: at most
// 4 ms, and at most 1.5 x the pure fill cost of the same frame, x_fill). Each frame is
// timed against the raw GL replay of its own draws (fill_replay.h). Counters: frame_ms and
// fill_ms (medians), x_fill, the overdraw in full-screen layers blended and opaque, draws
// and texture binds of the frame, and texture memory of the scene.
#include <benchmark/benchmark.h>

#include <GLES2/gl2.h>

#include <cstdlib>
#include <cmath>
#include <cstdio>
#include <functional>

#include "DressupView.h"
#include "GameGlobals.h"
#include "HairLevelScreen.h"
#include "HairSpaView.h"
#include "Level_Screen.h"
#include "MakeUpView.h"
#include "Main_Screen.h"
#include "Spaview.h"
#include "engine/assets.h"
#include "engine/audio.h"
#include "engine/director.h"
#include "engine/gles2_renderer.h"
#include "engine/headless_gl.h"
#include "engine/image.h"
#include "engine/log.h"
#include "engine/settings.h"
#include "engine/sprite.h"
#include "engine/texture.h"
#include "fill_replay.h"

namespace {

struct Gl {
    std::unique_ptr<eng::HeadlessGl> context = eng::HeadlessGl::create(768, 1024);
    std::unique_ptr<eng::Renderer> renderer = context ? eng::createGles2Renderer() : nullptr;
    std::unique_ptr<salon::bench::FillReplay> replay =
        renderer ? std::make_unique<salon::bench::FillReplay>(context->framebuffer(), 768, 1024) : nullptr;
};

Gl& gl() {
    static Gl g;
    return g;
}

// Prints the visible sprites that cover more than 5% of the frame (the fill that matters).
void dumpLargeSprites(eng::Node* n) {
    if (!n->isVisible()) return;
    if (auto* sp = dynamic_cast<eng::Sprite*>(n); sp && sp->texture()) {
        const eng::Affine w = sp->nodeToWorldTransform();
        const eng::Size sz = sp->contentSize();
        const eng::Vec2 a = w.apply({0, 0}), b = w.apply({sz.width, sz.height});
        const double frac = std::abs((b.x - a.x) * (b.y - a.y)) / (768.0 * 1024.0);
        if (frac > 0.05)
            std::fprintf(stderr, "  sprite %s %.3f of the frame, opaque %d\n", sp->textureName().c_str(), frac,
                         int(sp->texture()->opaque()));
    }
    for (eng::Node* c : n->children()) dumpLargeSprites(c);
}

// Runs `make()` as the scene, plays `warm` seconds of it (then `busy()` to reach its busy
// moment), and times frames.
void frameOf(benchmark::State& state, const std::function<eng::Scene*()>& make, double warm,
             const std::function<void()>& busy = {}) {
    eng::logSetConsoleLevel(eng::LogLevel::Error);
    if (!gl().renderer) {
        state.SkipWithError("no headless GL");
        return;
    }
    gl().context->makeCurrent();
    static eng::RecordingAudio audio(false);
    static eng::Settings settings("");
    eng::assets::setRoots({SALON_ASSET_PACK_DIR, SALON_ASSET_SRC_DIR});
    eng::image::setDecodedCacheDir(SALON_DECODED_CACHE_DIR);
    eng::Director& d = eng::Director::instance();
    d.reset();
    eng::TextureCache::instance().setRenderer(gl().renderer.get());  // textures are made on it
    d.setRenderer(gl().renderer.get());
    d.setAudio(&audio);
    d.setSettings(&settings);
    d.setFrameSize(768, 1024);
    resetGameGlobals();
    My_ScreenSize = {768, 1024};
    d.runWithScene(make());
    for (int i = 0, n = static_cast<int>(warm * 60); i < n; ++i) d.step(1.0f / 60);
    if (busy) busy();
    // For tuning: the draws of one frame, on the first (one-iteration) run of each benchmark.
    if (std::getenv("FILL_REPLAY_DUMP") && state.max_iterations == 1) {
        std::fprintf(stderr, "the draws of a frame:\n");
        dumpLargeSprites(d.runningScene());
        gl().replay->dumpNextFrame();
        gl().replay->start(*gl().renderer);
        d.step(1.0f / 60);
        gl().replay->stop(*gl().renderer);
    }
    salon::bench::timeAgainstFill(state, *gl().renderer, *gl().replay, [&d] {
        d.step(1.0f / 60);
        glFinish();
    });
    state.counters["binds"] = gl().renderer->stats().textureBinds;
    state.counters["texMB"] = static_cast<double>(gl().renderer->textureBytes()) / (1 << 20);
    d.reset();
    eng::TextureCache::instance().setRenderer(nullptr);  // textures are made on it
    d.setRenderer(nullptr);
}

void tapAt(eng::Vec2 p) {
    eng::Director& d = eng::Director::instance();
    const eng::Vec2 v = d.designToView(p);
    d.queueInput(eng::InputEvent::touch(eng::InputEvent::Kind::TouchBegan, 1, {v.x, v.y}));
    d.step(1.0f / 60);
    d.queueInput(eng::InputEvent::touch(eng::InputEvent::Kind::TouchEnded, 1, {v.x, v.y}));
    d.step(1.0f / 60);
}

void BM_Title(benchmark::State& s) { frameOf(s, Main_Screen::scene, 4.0); }
void BM_ActivitySelection(benchmark::State& s) { frameOf(s, Level_Screen::scene, 2.5); }
void BM_HairStyleSelection(benchmark::State& s) { frameOf(s, HairLevelScreen::scene, 2.5); }
void BM_HairStyling(benchmark::State& s) { frameOf(s, HairSpaView::scene, 2.0); }
void BM_FaceSpa(benchmark::State& s) { frameOf(s, Spaview::scene, 2.5); }
void BM_Makeup(benchmark::State& s) { frameOf(s, MakeUpView::scene, 2.0); }
void BM_DressUp(benchmark::State& s) { frameOf(s, DressupView::scene, 4.5); }
// The activity selection right after a tile tap: its particle burst over the building.
void BM_SelectionTileBurst(benchmark::State& s) {
    frameOf(s, Level_Screen::scene, 2.5, [] {
        tapAt({238, 600});
        for (int i = 0; i < 20; ++i) eng::Director::instance().step(1.0f / 60);
    });
}

BENCHMARK(BM_Title)->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK(BM_ActivitySelection)->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK(BM_SelectionTileBurst)->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK(BM_HairStyleSelection)->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK(BM_HairStyling)->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK(BM_FaceSpa)->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK(BM_Makeup)->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK(BM_DressUp)->Unit(benchmark::kMillisecond)->UseManualTime();

}  // namespace

BENCHMARK_MAIN();
