// Reader of "MakeUpConfig.plist": the makeup scene's category strip, the named points of
// the character and the item panel with its categories. Class-wide state only; call
// Initialize once per scene set-up, then query. Positions are in design units, unscaled.
// A file that cannot be read logs "dictionary must be not nill" and every query then
// answers its absent value: counts 0, flags false, named points (10000, 10000),
// category points (10000, 10000000).
#pragma once

#include <string>
#include <string_view>

#include "ConfigValues.h"
#include "engine/geometry.h"

// The queries of PanelConfig read "MainLabel" as the main dictionary and "SubLabel" as the
// panel dictionary.
class gameConfigMakeup final : public PanelConfig<gameConfigMakeup> {
public:
    static constexpr const char* kFileName = "MakeUpConfig.plist";
    // The strip's centre is stored under "Main", a 0x10 control byte, "PanelPosition":
    // 18 bytes. The 17-character "MainPanelPosition" does not match it.
    static const std::string kMainPanelPositionKey;

    // Loads (or re-loads) the file and looks up its sub-dictionaries.
    static void Initialize();
    // "MainLabel" / "AtATimeVisible": labels per strip page.
    static int getAtATimeVisibleObjectOfMainPanel();
    // Point entry `name` of "MainLabel"; (10000, 10000) when absent.
    static eng::Vec2 getMainPanelPosition(std::string_view name);

private:
    gameConfigMakeup() = delete;
};
