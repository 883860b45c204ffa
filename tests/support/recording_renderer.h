// A renderer for tests that keeps every draw the front end hands to the backend (its
// blend, shader and quads, in order) and every scissor rectangle. Draws no pixels.
#pragma once

#include <vector>

#include "engine/renderer.h"

namespace salon::testing {

class RecordingRenderer final : public eng::Renderer {
public:
    struct Draw {
        eng::BlendFunc blend;
        eng::Shader shader;
        std::vector<eng::Quad> quads;
    };
    // `pixels`: whether textures are given pixels (false: pictures are only sized, as
    // with the null renderer).
    explicit RecordingRenderer(bool pixels = true) : pixels_(pixels) {}
    std::vector<Draw> draws;
    std::vector<std::vector<int>> scissors;  // x, y, w, h in pixels as the backend got them
    bool drawsPixels() const override { return pixels_; }

protected:
    bool backendCreateTexture(uint32_t, int, int, const uint8_t*) override { return true; }
    void backendUpdateTexture(uint32_t, int, int, int, int, const uint8_t*) override {}
    void backendDestroyTexture(uint32_t) override {}
    bool backendCreateTarget(uint32_t, uint32_t, int, int) override { return true; }
    void backendDestroyTarget(uint32_t) override {}
    bool backendReadTarget(uint32_t, int, int, uint8_t*) override { return true; }
    bool backendReadFrame(int, int, uint8_t*) override { return true; }
    void backendBegin() override {}
    void backendEnd() override {}
    void backendBindTarget(uint32_t, eng::Size, int, int, std::optional<eng::Color4F>) override {}
    void backendScissor(int x, int y, int w, int h) override { scissors.push_back({x, y, w, h}); }
    void backendDraw(const DrawCmd* cmds, size_t n, const eng::Quad* quads, size_t) override {
        for (size_t i = 0; i < n; ++i)
            draws.push_back({cmds[i].blend, cmds[i].shader,
                             std::vector<eng::Quad>(quads + cmds[i].first, quads + cmds[i].first + cmds[i].count)});
    }
    void backendContextLost() override {}

private:
    bool pixels_;
};

}  // namespace salon::testing
