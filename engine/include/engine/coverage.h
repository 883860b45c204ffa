// Where a picture has pixels. Drawing a large, mostly transparent picture (a character
// over a full-screen canvas, a make-up layer) costs the rasteriser every pixel of its
// rectangle, the transparent ones too; drawing only the boxes that hold its visible
// pixels gives the same result for a blend function that keeps the destination under a
// fully transparent source, at a fraction of the fill. Boxes of fully opaque pixels can
// go without blending, which halves their cost again.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/renderer.h"

namespace eng {

struct Image;

struct Coverage {
    struct Box {
        int x0, y0, x1, y1;  // pixels from the picture's top-left corner, half-open
    };
    // `solid` and `boxes` together hold every pixel that is not fully transparent (all
    // four channels zero) and every pixel that linear filtering reads next to one, so
    // nothing outside them can show. In `solid` every pixel, and every pixel filtering
    // reads around it, has alpha 255: there the picture samples fully opaque. Cells of
    // kCoverageCell pixels, merged into few boxes; no two boxes overlap.
    std::vector<Box> solid;
    std::vector<Box> boxes;
    Box bounds{0, 0, 0, 0};    // the smallest box around all of them
    double fraction = 1;       // of the picture's area all boxes cover
    double solidFraction = 0;  // of the picture's area the solid boxes cover
};

// Cell side of the coverage grid, in pixels.
constexpr int kCoverageCell = 32;

// The coverage of a premultiplied picture; nullptr when the picture is smaller than
// 128 x 128 pixels, or when the boxes would save less than a tenth of its area and hold
// little that is solid (then the whole picture is drawn as one quad).
std::shared_ptr<const Coverage> computeCoverage(const Image& img);

// True when a fully transparent source (0, 0, 0, 0) leaves the destination as it is:
// the destination factor is ONE, ONE_MINUS_SRC_COLOR or ONE_MINUS_SRC_ALPHA.
constexpr bool keepsDestinationUnderClear(BlendFunc f) { return f.dst == 1 || f.dst == 769 || f.dst == 771; }

// True when a source of alpha 255 simply replaces the destination: ONE or SRC_ALPHA over
// ONE_MINUS_SRC_ALPHA. Solid boxes then draw without blending.
constexpr bool replacesUnderOpaque(BlendFunc f) { return f.dst == 771 && (f.src == 1 || f.src == 770); }

}  // namespace eng
