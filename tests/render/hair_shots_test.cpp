// Screenshots of the hair activity drawn for real (GLES2 on the headless EGL context, the
// generated asset pack): the style selection on each style, and each style's styling
// scene at its first, middle and last hair frame, reached by combing the strokes as a
// player would. The pictures go to <build>/shots/hair/. The checks compare regions of
// the frames with each other (mean difference per channel), never exact pixels.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

#include "GameGlobals.h"
#include "HairLevelScreen.h"
#include "HairSpaView.h"
#include "HostBridge.h"
#include "engine/assets.h"
#include "engine/image.h"
#include "engine/renderer.h"
#include "hair_player.h"
#include "harness.h"

using salon::testing::Harness;
using salon::testing::HarnessOptions;
using salon::testing::HairPlayer;

namespace {

namespace fs = std::filesystem;

const std::string kShots = std::string(SALON_BINARY_DIR) + "/shots/hair/";

// Mean absolute difference per channel (0..255) of a design-space rectangle of two
// frames of the same size (the frame is 768 x 1024, so one point is one pixel).
double meanDiff(const eng::Image& a, const eng::Image& b, const eng::Rect& r) {
    double sum = 0;
    long n = 0;
    for (int y = static_cast<int>(r.minY()); y < static_cast<int>(r.maxY()); ++y)
        for (int x = static_cast<int>(r.minX()); x < static_cast<int>(r.maxX()); ++x) {
            const int row = a.height - 1 - y;  // rows run top to bottom
            const size_t i = (static_cast<size_t>(row) * static_cast<size_t>(a.width) + static_cast<size_t>(x)) * 4;
            for (int c = 0; c < 3; ++c) sum += std::abs(int(a.rgba[i + c]) - int(b.rgba[i + c]));
            n += 3;
        }
    return n ? sum / static_cast<double>(n) : 0;
}

class HairShots : public ::testing::Test {
protected:
    void SetUp() override {
        resetGameGlobals();
        My_ScreenSize = eng::Size(768, 1024);
        h = std::make_unique<Harness>(HarnessOptions{768, 1024, 1, /*gl=*/true});
        ASSERT_TRUE(h->hasGl()) << "no headless GLES 2 context";
        bridge = std::make_unique<ScopedHostBridge>(host);
        for (const char* name : {"HL_BG.png", "HL_Level1.png", "HS_Character.png", "Arrow_1.png", "BigComb.png"})
            ASSERT_TRUE(fs::exists(salon::testing::assetPackDir() + "/" + name))
                << name << " is not in the asset pack: make the pack first (scripts/test does)";
        fs::create_directories(kShots);
    }
    void TearDown() override {
        bridge.reset();
        h.reset();
        resetGameGlobals();
    }

    // Writes the last drawn frame as <name>.png and returns it.
    eng::Image shot(const std::string& name) {
        EXPECT_TRUE(h->screenshot(kShots + name + ".png")) << name;
        eng::Image img;
        EXPECT_TRUE(h->renderer().readFrame(img)) << name;
        return img;
    }

    RecordingHostBridge host;
    std::unique_ptr<Harness> h;
    std::unique_ptr<ScopedHostBridge> bridge;
};

TEST_F(HairShots, StyleSelectionOnEachStyle) {
    eng::Image tiles[3];
    for (int style = 1; style <= 3; ++style) {
        whichHairStyle = style;
        h->run(HairLevelScreen::scene());
        h->seconds(0.5);
        tiles[style - 1] = shot("selection_style" + std::to_string(style));
        ASSERT_EQ(tiles[style - 1].width, 768);
    }
    // The tile region shows another picture on every style; the top band is the same.
    const eng::Rect tile(150, 250, 500, 550), top(150, 900, 500, 100);
    EXPECT_GT(meanDiff(tiles[0], tiles[1], tile), 5.0);
    EXPECT_GT(meanDiff(tiles[1], tiles[2], tile), 5.0);
    EXPECT_LT(meanDiff(tiles[0], tiles[2], top), 1.0);
    // The next arrow (x 712) shows on styles 1 and 2, the previous (x 59) on 2 and 3.
    const eng::Rect nextArrow(680, 470, 60, 80), prevArrow(27, 470, 60, 80);
    EXPECT_GT(meanDiff(tiles[1], tiles[2], nextArrow), 5.0);
    EXPECT_GT(meanDiff(tiles[0], tiles[1], prevArrow), 5.0);
}

struct StyleShots {
    int style, lastFrame;
};

class HairStyleShots : public HairShots, public ::testing::WithParamInterface<StyleShots> {};

TEST_P(HairStyleShots, FirstMiddleAndLastHairFrame) {
    const StyleShots c = GetParam();
    whichHairStyle = c.style;
    h->run(HairSpaView::scene());
    h->seconds(1.6);
    HairPlayer player(*h);
    HairSpaView* v = player.view();
    ASSERT_NE(v, nullptr);
    const std::string base = "style" + std::to_string(c.style) + "_frame";
    const eng::Image first = shot(base + "1_first");

    const int middle = (c.lastFrame + 1) / 2;
    eng::Image mid, last;
    for (int stroke = 0; stroke < 20 && v->arrow()->position().x < 5000; ++stroke) {
        player.stroke();
        ASSERT_EQ(v->stepIndex(), stroke + 1) << "stroke " << stroke << " did not complete";
        ASSERT_TRUE(player.waitForTouch());
        if (v->frameNumber() == middle && mid.empty()) {
            h->seconds(0.5);
            mid = shot(base + std::to_string(middle) + "_middle");
        }
    }
    ASSERT_EQ(v->frameNumber(), c.lastFrame);
    h->seconds(1.0);
    last = shot(base + std::to_string(c.lastFrame) + "_last");
    ASSERT_FALSE(mid.empty());

    // The hair changes from frame to frame; the lower corner of the playfield does not.
    const eng::Rect hair(150, 350, 470, 600), corner(0, 0, 120, 120);
    EXPECT_GT(meanDiff(first, mid, hair), 1.0);
    EXPECT_GT(meanDiff(mid, last, hair), 1.0);
    EXPECT_LT(meanDiff(first, last, corner), 1.0);
}

INSTANTIATE_TEST_SUITE_P(Styles, HairStyleShots,
                         ::testing::Values(StyleShots{1, 13}, StyleShots{2, 12}, StyleShots{3, 6}),
                         [](const auto& info) { return "style" + std::to_string(info.param.style); });

}  // namespace
