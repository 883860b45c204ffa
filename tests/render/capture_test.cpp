// The toolbar's share picture drawn for real (GLES2 on the headless EGL context): the
// owner is captured into "Image_Save.png", 768 x 1024 whatever the frame, upright, with
// alpha, without the toolbar (nor, in the dress-up scene, the scene's own controls), and
// the owner gets back exactly the scale and anchor it had before the capture. Pixels are
// compared with a tolerance of kTol per channel.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "GameGlobals.h"
#include "HostBridge.h"
#include "SettingPanel.h"
#include "engine/assets.h"
#include "engine/image.h"
#include "engine/sprite.h"
#include "harness.h"

using salon::testing::Harness;
using salon::testing::HarnessOptions;
using Tag = SettingPanel::Tag;

namespace {

namespace fs = std::filesystem;

constexpr int kTol = 8;

struct Rgba {
    int r, g, b, a;
};
const Rgba kRed{255, 0, 0, 255}, kBlue{0, 0, 255, 255}, kClear{0, 0, 0, 0};

void writePicture(const std::string& path, int w, int h, Rgba c) {
    eng::Image img;
    img.width = w;
    img.height = h;
    img.rgba.resize(size_t(w) * size_t(h) * 4);
    for (size_t i = 0; i < img.rgba.size(); i += 4) {
        img.rgba[i] = uint8_t(c.r);
        img.rgba[i + 1] = uint8_t(c.g);
        img.rgba[i + 2] = uint8_t(c.b);
        img.rgba[i + 3] = uint8_t(c.a);
    }
    ASSERT_TRUE(eng::image::savePng(img, path));
}

Rgba at(const eng::Image& img, int x, int y) {
    const size_t i = (size_t(y) * size_t(img.width) + size_t(x)) * 4;
    return {img.rgba[i], img.rgba[i + 1], img.rgba[i + 2], img.rgba[i + 3]};
}

// (x, y) counted from the picture's top-left corner.
::testing::AssertionResult near(const eng::Image& img, int x, int y, Rgba want) {
    const Rgba got = at(img, x, y);
    const int d[4] = {got.r - want.r, got.g - want.g, got.b - want.b, got.a - want.a};
    for (int c : d)
        if (std::abs(c) > kTol)
            return ::testing::AssertionFailure() << "pixel (" << x << ", " << y << ") is " << got.r << "," << got.g
                                                 << "," << got.b << "," << got.a;
    return ::testing::AssertionSuccess();
}

// Pixels of a picture that is mostly green (the toolbar's buttons) or yellow (the
// dress-up scene's own controls).
size_t countGreen(const eng::Image& img) {
    size_t n = 0;
    for (int y = 0; y < img.height; ++y)
        for (int x = 0; x < img.width; ++x) {
            const Rgba p = at(img, x, y);
            if (p.g > 128 && p.r < 64 && p.b < 64) ++n;
        }
    return n;
}
size_t countYellow(const eng::Image& img) {
    size_t n = 0;
    for (int y = 0; y < img.height; ++y)
        for (int x = 0; x < img.width; ++x) {
            const Rgba p = at(img, x, y);
            if (p.r > 128 && p.g > 128 && p.b < 64) ++n;
        }
    return n;
}

// An activity layer with a red marker in its top-left corner and a blue one in its
// bottom-left corner (32 x 32 each); nothing else is drawn, so the rest stays clear.
// Tagged as the dress-up scene it also has its own yellow control, hidden around the
// capture.
class Owner final : public eng::Layer, public ShareCaptureHooks {
public:
    static Owner* create(int tag) { return eng::create<Owner>(tag); }
    bool init(int tag) {
        if (!eng::Layer::init()) return false;
        setTag(tag);
        eng::Sprite* top = eng::Sprite::create("marker_red.png");
        eng::Sprite* bottom = eng::Sprite::create("marker_blue.png");
        control = eng::Sprite::create("control_yellow.png");
        if (!top || !bottom || !control) return false;
        top->setPosition(16, 1008);
        bottom->setPosition(16, 16);
        control->setPosition(700, 60);
        addChild(top);
        addChild(bottom);
        addChild(control);
        control->setVisible(tag == owner_tag::DressUp);
        return true;
    }
    void HideAll() override {
        ++hides;
        control->setVisible(false);
    }
    void ShowAll() override {
        ++shows;
        control->setVisible(true);
    }
    eng::Sprite* control = nullptr;
    int hides = 0, shows = 0;

protected:
    Owner() = default;
    ENG_CREATE_FRIEND;
};

class Capture : public ::testing::Test {
protected:
    void start(int frameW, int frameH) {
        resetGameGlobals();
        My_ScreenSize = {768, 1024};
        harness.reset();
        harness = std::make_unique<Harness>(HarnessOptions{frameW, frameH, 1, true, false});
        ASSERT_TRUE(harness->hasGl()) << "no headless GLES 2 context";
        const std::string dir = harness->dataDir() + "/pictures";
        fs::create_directories(dir);
        const Rgba green{0, 255, 0, 255};
        for (const char* name : {"Setting_setting.png", "Setting_menu.png", "MainScreen_sound-on.png",
                                 "MainScreen_vocal-on.png", "Setting_share.png", "Setting_pre.png",
                                 "Setting_next.png"})
            writePicture(dir + "/" + name, 90, 90, green);
        writePicture(dir + "/marker_red.png", 32, 32, kRed);
        writePicture(dir + "/marker_blue.png", 32, 32, kBlue);
        writePicture(dir + "/control_yellow.png", 80, 80, {255, 255, 0, 255});
        eng::assets::setRoots({dir});
        bridge = std::make_unique<ScopedHostBridge>(host);
    }
    void TearDown() override {
        bridge.reset();
        harness.reset();
        resetGameGlobals();
    }

    // The owner with the toolbar over the whole playfield, the row unfolded.
    void build(int tag) {
        eng::Scene* scene = eng::Scene::create();
        owner = Owner::create(tag);
        ASSERT_TRUE(owner);
        scene->addChild(owner);
        panel = SettingPanel::create();
        owner->addChild(panel, 5000);
        harness->run(scene);
        harness->frames(1);
        harness->tap(panel->button(Tag::kSettings)->position());
        harness->seconds(1.0);
    }

    std::optional<eng::Image> share() {
        host.clear();
        harness->tap(panel->convertToWorldSpace(panel->button(Tag::kShare)->position()));
        std::ifstream in(harness->dataDir() + "/Image_Save.png", std::ios::binary);
        const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        if (bytes.empty()) return std::nullopt;
        return eng::image::decode(bytes.data(), bytes.size(), "Image_Save.png");
    }

    std::unique_ptr<Harness> harness;
    RecordingHostBridge host;
    std::unique_ptr<ScopedHostBridge> bridge;
    Owner* owner = nullptr;
    SettingPanel* panel = nullptr;
};

TEST_F(Capture, PictureIsTheFixedSizeUprightWithAlphaAndWithoutTheToolbar) {
    struct Frame {
        int w, h;
    };
    for (const Frame f : {Frame{768, 1024}, Frame{1080, 1920}}) {
        SCOPED_TRACE(std::to_string(f.w) + " x " + std::to_string(f.h));
        start(f.w, f.h);
        build(owner_tag::Makeup);
        // The toolbar is on screen, row and all.
        eng::Image frame;
        ASSERT_TRUE(harness->renderer().readFrame(frame));
        ASSERT_GT(countGreen(frame), 0u);

        const auto picture = share();
        ASSERT_TRUE(picture);
        EXPECT_EQ(picture->width, 768);
        EXPECT_EQ(picture->height, 1024);
        EXPECT_TRUE(near(*picture, 4, 4, kRed));          // top-left marker at the top-left
        EXPECT_TRUE(near(*picture, 27, 27, kRed));
        EXPECT_TRUE(near(*picture, 4, 1019, kBlue));      // bottom-left at the bottom-left
        EXPECT_TRUE(near(*picture, 40, 40, kClear));      // nothing drawn: transparent
        EXPECT_TRUE(near(*picture, 384, 512, kClear));
        EXPECT_EQ(countGreen(*picture), 0u);
        EXPECT_EQ(host.names(), (std::vector<std::string>{"SaveImageAndroidJNI(Image_Save.png)"}));
        // The panel is drawn again after the capture.
        EXPECT_TRUE(panel->isVisible());
        harness->frames(1);
        ASSERT_TRUE(harness->renderer().readFrame(frame));
        EXPECT_GT(countGreen(frame), 0u);
        TearDown();
    }
}

TEST_F(Capture, FaceSpaIsDrawnSqueezedAndTheDressUpWithoutItsControls) {
    start(768, 1024);
    build(owner_tag::FaceSpa);
    auto picture = share();
    ASSERT_TRUE(picture);
    // Vertical scale 0.85 about the centre: the top marker spans rows 77 to 104.
    EXPECT_TRUE(near(*picture, 4, 4, kClear));
    EXPECT_TRUE(near(*picture, 4, 80, kRed));
    EXPECT_TRUE(near(*picture, 4, 100, kRed));
    EXPECT_TRUE(near(*picture, 4, 940, kBlue));
    TearDown();

    start(768, 1024);
    build(owner_tag::DressUp);
    ASSERT_TRUE(owner->control->isVisible());
    picture = share();
    ASSERT_TRUE(picture);
    EXPECT_EQ(countYellow(*picture), 0u);
    EXPECT_EQ(countGreen(*picture), 0u);
    EXPECT_TRUE(near(*picture, 4, 4, kRed));
    EXPECT_EQ(owner->hides, 1);
    EXPECT_EQ(owner->shows, 1);
    EXPECT_TRUE(owner->control->isVisible());
}

TEST_F(Capture, OwnerKeepsItsScaleAndAnchorAndIsCapturedUnsqueezed) {
    // Whatever scale and anchor the owner has before the capture, it has them again after
    // it, and the picture was drawn without them.
    struct Case {
        int tag;
        float banner;  // ScalePixels
        eng::Vec2 anchor;
        float scaleY;
    };
    const Case cases[] = {
        {owner_tag::Makeup, 100, {0.5f, 1}, 1.0f},   {owner_tag::Makeup, 90, {0.5f, 1}, 0.9f},
        {owner_tag::Makeup, -90, {0.5f, 0}, 0.9f},   {owner_tag::DressUp, 80, {0.5f, 1}, 0.8f},
        {owner_tag::FaceSpa, 100, {0.5f, 1}, 0.85f}, {owner_tag::FaceSpa, 90, {0.5f, 1}, 0.765f},
        {owner_tag::FaceSpa, -90, {0.5f, 0}, 0.765f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.tag) + " banner " + std::to_string(c.banner));
        start(768, 1024);
        build(c.tag);
        ScalePixels = c.banner;
        owner->setAnchorPoint(c.anchor);
        owner->setScaleY(c.scaleY);
        const auto picture = share();
        ASSERT_TRUE(picture);
        EXPECT_EQ(owner->anchorPoint(), c.anchor);
        EXPECT_NEAR(owner->scaleY(), c.scaleY, 1e-5);
        EXPECT_FLOAT_EQ(owner->scaleX(), 1);
        if (c.tag != owner_tag::FaceSpa) {
            EXPECT_TRUE(near(*picture, 4, 4, kRed));
            EXPECT_TRUE(near(*picture, 4, 1019, kBlue));
        }
        TearDown();
    }
}

}  // namespace
