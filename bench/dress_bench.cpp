// Set-up costs of the makeup and dress-up scenes with warm caches (pictures and particle
// definitions already loaded once): building each scene (its layer's whole set-up, the
// strip and the first item panel included), and opening an item panel of 12 items in a
// running scene. On the null renderer with a silent audio engine and host, against the
// generated asset pack, with the configuration's first category widened to 12 items.
// Target: at most 8 ms each on one core; read the median.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include <benchmark/benchmark.h>

#include "DressupView.h"
#include "GameGlobals.h"
#include "HostBridge.h"
#include "MakeUpView.h"
#include "engine/texture.h"
#include "engine/assets.h"
#include "engine/audio.h"
#include "engine/director.h"
#include "engine/log.h"
#include "engine/renderer.h"

namespace {

namespace fs = std::filesystem;
constexpr float kDt = 1.0f / 60;

class SilentAudio final : public eng::AudioEngine {
public:
    void playMusic(const std::string&, bool) override {}
    void pauseMusic() override {}
    void resumeMusic() override {}
    void stopMusic() override {}
    void setMusicVolume(float) override {}
    float musicVolume() const override { return 1; }
    unsigned playEffect(const std::string&, bool) override { return ++handle_; }
    void stopEffect(unsigned) override {}
    void stopAllEffects() override {}
    void setEffectsVolume(float) override {}
    float effectsVolume() const override { return 1; }

private:
    unsigned handle_ = 0;
};

class SilentHost final : public HostBridge {
public:
    bool call(HostMethod, const std::string&) override { return true; }
};

std::string readAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Copies `file` with the "TotalObject" of the labels named in `labels` set to 12.
void widen(const std::string& from, const std::string& to, std::initializer_list<const char*> labels) {
    std::string text = readAll(from);
    for (const char* label : labels) {
        const size_t at = text.find(std::string("<key>") + label + "</key>");
        const size_t key = text.find("<key>TotalObject</key>", at);
        const size_t open = text.find("<string>", key);
        const size_t close = text.find("</string>", open);
        if (at == std::string::npos || key == std::string::npos || close == std::string::npos) continue;
        text.replace(open, close - open, "<string>12");
    }
    std::ofstream(to, std::ios::binary) << text;
}

// The pack, with both configurations widened and thumbnails 1 to 12 for the widened
// categories (the pack's own where they exist, copies of item 1 otherwise).
struct Stage {
    std::unique_ptr<eng::Renderer> renderer = eng::createNullRenderer();
    SilentAudio audio;
    SilentHost host;
    std::string dir;

    Stage() {
        eng::logSetConsoleLevel(eng::LogLevel::Error);
        dir = (fs::temp_directory_path() / "salon-dress-bench").string();
        fs::create_directories(dir);
        const std::string pack = SALON_ASSET_PACK_DIR, src = SALON_ASSET_SRC_DIR;
        widen(src + "/MakeUpConfig.plist", dir + "/MakeUpConfig.plist", {"Label0"});
        widen(src + "/DressUpConfig.plist", dir + "/DressUpConfig.plist", {"Label0", "Label2"});
        for (const char* fmt : {"MV_ThumbImage_1_Iteam_%d.png", "DV_ThumbImage_1_Iteam_%d.png",
                                "DV_ThumbImage_3_Iteam_%d.png"})
            for (int k = 1; k <= 12; ++k) {
                char name[64];
                std::snprintf(name, sizeof name, fmt, k);
                char first[64];
                std::snprintf(first, sizeof first, fmt, 1);
                if (!fs::exists(pack + "/" + name))
                    fs::copy_file(pack + "/" + first, dir + "/" + name, fs::copy_options::overwrite_existing);
            }
        eng::assets::setRoots({dir, pack, src});
        eng::assets::setWritableDir(dir + "/data");
        My_ScreenSize = eng::Size(768, 1024);
        HostBridge::set(&host);
        eng::Director& d = eng::Director::instance();
        d.reset();
        eng::TextureCache::instance().setRenderer(renderer.get());  // textures are made on it
        d.setRenderer(renderer.get());
        d.setAudio(&audio);
    }
    ~Stage() {
        eng::Director& d = eng::Director::instance();
        d.reset();
        eng::drainAutoreleasePool();
        eng::TextureCache::instance().setRenderer(nullptr);  // textures are made on it
        d.setRenderer(nullptr);
        d.setAudio(nullptr);
        HostBridge::set(nullptr);
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
};

template <class Scene>
void buildScene(benchmark::State& state) {
    Stage stage;
    eng::drainAutoreleasePool();
    eng::assets::clearMissing();
    size_t nodes = 0;
    {
        eng::RefPtr<eng::Scene> warm(Scene::scene());  // loads pictures and particle files once
        warm->forEachDescendant([&](eng::Node*) { ++nodes; });
    }
    eng::drainAutoreleasePool();
    state.counters["nodes"] = static_cast<double>(nodes);
    state.counters["missing_assets"] = static_cast<double>(eng::assets::missing().size());
    for (auto _ : state) {
        eng::Scene* s = Scene::scene();
        benchmark::DoNotOptimize(s);
        state.PauseTiming();
        eng::drainAutoreleasePool();
        state.ResumeTiming();
    }
}

void BM_BuildMakeupScene(benchmark::State& state) { buildScene<MakeUpView>(state); }
void BM_BuildDressupScene(benchmark::State& state) { buildScene<DressupView>(state); }

// Opens category `a`, then `b`, and so on, in a running scene (each opening removes the
// panel before it).
template <class View>
void openPanel(benchmark::State& state, eng::Scene* (*make)(), int a, int b) {
    Stage stage;
    eng::Director& d = eng::Director::instance();
    d.runWithScene(make());
    for (int i = 0; i < 240; ++i) d.step(kDt);  // past the entry effects
    View* view = nullptr;
    d.runningScene()->forEachDescendant([&](eng::Node* n) {
        if (!view) view = dynamic_cast<View*>(n);
    });
    if (!view) {
        state.SkipWithError("no scene layer");
        return;
    }
    view->CreateSubPanel(a);
    view->CreateSubPanel(b);
    bool flip = false;
    for (auto _ : state) {
        view->CreateSubPanel(flip ? b : a);
        flip = !flip;
    }
    state.counters["thumbnails"] = view->panels().thumbnailCount();
}

void BM_OpenMakeupPanel12(benchmark::State& state) { openPanel<MakeUpView>(state, &MakeUpView::scene, 0, 0); }
void BM_OpenDressupPanel12(benchmark::State& state) { openPanel<DressupView>(state, &DressupView::scene, 0, 2); }

}  // namespace

BENCHMARK(BM_BuildMakeupScene)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_BuildDressupScene)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_OpenMakeupPanel12)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_OpenDressupPanel12)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

BENCHMARK_MAIN();
