// webp_pack [--jobs N] [--cache DIR] PACK_DIR: converts the staged pack folder PACK_DIR in
// place (webp_pack.h), keeping each picture's outcome in the cache folder when given.
// One summary line; on anything unexpected one line on stderr and exit status 1.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "engine/log.h"
#include "webp_pack.h"

int main(int argc, char** argv) {
    webppack::Options options;
    std::string dir;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--jobs" && i + 1 < argc) {
            options.jobs = std::atoi(argv[++i]);
        } else if (a == "--cache" && i + 1 < argc) {
            options.cacheDir = argv[++i];
        } else if (a == "-h" || a == "--help") {
            std::printf("usage: webp_pack [--jobs N] [--cache DIR] PACK_DIR\n");
            return 0;
        } else if (!a.empty() && a[0] != '-' && dir.empty()) {
            dir = a;
        } else {
            std::fprintf(stderr, "webp_pack: unexpected argument %s (usage: webp_pack [--jobs N] [--cache DIR] PACK_DIR)\n", a.c_str());
            return 2;
        }
    }
    if (dir.empty()) {
        std::fprintf(stderr, "webp_pack: no pack folder given (usage: webp_pack [--jobs N] [--cache DIR] PACK_DIR)\n");
        return 2;
    }
    // The tool's own line says what went wrong; the decoder's warnings would only repeat it.
    eng::logSetConsoleLevel(eng::LogLevel::Error);
    webppack::Summary summary;
    std::string error;
    if (!webppack::convertPack(dir, options, summary, error)) {
        std::fprintf(stderr, "webp_pack: %s\n", error.c_str());
        return 1;
    }
    std::printf("%s\n", webppack::summaryLine(summary).c_str());
    return 0;
}
