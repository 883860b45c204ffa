// The fitting arithmetic of the paged panels: how many entries of a category strip or an
// item column fit on one page, whether the page arrows are needed, and the offset of each
// entry from the panel's start edge along the panel's axis. Pure arithmetic, no nodes.
//
// Inputs: N entries, the configured page size a, the entry size o and the panel length L.
//   v = min(a, N); n = floor(L / o); arrows hidden when N <= min(a, n);
//   n = v = min(v, n); g = L / (n + 1) (the strip takes max(g, o));
//   d = (L - n * w) / (n + 1) with w = g on the strip, o in the item column;
//   s = o / 2 + d; entry j sits at s + (j mod v) * (d + o) on every page.
// Limits: an entry size that is not positive (a missing picture) fits nothing (n = 0),
// and a negative page size counts as 0, so nothing divides by zero and no page loop can
// run forever; the result then has no page (visible = 0).
#pragma once

enum class PanelAxis {
    ItemColumn,     // the item panel: vertical, offsets measured down from the top edge
    CategoryStrip,  // the makeup category strip: horizontal, from the left edge
};

struct PanelFit {
    int visible = 0;     // v: entries per page (0: nothing is placed)
    int canAdjust = 0;   // floor(L / o), before the page size limits it
    bool arrowsHidden = false;  // everything fits on one page
    float rawGap = 0;    // L / (n + 1)
    float gap = 0;       // the gap after the strip's max(g, o)
    float padding = 0;   // d
    float start = 0;     // s: offset of the first entry of a page
    float entrySize = 0; // o

    // Offset of entry j from the start edge (its page's place); start when visible is 0.
    float offset(int j) const;
    // Number of pages of n entries: ceil(n / visible); 0 when visible is 0.
    int pages(int n) const;
};

class PanelFitting final {
public:
    static PanelFit fit(int entries, int pageSize, float entrySize, float length, PanelAxis axis);

private:
    PanelFitting() = delete;
};
