// fontpack --plan tools/fonts/strings.txt --assets assets --out DIR
//          [--subset-above BYTES] [--no-subset] [--pyftsubset PROGRAM] [--jobs N]
// Writes DIR/fonts/ (the faces and index.txt) and prints each face with its size and the
// total. Exit status 0 done, 1 a face could not be written, 2 bad arguments or plan.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "engine/font_source.h"
#include "engine/log.h"
#include "fontpack.h"
#include "../assetgen/util.h"

namespace {

// Prints the reason and the option list to stderr and hands back 2, the status for bad arguments,
// so that main can leave with `return usage(...)`.
int usage(const char* why) {
    std::fprintf(stderr,
                 "fontpack: %s\n"
                 "usage: fontpack --plan FILE --assets DIR --out DIR [--subset-above BYTES] [--no-subset]\n"
                 "                [--pyftsubset PROGRAM] [--jobs N] [--title-words PLIST]\n",
                 why);
    return 2;
}

}  // namespace

// Each stage feeds the next: the plan's strings give the faces, the faces give the written files,
// and the title word list is matched against those files. The first failure ends the run with its
// message on stderr.
int main(int argc, char** argv) {
    std::string plan, assetsDir, titleWords;
    fontpack::Options options;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        // An option given last without its value matches no branch that needs one and ends in the
        // final else, hence "unknown or incomplete" there.
        const bool hasValue = i + 1 < argc;
        if (a == "--plan" && hasValue) {
            plan = argv[++i];
        } else if (a == "--assets" && hasValue) {
            assetsDir = argv[++i];
        } else if (a == "--out" && hasValue) {
            options.outDir = argv[++i];
        } else if (a == "--subset-above" && hasValue) {
            char* end = nullptr;
            const unsigned long long v = std::strtoull(argv[++i], &end, 10);
            // Here argv[i] is already the value. `*end` rejects trailing characters, as in "12k",
            // and `!*argv[i]` an empty value, which strtoull would turn into 0 with nothing left
            // over.
            if (!end || *end || !*argv[i]) return usage("--subset-above takes a number of bytes");
            options.subsetAbove = static_cast<size_t>(v);
        } else if (a == "--jobs" && hasValue) {
            const int n = std::atoi(argv[++i]);
            // atoi gives 0 for text that does not start with a number, so "abc" is turned away
            // here along with 0 and negative counts.
            if (n < 1) return usage("--jobs takes a positive number");
            options.jobs = static_cast<size_t>(n);
        } else if (a == "--title-words" && hasValue) {
            titleWords = argv[++i];
        } else if (a == "--no-subset") {
            options.subset = false;
        } else if (a == "--pyftsubset" && hasValue) {
            options.pyftsubset = argv[++i];
        } else {
            return usage(("unknown or incomplete option " + a).c_str());
        }
    }
    if (plan.empty() || assetsDir.empty() || options.outDir.empty()) return usage("--plan, --assets and --out are needed");

    eng::logSetConsoleLevel(eng::LogLevel::Warning);
    auto source = eng::text::fontconfigFontSource();
    if (!source) {
        std::fprintf(stderr, "fontpack: the engine is built without fontconfig; the faces cannot be chosen\n");
        return 2;
    }
    // Must come before facesUsed and facesByLanguage, since both lay out text with the font source
    // current at that moment.
    eng::text::setFontSource(std::move(source));

    std::vector<fontpack::Item> items;
    std::string err;
    if (!fontpack::readStrings(plan, assetsDir, items, &err)) {
        std::fprintf(stderr, "fontpack: %s\n", err.c_str());
        return 2;
    }
    // The order matters from here on: the first item's face comes first and heads the index.
    const auto faces = fontpack::facesUsed(items);
    std::vector<fontpack::Written> written;
    if (!fontpack::writePack(faces, options, written, &err)) {
        std::fprintf(stderr, "fontpack: %s\n", err.c_str());
        return 1;
    }
    size_t total = 0;
    std::printf("fontpack: %zu strings, %zu faces in %s/fonts\n", items.size(), written.size(), options.outDir.c_str());
    for (const auto& w : written) {
        std::printf("  %9zu  %-36s %5zu chars  %s%s\n", w.shared ? 0 : w.bytes, w.file.c_str(), w.chars,
                    w.subset ? "cut down from " : "", w.source.c_str());
        // A shared face adds nothing, so a file holding several faces is counted once: two faces
        // of one 900-byte file print as 900 and 0, total 900.
        if (!w.shared) total += w.bytes;
    }
    std::printf("  %9zu  total\n", total);
    // Runs after writePack because it needs the names of the written files; a failure from here on
    // leaves the fonts folder already made.
    if (!titleWords.empty()) {
        // OUT/title-faces.txt (beside the fonts folder, not in it): language number, tab,
        // the faces its title words need, comma-separated. The asset generator's groups
        // fetch only those with the title.
        std::map<int, std::vector<std::string>> byLanguage;
        if (!fontpack::facesByLanguage(assetsDir, titleWords, "Arial", written, byLanguage, &err)) {
            std::fprintf(stderr, "fontpack: %s\n", err.c_str());
            return 2;
        }
        std::string text = "# language number<TAB>the faces of its title words (fonts/)\n";
        // The map iterates by ascending language number, so the lines come out in that order.
        for (const auto& [id, files] : byLanguage) {
            text += std::to_string(id) + "\t";
            // The comma goes before each name but the first: files a.ttf and b.ttf for language 3
            // give "3", a tab, then "a.ttf,b.ttf".
            for (size_t k = 0; k < files.size(); ++k) text += (k ? "," : "") + files[k];
            text += "\n";
        }
        if (!assetgen::writeFileAtomic(options.outDir + "/title-faces.txt", text, &err)) {
            std::fprintf(stderr, "fontpack: %s\n", err.c_str());
            return 1;
        }
    }
    return 0;
}
