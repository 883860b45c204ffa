// The host side of the engine in one object: the services a host gives the engine (the
// renderer, audio, settings) and the entry points it drives, ending in one shutdown in the
// right order. The desktop and headless player, the JNI library and the browser page each
// make one Host and call only it; it forwards to `eng::entry` (application.h), so the game
// sees the same launch, frames, touches and pauses on every platform.
//
// One per process at a time, on the thread that drives the frames.
#pragma once

#include <memory>

namespace eng {

class AudioEngine;
class Renderer;
class Settings;

class Host {
public:
    Host();
    ~Host();  // shutdown()
    Host(const Host&) = delete;
    Host& operator=(const Host&) = delete;

    // --- services (given before the first surface; each may be left unset) ----------------
    // The renderer draws in the context current when the host calls surfaceCreated and
    // frame; unset: the null renderer (nothing drawn).
    void setRenderer(std::unique_ptr<Renderer> renderer);
    // Unset: a silent recorder.
    void setAudio(std::unique_ptr<AudioEngine> audio);
    // Unset: settings.txt in the writable directory.
    void setSettings(std::unique_ptr<Settings> settings);
    Renderer* renderer() const { return renderer_.get(); }
    AudioEngine* audio() const { return audio_.get(); }
    Settings* settings() const { return settings_.get(); }

    // --- entry points -------------------------------------------------------------------------
    // The drawing surface exists with this size in pixels. The first call attaches the
    // services to the Director and launches the application; a later one means the
    // graphics context was lost and a new one is current: textures and render targets are
    // made again and the game is told it is on screen again.
    void surfaceCreated(int width, int height);
    void frame(float dt);
    // Touches in view pixels (top-left origin), queued for the next frame.
    void touchDown(int id, float x, float y);
    void touchMove(int id, float x, float y);
    void touchUp(int id, float x, float y);
    void touchCancel(int id, float x, float y);
    void backKey();
    // Sent to the background (hidden, minimised, app switched away) and back. Repeated calls
    // of the same one are ignored.
    void pause();
    void resume();
    bool isPaused() const { return paused_; }
    bool isLaunched() const;

    // Tears everything down, in this order: the application goes and the Director is reset
    // (every scene, timer, action and queued input), the texture cache is cleared through the
    // renderer (whose context must still be current), the autorelease pool is drained, the
    // services are detached from the Director and destroyed, the decoded-picture cache's
    // recency is written, and the decoded-picture and font caches are dropped. Afterwards the process is as before the first surface; calling
    // it again does nothing.
    void shutdown();

private:
    void attach();
    std::unique_ptr<Renderer> renderer_;
    std::unique_ptr<AudioEngine> audio_;
    std::unique_ptr<Settings> settings_;
    bool attached_ = false;
    bool paused_ = false;
};

}  // namespace eng
