// After a lost context every picture, label and render target shows again.
#include <gtest/gtest.h>

#include "engine/image.h"
#include "engine/label.h"
#include "engine/layer.h"
#include "engine/render_texture.h"
#include "engine/sprite.h"
#include "engine/texture.h"
#include "harness.h"

using namespace eng;
using salon::testing::Harness;
using salon::testing::HarnessOptions;

TEST(ContextLoss, PicturesLabelsAndTargetsShowAgain) {
    Harness h(HarnessOptions{128, 128, 1, true});
    ASSERT_TRUE(h.hasGl());
    h.director().setDesignSize({128, 128});
    Scene* scene = Scene::create();
    Image red;
    red.width = red.height = 16;
    red.rgba.assign(16 * 16 * 4, 0);
    // The buffer starts at zero, so setting bytes 0 and 3 of each pixel is enough for opaque red.
    for (size_t i = 0; i < red.rgba.size(); i += 4) red.rgba[i] = red.rgba[i + 3] = 255;
    Sprite* s = Sprite::createWithTexture(Texture::fromImage(red));
    // Scene y runs upwards while the frame read back counts rows from the top, so y 112 of 128
    // lands on row 16, where look() samples the red.
    s->setPosition(16, 112);
    scene->addChild(s);
    Label* label = Label::create("HHHH", "Arial Bold", 40);
    label->setPosition(64, 64);
    scene->addChild(label);
    RenderTexture* rt = RenderTexture::create(16, 16);
    rt->setPosition(112, 16);
    scene->addChild(rt);
    rt->clear({0, 0, 1, 1});
    h.run(scene);

    auto look = [&] {
        // A frame is drawn first so that the pixels read back show the scene as it stands now.
        h.frames(1);
        Image f;
        EXPECT_TRUE(h.renderer().readFrame(f));
        auto px = [&](int x, int y) { return &f.rgba[(static_cast<size_t>(y) * f.width + x) * 4]; };
        int ink = 0;  // white label pixels across the label's middle row
        for (int x = 30; x < 98; ++x) ink += px(x, 64)[0] > 200;
        return std::tuple<int, int, int>{px(16, 16)[0], ink, px(112, 112)[2]};
    };
    const auto [redBefore, inkBefore, blueBefore] = look();
    EXPECT_GT(redBefore, 250);
    EXPECT_GT(inkBefore, 10);
    EXPECT_GT(blueBefore, 250);

    h.loseContext();
    rt->clear({0, 0, 1, 1});  // a target comes back empty: its owner draws it again
    // Nothing touches the sprite or the label after the loss, so they pass only if their pixels
    // come back without the test's help.
    const auto [red2, ink2, blue2] = look();
    EXPECT_GT(red2, 250);
    // The count must match exactly, so glyphs that came back blank or differently drawn along this
    // row are caught.
    EXPECT_EQ(ink2, inkBefore);
    EXPECT_GT(blue2, 250);
    EXPECT_EQ(h.renderer().stats().skippedQuads, 0u);
}
