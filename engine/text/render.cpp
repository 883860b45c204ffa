// Rasterises a text layout into an 8-bit coverage bitmap from cached glyph bitmaps.
#include <cmath>

#include "engine/log.h"
#include "engine/text.h"
#include "text/fonts.h"

namespace eng {
namespace text {

namespace {

// Splits a position into whole pixels and quarter pixels (0..3).
void splitQuarter(float v, int& whole, int& quarter) {
    // Rounding to quarters before splitting lets the carry reach the whole part: 2.9 becomes 12
    // quarters, so 3 and 0. Floor keeps the quarter in 0..3 for negatives too: -0.3 becomes -1
    // quarter, so -1 and 3.
    const float q = std::floor(v * 4.f + 0.5f);
    const float w = std::floor(q / 4.f);
    whole = static_cast<int>(w);
    quarter = static_cast<int>(q - w * 4.f);
}

}  // namespace

TextBitmap render(const TextLayout& layout) {
    TextBitmap bm;
    // Written as !(x > 0) so that NaN is refused as well.
    if (layout.glyphs.empty() || !(layout.width > 0) || !(layout.height > 0)) return bm;
    const float w = std::ceil(layout.width), h = std::ceil(layout.height);
    // Checked while still floats, before the conversion to int and the allocation.
    if (w > kMaxBitmapSide || h > kMaxBitmapSide) {
        ENG_LOGW("text: a %.0f x %.0f text bitmap is larger than %d pixels a side; not drawn", w, h,
                 kMaxBitmapSide);
        return bm;
    }
    bm.width = static_cast<int>(w);
    bm.height = static_cast<int>(h);
    bm.baseline = layout.ascent;
    bm.alpha.assign(static_cast<size_t>(bm.width) * static_cast<size_t>(bm.height), 0);

    for (const Glyph& g : layout.glyphs) {
        if (g.face >= layout.faces.size() || !layout.faces[g.face]) continue;
        const Face& face = *layout.faces[g.face];
        int ix = 0, fx = 0, iy = 0, fy = 0;
        splitQuarter(g.x, ix, fx);
        // Layout y grows upward and bitmap rows grow downward, hence the subtraction.
        splitQuarter(layout.ascent - g.y, iy, fy);  // baseline row, downward
        const detail::GlyphBitmap* gb = face.glyph(layout.size, g.id, fx, fy);
        if (!gb) continue;
        const int x0 = ix + gb->left, y0 = iy - gb->top;
        for (int y = 0; y < gb->height; ++y) {
            const int dy = y0 + y;
            if (dy < 0 || dy >= bm.height) continue;
            const uint8_t* src = gb->coverage.data() + static_cast<size_t>(y) * gb->width;
            uint8_t* dst = bm.alpha.data() + static_cast<size_t>(dy) * bm.width;
            for (int x = 0; x < gb->width; ++x) {
                const int dx = x0 + x;
                // Ink may overhang the advance width, so it is clipped at the sides.
                if (dx < 0 || dx >= bm.width || src[x] == 0) continue;
                // Union of coverages: overlapping ink stays opaque, touching edges blend.
                const unsigned a = dst[dx], b = src[x];
                // Two coverages of 128 give 256 - 64 = 192, and 255 with anything stays 255, so
                // the result fits a byte.
                dst[dx] = static_cast<uint8_t>(a + b - (a * b + 127) / 255);
            }
        }
    }
    return bm;
}

}  // namespace text
}  // namespace eng
