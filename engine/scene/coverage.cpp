// Coverage of a picture: a grid of cells, each read over its own pixels and the one-pixel
// ring around it (linear filtering at the cell's edge reads that far): visible when one
// of them is not fully transparent, solid when all of them have alpha 255. Runs of equal
// cells are then merged into boxes.
#include "engine/coverage.h"

#include <algorithm>
#include <cstring>

#include "engine/image.h"

namespace eng {

namespace {

constexpr int kMinSide = 128;
constexpr double kMaxFraction = 0.9;     // keep when the boxes leave out more than this ...
constexpr double kMinSolidFraction = 0.25;  // ... or this much of the picture is solid

enum Cell : uint8_t { kEmpty = 0, kVisible = 1, kNotSolid = 2 };

// The alpha bytes of two RGBA pixels read as one word (bytes 3 and 7 in memory, on
// either byte order).
const uint64_t kTwoAlphas = [] {
    const uint8_t bytes[8] = {0, 0, 0, 255, 0, 0, 0, 255};
    uint64_t word;
    std::memcpy(&word, bytes, 8);
    return word;
}();

// What pixels [x0, x1) of a row hold: kVisible when one of them is not fully transparent,
// kNotSolid when one has alpha below 255; two pixels a word, no test per word.
uint8_t scanSpan(const uint8_t* row, int x0, int x1) {
    const uint8_t* p = row + size_t(x0) * 4;
    const uint8_t* end = row + size_t(x1) * 4;
    uint64_t any = 0, all = ~uint64_t(0);
    for (; p + 8 <= end; p += 8) {
        uint64_t w;
        std::memcpy(&w, p, 8);
        any |= w;
        all &= w;
    }
    uint8_t found = (all & kTwoAlphas) != kTwoAlphas ? kNotSolid : 0;
    if (p < end) {  // an odd pixel at the end
        uint32_t one;
        std::memcpy(&one, p, 4);
        any |= one;
        if (p[3] != 255) found = kNotSolid;
    }
    return uint8_t(found | (any != 0 ? kVisible : 0));
}

// The same over one cell's width, unrolled. A loop with a test per word runs at one word
// a cycle at best, and a third slower again wherever the binary's layout puts the loop
// across a fetch boundary.
static_assert(kCoverageCell % 2 == 0, "a cell's row is whole words");
uint8_t scanCellRow(const uint8_t* p) {
    uint64_t any = 0, all = ~uint64_t(0);
#pragma GCC unroll 16
    for (int i = 0; i < kCoverageCell / 2; ++i) {
        uint64_t w;
        std::memcpy(&w, p + 8 * i, 8);
        any |= w;
        all &= w;
    }
    return uint8_t((any != 0 ? kVisible : 0) | ((all & kTwoAlphas) != kTwoAlphas ? kNotSolid : 0));
}

uint8_t scanPixel(const uint8_t* p) {
    uint32_t one;
    std::memcpy(&one, p, 4);
    return uint8_t((one != 0 ? kVisible : 0) | (p[3] != 255 ? kNotSolid : 0));
}

// Boxes of the cells for which `want(cell)` holds: runs in each cell row, a run that
// repeats in the next row growing its box downwards.
template <class Want>
void mergeRuns(const std::vector<uint8_t>& cells, int cols, int rows, int s, int w, int h, Want want,
               std::vector<Coverage::Box>& out) {
    struct Open {
        int c0, c1, r0;
    };
    std::vector<Open> open, next;
    for (int r = 0; r <= rows; ++r) {
        next.clear();
        if (r < rows) {
            for (int c = 0; c < cols;) {
                if (!want(cells[size_t(r) * cols + c])) {
                    ++c;
                    continue;
                }
                const int c0 = c;
                while (c < cols && want(cells[size_t(r) * cols + c])) ++c;
                next.push_back({c0, c, r});
            }
        }
        for (Open& n : next)
            for (const Open& o : open)
                if (o.c0 == n.c0 && o.c1 == n.c1) n.r0 = o.r0;
        for (const Open& o : open) {
            const bool goesOn =
                std::any_of(next.begin(), next.end(), [&](const Open& n) { return n.c0 == o.c0 && n.c1 == o.c1; });
            if (!goesOn) out.push_back({o.c0 * s, o.r0 * s, std::min(w, o.c1 * s), std::min(h, r * s)});
        }
        std::swap(open, next);
    }
}

double areaOf(const std::vector<Coverage::Box>& boxes) {
    double a = 0;
    for (const Coverage::Box& b : boxes) a += double(b.x1 - b.x0) * double(b.y1 - b.y0);
    return a;
}

}  // namespace

std::shared_ptr<const Coverage> computeCoverage(const Image& img) {
    const int w = img.width, h = img.height, s = kCoverageCell;
    if (w < kMinSide || h < kMinSide || img.rgba.size() < size_t(w) * size_t(h) * 4) return nullptr;
    const int cols = (w + s - 1) / s, rows = (h + s - 1) / s;
    // Bits per cell: kVisible once a pixel of its grown span is not fully transparent,
    // kNotSolid once one has alpha below 255.
    std::vector<uint8_t> cells(size_t(cols) * size_t(rows), kEmpty);
    const size_t stride = size_t(w) * 4;
    for (int y = 0; y < h; ++y) {
        // Row y lies in cell row y / s, and in the grown span [r*s - 1, (r+1)*s] of the
        // row above when it is its own row's first, of the row below when its last.
        const int rA = y / s;
        const int rB = y % s == 0 && rA > 0 ? rA - 1 : (y % s == s - 1 && rA + 1 < rows ? rA + 1 : rA);
        const uint8_t* row = img.rgba.data() + size_t(y) * stride;
        for (int c = 0; c < cols; ++c) {
            uint8_t& a = cells[size_t(rA) * cols + c];
            uint8_t& b = cells[size_t(rB) * cols + c];
            const uint8_t known = a & b;  // what holds for both cells already
            if ((known & (kVisible | kNotSolid)) == (kVisible | kNotSolid)) continue;
            // The cell's own pixels, then the ring: the pixel left of it and the one right.
            const int x0 = c * s, x1 = std::min(w, x0 + s);
            uint8_t found = x1 - x0 == s ? scanCellRow(row + size_t(x0) * 4) : scanSpan(row, x0, x1);
            if (x0 > 0) found |= scanPixel(row + size_t(x0 - 1) * 4);
            if (x1 < w) found |= scanPixel(row + size_t(x1) * 4);
            a |= found;
            b |= found;
        }
    }

    auto out = std::make_shared<Coverage>();
    mergeRuns(cells, cols, rows, s, w, h, [](uint8_t c) { return c == kVisible; }, out->solid);
    mergeRuns(cells, cols, rows, s, w, h, [](uint8_t c) { return c == (kVisible | kNotSolid); }, out->boxes);

    Coverage::Box& b = out->bounds;
    b = {w, h, 0, 0};
    for (const auto* list : {&out->solid, &out->boxes})
        for (const Coverage::Box& box : *list) {
            b.x0 = std::min(b.x0, box.x0);
            b.y0 = std::min(b.y0, box.y0);
            b.x1 = std::max(b.x1, box.x1);
            b.y1 = std::max(b.y1, box.y1);
        }
    if (out->solid.empty() && out->boxes.empty()) b = {0, 0, 0, 0};
    const double total = double(w) * double(h);
    out->solidFraction = areaOf(out->solid) / total;
    out->fraction = out->solidFraction + areaOf(out->boxes) / total;
    if (out->fraction > kMaxFraction && out->solidFraction < kMinSolidFraction) return nullptr;
    return out;
}

}  // namespace eng
