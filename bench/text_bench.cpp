// Text: laying out and rendering the language chooser's 110 labels (55 codes in
// "Arial Bold" 30, 55 names in their own scripts in "Arial" 30), with warm caches (every
// later chooser) and cold ones (the first chooser of a process: faces loaded, fallbacks
// matched, glyphs rasterised).
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "engine/text.h"

namespace {

struct Row {
    std::string code, name;
};

const std::vector<Row>& rows() {
    static const std::vector<Row> r = [] {
        std::string here = __FILE__;
        here = here.substr(0, here.find_last_of('/'));
        std::ifstream in(here + "/../tests/fixtures/language_names.txt");
        std::vector<Row> out;
        for (std::string line; std::getline(in, line);) {
            if (line.empty() || line[0] == '#') continue;
            std::istringstream ls(line);
            std::string id;
            Row row;
            std::getline(ls, id, '\t');
            std::getline(ls, row.code, '\t');
            std::getline(ls, row.name);
            out.push_back(row);
        }
        return out;
    }();
    return r;
}

size_t buildChooserLabels() {
    eng::text::TextStyle code{"Arial Bold", 30, ""};
    eng::text::TextStyle name{"Arial", 30, ""};
    size_t pixels = 0;
    for (const auto& r : rows()) {
        pixels += eng::text::render(eng::text::layout(r.code, code)).alpha.size();
        pixels += eng::text::render(eng::text::layout(r.name, name)).alpha.size();
    }
    return pixels;
}

void BM_ChooserLabelsWarm(benchmark::State& state) {
    if (rows().size() != 55) {
        state.SkipWithError("language_names.txt not found");
        return;
    }
    buildChooserLabels();
    for (auto _ : state) benchmark::DoNotOptimize(buildChooserLabels());
    state.SetItemsProcessed(state.iterations() * 110);
}
BENCHMARK(BM_ChooserLabelsWarm)->Unit(benchmark::kMillisecond)->Repetitions(9)->ReportAggregatesOnly(true);

void BM_ChooserLabelsCold(benchmark::State& state) {
    if (rows().size() != 55) {
        state.SkipWithError("language_names.txt not found");
        return;
    }
    for (auto _ : state) {
        eng::text::clearCaches();
        benchmark::DoNotOptimize(buildChooserLabels());
    }
    state.SetItemsProcessed(state.iterations() * 110);
}
BENCHMARK(BM_ChooserLabelsCold)->Unit(benchmark::kMillisecond)->Repetitions(9)->ReportAggregatesOnly(true);

// The title's shrink-to-fit: one measure at size 70, then the layout at the fitted size.
void BM_TitleMeasure(benchmark::State& state) {
    eng::text::TextStyle title{"Arial", 70, ""};
    for (auto _ : state) benchmark::DoNotOptimize(eng::text::measure("Frond Nook", title));
}
BENCHMARK(BM_TitleMeasure)->Unit(benchmark::kMicrosecond)->Repetitions(9)->ReportAggregatesOnly(true);

}  // namespace

BENCHMARK_MAIN();
