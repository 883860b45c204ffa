// Rectangle packing into texture pages (skyline, bottom-left rule), so that small
// pictures can share a page and consecutive sprites batch into one draw. Only places
// rectangles: the caller uploads the pixels (and may extrude edges into the padding).
// No removal: a cache that evicts re-packs from clear().
#pragma once

#include <optional>
#include <vector>

namespace eng {

// A placed rectangle: page index and its pixels in that page, x and y from the page's
// top-left corner (the orientation of Renderer::updateTexture).
struct AtlasPlacement {
    int page = 0;
    int x = 0, y = 0;
    int width = 0, height = 0;
};

class AtlasPacker final {
public:
    struct Options {
        int pageWidth = 2048;
        int pageHeight = 2048;
        int padding = 2;        // free pixels between any two rectangles of a page
        int maxItemSide = 256;  // larger pictures get their own texture
        int maxPages = 16;      // bound on the pages opened
    };

    AtlasPacker();
    explicit AtlasPacker(const Options& options);

    // Places a width x height rectangle on the first page with room (opening a page when
    // none has); nullopt when a side is not 1..maxItemSide (or larger than a page) or
    // every allowed page is full.
    std::optional<AtlasPlacement> insert(int width, int height);

    int pageCount() const { return int(pages_.size()); }
    // Share of a page's pixels covered by placed rectangles (padding excluded), 0..1.
    double occupancy(int page) const;
    void clear() { pages_.clear(); }
    const Options& options() const { return options_; }

private:
    struct Segment {
        int x, y, width;  // skyline: the page is full above y (top-down) over [x, x + width)
    };
    struct Page {
        std::vector<Segment> skyline;
        long long usedArea = 0;
    };
    Page newPage() const;
    static bool place(Page& page, int cellW, int cellH, int limitW, int limitH, int& outX, int& outY);

    Options options_;
    std::vector<Page> pages_;
};

}  // namespace eng
