// Reader of "DressUpConfig.plist": the dress-up scene's category count, the named points
// of the character (eyes, body, the carried-over makeup) and the item panel with its
// categories, each with its picture point and its button point. Class-wide state only;
// call Initialize once per scene set-up, then query. Positions are in design units,
// unscaled. A file that cannot be read logs "dictionary must be not nill" and every query
// then answers its absent value: counts 0, flags false, named points (10000, 10000),
// category points (10000, 10000000).
#pragma once

#include <string_view>

#include "ConfigValues.h"
#include "engine/geometry.h"

// The queries of PanelConfig read "MainPanel" as the main dictionary and "SubPanel" as the
// panel dictionary.
class gameConfigDressup2 final : public PanelConfig<gameConfigDressup2> {
public:
    static constexpr const char* kFileName = "DressUpConfig.plist";

    // Loads (or re-loads) the file and looks up its sub-dictionaries.
    static void Initialize();
    // "ButtonPosition" of category i; (10000, 10000000) when absent.
    static eng::Vec2 getButtonPositionOfSubPanel(int i);

private:
    gameConfigDressup2() = delete;
};
