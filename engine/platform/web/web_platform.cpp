// The browser platform: canvas, events and frame loop (see web_platform.h).
#include "web_platform.h"

#include <emscripten.h>
#include <emscripten/html5.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/director.h"
#include "engine/gles2_renderer.h"
#include "engine/host.h"
#include "engine/log.h"
#include "engine/renderer.h"
#include "engine/settings.h"
#include "engine/texture.h"

extern "C" {
void engine_history_install();
void engine_history_leave();
}

namespace eng::web {

namespace {

WebPlatform* g_platform = nullptr;

using Kind = InputEvent::Kind;

// clang-format off
// The room the canvas may take: the body's content box, so that the page's padding (the
// safe areas of a phone with a notch) is kept clear; the window's inner size without a body.
EM_JS(void, engine_available_size, (double* out), {
    var w = window.innerWidth || 0, h = window.innerHeight || 0;
    var b = document.body;
    if (b) {
        var s = getComputedStyle(b);
        var px = function (v) { return parseFloat(v) || 0; };
        w = (b.clientWidth || w) - px(s.paddingLeft) - px(s.paddingRight);
        h = (b.clientHeight || h) - px(s.paddingTop) - px(s.paddingBottom);
    }
    HEAPF64[out >> 3] = w;
    HEAPF64[(out >> 3) + 1] = h;
});
// The canvas's CSS box in client coordinates: left, top, width, height.
EM_JS(void, engine_canvas_box, (const char* selector, double* out), {
    var el = document.querySelector(UTF8ToString(selector));
    var r = el ? el.getBoundingClientRect() : { left: 0, top: 0, width: 0, height: 0 };
    HEAPF64[out >> 3] = r.left;
    HEAPF64[(out >> 3) + 1] = r.top;
    HEAPF64[(out >> 3) + 2] = r.width;
    HEAPF64[(out >> 3) + 3] = r.height;
});
// clang-format on

EM_BOOL onTouch(int type, const EmscriptenTouchEvent* e, void*) {
    if (!g_platform) return EM_FALSE;
    const Kind kind = type == EMSCRIPTEN_EVENT_TOUCHSTART ? Kind::TouchBegan
                      : type == EMSCRIPTEN_EVENT_TOUCHMOVE ? Kind::TouchMoved
                      : type == EMSCRIPTEN_EVENT_TOUCHEND  ? Kind::TouchEnded
                                                           : Kind::TouchCancelled;
    for (int i = 0; i < e->numTouches; ++i) {
        const EmscriptenTouchPoint& t = e->touches[i];
        if (t.isChanged) g_platform->touch(kind, static_cast<int>(t.identifier), double(t.clientX), double(t.clientY));
    }
    return EM_TRUE;  // no scrolling, zooming or emulated mouse events
}

// True from a left press on the canvas to its release anywhere in the document. Moves and releases
// arrive for the whole document, and this flag drops those that did not begin on the canvas.
bool g_mouseDown = false;

EM_BOOL onMouse(int type, const EmscriptenMouseEvent* e, void*) {
    if (!g_platform) return EM_FALSE;
    switch (type) {
        case EMSCRIPTEN_EVENT_MOUSEDOWN:
            if (e->button != 0 || g_mouseDown) return EM_FALSE;
            g_mouseDown = true;
            g_platform->touch(Kind::TouchBegan, WebPlatform::kMouseId, double(e->clientX), double(e->clientY));
            return EM_TRUE;
        case EMSCRIPTEN_EVENT_MOUSEMOVE:
            if (!g_mouseDown) return EM_FALSE;
            g_platform->touch(Kind::TouchMoved, WebPlatform::kMouseId, double(e->clientX), double(e->clientY));
            return EM_FALSE;
        case EMSCRIPTEN_EVENT_MOUSEUP:
            if (e->button != 0 || !g_mouseDown) return EM_FALSE;
            g_mouseDown = false;
            g_platform->touch(Kind::TouchEnded, WebPlatform::kMouseId, double(e->clientX), double(e->clientY));
            return EM_FALSE;
        default:
            return EM_FALSE;
    }
}

EM_BOOL onKey(int, const EmscriptenKeyboardEvent* e, void*) {
    if (!g_platform) return EM_FALSE;
    if (std::strcmp(e->key, "Escape") != 0 && std::strcmp(e->key, "Backspace") != 0) return EM_FALSE;
    // A held key repeats its keydown event; only the first one counts as Back, but the repeats are
    // still consumed below.
    if (!e->repeat) g_platform->back(false);
    return EM_TRUE;  // Backspace does not navigate
}

EM_BOOL onResize(int, const EmscriptenUiEvent*, void*) {
    if (g_platform) g_platform->layout();
    return EM_FALSE;
}

EM_BOOL onOrientation(int, const EmscriptenOrientationChangeEvent*, void*) {
    if (g_platform) g_platform->layout();
    return EM_FALSE;
}

EM_BOOL onVisibility(int, const EmscriptenVisibilityChangeEvent* e, void*) {
    if (g_platform) g_platform->visibility(e->hidden != 0);
    return EM_FALSE;
}

EM_BOOL onContextLost(int, const void*, void*) {
    if (g_platform) g_platform->lostContext();
    return EM_TRUE;  // preventDefault: the browser may restore the context
}

EM_BOOL onContextRestored(int, const void*, void*) {
    if (g_platform) g_platform->restoredContext();
    return EM_FALSE;
}

// The argument is the platform that runLoop() registered. The destructor cancels the loop, so the
// pointer is not used after the object is gone.
void loopCallback(void* arg) { static_cast<WebPlatform*>(arg)->loopFrame(); }

// The page's events to the callbacks above (on), or to nothing (off).
void hookEvents(const char* canvas, bool on) {
    // Passing a null callback removes the handler, so the same list of calls serves for both
    // hooking and unhooking.
    emscripten_set_touchstart_callback(canvas, nullptr, EM_FALSE, on ? onTouch : nullptr);
    emscripten_set_touchmove_callback(canvas, nullptr, EM_FALSE, on ? onTouch : nullptr);
    emscripten_set_touchend_callback(canvas, nullptr, EM_FALSE, on ? onTouch : nullptr);
    emscripten_set_touchcancel_callback(canvas, nullptr, EM_FALSE, on ? onTouch : nullptr);
    emscripten_set_mousedown_callback(canvas, nullptr, EM_FALSE, on ? onMouse : nullptr);
    // Moves and the release are followed outside the canvas, so a drag ends where it ends.
    emscripten_set_mousemove_callback(EMSCRIPTEN_EVENT_TARGET_DOCUMENT, nullptr, EM_FALSE, on ? onMouse : nullptr);
    emscripten_set_mouseup_callback(EMSCRIPTEN_EVENT_TARGET_DOCUMENT, nullptr, EM_FALSE, on ? onMouse : nullptr);
    emscripten_set_keydown_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, nullptr, EM_FALSE, on ? onKey : nullptr);
    emscripten_set_resize_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, nullptr, EM_FALSE, on ? onResize : nullptr);
    emscripten_set_orientationchange_callback(nullptr, EM_FALSE, on ? onOrientation : nullptr);
    emscripten_set_visibilitychange_callback(nullptr, EM_FALSE, on ? onVisibility : nullptr);
    emscripten_set_webglcontextlost_callback(canvas, nullptr, EM_FALSE, on ? onContextLost : nullptr);
    emscripten_set_webglcontextrestored_callback(canvas, nullptr, EM_FALSE, on ? onContextRestored : nullptr);
}

}  // namespace

extern "C" EMSCRIPTEN_KEEPALIVE void engine_web_history_back() {
    if (g_platform) g_platform->back(true);
}

std::unique_ptr<WebPlatform> WebPlatform::create(Host& host, const PlatformOptions& options) {
    if (g_platform) {
        ENG_LOGE("web: one platform per page");
        return nullptr;
    }
    EmscriptenWebGLContextAttributes a;
    emscripten_webgl_init_context_attributes(&a);
    a.alpha = EM_FALSE;  // the frame is opaque: the page never shows through it
    a.depth = EM_FALSE;
    a.stencil = EM_FALSE;
    a.antialias = EM_FALSE;
    a.premultipliedAlpha = EM_TRUE;
    a.preserveDrawingBuffer = EM_FALSE;
    a.majorVersion = 1;
    a.minorVersion = 0;
    const char* sel = options.canvas.c_str();
    const EMSCRIPTEN_WEBGL_CONTEXT_HANDLE ctx = emscripten_webgl_create_context(sel, &a);
    if (ctx <= 0) {
        ENG_LOGE("web: this browser gives no WebGL context (error %d)", static_cast<int>(ctx));
        return nullptr;
    }
    emscripten_webgl_make_context_current(ctx);
    std::unique_ptr<Renderer> renderer = createGles2Renderer();
    if (!renderer) {
        ENG_LOGE("web: the renderer could not be set up in this browser's WebGL");
        emscripten_webgl_destroy_context(ctx);
        return nullptr;
    }
    // WebGL here copies a picture's pixels at its first draw: warm each new texture in the
    // frame that made it (a scene's set-up), not the frame that first shows it.
    renderer->setWarmNewTextures(true);
    HostDesc platformPart;  // what this platform adds to the page's host description
    platformPart.renderer = std::move(renderer);
    host.give(std::move(platformPart));

    std::unique_ptr<WebPlatform> p(new WebPlatform(host, options));
    p->context_ = static_cast<int>(ctx);
    g_platform = p.get();

    hookEvents(sel, true);
    engine_history_install();
    p->layout();
    return p;
}

WebPlatform::~WebPlatform() {
    if (looping_) {
        emscripten_cancel_main_loop();
        TextureCache::instance().setDeferred(false);
    }
    hookEvents(options_.canvas.c_str(), false);
    if (g_platform == this) g_platform = nullptr;
    g_mouseDown = false;
}

bool WebPlatform::start() {
    if (started_) return host_.isLaunched();
    started_ = true;
    EmscriptenVisibilityChangeEvent v;
    if (emscripten_get_visibility_status(&v) == EMSCRIPTEN_RESULT_SUCCESS) hidden_ = v.hidden != 0;
    host_.surfaceCreated(options_.frameWidth, options_.frameHeight);
    layout();
    if (host_.renderer()) warmGles2Pipelines(*host_.renderer(), pixelW_, pixelH_, Director::instance().designSize());
    if (hidden_) host_.pause();  // opened in a background tab
    return host_.isLaunched();
}

void WebPlatform::runLoop() {
    if (looping_) return;
    looping_ = true;
    // The real frame loop only: a test's stepped frames keep every picture read when asked.
    TextureCache::instance().setDeferred(true);
    lastFrameMs_ = emscripten_get_now();
    emscripten_set_main_loop_arg(loopCallback, this, 0, EM_FALSE);
    if (hidden_ || lost_) emscripten_pause_main_loop();
}

void WebPlatform::loopFrame() {
    const double now = emscripten_get_now();
    const float dt = static_cast<float>((now - lastFrameMs_) / 1000.0);
    lastFrameMs_ = now;
    // Before the frame: the frame that builds a scene asks for its pictures, the ones after
    // it (the fade's first half) read them, so its first drawn frame finds them ready.
    if (!lost_) TextureCache::instance().prepare(kPrepareBudgetSeconds, kPrepareBudgetBytes);
    frame(dt);
}

void WebPlatform::frame(float dt) {
    if (services) services(dt);
    if (lost_) return;
    if (beforeFrame) beforeFrame();
    host_.frame(dt);
    if (afterFrame) afterFrame();
}

void WebPlatform::layout() {
    const char* sel = options_.canvas.c_str();
    const double aspect = double(options_.frameWidth) / double(options_.frameHeight);
    double room[2] = {0, 0};
    engine_available_size(room);
    const double winW = std::max(1.0, room[0]);
    const double winH = std::max(1.0, room[1]);
    const double cssW = std::min(winW, winH * aspect);
    const double cssH = cssW / aspect;
    emscripten_set_element_css_size(sel, cssW, cssH);
    int w = options_.frameWidth, h = options_.frameHeight;
    if (!options_.exactFramePixels) {
        const double dpr = std::max(0.25, emscripten_get_device_pixel_ratio());
        double pw = cssW * dpr, ph = cssH * dpr;
        const double over = std::max(pw, ph) / kMaxPixelSide;
        if (over > 1) {
            pw /= over;
            ph /= over;
        }
        w = std::max(1, static_cast<int>(std::lround(pw)));
        h = std::max(1, static_cast<int>(std::lround(ph)));
    }
    if (w != pixelW_ || h != pixelH_) {
        emscripten_set_canvas_element_size(sel, w, h);
        pixelW_ = w;
        pixelH_ = h;
    }
    Director::instance().setDrawableSize(w, h);
    double box[4] = {0, 0, 0, 0};
    engine_canvas_box(sel, box);
    cssLeft_ = box[0];
    cssTop_ = box[1];
    cssW_ = box[2] > 0 ? box[2] : cssW;
    cssH_ = box[3] > 0 ? box[3] : cssH;
}

void WebPlatform::touch(InputEvent::Kind kind, int id, double clientX, double clientY) {
    // The page's one conversion: CSS pixels of the client area to pixels of the frame.
    const float x = static_cast<float>((clientX - cssLeft_) * options_.frameWidth / cssW_);
    const float y = static_cast<float>((clientY - cssTop_) * options_.frameHeight / cssH_);
    host_.input(InputEvent::touch(kind, id, {x, y}));
}

void WebPlatform::back(bool fromHistory) {
    backFromHistory_ = fromHistory;
    host_.input(InputEvent::back());
}

void WebPlatform::leaveOnBack() { engine_history_leave(); }

void WebPlatform::visibility(bool hidden) {
    if (hidden == hidden_) return;
    hidden_ = hidden;
    if (hidden) {
        // A hidden page may be discarded without another event: what changed is stored now.
        if (host_.settings()) host_.settings()->flush();
        host_.pause();
        if (looping_) emscripten_pause_main_loop();
    } else {
        host_.resume();
        // If the context is still lost the host resumes but the loop stays paused;
        // restoredContext() starts it later.
        if (looping_ && !lost_) {
            lastFrameMs_ = emscripten_get_now();
            emscripten_resume_main_loop();
        }
    }
}

void WebPlatform::lostContext() {
    if (lost_) return;
    lost_ = true;
    ENG_LOGW("web: the WebGL context was lost; drawing waits for the browser to restore it");
    if (looping_) emscripten_pause_main_loop();
}

void WebPlatform::restoredContext() {
    if (!lost_) return;
    lost_ = false;
    emscripten_webgl_make_context_current(context_);
    ENG_LOGI("web: the WebGL context was restored");
    host_.surfaceCreated(options_.frameWidth, options_.frameHeight);
    layout();
    if (host_.renderer()) warmGles2Pipelines(*host_.renderer(), pixelW_, pixelH_, Director::instance().designSize());
    if (looping_ && !hidden_) {
        lastFrameMs_ = emscripten_get_now();
        emscripten_resume_main_loop();
    }
}

}  // namespace eng::web
