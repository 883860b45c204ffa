// What the scene graph draws, read back from GLES2 on llvmpipe: transforms, z-order,
// opacity and tint, scissor at another frame size, a render target erased by a (0, 0)
// dot, and a saved PNG that is upright with its alpha. Tolerance: 3 per channel.
#include <gtest/gtest.h>

#include "engine/assets.h"
#include "engine/image.h"
#include "engine/layer.h"
#include "engine/nine_slice.h"
#include "engine/render_texture.h"
#include "engine/sprite.h"
#include "engine/texture.h"
#include "harness.h"

using namespace eng;
using salon::testing::Harness;
using salon::testing::HarnessOptions;

namespace {

constexpr int kTol = 3;

Texture* solid(int w, int h, Color4B c) {
    Image img;
    img.width = w;
    img.height = h;
    img.rgba.resize(static_cast<size_t>(w) * h * 4);
    for (size_t i = 0; i < img.rgba.size(); i += 4) {
        img.rgba[i] = c.r;
        img.rgba[i + 1] = c.g;
        img.rgba[i + 2] = c.b;
        img.rgba[i + 3] = c.a;
    }
    return Texture::fromImage(img);
}

struct Pixels {
    Image img;
    Color4B at(int x, int y) const {  // x from the left, y from the top
        const uint8_t* p = &img.rgba[(static_cast<size_t>(y) * img.width + x) * 4];
        return {p[0], p[1], p[2], p[3]};
    }
};

void expectColor(Color4B got, Color4B want, const char* where) {
    EXPECT_NEAR(got.r, want.r, kTol) << where;
    EXPECT_NEAR(got.g, want.g, kTol) << where;
    EXPECT_NEAR(got.b, want.b, kTol) << where;
    EXPECT_NEAR(got.a, want.a, kTol) << where;
}

struct ScenePixels : ::testing::Test {
    // A 64 x 64 frame showing a 64 x 64 design space: one point is one pixel.
    Harness h{HarnessOptions{64, 64, 1, true}};
    Scene* scene = nullptr;
    void SetUp() override {
        ASSERT_TRUE(h.hasGl());
        h.director().setDesignSize({64, 64});
        scene = Scene::create();
        h.run(scene);
    }
    Pixels frame() {
        h.frames(1);
        Pixels p;
        EXPECT_TRUE(h.renderer().readFrame(p.img));
        return p;
    }
};

}  // namespace

TEST_F(ScenePixels, AnchorRotationScaleAndZOrderLandWhereExpected) {
    // A 16 x 8 red bar anchored at its left end, turned 90 degrees clockwise about it:
    // it hangs down from (32, 32) and covers x 28..36, y 16..32 (y up).
    Sprite* bar = Sprite::createWithTexture(solid(16, 8, {255, 0, 0, 255}));
    bar->setAnchorPoint({0, 0.5f});
    bar->setPosition(32, 32);
    bar->setRotation(90);
    scene->addChild(bar, 0);
    // A green square scaled 2x at the top-left corner, drawn under a blue one of the same z
    // added later (ties: insertion order).
    Sprite* green = Sprite::createWithTexture(solid(4, 4, {0, 255, 0, 255}));
    green->setPosition(8, 56);
    green->setScale(2);
    scene->addChild(green, 1);
    Sprite* blue = Sprite::createWithTexture(solid(4, 4, {0, 0, 255, 255}));
    blue->setPosition(10, 54);
    scene->addChild(blue, 1);

    Pixels p = frame();
    expectColor(p.at(32, 64 - 20), {255, 0, 0, 255}, "inside the turned bar");
    expectColor(p.at(32, 64 - 36), {0, 0, 0, 255}, "above its pivot: nothing");
    expectColor(p.at(40, 64 - 24), {0, 0, 0, 255}, "where the unturned bar would be");
    expectColor(p.at(5, 64 - 59), {0, 255, 0, 255}, "green, scaled out to 4..12");
    expectColor(p.at(10, 64 - 54), {0, 0, 255, 255}, "blue over green (later among equals)");

    blue->setLocalZOrder(0);  // now under green
    p = frame();
    expectColor(p.at(10, 64 - 54), {0, 255, 0, 255}, "green over blue after the z change");
}

TEST_F(ScenePixels, OpacityTintAndPremultipliedBlending) {
    Sprite* back = Sprite::createWithTexture(solid(64, 64, {0, 0, 255, 255}));
    back->setPosition(32, 32);
    scene->addChild(back);
    Sprite* white = Sprite::createWithTexture(solid(16, 16, {255, 255, 255, 255}));
    white->setPosition(16, 16);
    white->setOpacity(128);
    scene->addChild(white);
    Sprite* tinted = Sprite::createWithTexture(solid(16, 16, {255, 255, 255, 255}));
    tinted->setPosition(48, 48);
    tinted->setColor({255, 0, 0});
    scene->addChild(tinted);
    Sprite* half = Sprite::createWithTexture(solid(16, 16, {255, 0, 0, 128}));  // straight alpha in the picture
    half->setPosition(48, 16);
    scene->addChild(half);

    Pixels p = frame();
    expectColor(p.at(16, 48), {128, 128, 255, 255}, "white at half opacity over blue");
    expectColor(p.at(48, 16), {255, 0, 0, 255}, "white tinted red");
    expectColor(p.at(48, 48), {128, 0, 127, 255}, "half-transparent red over blue");
}

TEST(ScenePixelsFrame, ScissorClipsInFramePixelsOfAStretchedFrame) {
    // A 100 x 50 frame showing the 768 x 1024 playfield: a scissor of the upper-right
    // design quarter is the upper-right pixel quarter.
    Harness h{HarnessOptions{100, 50, 1, true}};
    ASSERT_TRUE(h.hasGl());
    struct Clip final : Node {
        void visit(RenderContext& ctx, const Affine& w, uint8_t o, Color3B c) override {
            ctx.renderer->pushScissor({384, 512, 384, 512});
            Node::visit(ctx, w, o, c);
            ctx.renderer->popScissor();
        }
    };
    Scene* scene = Scene::create();
    Node* clip = new Clip();
    clip->autorelease();
    Sprite* all = Sprite::createWithTexture(solid(768, 1024, {255, 255, 0, 255}));
    all->setPosition(384, 512);
    clip->addChild(all);
    scene->addChild(clip);
    h.run(scene);
    h.frames(1);
    Image img;
    ASSERT_TRUE(h.renderer().readFrame(img));
    auto at = [&](int x, int y) { return img.rgba[(static_cast<size_t>(y) * img.width + x) * 4]; };
    EXPECT_NEAR(at(75, 12), 255, kTol);  // upper right: drawn
    EXPECT_NEAR(at(25, 12), 0, kTol);    // upper left: clipped
    EXPECT_NEAR(at(75, 37), 0, kTol);    // lower right: clipped
    EXPECT_NEAR(at(52, 23), 255, kTol);  // just inside the corner
    EXPECT_NEAR(at(47, 27), 0, kTol);    // just outside it
}

TEST_F(ScenePixels, RenderTargetErasedByAZeroZeroDotAndSavedUprightWithAlpha) {
    RenderTexture* rt = RenderTexture::create(32, 32);
    ASSERT_TRUE(rt);
    Sprite* marker = Sprite::createWithTexture(solid(4, 4, {255, 0, 0, 255}));
    marker->setPosition(2, 30);  // the target's top-left corner (y up)
    Sprite* dot = Sprite::createWithTexture(solid(6, 6, {255, 255, 255, 255}));
    dot->setBlendFunc(BlendFunc::erase());
    dot->setPosition(16, 16);
    rt->beginWithClear({0, 1, 0, 1});
    rt->visitInto(marker);
    rt->visitInto(dot);
    rt->end();

    Image px;
    ASSERT_TRUE(rt->readPixels(px));
    ASSERT_EQ(px.width, 32);
    auto at = [&](int x, int y) {
        const uint8_t* p = &px.rgba[(static_cast<size_t>(y) * px.width + x) * 4];
        return Color4B{p[0], p[1], p[2], p[3]};
    };
    expectColor(at(1, 1), {255, 0, 0, 255}, "marker in the top-left row");
    expectColor(at(16, 16), {0, 0, 0, 0}, "erased by the dot");
    expectColor(at(28, 28), {0, 255, 0, 255}, "cleared colour elsewhere");

    const std::string path = h.dataDir() + "/rt.png";
    ASSERT_TRUE(rt->saveToFile(path));
    FILE* f = std::fopen(path.c_str(), "rb");
    ASSERT_TRUE(f);
    std::string data;
    char buf[4096];
    for (size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0;) data.append(buf, n);
    std::fclose(f);
    auto png = image::decode(data.data(), data.size(), "rt.png");
    ASSERT_TRUE(png);
    const uint8_t* tl = &png->rgba[(1 * 32 + 1) * 4];
    EXPECT_NEAR(tl[0], 255, kTol);  // upright: the marker is at the top-left
    EXPECT_NEAR(png->rgba[(16 * 32 + 16) * 4 + 3], 0, kTol);  // the erased hole keeps alpha 0

    // Shown as a sprite in the scene, the target is upright too.
    rt->setPosition(16, 48);
    scene->addChild(rt);
    Pixels p = frame();
    expectColor(p.at(1, 1), {255, 0, 0, 255}, "marker at the frame's top-left");
}

TEST_F(ScenePixels, NineSliceKeepsItsCornersAndStretchesTheMiddle) {
    // An 8 x 8 picture: a red 2-pixel frame around green. Stretched to 48 x 24 with caps
    // of 2, the frame stays 2 pixels wide and the middle is green.
    Image img;
    img.width = img.height = 8;
    img.rgba.resize(8 * 8 * 4);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) {
            const bool edge = x < 2 || y < 2 || x >= 6 || y >= 6;
            uint8_t* p = &img.rgba[(static_cast<size_t>(y) * 8 + x) * 4];
            p[0] = edge ? 255 : 0;
            p[1] = edge ? 0 : 255;
            p[2] = 0;
            p[3] = 255;
        }
    NineSlice* box = NineSlice::createWithTexture(Texture::fromImage(img), {2, 2, 2, 2});
    box->setContentSize({48, 24});
    box->setPosition(32, 32);  // covers x 8..56, y 20..44 (y up): rows 20..44 from the top
    scene->addChild(box);
    Pixels p = frame();
    expectColor(p.at(9, 32), {255, 0, 0, 255}, "left cap, 2 pixels wide");
    expectColor(p.at(32, 32), {0, 255, 0, 255}, "stretched middle");
    expectColor(p.at(32, 21), {255, 0, 0, 255}, "top cap, 2 pixels high");
    // Linear filtering blends the cap's edge into the first stretched pixels only.
    EXPECT_GT(p.at(11, 32).g, 128) << "mostly middle right after the left cap";
    expectColor(p.at(54, 42), {255, 0, 0, 255}, "bottom-right corner");
    expectColor(p.at(4, 32), {0, 0, 0, 255}, "outside the box");
}

TEST_F(ScenePixels, ProgressBarShowsTheFilledPartFromItsMidpoint) {
    ProgressBar* bar = ProgressBar::createWithTexture(solid(40, 8, {255, 255, 255, 255}));
    bar->setPosition(32, 32);  // x 12..52
    bar->setMidpoint({0, 0});
    bar->setBarChangeRate({1, 0});
    bar->setPercentage(50);
    scene->addChild(bar);
    Pixels p = frame();
    expectColor(p.at(14, 32), {255, 255, 255, 255}, "filled half");
    expectColor(p.at(40, 32), {0, 0, 0, 255}, "empty half");
    bar->setMidpoint({1, 0});
    p = frame();
    expectColor(p.at(14, 32), {0, 0, 0, 255}, "from the right: the left is empty");
    expectColor(p.at(48, 32), {255, 255, 255, 255}, "from the right: filled");
}
