// The toolbar's share capture on the software rasteriser (llvmpipe): one whole capture
// (draw the owner into a 768 x 1024 target, read it back, encode the PNG, write it
// atomically) and each of those parts on its own, so the figure says where the time
// goes. The owner is a stand-in for an activity layer: a full-screen painted
// background, a large character picture and 24 small items, with the toolbar on top
// (hidden during the capture). Target: a whole capture within 60 ms.
// Run: build/bench/capture_bench
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "GameGlobals.h"
#include "SettingPanel.h"
#include "engine/assets.h"
#include "engine/director.h"
#include "engine/gles2_renderer.h"
#include "engine/headless_gl.h"
#include "engine/image.h"
#include "engine/render_texture.h"
#include "engine/renderer.h"
#include "engine/sprite.h"
#include "engine/texture.h"

namespace {

struct World {
    std::unique_ptr<eng::HeadlessGl> gl;
    std::unique_ptr<eng::Renderer> renderer;
    std::string dir;
    eng::RefPtr<eng::Scene> scene;
    eng::Layer* owner = nullptr;
    SettingPanel* panel = nullptr;
};
World* g = nullptr;

uint8_t clamp8(double v) { return uint8_t(v < 0 ? 0 : v > 255 ? 255 : v); }

// A cartoon-like picture: smooth gradients, flat shapes with soft edges, some
// transparency: about what the game's pictures look like to a PNG encoder.
eng::Image paint(int w, int h, int seed, bool opaque) {
    eng::Image img;
    img.width = w;
    img.height = h;
    img.rgba.resize(size_t(w) * size_t(h) * 4);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const double u = double(x) / w, v = double(y) / h;
            double r = 200 - 80 * v + 20 * std::sin(6 * u + seed);
            double gch = 150 + 60 * u;
            double b = 190 + 40 * std::cos(5 * v + seed);
            double a = 255;
            // Three soft discs.
            for (int k = 0; k < 3; ++k) {
                const double cx = 0.25 + 0.25 * k, cy = 0.3 + 0.2 * ((k + seed) % 3);
                const double d = std::hypot(u - cx, (v - cy) * h / w) * w;
                const double t = std::min(1.0, std::max(0.0, (0.12 * w - d) / 2.0));
                r = r * (1 - t) + (80 + 60 * k) * t;
                gch = gch * (1 - t) + (40 * k) * t;
                b = b * (1 - t) + (220 - 50 * k) * t;
            }
            if (!opaque) {
                const double d = std::hypot(u - 0.5, v - 0.5);
                a = std::min(255.0, std::max(0.0, (0.5 - d) * 255 * 8));
            }
            uint8_t* p = &img.rgba[(size_t(y) * size_t(w) + size_t(x)) * 4];
            p[0] = clamp8(r);
            p[1] = clamp8(gch);
            p[2] = clamp8(b);
            p[3] = clamp8(a);
        }
    return img;
}

bool setUp() {
    if (g) return true;
    g = new World;
    g->gl = eng::HeadlessGl::create(768, 1024);
    if (!g->gl) return false;
    g->renderer = eng::createGles2Renderer();
    if (!g->renderer) return false;
    char tmpl[] = "/tmp/salon-capture-bench-XXXXXX";
    if (!mkdtemp(tmpl)) return false;
    g->dir = tmpl;
    eng::image::savePng(paint(768, 1024, 1, true), g->dir + "/background.png");
    eng::image::savePng(paint(420, 760, 2, false), g->dir + "/character.png");
    eng::image::savePng(paint(96, 96, 3, false), g->dir + "/item.png");
    for (const char* name : {"Setting_setting.png", "Setting_menu.png", "MainScreen_sound-on.png",
                             "MainScreen_vocal-on.png", "Setting_share.png", "Setting_pre.png", "Setting_next.png"})
        eng::image::savePng(paint(90, 90, 4, false), g->dir + "/" + name);
    eng::assets::setRoots({g->dir});
    eng::assets::setWritableDir(g->dir);

    My_ScreenSize = {768, 1024};
    eng::Director& d = eng::Director::instance();
    eng::TextureCache::instance().setRenderer(g->renderer.get());  // textures are made on it
    d.setRenderer(g->renderer.get());
    d.setFrameSize(768, 1024);
    g->scene = eng::Scene::create();
    g->owner = eng::Layer::create();
    g->owner->setTag(owner_tag::Makeup);
    g->scene->addChild(g->owner);
    eng::Sprite* bg = eng::Sprite::create("background.png");
    bg->setPosition(384, 512);
    g->owner->addChild(bg);
    eng::Sprite* girl = eng::Sprite::create("character.png");
    girl->setPosition(384, 480);
    g->owner->addChild(girl, 1);
    for (int i = 0; i < 24; ++i) {
        eng::Sprite* item = eng::Sprite::create("item.png");
        item->setPosition(60 + 110 * (i % 6), 120 + 200 * (i / 6));
        item->setRotation(15.0f * i);
        g->owner->addChild(item, 2);
    }
    g->panel = SettingPanel::create();
    g->owner->addChild(g->panel, 5000);
    d.runWithScene(g->scene.get());
    d.step(1.0f / 60);
    return true;
}

// The whole capture as the share button runs it.
void BM_ShareCapture(benchmark::State& state) {
    if (!setUp()) {
        state.SkipWithError("no headless GLES 2 context");
        return;
    }
    for (auto _ : state) {
        if (!g->panel->SaveSharePicture()) state.SkipWithError("capture failed");
    }
    state.SetLabel("draw + read back + PNG + atomic write");
}
BENCHMARK(BM_ShareCapture)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// Draw into a fresh target and read it back (glFinish is implied by the read).
void BM_DrawAndReadBack(benchmark::State& state) {
    if (!setUp()) {
        state.SkipWithError("no headless GLES 2 context");
        return;
    }
    eng::Image img;
    for (auto _ : state) {
        eng::RefPtr<eng::RenderTexture> rt(eng::RenderTexture::create(768, 1024));
        rt->beginWithClear({0, 0, 0, 0});
        rt->visitInto(g->owner);
        rt->end();
        rt->readPixels(img);
        benchmark::DoNotOptimize(img.rgba.data());
    }
}
BENCHMARK(BM_DrawAndReadBack)->Unit(benchmark::kMillisecond)->MinTime(2.0);

eng::Image capturedPicture() {
    eng::RefPtr<eng::RenderTexture> rt(eng::RenderTexture::create(768, 1024));
    rt->beginWithClear({0, 0, 0, 0});
    rt->visitInto(g->owner);
    rt->end();
    eng::Image img;
    rt->readPixels(img);
    return img;
}

// PNG encoding of the captured picture (un-premultiply included): 0 = the small default,
// 1 = the fast encoding the share uses.
void BM_EncodePng(benchmark::State& state) {
    if (!setUp()) {
        state.SkipWithError("no headless GLES 2 context");
        return;
    }
    const eng::Image img = capturedPicture();
    const auto mode = state.range(0) ? eng::image::PngCompression::Fast : eng::image::PngCompression::Small;
    size_t bytes = 0;
    for (auto _ : state) {
        const auto png = eng::image::encodePng(img, mode);
        bytes = png.size();
        benchmark::DoNotOptimize(png.data());
    }
    state.counters["kB"] = double(bytes) / 1024;
    state.SetLabel(state.range(0) ? "fast" : "small");
}
BENCHMARK(BM_EncodePng)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// Un-premultiplying the picture (a copy, as the encoder makes one): part of each encode.
void BM_Unpremultiply(benchmark::State& state) {
    if (!setUp()) {
        state.SkipWithError("no headless GLES 2 context");
        return;
    }
    const eng::Image img = capturedPicture();
    for (auto _ : state) {
        eng::Image straight = img;
        straight.unpremultiply();
        benchmark::DoNotOptimize(straight.rgba.data());
    }
}
BENCHMARK(BM_Unpremultiply)->Unit(benchmark::kMillisecond)->MinTime(1.0);

// The atomic write of the encoded file (temporary file, fsync, rename, fsync of the folder).
void BM_AtomicWrite(benchmark::State& state) {
    if (!setUp()) {
        state.SkipWithError("no headless GLES 2 context");
        return;
    }
    const auto png = eng::image::encodePng(capturedPicture(), eng::image::PngCompression::Fast);
    const std::string path = g->dir + "/Image_Save.png";
    for (auto _ : state) {
        if (!eng::writeFileAtomic(path, png.data(), png.size())) state.SkipWithError("write failed");
    }
}
BENCHMARK(BM_AtomicWrite)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace

BENCHMARK_MAIN();
