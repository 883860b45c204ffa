// SDL2 window with a GLES 2 context: the mouse and touch-screen fingers as pointers,
// fullscreen on F11 and Alt+Enter, background while minimised, hidden or unfocused, 60 fps
// pacing.
#include "engine/desktop_window.h"

#include <SDL.h>

#include <algorithm>

#include "engine/image.h"
#include "engine/log.h"

namespace eng {

// Opens a window with a GL context and turns SDL's event queue into calls on an Events object.
// create returns null, with the reason logged, when video, window or context fails. From then on
// poll drains the queue, swap shows the drawn frame and pace sleeps away what is left of the
// frame's interval. Pointers that are down are remembered in mouseDown_ and fingers_, so that
// updateBackground can cancel them when the window goes away. Positions handed out are in drawable
// pixels, the unit of pixelWidth and pixelHeight.
std::unique_ptr<DesktopWindow> DesktopWindow::create(const std::string& title, int frameW, int frameH) {
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        ENG_LOGE("desktop: cannot start video: %s", SDL_GetError());
        return nullptr;
    }
    // SDL applies these attributes when a window and context are created, so they have to be set
    // before SDL_CreateWindow.
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_ES);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 2);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 0);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);

    // Fit the frame's shape into 90 % of the usable screen.
    int w = frameW, h = frameH;
    SDL_Rect usable;
    if (SDL_GetDisplayUsableBounds(0, &usable) == 0 && usable.w > 0 && usable.h > 0) {
        // The smaller ratio makes both sides fit. A 900 x 1800 frame on a usable 1600 x 1000 gets
        // min(1.6, 0.5) = 0.5, a window of 450 x 900. Small frames are enlarged the same way, and
        // if the bounds are unknown the frame size is used as it is.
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
    // A driver may refuse this, and the result is not checked; pace() limits the rate
    // independently.
    SDL_GL_SetSwapInterval(1);
    std::unique_ptr<DesktopWindow> dw(new DesktopWindow());
    dw->window_ = win;
    dw->context_ = ctx;
    // Gives the first pace() call a starting point to measure from.
    dw->lastFrame_ = SDL_GetPerformanceCounter();
    return dw;
}

// Reverse order of creation: the context belongs to the window, and both need the video subsystem.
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

uint32_t DesktopWindow::id() const { return SDL_GetWindowID(static_cast<SDL_Window*>(window_)); }

void DesktopWindow::setIcon(const Image& icon) {
    // SDL will read height rows of width * 4 bytes straight from the buffer, so its size must
    // match exactly. Multiplying as size_t keeps large sides from overflowing int.
    if (icon.empty() || icon.rgba.size() != size_t(icon.width) * size_t(icon.height) * 4) return;
    // The surface borrows the icon's pixels instead of copying them, so it must not outlive this
    // call. RGBA32 means the byte order R, G, B, A on any endianness.
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormatFrom(const_cast<uint8_t*>(icon.rgba.data()), icon.width, icon.height,
                                                        32, icon.width * 4, SDL_PIXELFORMAT_RGBA32);
    if (!s) {
        ENG_LOGW("desktop: no window icon: %s", SDL_GetError());
        return;
    }
    SDL_SetWindowIcon(static_cast<SDL_Window*>(window_), s);  // SDL keeps its own copy
    SDL_FreeSurface(s);
}

void DesktopWindow::setFullscreen(bool on) {
    if (SDL_SetWindowFullscreen(static_cast<SDL_Window*>(window_), on ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0) != 0)
        ENG_LOGW("desktop: cannot switch fullscreen %s: %s", on ? "on" : "off", SDL_GetError());
}

bool DesktopWindow::isFullscreen() const {
    // The constant includes the bit of SDL_WINDOW_FULLSCREEN, so either kind of fullscreen counts.
    return (SDL_GetWindowFlags(static_cast<SDL_Window*>(window_)) & SDL_WINDOW_FULLSCREEN_DESKTOP) != 0;
}

// Sends the last known positions, as no event supplies one here. The state is cleared even without
// a callback, so a release that arrives later finds nothing down and no up follows the cancel. The
// callback must not change fingers_, which is being iterated.
void DesktopWindow::cancelPointers(const Events& on) {
    if (mouseDown_ && on.cancel) on.cancel(kMouseId, mouseX_, mouseY_);
    mouseDown_ = false;
    for (const auto& [key, f] : fingers_)
        if (on.cancel) on.cancel(f.id, f.x, f.y);
    fingers_.clear();
}

void DesktopWindow::updateBackground(const Events& on) {
    const bool away = minimised_ || hidden_ || !focused_;
    // Minimising can bring both a minimised and a focus-lost event; only the first one changes the
    // combined state and is reported.
    if (away == background_) return;
    background_ = away;
    if (away) {
        // Cancelled first, so no pointer is still down when the background callback runs.
        cancelPointers(on);
        if (on.background) on.background();
    } else if (on.foreground) {
        on.foreground();
    }
}

// Returns false only on quit, leaving any later events in the queue.
bool DesktopWindow::poll(const Events& on) {
    SDL_Event e;
    // Mouse coordinates are in window points, fingers' in fractions of the window; the
    // frame is in drawable pixels.
    int ww = 1, wh = 1;
    SDL_GetWindowSize(static_cast<SDL_Window*>(window_), &ww, &wh);
    const float pw = static_cast<float>(pixelWidth()), ph = static_cast<float>(pixelHeight());
    // With a window 800 points wide and a drawable of 1600 pixels, kx is 2 and a click at 100 is
    // reported at 200. The lower bound of 1 avoids dividing by zero.
    const float kx = pw / std::max(1, ww), ky = ph / std::max(1, wh);
    while (SDL_PollEvent(&e)) {
        switch (e.type) {
            case SDL_QUIT:
                if (on.quit) on.quit();
                return false;
            // Mouse events that SDL makes from touches are dropped: the fingers come as such.
            case SDL_MOUSEBUTTONDOWN:
                // A press ignored in the background leaves mouseDown_ false, so its motion and
                // release are ignored as well.
                if (e.button.button == SDL_BUTTON_LEFT && e.button.which != SDL_TOUCH_MOUSEID && !background_) {
                    mouseDown_ = true;
                    mouseX_ = e.button.x * kx, mouseY_ = e.button.y * ky;
                    if (on.down) on.down(kMouseId, mouseX_, mouseY_);
                }
                break;
            case SDL_MOUSEMOTION:
                if (mouseDown_ && e.motion.which != SDL_TOUCH_MOUSEID) {
                    mouseX_ = e.motion.x * kx, mouseY_ = e.motion.y * ky;
                    if (on.move) on.move(kMouseId, mouseX_, mouseY_);
                }
                break;
            case SDL_MOUSEBUTTONUP:
                if (e.button.button == SDL_BUTTON_LEFT && mouseDown_ && e.button.which != SDL_TOUCH_MOUSEID) {
                    mouseDown_ = false;
                    mouseX_ = e.button.x * kx, mouseY_ = e.button.y * ky;
                    if (on.up) on.up(kMouseId, mouseX_, mouseY_);
                }
                break;
            case SDL_FINGERDOWN: {
                if (background_) break;
                // The device is part of the key, so equal finger ids from two touch devices stay
                // apart.
                const auto key = std::make_pair(int64_t(e.tfinger.touchId), int64_t(e.tfinger.fingerId));
                if (fingers_.count(key)) break;  // a repeated down of a finger that is down
                int id = kFirstFingerId;
                // Takes the lowest free id: with two fingers down, lifting the first frees
                // kFirstFingerId for the next one.
                while (std::any_of(fingers_.begin(), fingers_.end(), [&](const auto& kv) { return kv.second.id == id; }))
                    ++id;
                Finger f{id, e.tfinger.x * pw, e.tfinger.y * ph};
                fingers_.emplace(key, f);
                if (on.down) on.down(f.id, f.x, f.y);
                break;
            }
            case SDL_FINGERMOTION:
            case SDL_FINGERUP: {
                const auto it = fingers_.find(std::make_pair(int64_t(e.tfinger.touchId), int64_t(e.tfinger.fingerId)));
                // Fingers that went down in the background or were cancelled since are not in the
                // map.
                if (it == fingers_.end()) break;
                it->second.x = e.tfinger.x * pw;
                it->second.y = e.tfinger.y * ph;
                // Copied because erase destroys the entry, and the erase comes first so that the
                // map is up to date when the callback runs.
                const Finger f = it->second;
                if (e.type == SDL_FINGERUP) {
                    fingers_.erase(it);
                    if (on.up) on.up(f.id, f.x, f.y);
                } else if (on.move) {
                    on.move(f.id, f.x, f.y);
                }
                break;
            }
            case SDL_KEYDOWN: {
                // Without this, holding F11 would keep toggling fullscreen.
                if (e.key.repeat) break;
                const SDL_Keycode k = e.key.keysym.sym;
                if (k == SDLK_F11 || ((k == SDLK_RETURN || k == SDLK_KP_ENTER) && (e.key.keysym.mod & KMOD_ALT))) {
                    setFullscreen(!isFullscreen());
                } else if (k == SDLK_ESCAPE || k == SDLK_BACKSPACE) {
                    if (on.back) on.back();
                } else if (on.key) {
                    on.key(k);
                }
                break;
            }
            case SDL_WINDOWEVENT:
                switch (e.window.event) {
                    case SDL_WINDOWEVENT_SIZE_CHANGED:
                        // The event's own size is in window points, so the drawable size is
                        // queried instead.
                        if (on.resized) on.resized(pixelWidth(), pixelHeight());
                        break;
                    case SDL_WINDOWEVENT_MINIMIZED: minimised_ = true; break;
                    case SDL_WINDOWEVENT_RESTORED:
                    case SDL_WINDOWEVENT_MAXIMIZED: minimised_ = false; break;
                    case SDL_WINDOWEVENT_HIDDEN: hidden_ = true; break;
                    case SDL_WINDOWEVENT_SHOWN: hidden_ = false; break;
                    case SDL_WINDOWEVENT_FOCUS_LOST: focused_ = false; break;
                    case SDL_WINDOWEVENT_FOCUS_GAINED: focused_ = true; break;
                    default: break;
                }
                // Runs after every window event, whichever it was; it returns at once when the
                // combined state has not changed.
                updateBackground(on);
                break;
            default: break;
        }
    }
    return true;
}

// With a null pointer SDL leaves the event in the queue, so the next poll() still gets it.
void DesktopWindow::waitForEvent(int ms) { SDL_WaitEventTimeout(nullptr, ms); }

void DesktopWindow::swap() { SDL_GL_SwapWindow(static_cast<SDL_Window*>(window_)); }

void DesktopWindow::pace(double interval) {
    const double freq = static_cast<double>(SDL_GetPerformanceFrequency());
    const unsigned long long due = lastFrame_ + static_cast<unsigned long long>(interval * freq);
    unsigned long long now = SDL_GetPerformanceCounter();
    if (now < due) {
        // At 1000000 ticks a second, an interval of 0.016 is 16000 ticks; if 10000 have passed,
        // this sleeps 6 ms. The cast drops fractions of a millisecond.
        SDL_Delay(static_cast<Uint32>((due - now) * 1000.0 / freq));
        now = SDL_GetPerformanceCounter();
    }
    // Counts from the actual time and not from due, so a late frame is not made up for by shorter
    // ones after it.
    lastFrame_ = now;
}

}  // namespace eng
