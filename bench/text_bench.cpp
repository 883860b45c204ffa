// Text: laying out and rendering the language chooser's 110 labels (55 codes in
// "Arial Bold" 30, 55 names in their own scripts in "Arial" 30), with warm caches (every
// later chooser) and cold ones (the first chooser of a process: faces loaded, fallbacks
// matched, glyphs rasterised); with the installed fonts (fontconfig) and with the pack's
// fonts folder as tools/fonts makes it (the browser's source).
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "engine/font_source.h"
#include "engine/text.h"
#if BENCH_HAVE_FONTPACK
#include <cstdlib>
#include <filesystem>
#include <unistd.h>

#include "engine/assets.h"
#include "fontpack.h"
#endif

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

// The font source the benchmarks run with; the process starts with the default one.
enum class Fonts { Installed, Pack };
Fonts g_fonts = Fonts::Installed;

// Back to the default source (the installed fonts) when a pack benchmark changed it.
void useInstalledFonts() {
    if (g_fonts == Fonts::Installed) return;
    eng::text::setFontSource(nullptr);
    g_fonts = Fonts::Installed;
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
    useInstalledFonts();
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
    useInstalledFonts();
    for (auto _ : state) {
        eng::text::clearCaches();
        benchmark::DoNotOptimize(buildChooserLabels());
    }
    state.SetItemsProcessed(state.iterations() * 110);
}
BENCHMARK(BM_ChooserLabelsCold)->Unit(benchmark::kMillisecond)->Repetitions(9)->ReportAggregatesOnly(true);

#if BENCH_HAVE_FONTPACK
// The fonts folder made from the game's strings, once per process (a few seconds); empty
// when it cannot be made.
const std::string& fontPackRoot() {
    static const std::string root = []() -> std::string {
        char tmpl[] = "/tmp/text_bench_fonts_XXXXXX";
        if (!::mkdtemp(tmpl)) return {};
        const std::string dir = tmpl;
        std::atexit([] {
            std::error_code ec;
            std::filesystem::remove_all(fontPackRoot(), ec);
        });
        std::vector<fontpack::Item> items;
        std::string err;
        eng::text::setFontSource(eng::text::fontconfigFontSource());
        fontpack::Options options;
        options.outDir = dir;
        std::vector<fontpack::Written> written;
        g_fonts = Fonts::Pack;  // no longer the default source
        if (!fontpack::readStrings(std::string(SALON_ASSET_SRC_DIR) + "/../tools/fonts/strings.txt",
                                   SALON_ASSET_SRC_DIR, items, &err) ||
            !fontpack::writePack(fontpack::facesUsed(items), options, written, &err)) {
            std::fprintf(stderr, "text_bench: no fonts folder: %s\n", err.c_str());
            return {};
        }
        return dir;
    }();
    return root;
}

void BM_ChooserLabelsWarmPack(benchmark::State& state) {
    if (rows().size() != 55 || fontPackRoot().empty()) {
        state.SkipWithError("language_names.txt or the fonts folder missing");
        return;
    }
    eng::assets::setRoots({fontPackRoot()});
    eng::text::setFontSource(eng::text::packFontSource());
    g_fonts = Fonts::Pack;
    buildChooserLabels();
    for (auto _ : state) benchmark::DoNotOptimize(buildChooserLabels());
    state.SetItemsProcessed(state.iterations() * 110);
}
BENCHMARK(BM_ChooserLabelsWarmPack)->Unit(benchmark::kMillisecond)->Repetitions(9)->ReportAggregatesOnly(true);

// A new pack source each time: the index read and every face's coverage taken as well.
void BM_ChooserLabelsColdPack(benchmark::State& state) {
    if (rows().size() != 55 || fontPackRoot().empty()) {
        state.SkipWithError("language_names.txt or the fonts folder missing");
        return;
    }
    eng::assets::setRoots({fontPackRoot()});
    g_fonts = Fonts::Pack;
    for (auto _ : state) {
        eng::text::setFontSource(eng::text::packFontSource());
        benchmark::DoNotOptimize(buildChooserLabels());
    }
    state.SetItemsProcessed(state.iterations() * 110);
}
BENCHMARK(BM_ChooserLabelsColdPack)->Unit(benchmark::kMillisecond)->Repetitions(9)->ReportAggregatesOnly(true);
#endif

// The title's shrink-to-fit: one measure at size 70, then the layout at the fitted size.
void BM_TitleMeasure(benchmark::State& state) {
    useInstalledFonts();
    eng::text::TextStyle title{"Arial", 70, ""};
    for (auto _ : state) benchmark::DoNotOptimize(eng::text::measure("Frond Nook", title));
}
BENCHMARK(BM_TitleMeasure)->Unit(benchmark::kMicrosecond)->Repetitions(9)->ReportAggregatesOnly(true);

}  // namespace

BENCHMARK_MAIN();
