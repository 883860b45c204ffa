// Nodes that cannot be seen cost no draw: hidden, scaled to zero, fully transparent or
// parked off screen. Sprites of one picture batch into one draw; a label counts on the
// null renderer as drawn.
#include <gtest/gtest.h>

#include "engine/image.h"
#include "engine/label.h"
#include "engine/layer.h"
#include "engine/sprite.h"
#include "engine/texture.h"
#include "harness.h"

using namespace eng;

TEST(DrawCost, UnseenNodesCostNothingAndOnePictureBatches) {
    salon::testing::Harness h;
    Image img;
    img.width = img.height = 8;
    img.rgba.assign(8 * 8 * 4, 200);
    Texture* tex = Texture::fromImage(img);
    Scene* scene = Scene::create();
    auto add = [&](Vec2 pos) {
        Sprite* s = Sprite::createWithTexture(tex);
        s->setPosition(pos);
        scene->addChild(s);
        return s;
    };
    for (int i = 0; i < 50; ++i) add({10.0f + i, 500});
    add({100, 100})->setVisible(false);
    add({100, 100})->setScale(0);
    add({100, 100})->setOpacity(0);
    add({10000, 10000});  // parked
    Node* hiddenParent = Node::create();
    hiddenParent->setScale(0, 1);
    hiddenParent->addChild(Sprite::createWithTexture(tex));
    scene->addChild(hiddenParent);
    h.run(scene);
    h.frames(1);
    const RenderStats s = h.renderer().stats();
    EXPECT_EQ(s.drawCalls, 1u);
    EXPECT_EQ(s.quads, 50u);
    EXPECT_EQ(s.textureBinds, 1u);
}

// The null renderer gets a label's real glyphs, as a drawing renderer does: a large label
// draws its coverage boxes, not one blank quad and not nothing.
TEST(DrawCost, ALargeLabelDrawsItsGlyphsBoxesOnTheNullRenderer) {
    salon::testing::Harness h;
    Scene* scene = Scene::create();
    Label* big = Label::create("Play", "Arial", 160);
    big->setPosition(384, 512);
    scene->addChild(big);
    h.run(scene);
    h.frames(1);
    ASSERT_GE(big->contentSize().height, 128);
    EXPECT_GT(h.renderer().stats().quads, 1u);
}
