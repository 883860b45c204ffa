// Input: a finger on the screen as layers see it (Touch, in design space), and the one
// event a platform hands the host (InputEvent, in view pixels).
#pragma once

#include "engine/geometry.h"

namespace eng {

struct Touch {
    int id = 0;
    Vec2 location;          // now
    Vec2 previousLocation;  // at the previous event of this touch
    Vec2 startLocation;     // where it began
};

// What a platform hands eng::Host::input, and what the Director queues until the next
// frame. A touch's position is in view pixels of the frame the engine sees (top-left
// origin, y down); the Director turns it into design space once, when it dispatches.
struct InputEvent {
    enum class Kind { TouchBegan, TouchMoved, TouchEnded, TouchCancelled, Back };
    Kind kind = Kind::Back;
    int id = 0;   // the pointer (touches only)
    Vec2 view;    // touches only

    static InputEvent touch(Kind kind, int id, Vec2 view) { return InputEvent{kind, id, view}; }
    static InputEvent back() { return InputEvent{Kind::Back, 0, {}}; }
    bool isTouch() const { return kind != Kind::Back; }
};

}  // namespace eng
