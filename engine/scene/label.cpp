// Label: text laid out on the CPU, uploaded as a white texture with coverage in alpha.
#include "engine/label.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "engine/director.h"
#include "engine/image.h"
#include "engine/renderer.h"

namespace eng {

bool Label::init(const std::string& text, const std::string& font, float size) {
    if (!Sprite::init(static_cast<Texture*>(nullptr))) return false;
    text_ = text;
    style_.font = font;
    style_.size = size;
    relayout();
    return true;
}

void Label::setString(const std::string& text) {
    if (text == text_) return;
    text_ = text;
    relayout();
}

void Label::setFontSize(float size) {
    if (size == style_.size) return;
    style_.size = size;
    relayout();
}

void Label::relayout() {
    layout_ = text::layout(text_, style_);
    setContentSize(layout_.contentSize());
    textureDirty_ = true;
}

void Label::draw(RenderContext& ctx, const Affine& world, uint8_t opacity, Color3B color) {
    if (!ctx.renderer || layout_.empty()) return;
    if (textureDirty_) {
        // The pixels are made when first drawn, so measuring-only labels cost no raster.
        // The same text in the same font and size shares one texture (in an atlas page
        // when small), so a screen that makes its labels again uploads nothing.
        textureDirty_ = false;
        const bool pixels = ctx.renderer->drawsPixels();
        char size[32];
        std::snprintf(size, sizeof size, "%.3f", style_.size);
        const std::string key = std::string(pixels ? "label:" : "label-size:") + style_.font + ":" + size + ":" +
                                style_.language + ":" + text_;
        Texture* tex = TextureCache::instance().getOrMake(key, [&] {
            Image img;
            img.premultiplied = true;
            if (pixels) {
                const text::TextBitmap bmp = text::render(layout_);
                img.width = bmp.width;
                img.height = bmp.height;
                img.rgba.resize(static_cast<size_t>(bmp.width) * bmp.height * 4);
                for (size_t i = 0; i < bmp.alpha.size(); ++i)
                    std::memset(&img.rgba[i * 4], bmp.alpha[i], 4);  // white, premultiplied
            } else {
                img.width = std::max(1, static_cast<int>(layout_.width + 0.999f));
                img.height = std::max(1, static_cast<int>(layout_.height + 0.999f));
                img.rgba.assign(static_cast<size_t>(img.width) * img.height * 4, 0);
            }
            return img;
        });
        if (!tex) return;
        const Size keep = contentSize();
        setTexture(tex);
        setContentSize(keep);  // the layout's size, not the whole-pixel bitmap's
    }
    Sprite::draw(ctx, world, opacity, color);
}

}  // namespace eng
