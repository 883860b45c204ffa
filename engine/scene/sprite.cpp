// Sprite: one textured quad over the content rectangle.
#include "engine/sprite.h"

#include <algorithm>
#include <cstring>

#include "engine/log.h"

namespace eng {

bool Sprite::init(const std::string& file) {
    setAnchorPoint({0.5f, 0.5f});
    setTexture(file);
    return true;
}

bool Sprite::init(Texture* tex) {
    setAnchorPoint({0.5f, 0.5f});
    setTexture(tex);
    return true;
}

void Sprite::setTexture(const std::string& file) {
    // A missing or broken picture was logged (one line) by the cache.
    setTexture(TextureCache::instance().get(file));
}

void Sprite::setTexture(Texture* tex) {
    texture_ = tex;
    setContentSize(tex ? tex->size() : Size());
}

const std::string& Sprite::textureName() const {
    static const std::string none;
    return texture_ ? texture_->name() : none;
}

void setQuadColor(Quad& q, Color3B c, uint8_t opacity) {
    const uint8_t rgba[4] = {static_cast<uint8_t>(c.r * opacity / 255), static_cast<uint8_t>(c.g * opacity / 255),
                             static_cast<uint8_t>(c.b * opacity / 255), opacity};
    std::memcpy(&q.bl.r, rgba, 4);
    std::memcpy(&q.br.r, rgba, 4);
    std::memcpy(&q.tl.r, rgba, 4);
    std::memcpy(&q.tr.r, rgba, 4);
}

bool quadOutside(const Quad& q, const Rect& view) {
    const float x0 = std::min({q.bl.x, q.br.x, q.tl.x, q.tr.x});
    const float x1 = std::max({q.bl.x, q.br.x, q.tl.x, q.tr.x});
    const float y0 = std::min({q.bl.y, q.br.y, q.tl.y, q.tr.y});
    const float y1 = std::max({q.bl.y, q.br.y, q.tl.y, q.tr.y});
    return x1 < view.minX() || x0 > view.maxX() || y1 < view.minY() || y0 > view.maxY();
}

void Sprite::makeQuad(Quad& q, const Affine& world, uint8_t opacity, Color3B color) const {
    const Size s = contentSize();
    float u0 = texture_->u0(), u1 = texture_->u1(), v0 = texture_->v0(), v1 = texture_->v1();
    if (flipX_) std::swap(u0, u1);
    if (flipY_) std::swap(v0, v1);
    // v0 is the picture's top row: it goes on the quad's top edge.
    const Vec2 bl = world.apply({0, 0}), br = world.apply({s.width, 0});
    const Vec2 tl = world.apply({0, s.height}), tr = world.apply({s.width, s.height});
    q.bl = {bl.x, bl.y, u0, v1, 0, 0, 0, 0};
    q.br = {br.x, br.y, u1, v1, 0, 0, 0, 0};
    q.tl = {tl.x, tl.y, u0, v0, 0, 0, 0, 0};
    q.tr = {tr.x, tr.y, u1, v0, 0, 0, 0, 0};
    setQuadColor(q, color, opacity);
}

void Sprite::draw(RenderContext& ctx, const Affine& world, uint8_t opacity, Color3B color) {
    if (!texture_ || !ctx.renderer || opacity == 0) return;
    Quad q;
    makeQuad(q, world, opacity, color);
    if (quadOutside(q, ctx.viewport)) return;  // parked off screen: no pixels, no draw
    BlendFunc blend = blendFunc();
    // Pictures of their own that are fully opaque are drawn without blending.
    if (!hasCustomBlend() && texture_->opaque() && !texture_->shared() && opacity == 255)
        blend = BlendFunc::disabled();
    ctx.renderer->drawQuads(texture_->id(), blend, Shader::TextureColor, &q, 1);
}

}  // namespace eng
