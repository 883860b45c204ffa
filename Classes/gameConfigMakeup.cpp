// Reader of the makeup configuration file.
#include "gameConfigMakeup.h"

#include "ConfigValues.h"
#include "engine/log.h"

namespace {
// Initialize loads the makeup file into this one object, and the queries pick their dictionary
// from it: main for the category strip, panel and character for named points, label(i) for a
// single category. The answers are looked up afresh at each call.
ConfigValues::File g_file;  // the loaded file; lives until the program ends

constexpr eng::Vec2 kAbsentPoint{10000, 10000};
constexpr eng::Vec2 kAbsentCategoryPoint{10000, 10000000};
}  // namespace

// The length is 4 + 1 + 13 = 18 and must follow the literal when it changes. The hex escape stops
// at P because P is not a hex digit; a letter from A to F there would be read as part of it.
const std::string gameConfigMakeup::kMainPanelPositionKey("Main\x10PanelPosition", 18);

void gameConfigMakeup::Initialize() {
    // A failed load is only logged and control returns normally, so the caller is not told.
    if (!g_file.load(kFileName, "MainLabel", "SubLabel"))
        eng::logWrite(eng::LogLevel::Error, "game", "Assertion failed: dictionary must be not nill (%s, %s, line %d)",
                      "gameConfigMakeup.cpp", __func__, __LINE__);
}

int gameConfigMakeup::getTotalObjectOfMainPanel() { return ConfigValues::number(g_file.main, "TotalObject"); }

int gameConfigMakeup::getAtATimeVisibleObjectOfMainPanel() {
    return ConfigValues::number(g_file.main, "AtATimeVisible");
}

// Searches the same dictionary as the two counts above, so the strip's centre is fetched here with
// kMainPanelPositionKey.
eng::Vec2 gameConfigMakeup::getMainPanelPosition(std::string_view name) {
    return ConfigValues::point(g_file.main, name, kAbsentPoint);
}

eng::Vec2 gameConfigMakeup::getSubPanelPosition(std::string_view name) {
    return ConfigValues::point(g_file.panel, name, kAbsentPoint);
}

eng::Vec2 gameConfigMakeup::getCharacterObjectPosition(std::string_view name) {
    return ConfigValues::point(g_file.character, name, kAbsentPoint);
}

int gameConfigMakeup::getTotalObjectOfSubPanel(int i) { return ConfigValues::number(g_file.label(i), "TotalObject"); }

int gameConfigMakeup::getAtATimeVisibleObjectOfSubPanel(int i) {
    return ConfigValues::number(g_file.label(i), "AtATimeVisible");
}

eng::Vec2 gameConfigMakeup::getBigImagePositionOfSubPanel(int i) {
    return ConfigValues::point(g_file.label(i), "Position", kAbsentCategoryPoint);
}

bool gameConfigMakeup::isNullAvailabel(int i) { return ConfigValues::flag(g_file.label(i), "isNullAvailabel"); }
