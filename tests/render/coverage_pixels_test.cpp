// A mostly transparent picture drawn through its coverage boxes (solid ones without
// blending where the blend allows it) gives the pixels of the whole picture drawn as one quad, for every transform, flip, tint and blend a sprite
// takes, over a background that would show any pixel missed or blended twice.
#include <gtest/gtest.h>

#include <cmath>

#include "engine/image.h"
#include "engine/layer.h"
#include "engine/sprite.h"
#include "engine/texture.h"
#include "harness.h"

using namespace eng;
using salon::testing::Harness;
using salon::testing::HarnessOptions;

namespace {

// Draws its picture whole, as a sprite without coverage would.
class WholeSprite : public Sprite {
public:
    // Sends one quad with the sprite's own transform, tint, opacity and blend, so the two passes
    // of the test differ only in how the picture is cut up.
    void draw(RenderContext& ctx, const Affine& world, uint8_t opacity, Color3B color) override {
        if (!texture() || opacity == 0) return;
        Quad q;
        makeQuad(q, world, opacity, color);
        ctx.renderer->drawQuads(texture()->id(), blendFunc(), Shader::TextureColor, &q, 1);
    }

protected:
    WholeSprite() = default;
    ENG_CREATE_FRIEND;
};

// 320 x 240: two soft discs, a thin ring and a few lone pixels on cell edges.
Image picture() {
    Image img;
    img.width = 320;
    img.height = 240;
    img.premultiplied = true;
    img.rgba.assign(size_t(img.width) * img.height * 4, 0);
    auto put = [&](int x, int y, float a, uint8_t r, uint8_t g, uint8_t b) {
        uint8_t* p = &img.rgba[(size_t(y) * img.width + x) * 4];
        // Colour is scaled by alpha to match the premultiplied flag: half-transparent blue is
        // stored as 0, 0, 127, 127.
        p[0] = uint8_t(r * a), p[1] = uint8_t(g * a), p[2] = uint8_t(b * a), p[3] = uint8_t(255 * a);
    };
    for (int y = 0; y < img.height; ++y)
        for (int x = 0; x < img.width; ++x) {
            const float d1 = std::hypot(x - 80.0f, y - 70.0f), d2 = std::hypot(x - 230.0f, y - 170.0f);
            // The last 8 pixels of the radius fade out: at distance 46 alpha is 0.5, and up to 42
            // it is 1, which gives the opaque inside the test requires.
            if (d1 < 50) put(x, y, std::min(1.0f, (50 - d1) / 8), 250, 90, 40);
            // The ring stays at alpha 0.6 throughout, so it has to be blended and holds no opaque
            // area.
            if (d2 < 45 && d2 > 38) put(x, y, 0.6f, 40, 200, 90);
        }
    put(159, 31, 1, 255, 255, 255);
    put(160, 96, 0.5f, 0, 0, 255);
    // This one sits in the last column of the first row, so a box ending one pixel short of the
    // picture's edge would lose it.
    put(319, 0, 1, 255, 0, 255);
    return img;
}

struct Pose {
    const char* name;
    float x, y, scale, rotation;
    bool flipX, flipY;
    uint8_t opacity;
    Color3B tint;
    BlendFunc blend;
};

}  // namespace

TEST(CoveragePixels, BoxesDrawWhatTheWholePictureDraws) {
    Harness h{HarnessOptions{256, 256, 1, true}};
    ASSERT_TRUE(h.hasGl());
    h.director().setDesignSize({256, 256});
    Texture* tex = Texture::fromImage(picture(), "coverage test");
    // Without coverage both passes would draw the same single quad and the comparison would prove
    // nothing; without solid boxes the unblended path would go untested.
    ASSERT_TRUE(tex->coverage()) << "the picture is mostly transparent";
    ASSERT_FALSE(tex->coverage()->solid.empty()) << "the first disc's inside is opaque";
    const std::vector<Pose> poses = {
        {"upright, whole pixels", 128, 128, 0.75f, 0, false, false, 255, {255, 255, 255}, BlendFunc::premultiplied()},
        {"fractional place and scale", 121.37f, 133.61f, 0.913f, 0, false, false, 255, {255, 255, 255},
         BlendFunc::premultiplied()},
        {"flipped both ways", 130, 120, 0.8f, 0, true, true, 255, {255, 255, 255}, BlendFunc::premultiplied()},
        {"minified", 100, 90, 0.37f, 0, false, true, 255, {255, 255, 255}, BlendFunc::premultiplied()},
        {"magnified", 128, 128, 1.9f, 0, true, false, 255, {255, 255, 255}, BlendFunc::premultiplied()},
        {"turned: the box around all", 128, 128, 0.7f, 33, false, false, 255, {255, 255, 255},
         BlendFunc::premultiplied()},
        {"tinted, half opacity", 128, 128, 0.75f, 0, false, false, 128, {200, 120, 255}, BlendFunc::premultiplied()},
        {"additive", 128, 128, 0.75f, 0, false, false, 255, {255, 255, 255}, BlendFunc::additive()},
        {"straight alpha", 127.5f, 128.25f, 0.75f, 0, false, false, 255, {255, 255, 255}, BlendFunc{770, 771}},
        {"multiply", 128, 128, 0.75f, 0, false, false, 255, {255, 255, 255}, BlendFunc{774, 771}},
    };
    for (const Pose& p : poses) {
        SCOPED_TRACE(p.name);
        Image frames[2];
        uint32_t quads[2] = {};
        // Pass 0 draws the picture through its boxes and pass 1 as one quad; both use the same
        // texture and a scene built afresh, and their results land in frames and quads under that
        // index.
        for (int whole = 0; whole < 2; ++whole) {
            Scene* scene = Scene::create();
            // A gradient under the picture: a pixel missed or blended twice shows.
            Image bg;
            bg.width = bg.height = 256;
            bg.premultiplied = true;
            bg.rgba.resize(256 * 256 * 4);
            for (int i = 0; i < 256 * 256; ++i) {
                // Red holds the column and green the row, so no two background pixels are alike:
                // index 773 is column 5, row 3, stored as 5, 3, 90.
                bg.rgba[size_t(i) * 4] = uint8_t(i % 256);
                bg.rgba[size_t(i) * 4 + 1] = uint8_t(i / 256);
                bg.rgba[size_t(i) * 4 + 2] = 90;
                bg.rgba[size_t(i) * 4 + 3] = 255;
            }
            Sprite* under = Sprite::createWithTexture(Texture::fromImage(bg));
            // Centred at its own size, the backdrop covers the 256 x 256 frame exactly.
            under->setPosition(128, 128);
            scene->addChild(under);
            Sprite* s = whole ? eng::create<WholeSprite>(tex) : Sprite::createWithTexture(tex);
            s->setPosition(p.x, p.y);
            s->setScale(p.scale);
            s->setRotation(p.rotation);
            s->setFlippedX(p.flipX);
            s->setFlippedY(p.flipY);
            s->setOpacity(p.opacity);
            s->setColor(p.tint);
            s->setBlendFunc(p.blend);
            scene->addChild(s);
            h.run(scene);
            h.frames(2);
            // The count covers a single frame: two have been drawn, yet the whole pass is expected
            // to show 2 quads, not 4.
            quads[whole] = h.renderer().stats().quads;
            ASSERT_TRUE(h.renderer().readFrame(frames[whole]));
        }
        // One quad for the backdrop and one for the picture.
        EXPECT_EQ(quads[1], 2u);
        // A turned sprite is drawn as the one box around everything, so only upright poses must
        // show more: above 3 means the backdrop plus at least three quads for the picture.
        if (p.rotation == 0) {
            EXPECT_GT(quads[0], 3u) << "drawn through its boxes";
        }
        int worst = 0, at = -1;
        for (size_t i = 0; i < frames[0].rgba.size(); ++i) {
            const int d = std::abs(int(frames[0].rgba[i]) - int(frames[1].rgba[i]));
            // Four bytes make a pixel, so byte 2060 is pixel 515, reported below as column 3, row
            // 2.
            if (d > worst) worst = d, at = int(i / 4);
        }
        // One step per channel is allowed for rounding, since the boxes and the whole quad
        // interpolate from different corners.
        EXPECT_LE(worst, 1) << "at pixel " << at % 256 << "," << at / 256;
    }
}
