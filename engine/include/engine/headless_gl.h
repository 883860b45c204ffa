// A GLES 2 context with no window and no display: EGL on Mesa's surfaceless platform
// (software rasteriser, no GPU needed), falling back to the default EGL display with a
// pbuffer. The frame is an offscreen framebuffer object of the frame size, bound by
// makeCurrent, which the GLES2 renderer then treats as its default framebuffer.
// Built only with ENABLE_GL (library engine_gl). One thread.
#pragma once

#include <memory>
#include <string>

namespace eng {

class HeadlessGl final {
public:
    // Creates the context, makes it current and binds a width x height frame. Unless the
    // environment already says otherwise, LIBGL_ALWAYS_SOFTWARE=1 is set first so the
    // pixels come from the software rasteriser on every machine. nullptr and a log line
    // on failure (no EGL, no GLES 2 config, bad size).
    static std::unique_ptr<HeadlessGl> create(int width, int height);
    ~HeadlessGl();
    HeadlessGl(const HeadlessGl&) = delete;
    HeadlessGl& operator=(const HeadlessGl&) = delete;

    // Makes the context current and binds the frame framebuffer.
    bool makeCurrent();
    // New frame size (1..4096 a side); the frame's pixels are cleared. False if refused.
    bool resize(int width, int height);
    int width() const { return width_; }
    int height() const { return height_; }
    // GL name of the frame framebuffer in the current context.
    unsigned framebuffer() const { return fbo_; }

    // Simulates a lost context: the context and every object in it are destroyed, a new
    // context is made current with a new frame of the same size. The renderer is then
    // told with Renderer::contextLost(). False if no new context could be made.
    bool recreateContext();

    // GL_RENDERER of the context ("llvmpipe ..."), and whether the surfaceless platform
    // is in use (false: default display with a pbuffer).
    const std::string& rendererName() const { return rendererName_; }
    bool surfaceless() const { return surfaceless_; }

private:
    HeadlessGl() = default;
    bool createContext();
    void destroyContext();
    bool createFrame();

    void* display_ = nullptr;  // EGLDisplay
    void* config_ = nullptr;   // EGLConfig
    void* context_ = nullptr;  // EGLContext
    void* surface_ = nullptr;  // EGLSurface (pbuffer fallback only)
    bool surfaceless_ = false;
    unsigned fbo_ = 0, colorTex_ = 0;
    int width_ = 0, height_ = 0;
    std::string rendererName_;
};

}  // namespace eng
