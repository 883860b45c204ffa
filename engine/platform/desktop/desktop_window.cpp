// SDL2 window with a GLES 2 context, mouse as one finger, 60 fps pacing.
#include "engine/desktop_window.h"

#include <SDL.h>

#include <algorithm>

#include "engine/log.h"

namespace eng {

std::unique_ptr<DesktopWindow> DesktopWindow::create(const std::string& title, int frameW, int frameH) {
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        ENG_LOGE("desktop: cannot start video: %s", SDL_GetError());
        return nullptr;
    }
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_ES);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 2);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 0);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);

    // Fit the frame's shape into 90 % of the usable screen.
    int w = frameW, h = frameH;
    SDL_Rect usable;
    if (SDL_GetDisplayUsableBounds(0, &usable) == 0 && usable.w > 0 && usable.h > 0) {
        const double k = std::min(0.9 * usable.w / frameW, 0.9 * usable.h / frameH);
        w = std::max(1, static_cast<int>(frameW * k));
        h = std::max(1, static_cast<int>(frameH * k));
    }
    SDL_Window* win = SDL_CreateWindow(title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, w, h,
                                       SDL_WINDOW_OPENGL | SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
    if (!win) {
        ENG_LOGE("desktop: cannot open a window: %s", SDL_GetError());
        return nullptr;
    }
    SDL_GLContext ctx = SDL_GL_CreateContext(win);
    if (!ctx) {
        ENG_LOGE("desktop: no GLES 2 context: %s", SDL_GetError());
        SDL_DestroyWindow(win);
        return nullptr;
    }
    SDL_GL_SetSwapInterval(1);
    std::unique_ptr<DesktopWindow> dw(new DesktopWindow());
    dw->window_ = win;
    dw->context_ = ctx;
    dw->lastFrame_ = SDL_GetPerformanceCounter();
    return dw;
}

DesktopWindow::~DesktopWindow() {
    if (context_) SDL_GL_DeleteContext(static_cast<SDL_GLContext>(context_));
    if (window_) SDL_DestroyWindow(static_cast<SDL_Window*>(window_));
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

int DesktopWindow::pixelWidth() const {
    int w = 0, h = 0;
    SDL_GL_GetDrawableSize(static_cast<SDL_Window*>(window_), &w, &h);
    return w;
}

int DesktopWindow::pixelHeight() const {
    int w = 0, h = 0;
    SDL_GL_GetDrawableSize(static_cast<SDL_Window*>(window_), &w, &h);
    return h;
}

bool DesktopWindow::poll(const Events& on) {
    SDL_Event e;
    // Mouse coordinates are in window points; the frame is in drawable pixels.
    int ww = 1, wh = 1;
    SDL_GetWindowSize(static_cast<SDL_Window*>(window_), &ww, &wh);
    const float kx = static_cast<float>(pixelWidth()) / std::max(1, ww);
    const float ky = static_cast<float>(pixelHeight()) / std::max(1, wh);
    while (SDL_PollEvent(&e)) {
        switch (e.type) {
            case SDL_QUIT:
                if (on.quit) on.quit();
                return false;
            case SDL_MOUSEBUTTONDOWN:
                if (e.button.button == SDL_BUTTON_LEFT && on.down) {
                    mouseDown_ = true;
                    on.down(e.button.x * kx, e.button.y * ky);
                }
                break;
            case SDL_MOUSEMOTION:
                if (mouseDown_ && on.move) on.move(e.motion.x * kx, e.motion.y * ky);
                break;
            case SDL_MOUSEBUTTONUP:
                if (e.button.button == SDL_BUTTON_LEFT && mouseDown_ && on.up) {
                    mouseDown_ = false;
                    on.up(e.button.x * kx, e.button.y * ky);
                }
                break;
            case SDL_KEYDOWN:
                if (e.key.repeat) break;
                if (e.key.keysym.sym == SDLK_ESCAPE || e.key.keysym.sym == SDLK_BACKSPACE) {
                    if (on.back) on.back();
                } else if (on.key) {
                    on.key(e.key.keysym.sym);
                }
                break;
            case SDL_WINDOWEVENT:
                if (e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED && on.resized) on.resized(pixelWidth(), pixelHeight());
                break;
            default: break;
        }
    }
    return true;
}

void DesktopWindow::swap() { SDL_GL_SwapWindow(static_cast<SDL_Window*>(window_)); }

void DesktopWindow::pace(double interval) {
    const double freq = static_cast<double>(SDL_GetPerformanceFrequency());
    const unsigned long long due = lastFrame_ + static_cast<unsigned long long>(interval * freq);
    unsigned long long now = SDL_GetPerformanceCounter();
    if (now < due) {
        SDL_Delay(static_cast<Uint32>((due - now) * 1000.0 / freq));
        now = SDL_GetPerformanceCounter();
    }
    lastFrame_ = now;
}

}  // namespace eng
