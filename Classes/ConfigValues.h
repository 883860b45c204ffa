// The reading rules shared by the two panel configuration readers: every leaf of a
// configuration property list is read as text, numbers are the text's leading decimal
// integer, flags are true for any text but "", "0" and "false", and points are
// dictionaries of "PositionX" and "PositionY". A missing or non-text value reads 0, false
// or the caller's default point; nothing here throws or allocates beyond one string.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "engine/geometry.h"
#include "engine/plist.h"

class ConfigValues final {
public:
    // The text a leaf stands for: a string, an integer or a real as the file wrote it
    // ("1e3", "0.0", "00" and "<integer>12.9</integer>" stay as they are), <true/> as "1"
    // and <false/> as "0". False for arrays, dictionaries, data and dates (they have no
    // text).
    static bool textOf(const eng::PlistValue& value, std::string& out);

    // Leading decimal integer of `text`: an optional sign, then digits, up to the first
    // other character; 0 when the text does not start that way. Saturates at the int
    // range. "12.9" -> 12, "abc" -> 0, "-7px" -> -7.
    static int numberFromText(std::string_view text);
    // False for "", "0" and "false"; true for any other text.
    static bool flagFromText(std::string_view text);

    // The number / flag under `key` of `dict`; 0 / false when `dict` is null or the key
    // is absent or has no text.
    static int number(const eng::PlistDict* dict, std::string_view key);
    static bool flag(const eng::PlistDict* dict, std::string_view key);
    // The point entry `key` of `dict` (a dictionary of "PositionX" and "PositionY",
    // either of which reads 0 when missing); `absent` when `dict` is null or the entry is
    // missing or no dictionary.
    static eng::Vec2 point(const eng::PlistDict* dict, std::string_view key, eng::Vec2 absent);

    // "Label%d" formatted with `index`.
    static std::string labelKey(int index);

    // The error line of a configuration file that cannot be read.
    static void reportUnreadable(const char* source, const char* function, int line);

    // One loaded configuration file: the root dictionary and the four sub-dictionaries
    // the queries read (any of them null when absent).
    struct File {
        std::optional<eng::PlistDict> root;
        const eng::PlistDict* main = nullptr;       // "MainLabel" / "MainPanel"
        const eng::PlistDict* character = nullptr;  // "CharacterSetup"
        const eng::PlistDict* panel = nullptr;      // "SubLabel" / "SubPanel"
        const eng::PlistDict* labels = nullptr;     // the panel's "Labels"

        // Reads `fileName` through the asset lookup and finds the sub-dictionaries. On a
        // missing or malformed file everything is cleared and false is returned.
        bool load(const char* fileName, const char* mainKey, const char* panelKey);
        // "Label%d" of the panel's "Labels"; null when absent.
        const eng::PlistDict* label(int index) const;
    };
};

// The queries both panel configuration readers answer. Each reader is a class of its own
// deriving from PanelConfig<itself> (so each has its own loaded file, which lives until
// the program ends) and loads it in its Initialize. Positions are in design units,
// unscaled; absent values read as counts 0, flags false, named points (10000, 10000) and
// category points (10000, 10000000).
template <class Reader>
class PanelConfig {
public:
    // The main dictionary's "TotalObject": number of categories.
    static int getTotalObjectOfMainPanel() { return ConfigValues::number(file().main, "TotalObject"); }
    // Point entry `name` of the panel dictionary.
    static eng::Vec2 getSubPanelPosition(std::string_view name) {
        return ConfigValues::point(file().panel, name, kAbsentPoint);
    }
    // Point entry `name` of "CharacterSetup".
    static eng::Vec2 getCharacterObjectPosition(std::string_view name) {
        return ConfigValues::point(file().character, name, kAbsentPoint);
    }
    // "TotalObject" / "AtATimeVisible" of category i ("Label%d").
    static int getTotalObjectOfSubPanel(int i) { return ConfigValues::number(file().label(i), "TotalObject"); }
    static int getAtATimeVisibleObjectOfSubPanel(int i) {
        return ConfigValues::number(file().label(i), "AtATimeVisible");
    }
    // "Position" of category i.
    static eng::Vec2 getBigImagePositionOfSubPanel(int i) {
        return ConfigValues::point(file().label(i), "Position", kAbsentCategoryPoint);
    }
    // "isNullAvailabel" of category i: item 1 takes the category's item off.
    static bool isNullAvailabel(int i) { return ConfigValues::flag(file().label(i), "isNullAvailabel"); }

protected:
    static constexpr eng::Vec2 kAbsentPoint{10000, 10000};
    static constexpr eng::Vec2 kAbsentCategoryPoint{10000, 10000000};

    static ConfigValues::File& file() {
        static ConfigValues::File loaded;
        return loaded;
    }
    // Loads (or re-loads) `fileName`; a file that cannot be read logs "dictionary must be
    // not nill" with the reader's source, function and line.
    static void load(const char* fileName, const char* mainKey, const char* panelKey, const char* source,
                     const char* function, int line) {
        if (!file().load(fileName, mainKey, panelKey)) ConfigValues::reportUnreadable(source, function, line);
    }
};

