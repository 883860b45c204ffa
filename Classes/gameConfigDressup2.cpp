// Reader of the dress-up configuration file.
#include "gameConfigDressup2.h"

void gameConfigDressup2::Initialize() {
    load(kFileName, "MainPanel", "SubPanel", "gameConfigDressup2.cpp", __func__, __LINE__);
}

// The category is reached through its label, so an absent one answers kAbsentCategoryPoint, not
// the named points' kAbsentPoint.
eng::Vec2 gameConfigDressup2::getButtonPositionOfSubPanel(int i) {
    return ConfigValues::point(file().label(i), "ButtonPosition", kAbsentCategoryPoint);
}
