// Every screen that exists, on GLES2 (llvmpipe) at 768 x 1024: the set-up of the scene a
// scene change brings in, and what the screen then costs.
//   BM_SetUp/<screen>/cold  the pictures are not in memory (the texture and picture caches
//                           are emptied before each set-up; the decoded-picture cache on
//                           disk is warm, as on every start but the first): load + upload.
//   BM_SetUp/<screen>/warm  the pictures are in the texture cache (the screen was shown
//                           before; the cache is never emptied while the game runs).
// Counters of the cold set-up, after the screen ran for 3 s from empty caches:
//   tex_MB, textures        the renderer's texture memory and count (atlas pages included)
//   draws                   draw calls of the last frame
// Read the medians: --benchmark_repetitions=5 --benchmark_report_aggregates_only=true
#include <memory>
#include <string>

#include <benchmark/benchmark.h>

#include "GameGlobals.h"
#include "HostBridge.h"
#include "engine/application.h"
#include "engine/assets.h"
#include "engine/audio.h"
#include "engine/director.h"
#include "engine/gles2_renderer.h"
#include "engine/headless_gl.h"
#include "engine/image.h"
#include "engine/log.h"
#include "engine/particles.h"
#include "engine/settings.h"
#include "engine/texture.h"
#include "screens.h"

namespace {

class SilentHost final : public HostBridge {
public:
    bool call(HostMethod, const std::string&) override { return true; }
};

struct World {
    std::unique_ptr<eng::HeadlessGl> gl;
    std::unique_ptr<eng::Renderer> renderer;
    eng::RecordingAudio audio{false};
    eng::Settings settings{""};
    SilentHost host;
};
World* g = nullptr;

bool setUp() {
    if (g) return g->renderer != nullptr;
    g = new World;
    eng::logSetConsoleLevel(eng::LogLevel::Error);
    g->gl = eng::HeadlessGl::create(768, 1024);
    if (!g->gl) return false;
    g->renderer = eng::createGles2Renderer();
    if (!g->renderer) return false;
    eng::assets::setRoots({SALON_ASSET_PACK_DIR, SALON_ASSET_SRC_DIR});
    eng::image::setDecodedCacheDir(SALON_DECODED_CACHE_DIR);
    char tmpl[] = "/tmp/salon-scene-setup-bench-XXXXXX";
    if (const char* dir = mkdtemp(tmpl)) eng::assets::setWritableDir(dir);
    HostBridge::set(&g->host);
    eng::Application::setLanguageCodeProvider([] { return std::string("en"); });
    eng::Director& d = eng::Director::instance();
    eng::TextureCache::instance().setRenderer(g->renderer.get());  // textures are made on it
    d.setRenderer(g->renderer.get());
    d.setAudio(&g->audio);
    d.setSettings(&g->settings);
    d.setFrameSize(768, 1024);
    resetGameGlobals();
    My_ScreenSize = eng::Size(768, 1024);
    return true;
}

void emptyCaches() {
    eng::Director::instance().reset();
    eng::TextureCache::instance().clear();
    eng::ParticleSystem::clearCache();
    eng::image::clearCache();
    eng::drainAutoreleasePool();
}

// A scene that was set up and not shown goes: its actions and timers (which hold its
// nodes) stop, then the pool lets it go.
void discard(eng::Scene* s) {
    if (s) s->cleanup();
    eng::drainAutoreleasePool();
}

void BM_SetUp(benchmark::State& state, salon::testing::ScreenRoad road, bool cold) {
    if (!setUp()) {
        state.SkipWithError("no headless GLES 2 context");
        return;
    }
    eng::Director& d = eng::Director::instance();
    emptyCaches();
    d.runWithScene(eng::Scene::create());
    d.step(1.0f / 60);
    if (!cold) discard(road.make());  // fills the caches once
    for (auto _ : state) {
        state.PauseTiming();
        if (cold) {
            eng::TextureCache::instance().clear();
            eng::ParticleSystem::clearCache();
            eng::image::clearCache();
        }
        eng::drainAutoreleasePool();
        state.ResumeTiming();
        eng::Scene* s = road.make();
        benchmark::DoNotOptimize(s);
        state.PauseTiming();
        discard(s);
        state.ResumeTiming();
    }
    if (!cold) return;
    // What the screen costs once shown, from empty caches: 3 s, or until it leaves by
    // itself (the splash).
    emptyCaches();
    const eng::RefPtr<eng::Scene> shown(road.make());
    d.runWithScene(shown.get());
    // A frame that sets up the next scene already holds its pictures: the figures are
    // those of the frame before.
    double bytes = 0, count = 0, draws = 0;
    for (int i = 0; i < 180; ++i) {
        const double b = double(g->renderer->textureBytes()), c = double(g->renderer->textureCount());
        const double n = g->renderer->stats().drawCalls;
        d.step(1.0f / 60);
        if (d.runningScene() != shown.get() || d.currentScene() != shown.get()) break;
        bytes = b, count = c, draws = n;
    }
    state.counters["tex_MB"] = bytes / (1 << 20);
    state.counters["textures"] = count;
    state.counters["draws"] = draws;
    emptyCaches();
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (!setUp()) return 1;
    for (const salon::testing::ScreenRoad& road : salon::testing::screenRoads()) {
        emptyCaches();
        eng::Scene* probe = road.make();
        if (!probe) continue;  // not built yet
        discard(probe);
        for (const bool cold : {true, false}) {
            const std::string name = std::string("BM_SetUp/") + road.name + (cold ? "/cold" : "/warm");
            benchmark::RegisterBenchmark(name.c_str(), BM_SetUp, road, cold)->Unit(benchmark::kMillisecond);
        }
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    emptyCaches();
    return 0;
}
