// Reader of the dress-up configuration file.
#include "gameConfigDressup2.h"

#include "ConfigValues.h"
#include "engine/log.h"

namespace {
// Initialize fills this one object, and each query then reads a number, a flag or a point from one
// of its dictionaries: main, panel, character or that of category i. No query caches its answer.
ConfigValues::File g_file;  // the loaded file; lives until the program ends

// These pairs are the only sign of a missing entry a caller gets, and they differ in y, so a test
// for absence must use the pair that belongs to the query.
constexpr eng::Vec2 kAbsentPoint{10000, 10000};
constexpr eng::Vec2 kAbsentCategoryPoint{10000, 10000000};
}  // namespace

void gameConfigDressup2::Initialize() {
    if (!g_file.load(kFileName, "MainPanel", "SubPanel"))
        eng::logWrite(eng::LogLevel::Error, "game", "Assertion failed: dictionary must be not nill (%s, %s, line %d)",
                      "gameConfigDressup2.cpp", __func__, __LINE__);
}

int gameConfigDressup2::getTotalObjectOfMainPanel() { return ConfigValues::number(g_file.main, "TotalObject"); }

eng::Vec2 gameConfigDressup2::getSubPanelPosition(std::string_view name) {
    return ConfigValues::point(g_file.panel, name, kAbsentPoint);
}

eng::Vec2 gameConfigDressup2::getCharacterObjectPosition(std::string_view name) {
    return ConfigValues::point(g_file.character, name, kAbsentPoint);
}

int gameConfigDressup2::getTotalObjectOfSubPanel(int i) { return ConfigValues::number(g_file.label(i), "TotalObject"); }

int gameConfigDressup2::getAtATimeVisibleObjectOfSubPanel(int i) {
    return ConfigValues::number(g_file.label(i), "AtATimeVisible");
}

eng::Vec2 gameConfigDressup2::getBigImagePositionOfSubPanel(int i) {
    return ConfigValues::point(g_file.label(i), "Position", kAbsentCategoryPoint);
}

// The picture point and the button point share the category's dictionary under separate keys, so
// either can be absent alone.
eng::Vec2 gameConfigDressup2::getButtonPositionOfSubPanel(int i) {
    return ConfigValues::point(g_file.label(i), "ButtonPosition", kAbsentCategoryPoint);
}

// The key must match the file letter for letter; another spelling would find nothing and answer
// false.
bool gameConfigDressup2::isNullAvailabel(int i) { return ConfigValues::flag(g_file.label(i), "isNullAvailabel"); }
