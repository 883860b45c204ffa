// Nine-slice sprites and bar progress indicators: sub-rectangles of one picture.
#include <algorithm>

#include "engine/nine_slice.h"

namespace eng {
namespace {

// Appends the quad that shows picture pixels [px0, px1] x [py0, py1] (py from the top)
// over node-space rectangle [x0, x1] x [y0, y1].
void subQuad(std::vector<Quad>& out, const Texture& t, const Affine& world, float x0, float y0, float x1, float y1,
             float px0, float py0, float px1, float py1, uint8_t opacity, Color3B color) {
    if (x1 <= x0 || y1 <= y0) return;
    const float du = (t.u1() - t.u0()) / std::max(1, t.width()), dv = (t.v1() - t.v0()) / std::max(1, t.height());
    const float u0 = t.u0() + px0 * du, u1 = t.u0() + px1 * du;
    const float vTop = t.v0() + py0 * dv, vBottom = t.v0() + py1 * dv;
    Quad q;
    const Vec2 bl = world.apply({x0, y0}), br = world.apply({x1, y0}), tl = world.apply({x0, y1}),
               tr = world.apply({x1, y1});
    q.bl = {bl.x, bl.y, u0, vBottom, 0, 0, 0, 0};
    q.br = {br.x, br.y, u1, vBottom, 0, 0, 0, 0};
    q.tl = {tl.x, tl.y, u0, vTop, 0, 0, 0, 0};
    q.tr = {tr.x, tr.y, u1, vTop, 0, 0, 0, 0};
    setQuadColor(q, color, opacity);
    out.push_back(q);
}

}  // namespace

bool NineSlice::init(const std::string& file, CapInsets insets) {
    if (!Sprite::init(file)) return false;
    insets_ = insets;
    return true;
}

void NineSlice::draw(RenderContext& ctx, const Affine& world, uint8_t opacity, Color3B color) {
    if (!texture_ || !ctx.renderer || opacity == 0) return;
    const Texture& t = *texture_;
    const float pw = static_cast<float>(t.width()), ph = static_cast<float>(t.height());
    const Size s = contentSize();
    // Caps never overlap: on a box smaller than the caps they shrink in proportion.
    const float kx = std::min(1.0f, s.width / std::max(1.0f, insets_.left + insets_.right));
    const float ky = std::min(1.0f, s.height / std::max(1.0f, insets_.top + insets_.bottom));
    const float l = insets_.left * kx, r = insets_.right * kx, top = insets_.top * ky, bot = insets_.bottom * ky;
    const float xs[4] = {0, l, s.width - r, s.width};
    const float ys[4] = {0, bot, s.height - top, s.height};  // node space, y up
    const float pxs[4] = {0, insets_.left, pw - insets_.right, pw};
    const float pys[4] = {ph, ph - insets_.bottom, insets_.top, 0};  // picture rows, from the top
    std::vector<Quad> quads;
    quads.reserve(9);
    for (int j = 0; j < 3; ++j)
        for (int i = 0; i < 3; ++i)
            subQuad(quads, t, world, xs[i], ys[j], xs[i + 1], ys[j + 1], pxs[i], pys[j + 1], pxs[i + 1], pys[j],
                    opacity, color);
    if (!quads.empty())
        ctx.renderer->drawQuads(t.id(), blendFunc(), Shader::TextureColor, quads.data(), quads.size());
}

bool NineSlice::init(Texture* tex, CapInsets insets) {
    if (!Sprite::init(tex)) return false;
    insets_ = insets;
    return true;
}

bool ProgressBar::init(const std::string& file) { return Sprite::init(file); }

void ProgressBar::setPercentage(float p) { percentage_ = std::clamp(p, 0.0f, 100.0f); }

Rect ProgressBar::filledRect() const {
    const Size s = contentSize();
    const float f = percentage_ / 100.0f;
    // Along an axis with rate 1 the bar grows from the midpoint towards both ends in
    // proportion to the room on each side; an axis with rate 0 is shown whole.
    auto axis = [&](float len, float mid, float rate, float& a, float& b) {
        const float k = 1.0f - rate * (1.0f - f);
        a = mid * len * (1.0f - k);
        b = a + len * k;
    };
    float x0, x1, y0, y1;
    axis(s.width, midpoint_.x, rate_.x, x0, x1);
    axis(s.height, midpoint_.y, rate_.y, y0, y1);
    return {x0, y0, x1 - x0, y1 - y0};
}

void ProgressBar::draw(RenderContext& ctx, const Affine& world, uint8_t opacity, Color3B color) {
    if (!texture_ || !ctx.renderer || opacity == 0 || percentage_ <= 0) return;
    const Rect r = filledRect();
    const Texture& t = *texture_;
    const Size s = contentSize();
    const float sx = t.width() / std::max(1.0f, s.width), sy = t.height() / std::max(1.0f, s.height);
    std::vector<Quad> quads;
    subQuad(quads, t, world, r.minX(), r.minY(), r.maxX(), r.maxY(), r.minX() * sx, (s.height - r.maxY()) * sy,
            r.maxX() * sx, (s.height - r.minY()) * sy, opacity, color);
    if (!quads.empty()) ctx.renderer->drawQuads(t.id(), blendFunc(), Shader::TextureColor, quads.data(), 1);
}

}  // namespace eng
