// The desktop platform: an SDL2 window with a GLES 2 context. The window keeps the
// playfield's shape (the frame's aspect), fits the screen and can be resized; F11 and
// Alt+Enter switch fullscreen (the desktop's size) on and off. The mouse is one finger and
// each finger of a touch screen another, with ids of their own; Escape and Backspace are
// the Back key. Minimising, hiding or leaving the window (it loses the keyboard focus)
// sends the game to the background until the window is back, as a phone does when the
// player switches away. Built with ENABLE_SDL.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>

namespace eng {

struct Image;

class DesktopWindow final {
public:
    // Pointer ids: the mouse is always kMouseId; a finger gets the smallest free id from
    // kFirstFingerId up while it touches, so ids of fingers down together differ and a
    // finger never takes the mouse's.
    static constexpr int kMouseId = 1;
    static constexpr int kFirstFingerId = 2;

    struct Events {
        // Pointers in view pixels, top-left origin. A pointer still down when the window
        // goes to the background is cancelled first.
        std::function<void(int id, float px, float py)> down, move, up, cancel;
        std::function<void()> back;
        std::function<void(int key)> key;  // other keys (SDL keycodes); not F11 or Alt+Enter
        std::function<void(int w, int h)> resized;
        // Minimised, hidden or unfocused, and back; each sent once per change.
        std::function<void()> background, foreground;
        std::function<void()> quit;
    };

    // A window showing a frame of aspect frameW : frameH, as large as fits the screen.
    static std::unique_ptr<DesktopWindow> create(const std::string& title, int frameW, int frameH);
    ~DesktopWindow();
    DesktopWindow(const DesktopWindow&) = delete;
    DesktopWindow& operator=(const DesktopWindow&) = delete;

    // Handles pending events; false once the window was closed.
    bool poll(const Events& handlers);
    // Sleeps until an event is pending or `ms` milliseconds passed (a game in the
    // background draws nothing and waits here).
    void waitForEvent(int ms);
    void swap();
    // Sleeps so that frames are `interval` seconds apart.
    void pace(double interval);
    int pixelWidth() const;
    int pixelHeight() const;

    // The icon the desktop shows for the window (straight-alpha RGBA).
    void setIcon(const Image& icon);
    void setFullscreen(bool on);
    bool isFullscreen() const;
    bool inBackground() const { return background_; }
    // The SDL window id, for events made by tests.
    uint32_t id() const;

private:
    DesktopWindow() = default;
    void updateBackground(const Events& on);
    void cancelPointers(const Events& on);
    void* window_ = nullptr;   // SDL_Window
    void* context_ = nullptr;  // SDL_GLContext
    bool mouseDown_ = false;
    bool minimised_ = false, hidden_ = false, focused_ = true, background_ = false;
    // (touch device, finger) -> pointer id, and the finger's last position
    struct Finger {
        int id;
        float x, y;
    };
    std::map<std::pair<int64_t, int64_t>, Finger> fingers_;
    float mouseX_ = 0, mouseY_ = 0;
    unsigned long long lastFrame_ = 0;
};

}  // namespace eng
