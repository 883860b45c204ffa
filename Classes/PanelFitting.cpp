// The fitting arithmetic of the paged panels.
#include "PanelFitting.h"

#include <algorithm>
#include <cmath>

namespace {
// Far more entries than any panel holds; keeps floor(L / o) inside the int range.
constexpr double kMaxFit = 1e6;
}  // namespace

// Computes a page layout in fit and lets offset and pages read it back. Offsets repeat on each
// page: with 4 visible, entry 5 takes the place of entry 1.
float PanelFit::offset(int j) const {
    if (visible <= 0 || j < 0) return start;
    return start + static_cast<float>(j % visible) * (padding + entrySize);
}

int PanelFit::pages(int n) const {
    if (visible <= 0 || n <= 0) return 0;
    // Rounds up in integers: 10 entries at 4 a page give 13 / 4 = 3.
    return (n + visible - 1) / visible;
}

PanelFit PanelFitting::fit(int entries, int pageSize, float entrySize, float length, PanelAxis axis) {
    PanelFit f;
    const int N = std::max(entries, 0);
    const int a = std::max(pageSize, 0);
    f.entrySize = entrySize;
    int v = std::min(a, N);
    int n = 0;
    if (entrySize > 0 && std::isfinite(entrySize) && std::isfinite(length) && length > 0)
        n = static_cast<int>(std::min(std::floor(static_cast<double>(length) / entrySize), kMaxFit));
    f.canAdjust = n;
    f.arrowsHidden = N <= std::min(a, n);
    n = v = std::min(v, n);
    f.visible = v;
    f.rawGap = length / static_cast<float>(n + 1);
    f.gap = axis == PanelAxis::CategoryStrip ? std::max(f.rawGap, entrySize) : f.rawGap;
    const float w = axis == PanelAxis::CategoryStrip ? f.gap : entrySize;
    // Column example: 10 entries, page size 5, entry 100, length 450. Four fit, the padding is
    // (450 - 400) / 5 = 10, and the offsets are 60, 170, 280 and 390.
    f.padding = (length - static_cast<float>(n) * w) / static_cast<float>(n + 1);
    f.start = entrySize / 2 + f.padding;
    return f;
}
