// Coverage of pictures: the boxes hold every visible pixel and the one-pixel ring that
// linear filtering reads around it, solid boxes read only alpha 255, no two overlap, and
// coverage is dropped when it saves little.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "engine/coverage.h"
#include "engine/image.h"

using namespace eng;

namespace {

Image blank(int w, int h) {
    Image img;
    img.width = w;
    img.height = h;
    img.premultiplied = true;
    img.rgba.assign(size_t(w) * h * 4, 0);
    return img;
}

void put(Image& img, int x, int y, uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
    uint8_t* p = &img.rgba[(size_t(y) * img.width + x) * 4];
    p[0] = r, p[1] = g, p[2] = b, p[3] = a;
}

bool visible(const Image& img, int x, int y) {
    const uint8_t* p = &img.rgba[(size_t(y) * img.width + x) * 4];
    return p[0] || p[1] || p[2] || p[3];
}

bool inList(const std::vector<Coverage::Box>& boxes, int x, int y) {
    for (const Coverage::Box& b : boxes)
        if (x >= b.x0 && x < b.x1 && y >= b.y0 && y < b.y1) return true;
    return false;
}

bool inBoxes(const Coverage& c, int x, int y) { return inList(c.solid, x, y) || inList(c.boxes, x, y); }

uint8_t alphaAt(const Image& img, int x, int y) { return img.rgba[(size_t(y) * img.width + x) * 4 + 3]; }

// Every visible pixel and its eight neighbours inside the boxes; boxes disjoint, inside
// the picture, `bounds` around them and `fraction` their share of the area.
void expectSound(const Image& img, const Coverage& c) {
    for (int y = 0; y < img.height; ++y)
        for (int x = 0; x < img.width; ++x) {
            if (!visible(img, x, y)) continue;
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx) {
                    const int nx = x + dx, ny = y + dy;
                    if (nx < 0 || ny < 0 || nx >= img.width || ny >= img.height) continue;
                    ASSERT_TRUE(inBoxes(c, nx, ny)) << "pixel " << nx << "," << ny << " next to " << x << "," << y;
                }
        }
    // Solid boxes: alpha 255 on every pixel and on the ring around it inside the picture.
    for (const Coverage::Box& b : c.solid)
        for (int y = std::max(0, b.y0 - 1); y < std::min(img.height, b.y1 + 1); ++y)
            for (int x = std::max(0, b.x0 - 1); x < std::min(img.width, b.x1 + 1); ++x)
                ASSERT_EQ(alphaAt(img, x, y), 255) << "solid box reads pixel " << x << "," << y;
    std::vector<Coverage::Box> all = c.solid;
    all.insert(all.end(), c.boxes.begin(), c.boxes.end());
    double area = 0, solid = 0;
    for (size_t i = 0; i < all.size(); ++i) {
        const Coverage::Box& a = all[i];
        EXPECT_TRUE(a.x0 >= 0 && a.y0 >= 0 && a.x1 <= img.width && a.y1 <= img.height && a.x0 < a.x1 && a.y0 < a.y1);
        EXPECT_TRUE(a.x0 >= c.bounds.x0 && a.y0 >= c.bounds.y0 && a.x1 <= c.bounds.x1 && a.y1 <= c.bounds.y1);
        area += double(a.x1 - a.x0) * (a.y1 - a.y0);
        if (i < c.solid.size()) solid += double(a.x1 - a.x0) * (a.y1 - a.y0);
        for (size_t j = i + 1; j < all.size(); ++j) {
            const Coverage::Box& b = all[j];
            EXPECT_FALSE(a.x0 < b.x1 && b.x0 < a.x1 && a.y0 < b.y1 && b.y0 < a.y1) << "boxes " << i << " and " << j;
        }
    }
    const double total = double(img.width) * img.height;
    EXPECT_NEAR(c.fraction, area / total, 1e-12);
    EXPECT_NEAR(c.solidFraction, solid / total, 1e-12);
}

}  // namespace

TEST(Coverage, HoldsEveryVisiblePixelAndItsFilterRing) {
    Image img = blank(300, 200);
    // A disc, pixels on either side of cell edges (31/32, 63/64 and the picture's last
    // column and row), and a colour under alpha 0 (an additive glow: visible all the same).
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 300; ++x)
            if ((x - 90) * (x - 90) + (y - 100) * (y - 100) < 40 * 40) put(img, x, y, 100, 50, 20, 200);
    put(img, 191, 31, 0, 0, 0, 1);
    put(img, 224, 128, 9, 9, 9, 9);
    put(img, 299, 199, 255, 255, 255, 255);
    put(img, 250, 64, 40, 0, 0, 0);
    std::shared_ptr<const Coverage> c = computeCoverage(img);
    ASSERT_TRUE(c);
    expectSound(img, *c);
    EXPECT_LT(c->fraction, 0.5);
    // Cells far from every visible pixel stay out: the corner at (0, 0), (150, 180).
    EXPECT_FALSE(inBoxes(*c, 0, 0));
    EXPECT_FALSE(inBoxes(*c, 150, 180));
    // Runs of equal rows merge: the disc is a few boxes, not one per cell; its inside
    // (alpha 200) is not solid.
    EXPECT_LT(c->boxes.size(), 20u);
    EXPECT_TRUE(c->solid.empty());
}

TEST(Coverage, SolidBoxesKeepOffTheEdgeOfWhatIsOpaque) {
    // An opaque block (x 40..199, y 33..160) with a soft 1-pixel rim, over nothing.
    Image img = blank(256, 256);
    for (int y = 32; y <= 161; ++y)
        for (int x = 39; x <= 200; ++x) {
            const bool rim = y == 32 || y == 161 || x == 39 || x == 200;
            put(img, x, y, 10, 20, 30, rim ? 128 : 255);
        }
    std::shared_ptr<const Coverage> c = computeCoverage(img);
    ASSERT_TRUE(c);
    expectSound(img, *c);
    ASSERT_FALSE(c->solid.empty());
    // Cells (64..191, 64..127) lie at least one pixel inside the block: all solid.
    for (int y = 64; y < 128; y += 8)
        for (int x = 64; x < 192; x += 8) EXPECT_TRUE(inList(c->solid, x, y)) << x << "," << y;
    // The cell row y 32..63 touches the rim: visible, not solid.
    EXPECT_FALSE(inList(c->solid, 100, 40));
    EXPECT_TRUE(inList(c->boxes, 100, 40));
}

TEST(Coverage, RandomSpeckleStaysSound) {
    std::mt19937 rng(7);
    for (int round = 0; round < 5; ++round) {
        Image img = blank(257 + round * 13, 129 + round * 31);
        for (int i = 0; i < 12; ++i)
            put(img, int(rng() % img.width), int(rng() % img.height), 0, 0, 0, uint8_t(1 + rng() % 255));
        std::shared_ptr<const Coverage> c = computeCoverage(img);
        ASSERT_TRUE(c) << "round " << round;
        expectSound(img, *c);
    }
}

// Each cell lands where a plain per-pixel reading of its grown span puts it: solid when
// every pixel of it has alpha 255, in `boxes` when one is visible and one is not opaque,
// nowhere when all are transparent. Widths that end in a part cell, odd and even.
TEST(Coverage, EveryCellIsClassedAsItsPixelsSay) {
    std::mt19937 rng(11);
    const int s = kCoverageCell;
    for (const auto& [w, h] : {std::pair{300, 260}, {257, 161}, {256, 128}, {449, 200}}) {
        Image img = blank(w, h);
        for (int disc = 0; disc < 4; ++disc) {
            const int cx = int(rng() % w), cy = int(rng() % h), r = 20 + int(rng() % 40);
            const uint8_t a = disc % 2 ? 255 : uint8_t(1 + rng() % 254);
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x)
                    if ((x - cx) * (x - cx) + (y - cy) * (y - cy) < r * r) put(img, x, y, a / 2, 0, a / 3, a);
        }
        for (int i = 0; i < 10; ++i) put(img, int(rng() % w), int(rng() % h), uint8_t(rng() % 2), 0, 0, 0);
        put(img, w - 1, int(rng() % h), 0, 0, 0, 7);  // the last column, a part cell's odd pixel
        std::shared_ptr<const Coverage> c = computeCoverage(img);
        ASSERT_TRUE(c) << w << "x" << h;
        for (int cy = 0; cy * s < h; ++cy)
            for (int cx = 0; cx * s < w; ++cx) {
                bool any = false, solid = true;
                for (int y = std::max(0, cy * s - 1); y < std::min(h, (cy + 1) * s + 1); ++y)
                    for (int x = std::max(0, cx * s - 1); x < std::min(w, (cx + 1) * s + 1); ++x) {
                        any = any || visible(img, x, y);
                        solid = solid && alphaAt(img, x, y) == 255;
                    }
                const int x = cx * s, y = cy * s;
                EXPECT_EQ(inList(c->solid, x, y), any && solid) << w << "x" << h << " cell " << cx << "," << cy;
                EXPECT_EQ(inList(c->boxes, x, y), any && !solid) << w << "x" << h << " cell " << cx << "," << cy;
            }
    }
}

TEST(Coverage, DroppedWhenItSavesLittleOrThePictureIsSmall) {
    Image small = blank(100, 300);
    put(small, 5, 5, 1, 1, 1, 1);
    EXPECT_FALSE(computeCoverage(small)) << "narrower than 128";
    Image full = blank(256, 256);
    for (size_t i = 3; i < full.rgba.size(); i += 4) full.rgba[i] = 1;
    EXPECT_FALSE(computeCoverage(full)) << "visible everywhere, solid nowhere";
    for (size_t i = 3; i < full.rgba.size(); i += 4) full.rgba[i] = 255;
    full.rgba[3] = 254;  // one soft corner: visible everywhere, solid nearly everywhere
    std::shared_ptr<const Coverage> mostlySolid = computeCoverage(full);
    ASSERT_TRUE(mostlySolid) << "kept for its solid boxes";
    expectSound(full, *mostlySolid);
    EXPECT_GT(mostlySolid->solidFraction, 0.95);
    Image bad = blank(256, 256);
    bad.rgba.resize(100);
    EXPECT_FALSE(computeCoverage(bad)) << "fewer bytes than pixels";

    std::shared_ptr<const Coverage> none = computeCoverage(blank(256, 256));
    ASSERT_TRUE(none) << "a fully transparent picture draws nothing";
    EXPECT_TRUE(none->boxes.empty() && none->solid.empty());
    EXPECT_EQ(none->fraction, 0);
}

TEST(Coverage, BlendFunctionsThatAllowIt) {
    EXPECT_TRUE(keepsDestinationUnderClear(BlendFunc::premultiplied()));
    EXPECT_TRUE(keepsDestinationUnderClear(BlendFunc::additive()));
    EXPECT_TRUE(keepsDestinationUnderClear(BlendFunc{770, 771}));  // straight alpha
    EXPECT_TRUE(keepsDestinationUnderClear(BlendFunc{774, 769}));  // DST_COLOR, 1 - SRC_COLOR
    EXPECT_FALSE(keepsDestinationUnderClear(BlendFunc::erase()));
    EXPECT_FALSE(keepsDestinationUnderClear(BlendFunc::disabled()));
    EXPECT_FALSE(keepsDestinationUnderClear(BlendFunc{1, 770}));  // dst * SRC_ALPHA clears it
    EXPECT_TRUE(replacesUnderOpaque(BlendFunc::premultiplied()));
    EXPECT_TRUE(replacesUnderOpaque(BlendFunc{770, 771}));
    EXPECT_FALSE(replacesUnderOpaque(BlendFunc::additive()));
    EXPECT_FALSE(replacesUnderOpaque(BlendFunc{774, 771}));  // DST_COLOR: a multiply
}
