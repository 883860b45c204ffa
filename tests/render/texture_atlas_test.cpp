// Small pictures share atlas pages: sprites of different pictures batch into one draw and
// still show their own pixels; a lost context packs them again.
#include <gtest/gtest.h>

#include <filesystem>

#include "engine/assets.h"
#include "engine/image.h"
#include "engine/layer.h"
#include "engine/sprite.h"
#include "engine/texture.h"
#include "harness.h"

using namespace eng;
using salon::testing::Harness;
using salon::testing::HarnessOptions;

namespace {

Image solid(int w, int h, uint8_t r, uint8_t g, uint8_t b) {
    Image img;
    img.width = w;
    img.height = h;
    img.rgba.assign(static_cast<size_t>(w) * h * 4, 255);
    for (size_t i = 0; i < img.rgba.size(); i += 4) {
        img.rgba[i] = r;
        img.rgba[i + 1] = g;
        img.rgba[i + 2] = b;
    }
    return img;
}

const uint8_t* at(const Image& img, int x, int y) { return &img.rgba[(static_cast<size_t>(y) * img.width + x) * 4]; }

}  // namespace

TEST(TextureAtlas, SmallPicturesShareAPageAndDrawInOneCall) {
    Harness h(HarnessOptions{64, 64, 1, true});
    ASSERT_TRUE(h.hasGl());
    const std::string dir = h.dataDir() + "/pics";
    std::filesystem::create_directories(dir);
    ASSERT_TRUE(image::savePng(solid(16, 16, 255, 0, 0), dir + "/red.png"));
    ASSERT_TRUE(image::savePng(solid(16, 16, 0, 0, 255), dir + "/blue.png"));
    ASSERT_TRUE(image::savePng(solid(300, 8, 0, 255, 0), dir + "/wide.png"));  // too big to share
    assets::setRoots({dir});
    Director::instance().setDesignSize({64, 64});

    Scene* scene = Scene::create();
    Sprite* red = Sprite::create("red.png");
    Sprite* blue = Sprite::create("blue.png");
    Sprite* wide = Sprite::create("wide.png");
    red->setPosition(16, 48);   // upper left quarter
    blue->setPosition(48, 16);  // lower right quarter
    wide->setPosition(32, -100);  // off screen: costs no draw
    scene->addChild(red);
    scene->addChild(blue);
    scene->addChild(wide);
    h.run(scene);
    h.frames(1);

    EXPECT_TRUE(red->texture()->shared());
    EXPECT_EQ(red->texture()->id(), blue->texture()->id());
    EXPECT_FALSE(wide->texture()->shared());
    EXPECT_EQ(TextureCache::instance().atlasPages(), 1u);
    EXPECT_EQ(h.renderer().stats().drawCalls, 1u);

    auto check = [&] {
        Image frame;
        ASSERT_TRUE(h.renderer().readFrame(frame));
        const uint8_t* r = at(frame, 16, 16);  // row 16 from the top: the upper-left sprite
        const uint8_t* b = at(frame, 48, 48);
        EXPECT_NEAR(r[0], 255, 2);
        EXPECT_NEAR(r[2], 0, 2);
        EXPECT_NEAR(b[0], 0, 2);
        EXPECT_NEAR(b[2], 255, 2);
    };
    check();

    // A lost context: the pictures are packed and uploaded again; sprites keep working.
    h.renderer().contextLost();
    TextureCache::instance().reloadAll();
    h.frames(1);
    check();
}
