// A share leaves the screen as it found it: the owner layer keeps the scale and anchor it
// had just before the capture, the banner-room squeeze stays on the running scene, and
// the picture is the one the capture draws (768 x 1024, the owner unsqueezed - the face
// spa at its own 0.85 about its centre - without the toolbar or the dress-up controls).
// Real asset pack, GL on the headless EGL context, the banner room given through the
// host's callback; every case shares twice, a second apart.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "AndroidJNI.h"
#include "DressupView.h"
#include "GameGlobals.h"
#include "HostBridge.h"
#include "SettingPanel.h"
#include "SharePicture.h"
#include "Spaview.h"
#include "engine/assets.h"
#include "engine/image.h"
#include "engine/particles.h"
#include "harness.h"

using salon::testing::centreOf;
using salon::testing::Harness;
using salon::testing::HarnessOptions;

namespace eng {
inline void PrintTo(const Vec2& v, std::ostream* os) { *os << "(" << v.x << ", " << v.y << ")"; }
}  // namespace eng

namespace {

// Where a node stands for its parent: what a share must leave as it was.
struct Pose {
    eng::Vec2 anchor;
    float scaleX = 0, scaleY = 0;
    static Pose of(const eng::Node* n) { return {n->anchorPoint(), n->scaleX(), n->scaleY()}; }
};

::testing::AssertionResult samePose(const char* what, const Pose& before, const Pose& after) {
    if (before.anchor == after.anchor && before.scaleX == after.scaleX && before.scaleY == after.scaleY)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << what << " was anchor (" << before.anchor.x << ", " << before.anchor.y
                                         << ") scale " << before.scaleX << " x " << before.scaleY << ", is ("
                                         << after.anchor.x << ", " << after.anchor.y << ") " << after.scaleX << " x "
                                         << after.scaleY;
}

// Rows where nothing was drawn (transparent) at the top and at the bottom of a picture.
struct Bands {
    int top = 0, bottom = 0;
};
bool rowIsEmpty(const eng::Image& img, int y) {
    for (int x = 0; x < img.width; ++x)
        if (img.rgba[(size_t(y) * size_t(img.width) + size_t(x)) * 4 + 3] != 0) return false;
    return true;
}
Bands emptyBands(const eng::Image& img) {
    Bands b;
    while (b.top < img.height && rowIsEmpty(img, b.top)) ++b.top;
    while (b.bottom < img.height && rowIsEmpty(img, img.height - 1 - b.bottom)) ++b.bottom;
    return b;
}

enum class Screen { DressUp, FaceSpa };
enum class Button { DressUpShare, ToolbarShare };

struct Case {
    const char* name;
    Screen screen;
    Button button;
    int banner;        // the host's banner room (ScaleMyView), or -1 for none
    float sceneScale;  // the running scene's squeeze it gives
    Bands picture;     // empty rows of the share picture
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class ShareSqueeze : public ::testing::TestWithParam<Case> {
protected:
    void SetUp() override {
        resetGameGlobals();
        My_ScreenSize = eng::Size(768, 1024);
        h = std::make_unique<Harness>(HarnessOptions{768, 1024, 77, true});
        ASSERT_TRUE(h->hasGl());
        eng::ParticleSystem::clearCache();
        bridge = std::make_unique<ScopedHostBridge>(host);
        h->settings().setBool(settings_key::Ad_Gravity_Bottom, true);  // as every launch stores it
    }
    void TearDown() override {
        bridge.reset();
        h.reset();
        eng::ParticleSystem::clearCache();
        resetGameGlobals();
    }

    void tap(const eng::Node* n) {
        ASSERT_NE(n, nullptr);
        h->tap(centreOf(n));
    }
    std::optional<eng::Image> savedPicture() const {
        std::ifstream in(eng::assets::writablePath(share_picture::kFile), std::ios::binary);
        const std::string png((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        eng::LogCapture quiet;
        return eng::image::decode(png.data(), png.size(), "share picture");
    }

    std::unique_ptr<Harness> h;
    RecordingHostBridge host;
    std::unique_ptr<ScopedHostBridge> bridge;
};

TEST_P(ShareSqueeze, LeavesTheOwnerAndTheSceneAsTheyWere) {
    const Case c = GetParam();
    eng::Node* owner = nullptr;
    SettingPanel* panel = nullptr;
    DressupView* dress = nullptr;
    if (c.screen == Screen::DressUp) {
        h->run(DressupView::scene());
        h->seconds(3.2);  // the entry effect: the Back key, and so the share, on
        dress = h->find<DressupView>();
        ASSERT_NE(dress, nullptr);
        owner = dress;
        panel = dress->settingPanel();
        if (c.button == Button::DressUpShare) {
            tap(dress->doneButton());
            h->seconds(1.6);  // Share and Level in, every control on again
        }
    } else {
        h->run(Spaview::scene());
        h->seconds(1.6);
        Spaview* spa = h->find<Spaview>();
        ASSERT_NE(spa, nullptr);
        owner = spa;
        panel = spa->parts().settings;
    }
    ASSERT_NE(panel, nullptr);
    if (c.banner >= 0) {
        AndroidJNI::ScaleMyView(std::to_string(c.banner));
        h->seconds(0.6);  // the squeeze's 0.5 s
    }
    eng::Scene* scene = h->director().runningScene();
    ASSERT_EQ(owner->parent(), scene);
    ASSERT_FLOAT_EQ(scene->scaleY(), c.sceneScale);
    const eng::Node* shareButton = c.button == Button::DressUpShare
                                       ? static_cast<const eng::Node*>(dress->shareButton())
                                       : static_cast<const eng::Node*>(panel->button(SettingPanel::kShare));

    for (int round = 1; round <= 2; ++round) {
        SCOPED_TRACE("share " + std::to_string(round));
        if (c.button == Button::ToolbarShare) {
            tap(panel->button(SettingPanel::kSettings));  // the row unfolds (or folds: once more)
            h->seconds(1.1);
            if (!panel->isOpen()) {
                tap(panel->button(SettingPanel::kSettings));
                h->seconds(1.1);
            }
        }
        const Pose ownerBefore = Pose::of(owner), sceneBefore = Pose::of(scene);
        host.clear();
        tap(shareButton);
        ASSERT_EQ(host.names(), std::vector<std::string>{"SaveImageAndroidJNI(Image_Save.png)"});
        EXPECT_TRUE(samePose("the owner", ownerBefore, Pose::of(owner)));
        EXPECT_TRUE(samePose("the scene", sceneBefore, Pose::of(scene)));

        const auto picture = savedPicture();
        ASSERT_TRUE(picture);
        EXPECT_EQ(picture->width, 768);
        EXPECT_EQ(picture->height, 1024);
        const Bands bands = emptyBands(*picture);
        EXPECT_NEAR(bands.top, c.picture.top, 1);
        EXPECT_NEAR(bands.bottom, c.picture.bottom, 1);
        h->seconds(1.1);  // the Back-key lock of the share
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ShareSqueeze,
    ::testing::Values(
        // The dress-up layer is drawn at scale 1: the whole background, edge to edge.
        Case{"DressUpShareUnderABanner", Screen::DressUp, Button::DressUpShare, 89, 0.9f, {0, 0}},
        Case{"DressUpToolbarShareUnderABanner", Screen::DressUp, Button::ToolbarShare, 89, 0.9f, {0, 0}},
        // The face spa is drawn at 0.85 about its centre: 77 empty rows at the top (its
        // background reaches below the playfield).
        Case{"FaceSpaToolbarShareWithoutABanner", Screen::FaceSpa, Button::ToolbarShare, -1, 1.0f, {77, 0}},
        Case{"FaceSpaToolbarShareUnderABanner", Screen::FaceSpa, Button::ToolbarShare, 89, 0.9f, {77, 0}}),
    [](const auto& i) { return std::string(i.param.name); });

}  // namespace
