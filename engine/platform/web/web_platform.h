// The browser platform (library engine_web): a WebGL 1 context on the page's canvas, the
// page's events turned into the host's entry points, and the browser's frame loop.
//
//  - The canvas keeps the frame's aspect (768 x 1024 portrait unless set) and fills as much
//    of the body's content box as that allows (the page's padding keeps the safe areas of a
//    notched phone clear), centred by the page; its pixels are its CSS size times
//    the device pixel ratio (at most kMaxPixelSide a side), following resizes and
//    orientation changes. The engine always sees the frame size; it draws into the
//    canvas's pixels (Director::setDrawableSize), as the desktop window does.
//  - Touches: every finger with its id; the mouse is one more finger (id kMouseId), held
//    while a button is down, followed outside the canvas. Positions are mapped from the
//    canvas's CSS box to frame pixels.
//  - Escape and Backspace, and the browser's Back button, are the device Back key (a
//    history entry of the page's own keeps Back from leaving; leaveOnBack lets the next
//    one through).
//  - visibilitychange: hidden pauses the host and the loop, shown resumes them.
//  - webglcontextlost stops drawing; webglcontextrestored calls host.surfaceCreated again
//    (the engine's lost-context path: textures and targets are made again).
//  - The frame loop defers pictures (TextureCache::setDeferred): a scene's pictures are read
//    before each frame within kPrepareBudgetSeconds and kPrepareBudgetBytes
//    (TextureCache::prepare), so a scene built at a fade's start is ready by its midpoint
//    without one long frame.
//  - Before the first frame (and after a restore) one point is drawn with every shader
//    under every blend the scenes use, into the frame and a render target, so that WebGL
//    implementations that make a pipeline at its first draw make them then.
// One per page; the frames run on the browser's main thread, like everything else here.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <cstddef>
#include "engine/touch.h"

namespace eng {

class Host;

namespace web {

struct PlatformOptions {
    std::string canvas = "#canvas";  // CSS selector of the page's canvas
    int frameWidth = 768;            // what the engine sees
    int frameHeight = 1024;
    // The canvas's pixels are exactly the frame whatever the window (test shots).
    bool exactFramePixels = false;
};

class WebPlatform {
public:
    static constexpr int kMouseId = 1000;  // touch ids of real fingers are small numbers
    static constexpr int kMaxPixelSide = 2048;
    // What each frame of the loop spends reading waiting pictures (one picture at least):
    // time on this side, and pixels for the browser's GPU side to copy.
    static constexpr double kPrepareBudgetSeconds = 0.004;
    static constexpr size_t kPrepareBudgetBytes = size_t{2} << 20;

    // Makes the WebGL 1 context and the GLES2 renderer the host draws with; nullptr (and
    // one error line) when the browser gives no WebGL context.
    static std::unique_ptr<WebPlatform> create(Host& host, const PlatformOptions& options);
    ~WebPlatform();
    WebPlatform(const WebPlatform&) = delete;
    WebPlatform& operator=(const WebPlatform&) = delete;

    // The first surface (the game launches); false when it did not.
    bool start();
    // Frames from the browser's animation frames, with dt measured, pictures deferred.
    void runLoop();
    // One frame of `dt` seconds: services, beforeFrame, host.frame, afterFrame. Nothing drawn while
    // the context is lost.
    void frame(float dt);

    // Called around every frame (a test's script runner, screenshots).
    std::function<void()> beforeFrame;
    // Called first in every frame with its dt, also while the context is lost (the host's
    // services that keep time: the groups' fetcher).
    std::function<void(float dt)> services;
    std::function<void()> afterFrame;

    bool contextLost() const { return lost_; }
    // True when the last Back key came from the browser's Back button.
    bool lastBackFromHistory() const { return backFromHistory_; }
    // The browser's next Back leaves the page (the game left its last screen by Back).
    void leaveOnBack();
    int pixelWidth() const { return pixelW_; }
    int pixelHeight() const { return pixelH_; }

    // Page events (public for the C callbacks of web_platform.cpp).
    void layout();
    void touch(InputEvent::Kind kind, int id, double clientX, double clientY);
    void back(bool fromHistory);
    void visibility(bool hidden);
    void lostContext();
    void restoredContext();
    void loopFrame();

private:
    WebPlatform(Host& host, PlatformOptions options) : host_(host), options_(std::move(options)) {}
    Host& host_;
    PlatformOptions options_;
    int context_ = 0;  // EMSCRIPTEN_WEBGL_CONTEXT_HANDLE
    int pixelW_ = 0, pixelH_ = 0;
    double cssLeft_ = 0, cssTop_ = 0, cssW_ = 1, cssH_ = 1;
    bool started_ = false;
    bool looping_ = false;
    bool lost_ = false;
    bool hidden_ = false;
    bool backFromHistory_ = false;
    double lastFrameMs_ = 0;
};

}  // namespace web
}  // namespace eng
