// The salon player as a process (the headless EGL player, GLES2 on llvmpipe, 768 x 1024):
//   BM_ColdStart/frames:0   start to exit without a frame (EGL, launch, the splash set up)
//   BM_ColdStart/frames:1   start to exit after the first drawn frame
//   BM_Visit                assets/scripts/visit.txt: every screen that exists, in one run
// Each run has a fresh writable folder; the decoded-picture cache of the asset pack is warm
// after the first run, as on every start of an installed game but the first. Wall time is
// measured from fork to exit; the counter peak_RSS_MB is the child's peak resident memory
// (what /usr/bin/time -v calls "Maximum resident set size").
// Read the medians: --benchmark_repetitions=5 --benchmark_report_aggregates_only=true
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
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

// Runs the player with `args` (an argument vector, no shell), its output discarded.
Run runPlayer(std::vector<std::string> args) {
    char tmpl[] = "/tmp/salon-player-bench-XXXXXX";
    const char* dir = mkdtemp(tmpl);
    if (!dir) return {};
    args.insert(args.begin(), SALON_PLAYER_PATH);
    args.push_back("--data-dir");
    args.push_back(std::string(dir) + "/data");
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
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
    return r;
}

void measure(benchmark::State& state, const std::vector<std::string>& args) {
    double peak = 0;
    for (auto _ : state) {
        const Run r = runPlayer(args);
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
    measure(state, {"--headless", "--seconds", state.range(0) ? "0.01" : "0"});
}
BENCHMARK(BM_ColdStart)->ArgName("frames")->Arg(0)->Arg(1)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_Visit(benchmark::State& state) {
    measure(state, {"--headless", "--script", std::string(SALON_ASSET_SRC_DIR) + "/scripts/visit.txt"});
}
BENCHMARK(BM_Visit)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
