// Headless GLES 2 context: EGL surfaceless platform (EGL_MESA_platform_surfaceless) with
// a surfaceless context, or the default display with a 1 x 1 pbuffer where that is not
// available. The frame is an FBO with an RGBA texture of the frame size.
#include "engine/headless_gl.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <GLES2/gl2.h>

#include <dlfcn.h>
#include <link.h>

#include <cstdlib>
#include <cstring>
#include <map>

#include "engine/log.h"

namespace eng {
namespace {

// eglTerminate ends every context of a display, and platform displays are shared per
// process: terminate only when the last user is gone. Never destroyed, so a context that
// outlives the other statics (one kept in a static of its own) still finds it.
std::map<EGLDisplay, int>& displayUsers() {
    static auto* users = new std::map<EGLDisplay, int>;
    return *users;
}

bool hasExtension(const char* list, const char* name) {
    if (!list) return false;
    const size_t n = std::strlen(name);
    for (const char* p = list; (p = std::strstr(p, name)) != nullptr; p += n) {
        if ((p == list || p[-1] == ' ') && (p[n] == ' ' || p[n] == '\0')) return true;
    }
    return false;
}

bool validSide(int v) { return v > 0 && v <= 4096; }

}  // namespace

namespace {

// Leak checkers report what the GL driver keeps for the process's life; once the driver
// is unloaded at exit those reports have no module name and cannot be told apart from
// ours. In sanitizer builds the driver's modules are pinned so the reports stay
// attributable (and suppressed by library name).
void pinDriverModules() {
#if ENGINE_SANITIZE
    static bool done = false;
    if (done) return;
    done = true;
    dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void*) {
            const char* name = info->dlpi_name;
            if (name && (std::strstr(name, "dri") || std::strstr(name, "gallium") || std::strstr(name, "LLVM") ||
                         std::strstr(name, "mesa")))
                dlopen(name, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
            return 0;
        },
        nullptr);
#endif
}

}  // namespace

std::unique_ptr<HeadlessGl> HeadlessGl::create(int width, int height) {
    if (!validSide(width) || !validSide(height)) {
        ENG_LOGE("headless gl: refused frame of %d x %d", width, height);
        return nullptr;
    }
    ::setenv("LIBGL_ALWAYS_SOFTWARE", "1", 0);
    std::unique_ptr<HeadlessGl> gl(new HeadlessGl());
    gl->width_ = width;
    gl->height_ = height;

    const char* clientExt = eglQueryString(EGL_NO_DISPLAY, EGL_EXTENSIONS);
    EGLDisplay dpy = EGL_NO_DISPLAY;
    if (hasExtension(clientExt, "EGL_MESA_platform_surfaceless")) {
        auto getPlatformDisplay = reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(
            eglGetProcAddress("eglGetPlatformDisplayEXT"));
        if (getPlatformDisplay) {
            dpy = getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
            if (dpy != EGL_NO_DISPLAY && !eglInitialize(dpy, nullptr, nullptr)) dpy = EGL_NO_DISPLAY;
            gl->surfaceless_ = dpy != EGL_NO_DISPLAY;
        }
    }
    if (dpy == EGL_NO_DISPLAY) {
        dpy = eglGetDisplay(EGL_DEFAULT_DISPLAY);
        if (dpy == EGL_NO_DISPLAY || !eglInitialize(dpy, nullptr, nullptr)) {
            ENG_LOGE("headless gl: no EGL display (error 0x%x)", eglGetError());
            return nullptr;
        }
    }
    gl->display_ = dpy;
    displayUsers()[dpy] += 1;
    pinDriverModules();
    if (!eglBindAPI(EGL_OPENGL_ES_API)) {
        ENG_LOGE("headless gl: EGL has no OpenGL ES");
        return nullptr;
    }
    const EGLint attrs[] = {EGL_SURFACE_TYPE, EGL_PBUFFER_BIT, EGL_RENDERABLE_TYPE, EGL_OPENGL_ES2_BIT,
                            EGL_RED_SIZE, 8, EGL_GREEN_SIZE, 8, EGL_BLUE_SIZE, 8, EGL_ALPHA_SIZE, 8,
                            EGL_NONE};
    EGLConfig config = nullptr;
    EGLint count = 0;
    if (!eglChooseConfig(dpy, attrs, &config, 1, &count) || count < 1) {
        ENG_LOGE("headless gl: no RGBA8 GLES 2 config");
        return nullptr;
    }
    gl->config_ = config;
    // Without surfaceless contexts a tiny pbuffer stands in; drawing goes to the FBO anyway.
    if (!hasExtension(eglQueryString(dpy, EGL_EXTENSIONS), "EGL_KHR_surfaceless_context")) {
        const EGLint pb[] = {EGL_WIDTH, 1, EGL_HEIGHT, 1, EGL_NONE};
        gl->surface_ = eglCreatePbufferSurface(dpy, config, pb);
        if (gl->surface_ == EGL_NO_SURFACE) {
            ENG_LOGE("headless gl: no pbuffer (error 0x%x)", eglGetError());
            return nullptr;
        }
    }
    if (!gl->createContext()) return nullptr;
    return gl;
}

HeadlessGl::~HeadlessGl() {
    if (!display_) return;
    destroyContext();
    if (surface_) eglDestroySurface(display_, surface_);
    int& users = displayUsers()[display_];
    if (--users <= 0) {
        displayUsers().erase(display_);
        eglTerminate(display_);
    }
}

bool HeadlessGl::createContext() {
    const EGLint ctxAttrs[] = {EGL_CONTEXT_CLIENT_VERSION, 2, EGL_NONE};
    context_ = eglCreateContext(display_, config_, EGL_NO_CONTEXT, ctxAttrs);
    if (context_ == EGL_NO_CONTEXT) {
        context_ = nullptr;
        ENG_LOGE("headless gl: no GLES 2 context (error 0x%x)", eglGetError());
        return false;
    }
    const EGLSurface s = surface_ ? surface_ : EGL_NO_SURFACE;
    if (!eglMakeCurrent(display_, s, s, context_)) {
        ENG_LOGE("headless gl: context cannot be made current (error 0x%x)", eglGetError());
        return false;
    }
    const GLubyte* name = glGetString(GL_RENDERER);
    rendererName_ = name ? reinterpret_cast<const char*>(name) : "";
    return createFrame();
}

void HeadlessGl::destroyContext() {
    if (!context_) return;
    eglMakeCurrent(display_, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    eglDestroyContext(display_, context_);
    context_ = nullptr;
    fbo_ = colorTex_ = 0;  // died with the context
}

bool HeadlessGl::createFrame() {
    if (!colorTex_) glGenTextures(1, &colorTex_);
    glBindTexture(GL_TEXTURE_2D, colorTex_);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, width_, height_, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    glBindTexture(GL_TEXTURE_2D, 0);
    if (!fbo_) glGenFramebuffers(1, &fbo_);
    glBindFramebuffer(GL_FRAMEBUFFER, fbo_);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, colorTex_, 0);
    if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
        ENG_LOGE("headless gl: frame framebuffer of %d x %d is incomplete", width_, height_);
        return false;
    }
    glViewport(0, 0, width_, height_);
    glDisable(GL_SCISSOR_TEST);
    glClearColor(0, 0, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT);
    return true;
}

bool HeadlessGl::makeCurrent() {
    if (!context_) return false;
    const EGLSurface s = surface_ ? surface_ : EGL_NO_SURFACE;
    if (!eglMakeCurrent(display_, s, s, context_)) return false;
    glBindFramebuffer(GL_FRAMEBUFFER, fbo_);
    glViewport(0, 0, width_, height_);
    return true;
}

bool HeadlessGl::resize(int width, int height) {
    if (!validSide(width) || !validSide(height) || !makeCurrent()) return false;
    width_ = width;
    height_ = height;
    return createFrame();
}

bool HeadlessGl::recreateContext() {
    destroyContext();
    return createContext();
}

}  // namespace eng
