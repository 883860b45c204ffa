// Skeleton animation costs on a character-sized rig made here (64 bones in a tree, 48
// region slots, every bone keyed with Bezier rotation, linear translation and stepped
// scale over 2 s, 8 colour timelines): reading the JSON, posing one frame (timelines +
// world transforms), and one node frame (update + draw into the null renderer).
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include <benchmark/benchmark.h>

#include "engine/assets.h"
#include "engine/director.h"
#include "engine/image.h"
#include "engine/ref.h"
#include "engine/renderer.h"
#include "engine/skeleton.h"
#include "engine/texture.h"

namespace {

constexpr int kBones = 64, kSlots = 48, kKeys = 5;

std::string rigJson() {
    std::string j = R"({"skeleton":{"spine":"3.8.99"},"bones":[{"name":"b0"})";
    for (int i = 1; i < kBones; ++i)
        j += ",{\"name\":\"b" + std::to_string(i) + "\",\"parent\":\"b" + std::to_string((i - 1) / 2) +
             "\",\"x\":" + std::to_string(10 + i % 7) + ",\"rotation\":" + std::to_string(i * 11 % 360) + "}";
    j += "],\"slots\":[";
    for (int i = 0; i < kSlots; ++i)
        j += std::string(i ? "," : "") + "{\"name\":\"s" + std::to_string(i) + "\",\"bone\":\"b" +
             std::to_string(i + kBones - kSlots) + "\",\"attachment\":\"r" + std::to_string(i % 4) + "\"}";
    j += "],\"skins\":[{\"name\":\"default\",\"attachments\":{";
    for (int i = 0; i < kSlots; ++i) {
        j += std::string(i ? "," : "") + "\"s" + std::to_string(i) + "\":{";
        for (int r = 0; r < 4; ++r)
            j += std::string(r ? "," : "") + "\"r" + std::to_string(r) +
                 "\":{\"x\":8,\"rotation\":15,\"width\":30,\"height\":20}";
        j += "}";
    }
    j += "}}],\"animations\":{\"idle\":{\"bones\":{";
    for (int i = 0; i < kBones; ++i) {
        j += std::string(i ? "," : "") + "\"b" + std::to_string(i) + "\":{\"rotate\":[";
        for (int k = 0; k < kKeys; ++k)
            j += std::string(k ? "," : "") + "{\"time\":" + std::to_string(k * 0.5) + ",\"angle\":" +
                 std::to_string((k % 2) * 20 - 10) + ",\"curve\":0.25,\"c3\":0.75}";
        j += "],\"translate\":[";
        for (int k = 0; k < kKeys; ++k)
            j += std::string(k ? "," : "") + "{\"time\":" + std::to_string(k * 0.5) + ",\"x\":" +
                 std::to_string(k % 3) + ",\"y\":1}";
        j += "],\"scale\":[{\"curve\":\"stepped\"},{\"time\":1,\"x\":1.1},{\"time\":2}]}";
    }
    j += "},\"slots\":{";
    for (int i = 0; i < 8; ++i)
        j += std::string(i ? "," : "") + "\"s" + std::to_string(i) +
             "\":{\"color\":[{\"color\":\"ffffffff\"},{\"time\":2,\"color\":\"ff8080c0\"}]}";
    j += "}}}}";
    return j;
}

const char* kAtlas =
    "\nrig.png\nsize: 64,64\nformat: RGBA8888\nfilter: Linear,Linear\nrepeat: none\n"
    "r0\n  xy: 0, 0\n  size: 30, 20\nr1\n  rotate: true\n  xy: 32, 0\n  size: 30, 20\n"
    "r2\n  xy: 0, 32\n  size: 28, 18\n  orig: 30, 20\n  offset: 1, 1\nr3\n  xy: 32, 32\n  size: 30, 20\n";

void BM_ReadSkeletonJson(benchmark::State& state) {
    const std::string json = rigJson();
    for (auto _ : state) {
        auto d = eng::SkeletonData::parse(json);
        benchmark::DoNotOptimize(d.get());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(json.size()));
}
BENCHMARK(BM_ReadSkeletonJson)->Unit(benchmark::kMicrosecond);

void BM_PoseFrame(benchmark::State& state) {
    std::shared_ptr<const eng::SkeletonData> d = eng::SkeletonData::parse(rigJson());
    eng::Skeleton s(d);
    const eng::AnimationData& anim = *d->findAnimation("idle");
    float t = 0;
    for (auto _ : state) {
        t += 1.0f / 60;
        if (t > anim.duration) t -= anim.duration;
        s.apply(anim, t);
        s.updateWorldTransform();
        benchmark::DoNotOptimize(s.bones().back().world.worldX);
    }
}
BENCHMARK(BM_PoseFrame)->Unit(benchmark::kMicrosecond);

void BM_NodeFrame(benchmark::State& state) {
    namespace fs = std::filesystem;
    const fs::path dir = fs::temp_directory_path() / ("skeleton-bench-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    std::ofstream(dir / "rig.json") << rigJson();
    std::ofstream(dir / "rig.atlas") << kAtlas;
    eng::Image page;
    page.width = page.height = 64;
    page.rgba.assign(64 * 64 * 4, 200);
    eng::image::savePng(page, (dir / "rig.png").string());
    eng::assets::setRoots({dir.string()});
    auto renderer = eng::createNullRenderer();
    eng::Director::instance().setRenderer(renderer.get());
    {
        eng::RefPtr<eng::SkeletonNode> node = eng::SkeletonNode::create("rig.json", "rig.atlas");
        node->setAnimation(0, "idle", true);
        node->setPosition(384, 300);
        eng::RenderContext ctx{renderer.get(), eng::Rect(0, 0, 768, 1024)};
        for (auto _ : state) {
            node->update(1.0f / 60);
            renderer->beginFrame(768, 1024, {768, 1024});
            node->visit(ctx, eng::Affine::identity(), 255, eng::Color3B::white());
            renderer->endFrame();
        }
        state.counters["quads"] = double(node->drawnQuads());
        state.counters["draws"] = double(renderer->stats().drawCalls);
    }
    eng::TextureCache::instance().clear();
    eng::drainAutoreleasePool();
    eng::Director::instance().setRenderer(nullptr);
    eng::assets::setRoots({});
    fs::remove_all(dir);
}
BENCHMARK(BM_NodeFrame)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
