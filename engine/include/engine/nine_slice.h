// Nine-slice sprite: the picture's corners keep their size, its edges and middle stretch
// to any content size. Cap insets are (left, right, top, bottom) in picture pixels.
#pragma once

#include "engine/sprite.h"

namespace eng {

struct CapInsets {
    float left = 0, right = 0, top = 0, bottom = 0;
};

class NineSlice : public Sprite {
public:
    static NineSlice* create(const std::string& file, CapInsets insets) { return eng::create<NineSlice>(file, insets); }
    static NineSlice* createWithTexture(Texture* tex, CapInsets insets) { return eng::create<NineSlice>(tex, insets); }
    bool init(const std::string& file, CapInsets insets);
    bool init(Texture* tex, CapInsets insets);
    CapInsets insets() const { return insets_; }

    void draw(RenderContext& ctx, const Affine& world, uint8_t opacity, Color3B color) override;

protected:
    NineSlice() = default;
    ENG_CREATE_FRIEND;

private:
    CapInsets insets_;
};

// Progress bar of the bar type: shows the part of a picture that a percentage fills,
// growing from `midpoint` along the axes that `changeRate` selects (1 = grows along it,
// 0 = shown whole), as the progress-bar fill action expects.
class ProgressBar : public Sprite {
public:
    static ProgressBar* create(const std::string& file) { return eng::create<ProgressBar>(file); }
    static ProgressBar* createWithTexture(Texture* tex) { return eng::create<ProgressBar>(tex); }
    bool init(const std::string& file);
    bool init(Texture* tex) { return Sprite::init(tex); }
    void setPercentage(float p);  // 0..100
    float percentage() const { return percentage_; }
    void setMidpoint(Vec2 m) { midpoint_ = m; }
    Vec2 midpoint() const { return midpoint_; }
    void setBarChangeRate(Vec2 r) { rate_ = r; }
    Vec2 barChangeRate() const { return rate_; }
    // The filled rectangle in the node's own space.
    Rect filledRect() const;

    void draw(RenderContext& ctx, const Affine& world, uint8_t opacity, Color3B color) override;

protected:
    ProgressBar() = default;
    ENG_CREATE_FRIEND;

private:
    float percentage_ = 0;
    Vec2 midpoint_{0, 0};
    Vec2 rate_{1, 0};
};

}  // namespace eng
