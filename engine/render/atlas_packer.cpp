// Skyline packer: each page keeps the lowest free edge (y grows downwards) as a list of
// segments; a rectangle goes where its top edge ends up highest (lowest y), ties to the
// left. Each rectangle reserves `padding` extra pixels to its right and below, and the
// page is extended by the same amount so that a rectangle may touch the right and
// bottom edges.
#include "engine/atlas_packer.h"

#include <algorithm>
#include <climits>

namespace eng {

AtlasPacker::AtlasPacker() : AtlasPacker(Options{}) {}

AtlasPacker::AtlasPacker(const Options& options) : options_(options) {
    options_.pageWidth = std::max(1, options_.pageWidth);
    options_.pageHeight = std::max(1, options_.pageHeight);
    options_.padding = std::max(0, options_.padding);
    options_.maxItemSide = std::max(1, options_.maxItemSide);
    options_.maxPages = std::max(1, options_.maxPages);
}

AtlasPacker::Page AtlasPacker::newPage() const {
    Page p;
    p.skyline.push_back({0, 0, options_.pageWidth + options_.padding});
    return p;
}

bool AtlasPacker::place(Page& page, int cellW, int cellH, int limitW, int limitH, int& outX, int& outY) {
    std::vector<Segment>& sky = page.skyline;
    int bestY = INT_MAX, bestX = 0;
    size_t bestIndex = sky.size();
    for (size_t i = 0; i < sky.size(); ++i) {
        const int x = sky[i].x;
        if (x + cellW > limitW) break;
        // The cell rests on the highest segment it spans.
        int y = 0, covered = 0;
        for (size_t j = i; j < sky.size() && covered < cellW; ++j) {
            y = std::max(y, sky[j].y);
            covered = sky[j].x + sky[j].width - x;
        }
        if (y + cellH > limitH) continue;
        if (y < bestY) {
            bestY = y;
            bestX = x;
            bestIndex = i;
        }
    }
    if (bestIndex == sky.size()) return false;

    // Replace the spanned part of the skyline with the cell's bottom edge.
    const Segment cell{bestX, bestY + cellH, cellW};
    const int cellEnd = bestX + cellW;
    std::vector<Segment> next;
    next.reserve(sky.size() + 2);
    for (size_t i = 0; i < bestIndex; ++i) next.push_back(sky[i]);
    next.push_back(cell);
    for (size_t i = bestIndex; i < sky.size(); ++i) {
        const int end = sky[i].x + sky[i].width;
        if (end <= cellEnd) continue;
        const int start = std::max(sky[i].x, cellEnd);
        next.push_back({start, sky[i].y, end - start});
    }
    // Merge neighbours of equal height.
    sky.clear();
    for (const Segment& s : next) {
        if (!sky.empty() && sky.back().y == s.y) {
            sky.back().width += s.width;
        } else {
            sky.push_back(s);
        }
    }
    outX = bestX;
    outY = bestY;
    return true;
}

std::optional<AtlasPlacement> AtlasPacker::insert(int width, int height) {
    const Options& o = options_;
    if (width <= 0 || height <= 0 || width > o.maxItemSide || height > o.maxItemSide ||
        width > o.pageWidth || height > o.pageHeight) {
        return std::nullopt;
    }
    const int cellW = width + o.padding, cellH = height + o.padding;
    const int limitW = o.pageWidth + o.padding, limitH = o.pageHeight + o.padding;
    for (size_t p = 0;; ++p) {
        if (p == pages_.size()) {
            if (int(pages_.size()) >= o.maxPages) return std::nullopt;
            pages_.push_back(newPage());
        }
        int x = 0, y = 0;
        if (place(pages_[p], cellW, cellH, limitW, limitH, x, y)) {
            pages_[p].usedArea += (long long)width * height;
            return AtlasPlacement{int(p), x, y, width, height};
        }
    }
}

double AtlasPacker::occupancy(int page) const {
    if (page < 0 || page >= pageCount()) return 0;
    return double(pages_[size_t(page)].usedArea) / (double(options_.pageWidth) * options_.pageHeight);
}

}  // namespace eng
