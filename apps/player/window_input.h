// The player's window wired to the host as every host drives it: pointers (the mouse and
// each finger, ids kept apart) as touches through the player's input (which records the
// play), Escape and Backspace as the Back key, B as the banner callback, F1 as a
// screenshot, the window's size as the drawable size, and the window leaving and coming
// back as the host's pause and resume (the game pauses its music and stops its frames).
#pragma once

#include "engine/desktop_window.h"

namespace eng {
class Host;
}

namespace salon::player {

class Input;

// The frame the engine sees is frameW x frameH; the window's pixels show it stretched.
// `quit` becomes true when the window is closed.
eng::DesktopWindow::Events windowEvents(eng::DesktopWindow& window, eng::Host& host, Input& input, int frameW,
                                        int frameH, bool& quit);

}  // namespace salon::player
