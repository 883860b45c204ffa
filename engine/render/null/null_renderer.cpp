// The null renderer: the front end's handle tables, stacks, batching and counters with
// a backend that draws nothing. Reads give transparent black of the right size (the
// front end zeroes the buffer). For logic tests and the headless player without GL.
#include "engine/renderer.h"

namespace eng {
namespace {

class NullRenderer final : public Renderer {
public:
    bool drawsPixels() const override { return false; }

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
    void backendBindTarget(uint32_t, Size, int, int, std::optional<Color4F>) override {}
    void backendScissor(int, int, int, int) override {}
    void backendDraw(const DrawCmd*, size_t, const Quad*, size_t) override {}
    void backendContextLost() override {}
};

}  // namespace

std::unique_ptr<Renderer> createNullRenderer() { return std::make_unique<NullRenderer>(); }

}  // namespace eng
