// Coverage of a picture: a grid of cells, each marked when a pixel that is not fully
// transparent lies in the cell or one pixel around it (linear filtering at the cell's
// edge reads that far), then runs of marked cells merged into boxes.
#include "engine/coverage.h"

#include <algorithm>
#include <cstring>

#include "engine/image.h"

namespace eng {

namespace {

constexpr int kMinSide = 128;
constexpr double kMaxFraction = 0.9;

// True when pixels [x0, x1) of the row hold one that is not fully transparent.
bool anyVisible(const uint8_t* row, int x0, int x1) {
    const uint8_t* p = row + size_t(x0) * 4;
    const uint8_t* end = row + size_t(x1) * 4;
    for (; p + 8 <= end; p += 8) {
        uint64_t two;
        std::memcpy(&two, p, 8);
        if (two) return true;
    }
    for (; p < end; p += 4) {
        uint32_t one;
        std::memcpy(&one, p, 4);
        if (one) return true;
    }
    return false;
}

}  // namespace

std::shared_ptr<const Coverage> computeCoverage(const Image& img) {
    const int w = img.width, h = img.height, s = kCoverageCell;
    if (w < kMinSide || h < kMinSide || img.rgba.size() < size_t(w) * size_t(h) * 4) return nullptr;
    const int cols = (w + s - 1) / s, rows = (h + s - 1) / s;
    std::vector<uint8_t> marked(size_t(cols) * size_t(rows), 0);
    const size_t stride = size_t(w) * 4;
    for (int y = 0; y < h; ++y) {
        // Row y lies in cell row y / s, and in the grown span [r*s - 1, (r+1)*s] of the
        // row above when it is its own row's first, of the row below when its last.
        const int rA = y / s;
        const int rB = y % s == 0 && rA > 0 ? rA - 1 : (y % s == s - 1 && rA + 1 < rows ? rA + 1 : rA);
        const uint8_t* row = img.rgba.data() + size_t(y) * stride;
        for (int c = 0; c < cols; ++c) {
            uint8_t& a = marked[size_t(rA) * cols + c];
            uint8_t& b = marked[size_t(rB) * cols + c];
            if (a && b) continue;
            const int x0 = std::max(0, c * s - 1), x1 = std::min(w, (c + 1) * s + 1);
            if (anyVisible(row, x0, x1)) a = b = 1;
        }
    }

    // Runs of marked cells in each cell row; a run that repeats in the next row grows
    // its box downwards.
    auto out = std::make_shared<Coverage>();
    struct Open {
        int c0, c1, r0;
    };
    std::vector<Open> open, next;
    auto close = [&](const Open& o, int rEnd) {
        out->boxes.push_back({o.c0 * s, o.r0 * s, std::min(w, o.c1 * s), std::min(h, rEnd * s)});
    };
    for (int r = 0; r <= rows; ++r) {
        next.clear();
        if (r < rows) {
            for (int c = 0; c < cols;) {
                if (!marked[size_t(r) * cols + c]) {
                    ++c;
                    continue;
                }
                const int c0 = c;
                while (c < cols && marked[size_t(r) * cols + c]) ++c;
                next.push_back({c0, c, r});
            }
        }
        // Runs equal to an open box continue it; the other open boxes end here.
        for (Open& n : next)
            for (const Open& o : open)
                if (o.c0 == n.c0 && o.c1 == n.c1) n.r0 = o.r0;
        for (const Open& o : open) {
            const bool goesOn = std::any_of(next.begin(), next.end(), [&](const Open& n) {
                return n.c0 == o.c0 && n.c1 == o.c1;
            });
            if (!goesOn) close(o, r);
        }
        std::swap(open, next);
    }

    double area = 0;
    Coverage::Box& b = out->bounds;
    b = {w, h, 0, 0};
    for (const Coverage::Box& box : out->boxes) {
        area += double(box.x1 - box.x0) * double(box.y1 - box.y0);
        b.x0 = std::min(b.x0, box.x0);
        b.y0 = std::min(b.y0, box.y0);
        b.x1 = std::max(b.x1, box.x1);
        b.y1 = std::max(b.y1, box.y1);
    }
    if (out->boxes.empty()) b = {0, 0, 0, 0};
    out->fraction = area / (double(w) * double(h));
    if (out->fraction > kMaxFraction) return nullptr;
    return out;
}

}  // namespace eng
