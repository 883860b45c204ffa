// Two pieces of work timed in turns within one benchmark run, so that load from other
// processes hits both alike. Each turn has untimed preparation (making a context current,
// uploading what the other side recorded) and the timed work itself. The benchmark's
// manual time, for benchmarks that use it, is the first turn's.
#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <vector>

namespace salon::bench {

struct Turn {
    std::function<void()> prepare;  // untimed; may be empty
    std::function<void()> work;
};

struct TurnMedians {
    double first = 0, second = 0;  // seconds per iteration, medians
};

inline double medianOf(std::vector<double> v) {
    if (v.empty()) return 0;
    std::nth_element(v.begin(), v.begin() + static_cast<long>(v.size() / 2), v.end());
    return v[v.size() / 2];
}

inline TurnMedians alternate(benchmark::State& state, const Turn& first, const Turn& second) {
    using Clock = std::chrono::steady_clock;
    std::vector<double> a, b;
    auto timed = [](const Turn& t) {
        if (t.prepare) t.prepare();
        const auto t0 = Clock::now();
        t.work();
        return std::chrono::duration<double>(Clock::now() - t0).count();
    };
    for (auto _ : state) {
        a.push_back(timed(first));
        state.SetIterationTime(a.back());
        b.push_back(timed(second));
    }
    return {medianOf(a), medianOf(b)};
}

}  // namespace salon::bench
