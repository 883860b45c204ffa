// Sprite: one textured quad over the content rectangle.
#include "engine/sprite.h"

#include <algorithm>
#include <cstring>
#include <iterator>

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
    const Coverage* cov = texture_->coverage();
    if (cov && keepsDestinationUnderClear(blend)) {
        drawCovered(ctx, world, *cov, blend, q);
        return;
    }
    ctx.renderer->drawQuads(texture_->id(), blend, Shader::TextureColor, &q, 1);
}

void Sprite::drawCovered(RenderContext& ctx, const Affine& world, const Coverage& cov, BlendFunc blend,
                         const Quad& whole) const {
    const float tw = float(texture_->width()), th = float(texture_->height());
    const Size s = contentSize();
    const float u0 = texture_->u0(), u1 = texture_->u1(), v0 = texture_->v0(), v1 = texture_->v1();
    // A corner of the picture at pixel (x, y) from its top-left: its place in the
    // content rectangle (mirrored when flipped) and its texture coordinates. Equal
    // pixels give equal vertices, so boxes that share an edge meet without a seam.
    auto corner = [&](int x, int y) {
        const float fx = float(x) / tw, fy = float(y) / th;
        const Vec2 p = world.apply({(flipX_ ? 1 - fx : fx) * s.width, (flipY_ ? fy : 1 - fy) * s.height});
        return Vertex{p.x, p.y, u0 + fx * (u1 - u0), v0 + fy * (v1 - v0), whole.bl.r, whole.bl.g, whole.bl.b,
                      whole.bl.a};
    };
    auto quadOf = [&](const Coverage::Box& b) {
        return Quad{corner(b.x0, b.y1), corner(b.x1, b.y1), corner(b.x0, b.y0), corner(b.x1, b.y0)};
    };
    // Boxes meet in T-junctions, which leave no crack only while the picture stays
    // axis-aligned; turned or sheared, it is drawn as the one box around them all.
    if (world.b != 0 || world.c != 0) {
        if (cov.boxes.empty() && cov.solid.empty()) return;
        const Quad q = quadOf(cov.bounds);
        ctx.renderer->drawQuads(texture_->id(), blend, Shader::TextureColor, &q, 1);
        return;
    }
    auto drawBoxes = [&](const std::vector<Coverage::Box>& boxes, BlendFunc b) {
        Quad quads[64];
        size_t n = 0;
        for (const Coverage::Box& box : boxes) {
            quads[n++] = quadOf(box);
            if (n == std::size(quads)) {
                ctx.renderer->drawQuads(texture_->id(), b, Shader::TextureColor, quads, n);
                n = 0;
            }
        }
        if (n) ctx.renderer->drawQuads(texture_->id(), b, Shader::TextureColor, quads, n);
    };
    // Where the picture samples fully opaque at full opacity, blending would only give
    // back the source: those boxes go without it. In an atlas page filtering at the
    // picture's edge reads the page's transparent gutter, so there they blend.
    const bool replace = whole.bl.a == 255 && replacesUnderOpaque(blend) && !texture_->shared();
    drawBoxes(cov.solid, replace ? BlendFunc::disabled() : blend);
    drawBoxes(cov.boxes, blend);
}

}  // namespace eng
