// A finger on the screen, in design space (origin lower-left, y up).
#pragma once

#include "engine/geometry.h"

namespace eng {

struct Touch {
    int id = 0;
    Vec2 location;          // now
    Vec2 previousLocation;  // at the previous event of this touch
    Vec2 startLocation;     // where it began
};

}  // namespace eng
