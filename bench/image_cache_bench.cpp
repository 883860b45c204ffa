// Loading pictures cold: PNG decode (libpng) against the decoded-picture cache (LZ4), side
// by side on the same 20 pictures of 768 x 1024 (the size of the game's backgrounds),
// drawn with smooth gradients and shapes like the pack's art; the same for every picture
// of the asset pack in one run (BM_PackPictures: the iteration time is the cache's, the
// counters png_ms and x_faster compare it with decoding the same PNGs in the same
// iteration, cache_x_png is what the cache takes on disk against the PNG files); and the
// coverage read of a picture that large.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/assets.h"
#include "engine/coverage.h"
#include "engine/image.h"
#include "engine/log.h"

namespace {

namespace fs = std::filesystem;
constexpr int kPictures = 20;

const fs::path& root() {
    static fs::path r = [] {
        fs::path p = fs::temp_directory_path() / ("salon-image-bench-" + std::to_string(::getpid()));
        fs::create_directories(p / "cache");
        for (int n = 0; n < kPictures; ++n) {
            eng::Image img;
            img.width = 768;
            img.height = 1024;
            img.rgba.resize(768 * 1024 * 4);
            for (int y = 0; y < 1024; ++y)
                for (int x = 0; x < 768; ++x) {
                    uint8_t* px = &img.rgba[(static_cast<size_t>(y) * 768 + x) * 4];
                    const float d = std::hypot(x - 384.0f - n * 7, y - 512.0f);
                    const bool inside = d < 200 + 30 * std::sin(x * 0.02f + n);
                    px[0] = static_cast<uint8_t>(inside ? 250 : 120 + y / 8);
                    px[1] = static_cast<uint8_t>(inside ? 180 + (x & 15) : 90 + x / 8);
                    px[2] = static_cast<uint8_t>(200 - n * 3);
                    px[3] = static_cast<uint8_t>(d < 480 ? 255 : 160);
                }
            eng::image::savePng(img, (p / ("pic" + std::to_string(n) + ".png")).string());
        }
        eng::assets::setRoots({p.string()});
        eng::logSetConsoleLevel(eng::LogLevel::Error);
        return p;
    }();
    return r;
}

void loadAll() {
    for (int n = 0; n < kPictures; ++n) benchmark::DoNotOptimize(eng::image::loadAsset("pic" + std::to_string(n) + ".png"));
}

void BM_ColdFromPng(benchmark::State& state) {
    root();
    eng::image::setDecodedCacheDir("");
    for (auto _ : state) {
        eng::image::clearCache();
        loadAll();
    }
}
BENCHMARK(BM_ColdFromPng)->Unit(benchmark::kMillisecond);

void BM_ColdFromDecodedCache(benchmark::State& state) {
    eng::image::setDecodedCacheDir((root() / "cache").string());
    eng::image::clearCache();
    loadAll();  // fills the cache files
    for (auto _ : state) {
        eng::image::clearCache();
        loadAll();
    }
    eng::image::setDecodedCacheDir("");
}
BENCHMARK(BM_ColdFromDecodedCache)->Unit(benchmark::kMillisecond);

// Every picture of the asset pack: decoded from its PNG, then read from the cache (filled
// before the timing), in each iteration.
void BM_PackPictures(benchmark::State& state) {
    std::vector<std::string> names;
    uint64_t pngBytes = 0;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(SALON_ASSET_PACK_DIR, ec))
        if (e.path().extension() == ".png") {
            names.push_back(e.path().filename().string());
            pngBytes += e.file_size();
        }
    if (names.empty()) {
        state.SkipWithError("no asset pack in " SALON_ASSET_PACK_DIR);
        return;
    }
    eng::logSetConsoleLevel(eng::LogLevel::Error);
    eng::assets::setRoots({SALON_ASSET_PACK_DIR});
    const fs::path cache = root() / "pack-cache";
    auto loadPack = [&] {
        for (const std::string& n : names) benchmark::DoNotOptimize(eng::image::loadAssetUncached(n));
    };
    eng::image::setDecodedCacheDir(cache.string(), 1ull << 30);
    loadPack();  // fills the cache
    double pngSeconds = 0, cacheSeconds = 0;
    for (auto _ : state) {
        eng::image::setDecodedCacheDir("");
        auto t0 = std::chrono::steady_clock::now();
        loadPack();
        auto t1 = std::chrono::steady_clock::now();
        eng::image::setDecodedCacheDir(cache.string(), 1ull << 30);
        loadPack();
        auto t2 = std::chrono::steady_clock::now();
        const double png = std::chrono::duration<double>(t1 - t0).count();
        const double cached = std::chrono::duration<double>(t2 - t1).count();
        pngSeconds += png;
        cacheSeconds += cached;
        state.SetIterationTime(cached);
    }
    uint64_t cacheBytes = 0;
    for (const auto& e : fs::directory_iterator(cache, ec)) cacheBytes += e.file_size();
    eng::image::setDecodedCacheDir("");
    state.counters["pictures"] = double(names.size());
    state.counters["png_ms"] = 1000 * pngSeconds / double(state.iterations());
    state.counters["x_faster"] = cacheSeconds > 0 ? pngSeconds / cacheSeconds : 0;
    state.counters["cache_x_png"] = double(cacheBytes) / double(pngBytes);
}
BENCHMARK(BM_PackPictures)->UseManualTime()->Unit(benchmark::kMillisecond);

// Reading the coverage of a 768 x 1024 character picture (what a texture pays once at
// load): a soft-edged figure over transparency, half of it opaque.
void BM_Coverage768x1024(benchmark::State& state) {
    eng::Image img;
    img.width = 768;
    img.height = 1024;
    img.premultiplied = true;
    img.rgba.assign(768 * 1024 * 4, 0);
    for (int y = 0; y < 1024; ++y)
        for (int x = 0; x < 768; ++x) {
            const float d = std::hypot((x - 384.0f) * 1.4f, y - 600.0f);
            if (d > 400) continue;
            uint8_t* px = &img.rgba[(static_cast<size_t>(y) * 768 + x) * 4];
            const uint8_t a = d < 390 ? 255 : static_cast<uint8_t>((400 - d) * 25);
            px[0] = px[1] = px[2] = static_cast<uint8_t>(a / 2);
            px[3] = a;
        }
    double solid = 0;
    for (auto _ : state) {
        auto c = eng::computeCoverage(img);
        solid = c ? c->solidFraction : 0;
        benchmark::DoNotOptimize(c);
    }
    state.counters["solid"] = solid;
}
BENCHMARK(BM_Coverage768x1024)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    std::error_code ec;
    fs::remove_all(root(), ec);
    return 0;
}
