// The desktop platform: an SDL2 window with a GLES 2 context. The mouse is one finger,
// Escape and Backspace are the Back key. The window keeps the playfield's shape (the
// frame's aspect) and fits the screen; it can be resized. Built with ENABLE_SDL.
#pragma once

#include <functional>
#include <memory>
#include <string>

namespace eng {

class DesktopWindow final {
public:
    struct Events {
        std::function<void(float px, float py)> down, move, up;  // view pixels, top-left origin
        std::function<void()> back;
        std::function<void(int key)> key;      // other keys (SDL keycodes)
        std::function<void(int w, int h)> resized;
        std::function<void()> quit;
    };

    // A window showing a frame of aspect frameW : frameH, as large as fits the screen.
    static std::unique_ptr<DesktopWindow> create(const std::string& title, int frameW, int frameH);
    ~DesktopWindow();
    DesktopWindow(const DesktopWindow&) = delete;
    DesktopWindow& operator=(const DesktopWindow&) = delete;

    // Handles pending events; false once the window was closed.
    bool poll(const Events& handlers);
    void swap();
    // Sleeps so that frames are `interval` seconds apart.
    void pace(double interval);
    int pixelWidth() const;
    int pixelHeight() const;

private:
    DesktopWindow() = default;
    void* window_ = nullptr;   // SDL_Window
    void* context_ = nullptr;  // SDL_GLContext
    bool mouseDown_ = false;
    unsigned long long lastFrame_ = 0;
};

}  // namespace eng
