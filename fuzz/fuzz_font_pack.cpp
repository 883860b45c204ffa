// Fuzzes the pack's font source: arbitrary bytes as lines of the fonts index (each line
// that parses must write back to a line that parses equal), and as UTF-8 text laid out and
// rendered with a fonts folder of the machine's faces (copied at start through fontconfig),
// so the pack's name and fallback ranking meet any script. The first byte picks the mode,
// the font and a small size.
#include <unistd.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "engine/assets.h"
#include "engine/font_source.h"
#include "engine/log.h"
#include "engine/text.h"

extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }

namespace {

bool samePackFace(const eng::text::PackFace& a, const eng::text::PackFace& b) {
    return a.file == b.file && a.index == b.index && a.family == b.family && a.style == b.style &&
           a.weight == b.weight && a.slant == b.slant && a.aliases == b.aliases;
}

// A fonts folder in a temporary root: the installed faces of a few families, copied.
bool makeFolder() {
    char tmpl[] = "/tmp/fuzz_font_pack_XXXXXX";
    if (!::mkdtemp(tmpl)) return false;
    const std::string root = tmpl;
    std::filesystem::create_directories(root + "/fonts");
    eng::text::setFontSource(eng::text::fontconfigFontSource());
    std::string index;
    int n = 0;
    for (const char* name : {"Liberation Sans", "Liberation Sans Bold", "DejaVu Sans", "Noto Sans Arabic",
                             "Noto Sans Devanagari", "Noto Sans Hebrew"}) {
        const eng::text::FontMatch& m = eng::text::findFont(name);
        if (!m.face || !m.exact) continue;
        const eng::text::FaceInfo& info = eng::text::faceInfo(*m.face);
        eng::text::PackFace face;
        face.file = "face" + std::to_string(n++) + ".ttf";
        face.index = info.index;
        face.family = info.family;
        face.style = info.style;
        face.weight = info.weight;
        face.slant = info.slant;
        if (info.family == "Liberation Sans") face.aliases = {"Arial"};
        std::error_code ec;
        std::filesystem::copy_file(info.file, root + "/fonts/" + face.file, ec);
        if (ec) continue;
        index += eng::text::packFaceLine(face) + "\n";
    }
    std::ofstream(root + "/fonts/index.txt") << index;
    eng::assets::setRoots({root});
    eng::text::setFontSource(eng::text::packFontSource());
    std::atexit([] {
        std::error_code ec;
        std::filesystem::remove_all(eng::assets::roots().front(), ec);
    });
    return n > 0;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    eng::logSetConsoleLevel(eng::LogLevel::Error);
    if (!makeFolder()) std::abort();
    eng::text::findFont("Arial");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size > 512) return 0;
    const std::string rest(reinterpret_cast<const char*>(data + 1), size - 1);
    if (data[0] & 0x80) {
        std::istringstream in(rest);
        for (std::string line; std::getline(in, line);) {
            std::string why;
            const auto face = eng::text::parsePackFaceLine(line, &why);
            if (!face) continue;
            const std::string again = eng::text::packFaceLine(*face);
            if (again.empty()) continue;  // parsed, but holds what a line cannot write back
            const auto back = eng::text::parsePackFaceLine(again, &why);
            if (!back || !samePackFace(*back, *face)) std::abort();
        }
        return 0;
    }
    static const char* const kFonts[] = {"Arial", "Arial Bold", "Arial:weight=50", "Unknown Family Italic"};
    eng::text::TextStyle style;
    style.font = kFonts[data[0] & 3];
    style.size = 4.0f + static_cast<float>((data[0] >> 2) & 0x1F) * 1.5f;  // 4 .. 50.5
    const eng::text::TextLayout l = eng::text::layout(rest, style);
    for (const auto& g : l.glyphs) {
        if (g.face >= l.faces.size() || !l.faces[g.face]) std::abort();
        if (g.cluster > rest.size()) std::abort();
    }
    const eng::text::TextBitmap bm = eng::text::render(l);
    if (!bm.empty() && bm.alpha.size() != static_cast<size_t>(bm.width) * static_cast<size_t>(bm.height)) std::abort();
    return 0;
}
