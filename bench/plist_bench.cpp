// Parse time of a language table: a dict of 3 keys, each an array of 55 strings in many
// scripts (the shape of the game's localisation lists). Target: at most 0.5 ms a parse.
// Run with --benchmark_repetitions=10 to get the median.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "engine/log.h"
#include "engine/plist.h"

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

}  // namespace

BENCHMARK_MAIN();
