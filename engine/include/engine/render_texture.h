// RenderTexture: a target of w x h pixels that nodes are drawn into, itself a sprite
// that can be added to a scene (with a blend function) and saved as an upright PNG.
// Its pixels are premultiplied, so a SRC_ALPHA source factor is drawn as ONE (as particle
// blends are): SRC_ALPHA, ONE_MINUS_SRC_ALPHA is then the plain "over" of its pixels.
//
//     rt->beginWithClear({0, 0, 0, 1});
//     rt->visitInto(face);      // the node's own transform, relative to the target's origin
//     rt->end();
#pragma once

#include <string>

#include "engine/image.h"
#include "engine/sprite.h"

namespace eng {

class RenderTexture : public Sprite {
public:
    static RenderTexture* create(int width, int height) { return eng::create<RenderTexture>(width, height); }
    bool init(int width, int height);

    void begin();
    void beginWithClear(Color4F c);
    // Draws `n` (and its subtree) with its node-to-parent transform as the transform into
    // the target. Only between begin and end.
    void visitInto(Node* n);
    void end();
    // Clears the whole target outside begin/end.
    void clear(Color4F c);

    int pixelWidth() const { return w_; }
    int pixelHeight() const { return h_; }
    TargetId target() const { return target_; }

    // Pixels, rows top to bottom, premultiplied.
    bool readPixels(Image& out);
    // Upright PNG with alpha, written atomically. False (and a log line) on failure.
    bool saveToFile(const std::string& path, image::PngCompression compression = image::PngCompression::Small);

    // Draws as a sprite, with a SRC_ALPHA source factor taken as ONE: alpha applied twice
    // would darken every partly covered pixel (where filtering mixes kept and cleared
    // texels, as when the target is stretched over the frame) and leave the frame less
    // than opaque there.
    void draw(RenderContext& ctx, const Affine& world, uint8_t opacity, Color3B color) override;

    // After a lost context the target is made again, empty.
    void recreate();
    // recreate() for every live render texture.
    static void recreateAll();

protected:
    RenderTexture() = default;
    ~RenderTexture() override;
    ENG_CREATE_FRIEND;

private:
    TargetId target_;
    int w_ = 0, h_ = 0;
    bool open_ = false;
};

}  // namespace eng
