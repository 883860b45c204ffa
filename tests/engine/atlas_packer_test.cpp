// Atlas packer: placed rectangles stay inside their page, keep the padding between each
// other, overflow into new pages, and refuse what cannot be placed.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "engine/atlas_packer.h"

using eng::AtlasPacker;
using eng::AtlasPlacement;

namespace {

// True when a and b (same page) come closer than `padding` pixels.
bool tooClose(const AtlasPlacement& a, const AtlasPlacement& b, int padding) {
    // Both comparisons on an axis are strict, so a gap of exactly `padding` passes: with padding
    // 2, a at x 0 and 256 wide, b at x 258 gives 258 < 258, false. With padding 0, shared edges
    // pass too.
    return a.x < b.x + b.width + padding && b.x < a.x + a.width + padding &&
           a.y < b.y + b.height + padding && b.y < a.y + a.height + padding;
}

// A failed ASSERT leaves only this function, so the calling test carries on. Each pair is compared
// once, since tooClose gives the same answer either way round.
void expectSound(const std::vector<AtlasPlacement>& placed, const AtlasPacker::Options& o) {
    for (size_t i = 0; i < placed.size(); ++i) {
        const AtlasPlacement& p = placed[i];
        ASSERT_GE(p.x, 0);
        ASSERT_GE(p.y, 0);
        // The bound has no padding in it: the gap is owed between pictures, not to the page edge.
        ASSERT_LE(p.x + p.width, o.pageWidth);
        ASSERT_LE(p.y + p.height, o.pageHeight);
        for (size_t j = i + 1; j < placed.size(); ++j) {
            // Coordinates are relative to a page, so equal positions on different pages do not
            // clash.
            if (placed[j].page != p.page) continue;
            ASSERT_FALSE(tooClose(p, placed[j], o.padding))
                << "#" << i << " (" << p.x << "," << p.y << " " << p.width << "x" << p.height << ") and #" << j
                << " (" << placed[j].x << "," << placed[j].y << " " << placed[j].width << "x" << placed[j].height
                << ") on page " << p.page;
        }
    }
}

TEST(AtlasPacker, RandomPicturesNeitherOverlapNorTouch) {
    for (int padding : {0, 1, 2}) {
        SCOPED_TRACE(padding);
        AtlasPacker::Options o;
        o.pageWidth = 512;
        o.pageHeight = 512;
        o.padding = padding;
        o.maxItemSide = 128;
        // Ample room: sides average 64.5 px, so 600 pictures cover about 2.5 million px, some 9.5
        // pages of 512 x 512 if packed without waste.
        o.maxPages = 64;
        AtlasPacker packer(o);
        // A fixed seed for each padding makes a failure repeatable.
        std::mt19937 rng(1234u + unsigned(padding));
        std::uniform_int_distribution<int> side(1, 128);
        std::vector<AtlasPlacement> placed;
        for (int i = 0; i < 600; ++i) {
            const int w = side(rng), h = side(rng);
            const auto p = packer.insert(w, h);
            ASSERT_TRUE(p) << i;
            EXPECT_EQ(p->width, w);
            EXPECT_EQ(p->height, h);
            placed.push_back(*p);
        }
        expectSound(placed, o);
        EXPECT_GT(packer.pageCount(), 1);
        // Skyline packing of random pictures fills the pages reasonably well.
        double filled = 0;
        // The last page is left out of the average, as it may have only just been opened.
        for (int pg = 0; pg + 1 < packer.pageCount(); ++pg) filled += packer.occupancy(pg);
        EXPECT_GT(filled / (packer.pageCount() - 1), 0.6);
    }
}

TEST(AtlasPacker, FullPagesOverflowIntoNewOnes) {
    AtlasPacker packer;  // 2048 x 2048, padding 2
    // A 256 px cell with its padding is 258 px: 7 a row (7 * 258 - 2 <= 2048), 49 a page.
    std::vector<AtlasPlacement> placed;
    for (int i = 0; i < 49; ++i) {
        const auto p = packer.insert(256, 256);
        ASSERT_TRUE(p);
        EXPECT_EQ(p->page, 0) << i;
        placed.push_back(*p);
    }
    // An eighth cell in a row would end at 8 * 258 - 2 = 2062, past 2048, so the fiftieth picture
    // needs a new page.
    const auto next = packer.insert(256, 256);
    ASSERT_TRUE(next);
    EXPECT_EQ(next->page, 1);
    EXPECT_EQ(next->x, 0);
    EXPECT_EQ(next->y, 0);
    // Small pictures still find the gaps of the first page.
    const auto small = packer.insert(40, 40);
    ASSERT_TRUE(small);
    // Seven cells end at 1804, leaving 244 px of the page's width. Opening page 1 must not close
    // page 0 to later pictures.
    EXPECT_EQ(small->page, 0);
    placed.push_back(*next);
    placed.push_back(*small);
    expectSound(placed, packer.options());
}

TEST(AtlasPacker, RectanglesMayTouchThePageEdges) {
    AtlasPacker::Options o;
    o.pageWidth = 100;
    o.pageHeight = 100;
    o.padding = 2;
    o.maxItemSide = 100;
    o.maxPages = 1;
    AtlasPacker packer(o);
    const auto whole = packer.insert(100, 100);
    ASSERT_TRUE(whole);
    EXPECT_EQ(whole->x, 0);
    EXPECT_FALSE(packer.insert(1, 1)) << "the only page is full";
}

TEST(AtlasPacker, RefusesWhatCannotBePlaced) {
    AtlasPacker::Options o;
    o.pageWidth = 64;
    o.pageHeight = 64;
    o.maxItemSide = 256;
    o.maxPages = 2;
    AtlasPacker packer(o);
    // 65 is within maxItemSide (256) but over the 64 px page, so here the page size is what
    // refuses it.
    for (auto [w, h] : std::vector<std::pair<int, int>>{{0, 5}, {5, 0}, {-1, 5}, {65, 10}, {10, 65}})
        EXPECT_FALSE(packer.insert(w, h)) << w << " x " << h;
    // A refused picture must not open a page.
    EXPECT_EQ(packer.pageCount(), 0);
    AtlasPacker bounded(o);
    // A 60 px square leaves only 4 px beside it, so each one takes a whole page.
    EXPECT_TRUE(bounded.insert(60, 60));
    EXPECT_TRUE(bounded.insert(60, 60));
    EXPECT_FALSE(bounded.insert(60, 60)) << "maxPages reached";
    EXPECT_EQ(bounded.pageCount(), 2);
    bounded.clear();
    EXPECT_EQ(bounded.pageCount(), 0);
    // clear() must also give back the page allowance, or this insert would fail as the third did.
    EXPECT_TRUE(bounded.insert(60, 60));

    AtlasPacker defaults;
    // Refused by the default side limit, not for want of room on a 2048 px page; 256 itself is
    // still accepted.
    EXPECT_FALSE(defaults.insert(257, 10)) << "larger pictures get their own texture";
    EXPECT_TRUE(defaults.insert(256, 10));
}

}  // namespace
