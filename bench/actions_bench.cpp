// One frame of a busy scene: 1,000 sprites, each looping a sequence of moves, scales and
// fades forever, plus 100 pending timers. Measured as a whole Director step on the null
// renderer (input, actions, updates, timers, the visit, the pool), and as the action and
// timer stages alone. Target: at most 0.1 ms per frame on one core; read the median.
#include <memory>
#include <string>

#include <benchmark/benchmark.h>

#include "engine/texture.h"
#include "engine/actions.h"
#include "engine/director.h"
#include "engine/layer.h"
#include "engine/renderer.h"
#include "engine/sprite.h"

namespace {

constexpr float kDt = 1.0f / 60;

struct BusyScene {
    std::unique_ptr<eng::Renderer> renderer = eng::createNullRenderer();

    BusyScene() {
        eng::Director& d = eng::Director::instance();
        d.reset();
        eng::TextureCache::instance().setRenderer(renderer.get());  // textures are made on it
        d.setRenderer(renderer.get());
        eng::Scene* scene = eng::Scene::create();
        for (int i = 0; i < 1000; ++i) {
            eng::Sprite* s = eng::Sprite::createEmpty();
            s->setPosition(static_cast<float>(i % 40) * 19, static_cast<float>(i / 40) * 40);
            scene->addChild(s);
            // Phases differ so that parts end on different frames.
            const float k = 0.3f + 0.001f * static_cast<float>(i % 17);
            s->runAction(eng::RepeatForever::create(eng::Sequence::create({
                eng::MoveBy::create(k, {10, 0}),
                eng::ScaleTo::create(0.2f, 1.2f),
                eng::FadeTo::create(0.25f, 128),
                eng::MoveBy::create(k, {-10, 0}),
                eng::ScaleTo::create(0.2f, 1.0f),
                eng::FadeTo::create(0.25f, 255),
            })));
            if (i < 100) s->schedule("pending", 3600.0f + static_cast<float>(i), [] {});
        }
        d.runWithScene(scene);
        for (int i = 0; i < 120; ++i) d.step(kDt);  // warm up: every action under way
    }
    ~BusyScene() {
        eng::Director::instance().reset();
        eng::TextureCache::instance().setRenderer(nullptr);  // textures are made on it
        eng::Director::instance().setRenderer(nullptr);
    }
};

void BM_DirectorStep(benchmark::State& state) {
    BusyScene busy;
    eng::Director& d = eng::Director::instance();
    for (auto _ : state) d.step(kDt);
    state.counters["actions"] = static_cast<double>(d.actionManager().total());
    state.counters["timers"] = static_cast<double>(d.scheduler().timerCount());
}
BENCHMARK(BM_DirectorStep)->Unit(benchmark::kMicrosecond)->Repetitions(9)->ReportAggregatesOnly(true);

void BM_ActionsAndTimers(benchmark::State& state) {
    BusyScene busy;
    eng::Director& d = eng::Director::instance();
    uint64_t frame = d.frameCount();
    for (auto _ : state) {
        // Each pass is a new frame: actions and timers started in a frame wait for the next.
        ++frame;
        d.actionManager().beginFrame(frame);
        d.scheduler().beginFrame(frame);
        d.actionManager().update(kDt);
        d.scheduler().runUpdates(kDt);
        d.scheduler().runTimers(kDt);
    }
}
BENCHMARK(BM_ActionsAndTimers)->Unit(benchmark::kMicrosecond)->Repetitions(9)->ReportAggregatesOnly(true);

}  // namespace

BENCHMARK_MAIN();
