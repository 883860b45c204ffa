// The salon player as a process (the headless EGL player, GLES2 on llvmpipe, 768 x 1024):
//   BM_ColdStart/frames:0   start to exit without a frame (EGL, launch, the splash set up),
//                           with an empty decoded-picture cache (a first start)
//   BM_ColdStart/frames:1   the same to exit after the first drawn frame
//   BM_WarmStart/frames:1   start to the first drawn frame with the cache of an earlier start
//   BM_Visit                assets/scripts/visit.txt: every screen that exists, in one run,
//                           from an empty cache; cache_MB is what the cache then takes on
//                           disk, png_MB the pack's PNG files, cache_x_png the ratio
// Each run has its own writable folder and its own XDG_CACHE_HOME (fresh for the cold runs,
// one kept for the warm ones), so cold means cold. Wall time is measured from fork to exit;
// peak_RSS_MB is the child's peak resident memory ("Maximum resident set size").
// Read the medians: --benchmark_repetitions=5 --benchmark_report_aggregates_only=true
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#ifndef SALON_PLAYER_PATH
#define SALON_PLAYER_PATH "salon"  // from PATH when the build has no player target
#endif

namespace {

struct Run {
    bool ok = false;
    double seconds = 0;
    double peakMb = 0;
};

namespace fs = std::filesystem;

uint64_t bytesUnder(const fs::path& dir, const std::string& extension = "") {
    uint64_t sum = 0;
    std::error_code ec;
    for (fs::recursive_directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec))
        if (it->is_regular_file(ec) && (extension.empty() || it->path().extension() == extension))
            sum += it->file_size(ec);
    return sum;
}

// A folder removed with its object.
struct TempDir {
    std::string path;
    TempDir() {
        char tmpl[] = "/tmp/salon-player-bench-XXXXXX";
        if (const char* d = mkdtemp(tmpl)) path = d;
    }
    ~TempDir() {
        std::error_code ec;
        if (!path.empty()) fs::remove_all(path, ec);
    }
};

// Runs the player with `args` (an argument vector, no shell), its output discarded, with
// XDG_CACHE_HOME=`cacheHome`.
Run runPlayer(std::vector<std::string> args, const std::string& cacheHome) {
    TempDir data;
    if (data.path.empty()) return {};
    const std::string dir = data.path;
    args.insert(args.begin(), SALON_PLAYER_PATH);
    args.push_back("--data-dir");
    args.push_back(dir + "/data");
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = fork();
    if (pid == 0) {
        if (FILE* null = std::fopen("/dev/null", "w")) {
            dup2(fileno(null), 1);
            dup2(fileno(null), 2);
        }
        setenv("XDG_CACHE_HOME", cacheHome.c_str(), 1);
        execvp(argv[0], argv.data());
        _exit(127);
    }
    Run r;
    int status = 0;
    rusage use{};
    if (pid > 0 && wait4(pid, &status, 0, &use) == pid) {
        r.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        r.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
        r.peakMb = double(use.ru_maxrss) / 1024;
    }
    return r;
}

// Each run from an empty cache, or all from one cache that a first, untimed run filled.
enum class Cache { Cold, Warm };

void measure(benchmark::State& state, const std::vector<std::string>& args, Cache cache) {
    double peak = 0;
    TempDir warm;
    if (cache == Cache::Warm && !runPlayer(args, warm.path).ok) {
        state.SkipWithError("the player failed");
        return;
    }
    for (auto _ : state) {
        TempDir cold;
        const Run r = runPlayer(args, cache == Cache::Warm ? warm.path : cold.path);
        if (!r.ok) {
            state.SkipWithError("the player failed");
            return;
        }
        state.SetIterationTime(r.seconds);
        peak = std::max(peak, r.peakMb);
    }
    state.counters["peak_RSS_MB"] = peak;
}

void BM_ColdStart(benchmark::State& state) {
    // One frame is 1/60 s of game time: the player stops once that much has passed.
    measure(state, {"--headless", "--seconds", state.range(0) ? "0.01" : "0"}, Cache::Cold);
}
BENCHMARK(BM_ColdStart)->ArgName("frames")->Arg(0)->Arg(1)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_WarmStart(benchmark::State& state) {
    measure(state, {"--headless", "--seconds", "0.01"}, Cache::Warm);
}
BENCHMARK(BM_WarmStart)->ArgName("frames")->Arg(1)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_Visit(benchmark::State& state) {
    const std::vector<std::string> args = {"--headless", "--script",
                                           std::string(SALON_ASSET_SRC_DIR) + "/scripts/visit.txt"};
    double peak = 0;
    uint64_t cacheBytes = 0;
    for (auto _ : state) {
        TempDir cache;
        const Run r = runPlayer(args, cache.path);
        if (!r.ok) {
            state.SkipWithError("the player failed");
            return;
        }
        state.SetIterationTime(r.seconds);
        peak = std::max(peak, r.peakMb);
        cacheBytes = bytesUnder(cache.path + "/salon/decoded");
    }
    const uint64_t pngBytes = bytesUnder(SALON_ASSET_PACK_DIR, ".png");
    state.counters["peak_RSS_MB"] = peak;
    state.counters["cache_MB"] = double(cacheBytes) / (1 << 20);
    state.counters["png_MB"] = double(pngBytes) / (1 << 20);
    state.counters["cache_x_png"] = pngBytes ? double(cacheBytes) / double(pngBytes) : 0;
}
BENCHMARK(BM_Visit)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
