// Reader of the makeup configuration file.
#include "gameConfigMakeup.h"

// The escape ends at "P", which is no hex digit, so the bytes are 4 + 1 + 13 = 18; the length must
// follow the text.
const std::string gameConfigMakeup::kMainPanelPositionKey("Main\x10PanelPosition", 18);

void gameConfigMakeup::Initialize() {
    load(kFileName, "MainLabel", "SubLabel", "gameConfigMakeup.cpp", __func__, __LINE__);
}

int gameConfigMakeup::getAtATimeVisibleObjectOfMainPanel() {
    return ConfigValues::number(file().main, "AtATimeVisible");
}

eng::Vec2 gameConfigMakeup::getMainPanelPosition(std::string_view name) {
    return ConfigValues::point(file().main, name, kAbsentPoint);
}
