// Reader of "DressUpConfig.plist": the dress-up scene's category count, the named points
// of the character (eyes, body, the carried-over makeup) and the item panel with its
// categories, each with its picture point and its button point. Class-wide state only;
// call Initialize once per scene set-up, then query. Positions are in design units,
// unscaled. A file that cannot be read logs "dictionary must be not nill" and every query
// then answers its absent value: counts 0, flags false, named points (10000, 10000),
// category points (10000, 10000000).
#pragma once

#include <string_view>

#include "engine/geometry.h"

class gameConfigDressup2 final {
public:
    static constexpr const char* kFileName = "DressUpConfig.plist";

    // Loads (or re-loads) the file and looks up its sub-dictionaries.
    static void Initialize();

    // "MainPanel" / "TotalObject": number of dress-up categories.
    static int getTotalObjectOfMainPanel();
    // Point entry `name` of "SubPanel"; (10000, 10000) when absent.
    static eng::Vec2 getSubPanelPosition(std::string_view name);
    // Point entry `name` of "CharacterSetup"; (10000, 10000) when absent.
    static eng::Vec2 getCharacterObjectPosition(std::string_view name);
    // "TotalObject" / "AtATimeVisible" of category i ("Label%d"); 0 when absent.
    static int getTotalObjectOfSubPanel(int i);
    static int getAtATimeVisibleObjectOfSubPanel(int i);
    // "Position" of category i; (10000, 10000000) when absent.
    static eng::Vec2 getBigImagePositionOfSubPanel(int i);
    // "ButtonPosition" of category i; (10000, 10000000) when absent.
    static eng::Vec2 getButtonPositionOfSubPanel(int i);
    // "isNullAvailabel" of category i: item 1 takes the category's item off.
    static bool isNullAvailabel(int i);

private:
    gameConfigDressup2() = delete;
};
