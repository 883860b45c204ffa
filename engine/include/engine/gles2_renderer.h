// The OpenGL ES 2.0 renderer: one dynamic vertex buffer and a static quad index buffer,
// one program per Shader kind, premultiplied alpha, render targets as framebuffer
// objects with an RGBA8 texture. Built only with ENABLE_GL (library engine_gl).
#pragma once

#include <memory>

#include "engine/renderer.h"

namespace eng {

// Requires a current GLES 2 (or later) context; the renderer's GL objects live in it.
// The frame is drawn into whatever framebuffer is bound when beginFrame is called (0 for
// a window, the frame FBO of HeadlessGl after its makeCurrent). Destroy the renderer
// while its context is still current, or after contextLost() with no context at all.
// nullptr and a log line when the shaders do not build.
std::unique_ptr<Renderer> createGles2Renderer();

// One draw of every program under every blend the engine's scenes use, into the frame and
// into a render target, then the frame cleared again: drivers that make a pipeline per
// program and blend state at its first draw (a browser's WebGL) make them here, not in the
// middle of a scene. `r` is a GLES2 renderer whose context is current.
void warmGles2Pipelines(Renderer& r, int pixelW, int pixelH, Size design);

}  // namespace eng
