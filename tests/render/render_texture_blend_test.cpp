// A render texture shown with a straight-alpha blend (SRC_ALPHA, ONE_MINUS_SRC_ALPHA)
// over the scene: its pixels are premultiplied, so the frame gets the ordinary "over" of
// them and stays opaque, whether the target maps onto the frame's pixels one to one or is
// stretched over a frame of another shape (where filtering mixes wiped and kept texels).
// The first case is the face snapshot's: an opaque copy of what lies under it with a hole
// wiped into it must not show the hole's outline.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>

#include "engine/image.h"
#include "engine/render_texture.h"
#include "engine/layer.h"
#include "engine/sprite.h"
#include "engine/texture.h"
#include "harness.h"

using namespace eng;
using salon::testing::Harness;
using salon::testing::HarnessOptions;

namespace {

constexpr int kSide = 64;  // the design size and the target's pixels

// A picture of one premultiplied colour.
Texture* solid(int w, int h, Color4B c, const std::string& name) {
    Image img;
    img.width = w;
    img.height = h;
    img.premultiplied = true;
    img.rgba.resize(size_t(w) * size_t(h) * 4);
    for (size_t i = 0; i < img.rgba.size(); i += 4) {
        img.rgba[i] = c.r, img.rgba[i + 1] = c.g, img.rgba[i + 2] = c.b, img.rgba[i + 3] = c.a;
    }
    return Texture::fromImage(img, name);
}

const Color4B kUnder{200, 150, 100, 255};
const Color4B kHalfRed{128, 0, 0, 128};  // red at half alpha, premultiplied

enum class Content { WipedCopy, HalfRedLeft };

struct Case {
    const char* name;
    int frameW, frameH;
    Content content;
};

}  // namespace

TEST(RenderTextureBlend, StraightAlphaOverPremultipliedPixelsKeepsTheFrameOpaqueAndSeamless) {
    const Case cases[] = {
        {"wiped copy, one to one", kSide, kSide, Content::WipedCopy},
        {"wiped copy, stretched as on a tall phone", 50, 83, Content::WipedCopy},
        {"half-covered, one to one", kSide, kSide, Content::HalfRedLeft},
        {"half-covered, stretched", 50, 83, Content::HalfRedLeft},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Harness h{HarnessOptions{c.frameW, c.frameH, 1, true}};
        ASSERT_TRUE(h.hasGl());
        h.director().setDesignSize({kSide, kSide});

        Scene* scene = Scene::create();
        Sprite* under = Sprite::createWithTexture(solid(kSide, kSide, kUnder, "under"));
        under->setPosition(kSide / 2, kSide / 2);
        scene->addChild(under, 0);

        RenderTexture* rt = RenderTexture::create(kSide, kSide);
        ASSERT_NE(rt, nullptr);
        rt->setPosition(kSide / 2, kSide / 2);
        rt->setBlendFunc({770, 771});
        scene->addChild(rt, 1);
        if (c.content == Content::WipedCopy) {
            // What lies under, with a turned square wiped out of it.
            rt->beginWithClear({kUnder.r / 255.0f, kUnder.g / 255.0f, kUnder.b / 255.0f, 1});
            Sprite* eraser = Sprite::createWithTexture(solid(8, 8, {255, 255, 255, 255}, "eraser"));
            eraser->setBlendFunc(BlendFunc::erase());
            eraser->setScale(2.7f);
            eraser->setRotation(33);
            eraser->setPosition(31.3f, 33.6f);
            scene->addChild(eraser, -1);
            eraser->setVisible(true);
            rt->visitInto(eraser);
            rt->end();
            eraser->setVisible(false);
        } else {
            rt->beginWithClear({0, 0, 0, 0});
            Sprite* half = Sprite::createWithTexture(solid(kSide / 2, kSide, kHalfRed, "half red"));
            half->setPosition(kSide / 4, kSide / 2);
            rt->visitInto(half);
            rt->end();
        }
        h.run(scene);
        h.frames(2);

        Image frame;
        ASSERT_TRUE(h.renderer().readFrame(frame));
        ASSERT_EQ(frame.width, c.frameW);
        // The over of the half red: 128 + 200/2, 150/2, 100/2.
        const Color4B over{228, 75, 50, 255};
        int worst = 0, wx = -1, wy = -1, opaque = 0;
        for (int y = 0; y < frame.height; ++y)
            for (int x = 0; x < frame.width; ++x) {
                const uint8_t* p = &frame.rgba[(size_t(y) * size_t(frame.width) + size_t(x)) * 4];
                opaque += p[3] == 255;
                Color4B want = kUnder;
                if (c.content == Content::HalfRedLeft) {
                    const float designX = (x + 0.5f) * kSide / float(frame.width);
                    if (designX > kSide / 2 - 2 && designX < kSide / 2 + 2) continue;  // the filtered edge
                    if (designX < kSide / 2) want = over;
                }
                const int d = std::max({std::abs(p[0] - want.r), std::abs(p[1] - want.g), std::abs(p[2] - want.b)});
                if (d > worst) worst = d, wx = x, wy = y;
            }
        EXPECT_EQ(opaque, frame.width * frame.height) << "pixels the scene left less than opaque";
        EXPECT_LE(worst, 2) << "at pixel " << wx << "," << wy;
    }
}
