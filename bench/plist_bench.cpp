// Parse time of a language table: a dict of 3 keys, each an array of 55 strings in many
// scripts (the shape of the game's localisation lists). Target: at most 0.5 ms a parse.
// And two 7 MB documents (a million <true/>; a dict of 60,000 entries of strings, reals,
// integers and small dicts), with the heap's peak during a parse above what was in use
// before it (every allocation counted through operator new): target a few times the
// text. Run with --benchmark_repetitions=10 to get the median.
#include <malloc.h>

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <optional>
#include <algorithm>
#include <string>
#include <vector>

#include "engine/log.h"
#include "engine/plist.h"

namespace {

// Heap bytes in use and their peak, counted by every operator new and delete.
std::atomic<size_t> g_inUse{0}, g_peak{0};

void* countedAlloc(size_t n) {
    void* p = std::malloc(n ? n : 1);
    if (!p) throw std::bad_alloc();
    const size_t now = g_inUse.fetch_add(malloc_usable_size(p)) + malloc_usable_size(p);
    size_t peak = g_peak.load();
    while (now > peak && !g_peak.compare_exchange_weak(peak, now)) {
    }
    return p;
}

void countedFree(void* p) {
    if (!p) return;
    g_inUse.fetch_sub(malloc_usable_size(p));
    std::free(p);
}

}  // namespace

void* operator new(size_t n) { return countedAlloc(n); }
void* operator new[](size_t n) { return countedAlloc(n); }
void operator delete(void* p) noexcept { countedFree(p); }
void operator delete[](void* p) noexcept { countedFree(p); }
void operator delete(void* p, size_t) noexcept { countedFree(p); }
void operator delete[](void* p, size_t) noexcept { countedFree(p); }

namespace {

const char* const kNames[55] = {
    "English", "Français", "Deutsch", "Español", "Italiano", "Português", "Русский", "日本語", "한국어",
    "简体中文", "繁體中文", "العربية", "עברית", "हिन्दी", "ไทย", "Ελληνικά", "Türkçe", "Polski", "Nederlands",
    "Svenska", "Dansk", "Norsk", "Suomi", "Čeština", "Magyar", "Română", "Български", "Українська", "Tiếng Việt",
    "Bahasa Indonesia", "Bahasa Melayu", "Filipino", "বাংলা", "தமிழ்", "తెలుగు", "मराठी", "ગુજરાતી", "ಕನ್ನಡ",
    "മലയാളം", "ਪੰਜਾਬੀ", "اردو", "فارسی", "Kiswahili", "Afrikaans", "Català", "Hrvatski", "Српски",
    "Slovenčina", "Slovenščina", "Lietuvių", "Latviešu", "Eesti", "ქართული", "Հայերեն", "አማርኛ"};

std::string languageTable() {
    eng::PlistDict d;
    const char* const keys[3] = {"LanguageName", "Title", "Play & Share"};
    for (int k = 0; k < 3; ++k) {
        eng::PlistArray a;
        for (const char* name : kNames) {
            std::string s = name;
            if (k == 1) s = "<" + s + "> salon";
            if (k == 2) s += " & \"play\"";
            a.push_back(eng::PlistValue::string(s));
        }
        d.set(keys[k], eng::PlistValue::array(std::move(a)));
    }
    return eng::plist::write(eng::PlistValue::dict(std::move(d)));
}

void BM_ParseLanguageTable(benchmark::State& state) {
    const std::string text = languageTable();
    for (auto _ : state) {
        std::optional<eng::PlistDict> d = eng::plist::parseDict(text, "bench");
        if (!d || d->size() != 3 || d->array("Title")->size() != 55) state.SkipWithError("parse failed");
        benchmark::DoNotOptimize(d);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
    state.counters["bytes"] = static_cast<double>(text.size());
}
BENCHMARK(BM_ParseLanguageTable)->Unit(benchmark::kMicrosecond);

std::string millionTrues() {
    std::string s = "<plist><array>";
    s.reserve(7000100);
    for (int i = 0; i < 1000000; ++i) s += "<true/>";
    return s + "</array></plist>";
}

// About 7 MB of the shapes real lists hold: keyed strings, reals written with long
// digits, integers, and small dictionaries of points.
std::string mixedDocument() {
    std::string s = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n<dict>\n";
    for (int i = 0; s.size() < 7000000; ++i) {
        const std::string k = "\t<key>entry" + std::to_string(i) + "</key>\n";
        switch (i % 4) {
            case 0: s += k + "\t<string>Some localised text number " + std::to_string(i) + " &amp; more</string>\n"; break;
            case 1: s += k + "\t<real>0." + std::to_string(200000000000000011 + i) + "</real>\n"; break;
            case 2: s += k + "\t<integer>" + std::to_string(i * 37) + "</integer>\n"; break;
            default:
                s += k + "\t<dict><key>PositionX</key><string>" + std::to_string(i % 768) +
                     "</string><key>PositionY</key><integer>" + std::to_string(i % 1024) + "</integer></dict>\n";
        }
    }
    return s + "</dict>\n</plist>\n";
}

void parseLarge(benchmark::State& state, const std::string& text) {
    size_t peak = 0;
    for (auto _ : state) {
        const size_t before = g_inUse.load();
        g_peak.store(before);
        std::optional<eng::PlistValue> v = eng::plist::parse(text, "bench");
        if (!v) state.SkipWithError("parse failed");
        peak = std::max(peak, g_peak.load() - before);
        benchmark::DoNotOptimize(v);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
    state.counters["text_MB"] = static_cast<double>(text.size()) / 1e6;
    state.counters["peak_MB"] = static_cast<double>(peak) / 1e6;
    state.counters["peak_x_text"] = static_cast<double>(peak) / static_cast<double>(text.size());
}

void BM_ParseMillionTrues(benchmark::State& state) { parseLarge(state, millionTrues()); }
BENCHMARK(BM_ParseMillionTrues)->Unit(benchmark::kMillisecond);

void BM_ParseMixed7MB(benchmark::State& state) { parseLarge(state, mixedDocument()); }
BENCHMARK(BM_ParseMixed7MB)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
