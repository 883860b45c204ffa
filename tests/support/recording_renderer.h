// The engine's null renderer keeping every draw the front end hands to the backend (its
// blend, shader and quads, in order) and every scissor rectangle. Draws no pixels.
#pragma once

#include "engine/renderer.h"

namespace salon::testing {

class RecordingRenderer final : public eng::NullRenderer {
public:
    // `pixels`: whether pictures are decoded for it as for any renderer (false: they are
    // only sized, so texture coordinates stay those of the pictures' own pages).
    explicit RecordingRenderer(bool pixels = true) : eng::NullRenderer(true, pixels) {}
};

}  // namespace salon::testing
