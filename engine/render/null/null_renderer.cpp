// The null renderer: the front end with a backend that makes no GL call (renderer.h).
#include "engine/renderer.h"

namespace eng {

void NullRenderer::backendScissor(int x, int y, int w, int h) {
    if (record_) scissors.push_back({x, y, w, h});
}

// Held until the backendDraw that ends the same submission, because a two-colour command's first
// counts into this array.
void NullRenderer::backendTintQuads(const TintQuad* quads, size_t count) {
    if (record_) tint_.assign(quads, quads + count);
}

void NullRenderer::backendDraw(const DrawCmd* cmds, size_t n, const Quad* quads, size_t) {
    if (!record_) return;
    for (size_t i = 0; i < n; ++i) {
        const DrawCmd& c = cmds[i];
        Draw d{c.blend, c.shader, {}, {}};
        // first indexes the tinted quads for TextureTwoColor and the plain quads otherwise, so the
        // shader picks the source.
        if (c.shader == Shader::TextureTwoColor)
            d.tintQuads.assign(tint_.begin() + c.first, tint_.begin() + c.first + c.count);
        else
            d.quads.assign(quads + c.first, quads + c.first + c.count);
        draws.push_back(std::move(d));
    }
    // A later submission without tinted quads never calls backendTintQuads, so old ones would stay
    // stored.
    tint_.clear();
}

std::unique_ptr<Renderer> createNullRenderer() { return std::make_unique<NullRenderer>(); }

}  // namespace eng
