// A frame of the title screen with its skeleton girl and the language chooser open,
// update and draw to a finished frame, headless GLES2 on llvmpipe at 768 x 1024, with the
// generated asset pack. Target: at most 4 ms.
#include <benchmark/benchmark.h>

#include <GLES2/gl2.h>

#include <cstdlib>

#include "GameGlobals.h"
#include "Main_Screen.h"
#include "engine/texture.h"
#include "engine/assets.h"
#include "engine/audio.h"
#include "engine/director.h"
#include "engine/gles2_renderer.h"
#include "engine/headless_gl.h"
#include "engine/image.h"
#include "engine/log.h"
#include "engine/settings.h"

namespace {

void BM_TitleWithChooserFrame(benchmark::State& state) {
    eng::logSetConsoleLevel(eng::LogLevel::Error);
    auto gl = eng::HeadlessGl::create(768, 1024);
    if (!gl) {
        state.SkipWithError("no headless GL");
        return;
    }
    auto renderer = eng::createGles2Renderer();
    eng::RecordingAudio audio(false);
    eng::Settings settings("");
    eng::assets::setRoots({SALON_ASSET_PACK_DIR, SALON_ASSET_SRC_DIR});
    eng::image::setDecodedCacheDir(SALON_DECODED_CACHE_DIR);
    eng::Director& d = eng::Director::instance();
    eng::TextureCache::instance().setRenderer(renderer.get());  // textures are made on it
    d.setRenderer(renderer.get());
    d.setAudio(&audio);
    d.setSettings(&settings);
    d.setFrameSize(768, 1024);
    My_ScreenSize = {768, 1024};
    isMultiLanguagePopupOpen = false;  // the benchmark runs several times in one process
    d.runWithScene(Main_Screen::scene());
    for (int i = 0; i < 240; ++i) d.step(1.0f / 60);  // everything has flown in, touch is on
    const eng::Vec2 lang = d.designToView({126, 976});
    d.queueInput(eng::InputEvent::touch(eng::InputEvent::Kind::TouchBegan, 1, {lang.x, lang.y}));
    d.step(1.0f / 60);
    d.queueInput(eng::InputEvent::touch(eng::InputEvent::Kind::TouchEnded, 1, {lang.x, lang.y}));
    for (int i = 0; i < 60; ++i) d.step(1.0f / 60);  // the chooser has popped in
    if (const char* shot = std::getenv("SALON_BENCH_SHOT")) {
        eng::Image img;
        if (renderer->readFrame(img)) eng::image::savePng(img, shot);
    }
    for (auto _ : state) {
        d.step(1.0f / 60);
        glFinish();
    }
    state.counters["draws"] = renderer->stats().drawCalls;
    state.counters["binds"] = renderer->stats().textureBinds;
    state.counters["quads"] = renderer->stats().quads;
    d.reset();
    eng::TextureCache::instance().setRenderer(nullptr);  // textures are made on it
    d.setRenderer(nullptr);
}
BENCHMARK(BM_TitleWithChooserFrame)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
