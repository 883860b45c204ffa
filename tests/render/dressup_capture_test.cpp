// The share pictures of the makeup and dress-up scenes drawn for real (GLES2 on the
// headless EGL context), after a whole visit played through taps: "Image_Save.png" is
// 768 x 1024 whatever the frame, upright, stored with alpha, shows the girl, and leaves
// out the dress-up scene's Share and Level buttons (or the toolbar, for the makeup
// scene's toolbar share); the dress-up capture is drawn unsqueezed and leaves the
// banner-room squeeze restored. Pixels are compared with a tolerance of kTol per channel.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "DressupView.h"
#include "GameGlobals.h"
#include "HostBridge.h"
#include "MakeUpView.h"
#include "SettingPanel.h"
#include "engine/assets.h"
#include "engine/image.h"
#include "dress_player.h"
#include "harness.h"
#include "tests/game/dress_fixture.h"

using dress_fixture::centreOf;
using salon::testing::Harness;
using salon::testing::HarnessOptions;

namespace {

constexpr int kTol = 8;

struct Shot {
    eng::Image image;
    int pngColourType = -1;  // 6 = RGBA
};

std::optional<Shot> readShot() {
    std::ifstream in(eng::assets::writablePath("Image_Save.png"), std::ios::binary);
    const std::string png((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (png.size() < 33) return std::nullopt;
    auto img = eng::image::decode(png.data(), png.size(), "Image_Save.png");
    if (!img) return std::nullopt;
    return Shot{std::move(*img), static_cast<unsigned char>(png[25])};
}

eng::Color4B at(const eng::Image& img, int x, int yFromTop) {
    const uint8_t* p = &img.rgba[(static_cast<size_t>(yFromTop) * img.width + x) * 4];
    return {p[0], p[1], p[2], p[3]};
}

// (x, y) in design units of the picture, y up as on the playfield.
::testing::AssertionResult near(const eng::Image& img, int x, int y, eng::Color4B want) {
    const eng::Color4B got = at(img, x, img.height - 1 - y);
    const int d[4] = {got.r - want.r, got.g - want.g, got.b - want.b, got.a - want.a};
    for (int c : d)
        if (std::abs(c) > kTol)
            return ::testing::AssertionFailure() << "pixel at (" << x << ", " << y << ") is " << int(got.r) << ","
                                                 << int(got.g) << "," << int(got.b) << "," << int(got.a);
    return ::testing::AssertionSuccess();
}

size_t count(const eng::Image& img, eng::Color4B c) {
    size_t n = 0;
    for (int y = 0; y < img.height; ++y)
        for (int x = 0; x < img.width; ++x) {
            const eng::Color4B p = at(img, x, y);
            if (std::abs(p.r - c.r) <= kTol && std::abs(p.g - c.g) <= kTol && std::abs(p.b - c.b) <= kTol) ++n;
        }
    return n;
}

class Capture : public ::testing::TestWithParam<std::pair<int, int>> {
protected:
    void SetUp() override {
        resetGameGlobals();
        h = std::make_unique<Harness>(HarnessOptions{GetParam().first, GetParam().second, 7, true, false});
        ASSERT_TRUE(h->hasGl()) << "no headless GLES 2 context";
        dress_fixture::useAssets("scenes");
        bridge = std::make_unique<ScopedHostBridge>(host);
    }
    void TearDown() override {
        bridge.reset();
        h.reset();
    }
    void tap(const eng::Node* n) { h->tap(centreOf(n)); }
    void page(ItemPanels& p, int k) { ASSERT_TRUE(salon::testing::pageTo(*h, p, k)); }

    std::unique_ptr<Harness> h;
    RecordingHostBridge host;
    std::unique_ptr<ScopedHostBridge> bridge;
};

}  // namespace

TEST_P(Capture, DressUpShareIsUprightWithoutShareAndLevel) {
    h->run(DressupView::scene());
    h->seconds(4.2);
    DressupView* view = h->find<DressupView>();
    ASSERT_NE(view, nullptr);
    const int items[7] = {6, 4, 7, 3, 4, 3, 2};
    for (int c = 0; c < 7; ++c) {
        if (c > 0) {
            tap(view->categoryButton(c));
            h->seconds(1.0);
        }
        page(view->panels(), items[c]);
        tap(view->panels().thumbnail(items[c] - 1));
        h->seconds(0.6);
    }
    ASSERT_GT(view->doneButton()->runningActionCount(), 0u);
    tap(view->doneButton());
    h->seconds(1.6);
    // A squeeze as a bottom banner leaves it: the capture must be drawn unsqueezed.
    ScalePixels = 90;
    view->setAnchorPoint({0.5f, 1.0f});
    view->setScaleY(0.9f);
    host.clear();
    tap(view->shareButton());
    ASSERT_EQ(host.names(), std::vector<std::string>{"SaveImageAndroidJNI(Image_Save.png)"});

    const auto shot = readShot();
    ASSERT_TRUE(shot);
    const eng::Image& img = shot->image;
    ASSERT_EQ(img.width, 768);
    ASSERT_EQ(img.height, 1024);
    EXPECT_EQ(shot->pngColourType, 6);
    // Upright and unsqueezed: the background's upper colour at the top, lower at the bottom.
    EXPECT_TRUE(near(img, 10, 1013, dress_fixture::kTop));
    EXPECT_TRUE(near(img, 757, 1013, dress_fixture::kTop));
    EXPECT_TRUE(near(img, 10, 10, dress_fixture::kBottom));
    EXPECT_TRUE(near(img, 757, 2, dress_fixture::kBottom));
    // The girl's body, beside the dress-up pictures.
    EXPECT_TRUE(near(img, 250, 485, dress_fixture::kBody));
    // Share and Level sat at (65, 974) and (150, 974): absent from the picture.
    EXPECT_EQ(count(img, dress_fixture::kShare), 0u);
    EXPECT_EQ(count(img, dress_fixture::kLevel), 0u);
    EXPECT_TRUE(near(img, 65, 974, dress_fixture::kTop));
    // On screen they are back, and the squeeze is restored.
    EXPECT_TRUE(view->shareButton()->isVisible());
    EXPECT_EQ(view->anchorPoint(), eng::Vec2(0.5f, 1.0f));
    EXPECT_FLOAT_EQ(view->scaleY(), 0.9f);
    h->frames(1);
    eng::Image frame;
    ASSERT_TRUE(h->renderer().readFrame(frame));
    EXPECT_GT(count(frame, dress_fixture::kShare), 0u);
}

TEST_P(Capture, MakeupToolbarShareShowsTheGirlWithoutTheToolbar) {
    h->run(MakeUpView::scene());
    h->seconds(1.6);
    MakeUpView* view = h->find<MakeUpView>();
    ASSERT_NE(view, nullptr);
    const int items[7] = {10, 6, 5, 4, 4, 3, 7};
    for (int c = 0; c < 7; ++c) {
        if (c > 0) {
            ASSERT_TRUE(salon::testing::openCategory(*h, view->strip(), c));
        }
        page(view->panels(), items[c]);
        tap(view->panels().thumbnail(items[c] - 1));
        h->frames(2);
    }
    ASSERT_TRUE(view->completionGiven());
    SettingPanel* panel = view->settingPanel();
    tap(panel->button(SettingPanel::kSettings));
    h->seconds(1.1);
    host.clear();
    tap(panel->button(SettingPanel::kShare));
    ASSERT_EQ(host.names(), std::vector<std::string>{"SaveImageAndroidJNI(Image_Save.png)"});
    const auto shot = readShot();
    ASSERT_TRUE(shot);
    const eng::Image& img = shot->image;
    ASSERT_EQ(img.width, 768);
    ASSERT_EQ(img.height, 1024);
    EXPECT_TRUE(near(img, 10, 1013, dress_fixture::kTop));
    EXPECT_TRUE(near(img, 757, 300, dress_fixture::kBottom));
    EXPECT_TRUE(near(img, 250, 560, dress_fixture::kBody));
    EXPECT_EQ(count(img, {90, 160, 90, 255}), 0u);  // the toolbar's buttons
}

INSTANTIATE_TEST_SUITE_P(FrameSizes, Capture,
                         ::testing::Values(std::make_pair(768, 1024), std::make_pair(480, 800)),
                         [](const auto& info) {
                             return std::to_string(info.param.first) + "x" + std::to_string(info.param.second);
                         });
