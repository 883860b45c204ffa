// Screenshots of the makeup and dress-up scenes on the real asset pack, played through
// taps: makeup with every category applied; dress-up before Done, after Done, and the
// share picture it saves. Written to build/shots/dress/; the checks compare regions of
// the frames so a blank or unchanged screen fails.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "CategoryStrip.h"
#include "DressupView.h"
#include "GameGlobals.h"
#include "HostBridge.h"
#include "ItemPanels.h"
#include "MakeUpView.h"
#include "SettingPanel.h"
#include "engine/assets.h"
#include "engine/image.h"
#include "dress_player.h"
#include "harness.h"

using salon::testing::centreOf;
using salon::testing::Harness;
using salon::testing::HarnessOptions;

namespace {

namespace fs = std::filesystem;

// Runs a scene in a harness with real GL, grabs a frame, changes the scene through taps, grabs
// another and requires a minimum mean difference between the two. The fixture owns the harness and
// the recording host bridge, and its frame grabs both return pixels for the comparison and leave a
// PNG to look at. The dress-up test compares each frame with the one before it, so its steps
// depend on their order.
const std::string kShots = std::string(SALON_BINARY_DIR) + "/shots/dress";

// Mean absolute difference of two frames over a rectangle (pixels, top-left origin).
double difference(const eng::Image& a, const eng::Image& b, int x0, int y0, int x1, int y1) {
    double sum = 0;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x)
            for (int c = 0; c < 3; ++c) {
                // Both frames are indexed with a's width, so they must be the same size. The
                // channel loop stops at 3, which leaves alpha out.
                const size_t i = (static_cast<size_t>(y) * a.width + x) * 4 + c;
                sum += std::abs(int(a.rgba[i]) - int(b.rgba[i]));
            }
    // Averages over channel samples: 200..560 by 150..600 is 360 * 450 * 3 = 486000 of them. An
    // empty rectangle would divide by zero.
    return sum / ((x1 - x0) * (y1 - y0) * 3.0);
}

class DressShots : public ::testing::Test {
protected:
    void SetUp() override {
        resetGameGlobals();
        My_ScreenSize = {768, 1024};  // as launch leaves it
        fs::create_directories(kShots);
        h = std::make_unique<Harness>(HarnessOptions{768, 1024, 7, true});
        // A fatal failure here skips the test body but still runs TearDown, where resetting the
        // empty bridge pointer is harmless.
        ASSERT_TRUE(h->hasGl());
        ASSERT_TRUE(fs::exists(salon::testing::assetPackDir() + "/MV_MainPanel_BG.png") ||
                    fs::exists(salon::testing::assetPackDir() + "/Setting_setting.png"))
            << "make the asset pack first (scripts/test does)";
        bridge = std::make_unique<ScopedHostBridge>(host);
    }
    void TearDown() override {
        bridge.reset();
        h.reset();
    }
    eng::Image shot(const std::string& name) {
        eng::Image img;
        // A fatal assertion needs a void function, so a failed read is recorded and the test goes
        // on with whatever img holds.
        EXPECT_TRUE(h->renderer().readFrame(img));
        EXPECT_TRUE(h->screenshot(kShots + "/" + name + ".png"));
        return img;
    }
    void tap(const eng::Node* n) {
        // On null this leaves only tap(); the calling test carries on without the tap.
        ASSERT_NE(n, nullptr);
        h->tap(centreOf(n));
    }
    std::unique_ptr<Harness> h;
    RecordingHostBridge host;
    std::unique_ptr<ScopedHostBridge> bridge;
};

}  // namespace

TEST_F(DressShots, MakeupWithEveryCategoryApplied) {
    h->run(MakeUpView::scene());
    h->seconds(1.7);
    MakeUpView* view = h->find<MakeUpView>();
    ASSERT_NE(view, nullptr);
    const eng::Image before = shot("makeup_start");
    ASSERT_TRUE(salon::testing::applyAllMakeup(*h, view, 3));
    h->seconds(2);
    const eng::Image after = shot("makeup_all_applied");
    EXPECT_TRUE(view->completionGiven());
    EXPECT_GT(difference(before, after, 200, 150, 560, 600), 2.0) << "the face did not change";
}

TEST_F(DressShots, DressUpBeforeAndAfterDoneAndTheSharePicture) {
    h->run(DressupView::scene());
    h->seconds(4.2);
    DressupView* view = h->find<DressupView>();
    ASSERT_NE(view, nullptr);
    const eng::Image start = shot("dressup_start");
    ASSERT_TRUE(salon::testing::dressAll(*h, view, 2));
    const eng::Image dressed = shot("dressup_before_done");
    EXPECT_GT(difference(start, dressed, 150, 200, 620, 1000), 2.0) << "the girl was not dressed";

    tap(view->doneButton());
    h->seconds(3);
    const eng::Image done = shot("dressup_after_done");
    // The mean covers the whole screen, so a change confined to a quarter of it must average above
    // 4 there to pass.
    EXPECT_GT(difference(dressed, done, 0, 0, 768, 1024), 1.0) << "Done changed nothing";

    // Forgets earlier host calls, so the last check can only be met by calls made from the share
    // tap onwards.
    host.clear();
    tap(view->shareButton());
    h->seconds(0.5);
    std::ifstream in(eng::assets::writablePath("Image_Save.png"), std::ios::binary);
    const std::string png((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    auto saved = eng::image::decode(png.data(), png.size(), "Image_Save.png");
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->width, 768);
    EXPECT_EQ(saved->height, 1024);
    std::ofstream(kShots + "/dressup_share_picture.png", std::ios::binary) << png;
    EXPECT_FALSE(host.names().empty());
}
