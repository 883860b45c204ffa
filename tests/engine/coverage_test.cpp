// Coverage of pictures: the boxes hold every visible pixel and the one-pixel ring that
// linear filtering reads around it, never overlap, and are dropped when they save little.
#include <gtest/gtest.h>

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

bool inBoxes(const Coverage& c, int x, int y) {
    for (const Coverage::Box& b : c.boxes)
        if (x >= b.x0 && x < b.x1 && y >= b.y0 && y < b.y1) return true;
    return false;
}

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
    double area = 0;
    for (size_t i = 0; i < c.boxes.size(); ++i) {
        const Coverage::Box& a = c.boxes[i];
        EXPECT_TRUE(a.x0 >= 0 && a.y0 >= 0 && a.x1 <= img.width && a.y1 <= img.height && a.x0 < a.x1 && a.y0 < a.y1);
        EXPECT_TRUE(a.x0 >= c.bounds.x0 && a.y0 >= c.bounds.y0 && a.x1 <= c.bounds.x1 && a.y1 <= c.bounds.y1);
        area += double(a.x1 - a.x0) * (a.y1 - a.y0);
        for (size_t j = i + 1; j < c.boxes.size(); ++j) {
            const Coverage::Box& b = c.boxes[j];
            EXPECT_FALSE(a.x0 < b.x1 && b.x0 < a.x1 && a.y0 < b.y1 && b.y0 < a.y1) << "boxes " << i << " and " << j;
        }
    }
    EXPECT_DOUBLE_EQ(c.fraction, area / (double(img.width) * img.height));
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
    // Runs of equal rows merge: the disc is a few boxes, not one per cell.
    EXPECT_LT(c->boxes.size(), 20u);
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

TEST(Coverage, DroppedWhenItSavesLittleOrThePictureIsSmall) {
    Image small = blank(100, 300);
    put(small, 5, 5, 1, 1, 1, 1);
    EXPECT_FALSE(computeCoverage(small)) << "narrower than 128";
    Image full = blank(256, 256);
    for (size_t i = 3; i < full.rgba.size(); i += 4) full.rgba[i] = 1;
    EXPECT_FALSE(computeCoverage(full)) << "visible everywhere";
    Image bad = blank(256, 256);
    bad.rgba.resize(100);
    EXPECT_FALSE(computeCoverage(bad)) << "fewer bytes than pixels";

    std::shared_ptr<const Coverage> none = computeCoverage(blank(256, 256));
    ASSERT_TRUE(none) << "a fully transparent picture draws nothing";
    EXPECT_TRUE(none->boxes.empty());
    EXPECT_EQ(none->fraction, 0);
}

TEST(Coverage, BlendFunctionsThatKeepTheDestinationUnderClear) {
    EXPECT_TRUE(keepsDestinationUnderClear(BlendFunc::premultiplied()));
    EXPECT_TRUE(keepsDestinationUnderClear(BlendFunc::additive()));
    EXPECT_TRUE(keepsDestinationUnderClear(BlendFunc{770, 771}));  // straight alpha
    EXPECT_TRUE(keepsDestinationUnderClear(BlendFunc{774, 769}));  // DST_COLOR, 1 - SRC_COLOR
    EXPECT_FALSE(keepsDestinationUnderClear(BlendFunc::erase()));
    EXPECT_FALSE(keepsDestinationUnderClear(BlendFunc::disabled()));
    EXPECT_FALSE(keepsDestinationUnderClear(BlendFunc{1, 770}));  // dst * SRC_ALPHA clears it
}
