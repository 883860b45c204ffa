// The player's window wired to the host (see window_input.h).
#include "window_input.h"

#include <string>

#include "engine/director.h"
#include "engine/host.h"
#include "input.h"

namespace salon::player {

// Builds the callbacks that turn window events into calls on the input, the host and the director,
// and returns them unattached. They hold window, host, input and quit by reference, so all four
// must outlive them.
eng::DesktopWindow::Events windowEvents(eng::DesktopWindow& window, eng::Host& host, Input& input, int frameW,
                                        int frameH, bool& quit) {
    eng::DesktopWindow::Events ev;
    // The desktop's one conversion: window pixels to pixels of the frame the engine sees.
    auto pointer = [&window, &input, frameW, frameH](eng::InputEvent::Kind kind) {
        // The window's size is read at each event, so a resize needs no new callbacks: with a
        // 768-wide frame in a 1536-wide window, x = 300 becomes 150.
        return [&window, &input, frameW, frameH, kind](int id, float x, float y) {
            input.viewTouch(eng::InputEvent::touch(
                kind, id, {x * frameW / window.pixelWidth(), y * frameH / window.pixelHeight()}));
        };
    };
    ev.down = pointer(eng::InputEvent::Kind::TouchBegan);
    ev.move = pointer(eng::InputEvent::Kind::TouchMoved);
    ev.up = pointer(eng::InputEvent::Kind::TouchEnded);
    ev.cancel = pointer(eng::InputEvent::Kind::TouchCancelled);
    ev.back = [&input] { input.back(); };
    ev.key = [&input](int key) {
        if (key == 'b') input.banner(89);
        // Two presses within one frame give the same shot name.
        if (key == 0x4000003A /* F1 */)
            input.shot("window-" + std::to_string(eng::Director::instance().frameCount()));
    };
    ev.resized = [](int w, int h) { eng::Director::instance().setDrawableSize(w, h); };
    ev.background = [&host] { host.pause(); };
    ev.foreground = [&host] { host.resume(); };
    // Only raises the flag; stopping is left to the caller.
    ev.quit = [&quit] { quit = true; };
    return ev;
}

}  // namespace salon::player
