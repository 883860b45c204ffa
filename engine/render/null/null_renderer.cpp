// The null renderer: the front end with a backend that makes no GL call (renderer.h).
#include "engine/renderer.h"

namespace eng {

void NullRenderer::backendScissor(int x, int y, int w, int h) {
    if (record_) scissors.push_back({x, y, w, h});
}

void NullRenderer::backendDraw(const DrawCmd* cmds, size_t n, const Quad* quads, size_t) {
    if (!record_) return;
    for (size_t i = 0; i < n; ++i)
        draws.push_back({cmds[i].blend, cmds[i].shader,
                         std::vector<Quad>(quads + cmds[i].first, quads + cmds[i].first + cmds[i].count)});
}

std::unique_ptr<Renderer> createNullRenderer() { return std::make_unique<NullRenderer>(); }

}  // namespace eng
