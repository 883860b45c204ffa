// Building the menu scenes with warm caches: the splash, the title screen in its three
// forms (composed English, one picture, three localised labels), the activity selection
// and the language chooser (55 rows: flags, 110 labels, the list). Each pass builds the
// scene, then stops and releases it. Target: at most 5 ms per scene on one core (null
// renderer); read the median.
//
// Pictures come from the asset roots when they are there; every picture still missing
// after a first build is generated (64 x 64) into a temporary root, so that the passes
// measure building, not the reporting of missing files. The language tables come from
// assets/ or, until the asset pack has them, from the test fixtures.
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include <benchmark/benchmark.h>

#include "GameGlobals.h"
#include "HostBridge.h"
#include "LanguageSelection.h"
#include "Level_Screen.h"
#include "Main_Screen.h"
#include "SplashScreen.h"
#include "engine/application.h"
#include "engine/assets.h"
#include "engine/audio.h"
#include "engine/director.h"
#include "engine/image.h"
#include "engine/log.h"
#include "engine/renderer.h"
#include "engine/settings.h"
#include "engine/texture.h"

namespace {

class SilentHost final : public HostBridge {
public:
    bool call(HostMethod, const std::string&) override { return true; }
};

eng::Scene* chooserScene() {
    eng::Scene* s = eng::Scene::create();
    s->addChild(LanguageSelection::create());
    return s;
}

using SceneMaker = eng::Scene* (*)();
constexpr SceneMaker kMakers[] = {&SplashScreen::scene, &Main_Screen::scene, &Level_Screen::scene, &chooserScene};

struct MenuWorld {
    std::unique_ptr<eng::Renderer> renderer = eng::createNullRenderer();
    eng::RecordingAudio audio{false};
    eng::Settings settings{""};
    SilentHost host;
    std::string generated;

    MenuWorld() {
        eng::logSetConsoleLevel(eng::LogLevel::Error);
        eng::Director& d = eng::Director::instance();
        d.reset();
        eng::TextureCache::instance().setRenderer(renderer.get());  // textures are made on it
        d.setRenderer(renderer.get());
        d.setAudio(&audio);
        d.setSettings(&settings);
        HostBridge::set(&host);
        eng::Application::setLanguageCodeProvider([] { return std::string("en"); });
        resetGameGlobals();
        My_ScreenSize = eng::Size(768, 1024);

        const std::string fixtures = std::string(SALON_ASSET_SRC_DIR) + "/../tests/fixtures/menus";
        char tmpl[] = "/tmp/salon-menus-bench-XXXXXX";
        const char* dir = mkdtemp(tmpl);
        generated = dir ? dir : "";
        eng::assets::setRoots({SALON_ASSET_PACK_DIR, SALON_ASSET_SRC_DIR, fixtures, generated});
        eng::assets::clearMissing();
        for (int id : {13, 19, 0}) {
            LanguageID = id;
            for (SceneMaker make : kMakers) release(make());
        }
        for (const std::string& name : eng::assets::missing()) {
            if (name.size() < 4 || name.compare(name.size() - 4, 4, ".png") != 0 || generated.empty()) continue;
            eng::Image img;
            img.width = img.height = 64;
            img.rgba.assign(64 * 64 * 4, 255);
            eng::image::savePng(img, generated + "/" + name);
        }
        eng::TextureCache::instance().clear();
        eng::assets::clearMissing();
    }
    ~MenuWorld() {
        eng::Director& d = eng::Director::instance();
        d.reset();
        eng::TextureCache::instance().clear();
        eng::TextureCache::instance().setRenderer(nullptr);  // textures are made on it
        d.setRenderer(nullptr);
        d.setAudio(nullptr);
        d.setSettings(nullptr);
        HostBridge::set(nullptr);
        eng::Application::setLanguageCodeProvider({});
        std::error_code ec;
        if (!generated.empty()) std::filesystem::remove_all(generated, ec);
    }
    // Stops the scene's timers and actions (they hold its nodes) and frees it.
    static void release(eng::Scene* s) {
        if (s) s->cleanup();
        eng::drainAutoreleasePool();
    }
};

void buildLoop(benchmark::State& state, SceneMaker make, int languageId) {
    MenuWorld world;
    LanguageID = languageId;
    MenuWorld::release(make());  // warm: textures, fonts, glyph caches, parsed files
    for (auto _ : state) {
        LanguageID = languageId;
        eng::Scene* s = make();
        benchmark::DoNotOptimize(s);
        MenuWorld::release(s);
    }
    state.counters["missing"] = static_cast<double>(eng::assets::missing().size());
}

void BM_Splash(benchmark::State& state) { buildLoop(state, &SplashScreen::scene, 13); }
void BM_TitleEnglish(benchmark::State& state) { buildLoop(state, &Main_Screen::scene, 13); }
void BM_TitlePicture(benchmark::State& state) { buildLoop(state, &Main_Screen::scene, 19); }
void BM_TitleLabels(benchmark::State& state) {
    eng::Application::setLanguageCodeProvider([] { return std::string("ad"); });
    buildLoop(state, &Main_Screen::scene, 0);
}
void BM_ActivitySelection(benchmark::State& state) { buildLoop(state, &Level_Screen::scene, 13); }
void BM_LanguageChooser(benchmark::State& state) { buildLoop(state, &chooserScene, 13); }

#define MENU_BENCH(fn) BENCHMARK(fn)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true)
MENU_BENCH(BM_Splash);
MENU_BENCH(BM_TitleEnglish);
MENU_BENCH(BM_TitlePicture);
MENU_BENCH(BM_TitleLabels);
MENU_BENCH(BM_ActivitySelection);
MENU_BENCH(BM_LanguageChooser);

}  // namespace

BENCHMARK_MAIN();
