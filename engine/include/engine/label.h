// Label: a text node. Its content size is the rendered text's size; changing the text,
// font or size lays it out again (measuring needs no GL). Drawn as one textured quad
// tinted with the label's colour. Anchor (0.5, 0.5).
#pragma once

#include <string>

#include "engine/sprite.h"
#include "engine/text.h"

namespace eng {

class Label : public Sprite {
public:
    static Label* create(const std::string& text, const std::string& font, float size) {
        return eng::create<Label>(text, font, size);
    }
    bool init(const std::string& text, const std::string& font, float size);

    void setString(const std::string& text);
    const std::string& string() const { return text_; }
    void setFontSize(float size);
    float fontSize() const { return style_.size; }
    const std::string& fontName() const { return style_.font; }
    // The text colour (the label's tint).
    void setTextColor(Color3B c) { setColor(c); }
    const text::TextLayout& layout() const { return layout_; }

    void draw(RenderContext& ctx, const Affine& world, uint8_t opacity, Color3B color) override;

protected:
    Label() = default;
    ENG_CREATE_FRIEND;

private:
    void relayout();
    std::string text_;
    text::TextStyle style_;
    text::TextLayout layout_;
    bool textureDirty_ = true;
};

}  // namespace eng
