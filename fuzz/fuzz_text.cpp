// Fuzzes text layout and rendering: arbitrary bytes as UTF-8 (ill-formed sequences,
// controls, bidi marks, combining marks, any script). The first byte picks the font and a
// small size; the bitmap must match the layout's size.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "engine/log.h"
#include "engine/text.h"

// fontconfig keeps a few blocks of its parsed configuration where the leak checker cannot
// see them; they are allocated once, at initialisation.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    eng::logSetConsoleLevel(eng::LogLevel::Error);
    eng::text::findFont("Arial");  // fontconfig initialisation, outside the measured runs
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size > 512) return 0;
    static const char* const kFonts[] = {"Arial", "Arial Bold", "Arial Italic", "Unknown Family"};
    eng::text::TextStyle style;
    style.font = kFonts[data[0] & 3];
    style.size = 4.0f + static_cast<float>(data[0] >> 2) * 0.75f;  // 4 .. 51.25
    if (data[0] & 0x80) style.language = "ja";
    const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);

    const eng::text::TextLayout l = eng::text::layout(text, style);
    for (const auto& g : l.glyphs) {
        if (g.face >= l.faces.size() || !l.faces[g.face]) std::abort();
        if (g.cluster > text.size()) std::abort();
    }
    const eng::text::TextBitmap bm = eng::text::render(l);
    if (!bm.empty()) {
        if (bm.width != static_cast<int>(std::ceil(l.width)) || bm.height != static_cast<int>(std::ceil(l.height)))
            std::abort();
        if (bm.alpha.size() != static_cast<size_t>(bm.width) * static_cast<size_t>(bm.height)) std::abort();
    }
    return 0;
}
