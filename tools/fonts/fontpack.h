// fontpack: makes the asset pack's fonts folder (engine/include/engine/font_source.h) from
// the strings the game draws. Every string is laid out with the process's font source (the
// installed fonts through fontconfig: our own name and fallback logic, so the faces are
// those the native player uses); every face used is copied, or cut down with fonttools'
// pyftsubset to the characters drawn with it when it is large or one face of a collection
// (glyph ids kept, so layouts do not change), and the index is written.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "engine/text.h"

namespace fontpack {

struct Item {
    std::string font;   // "Arial Bold"
    std::string text;   // UTF-8
    std::string where;  // "LanguageName.plist Name" (for messages)
};

// Reads the plan (tools/fonts/strings.txt: font, property list, key per line) and the
// strings it names from the property lists in `assetsDir`. False with `err` set on a bad
// line, a missing file or key, or a name outside the folder.
bool readStrings(const std::string& planPath, const std::string& assetsDir, std::vector<Item>& out,
                 std::string* err);

struct UsedFace {
    eng::text::FaceInfo info;
    // The characters drawn with it, and those shaping may look up for them (their
    // decompositions, compositions and mirrored forms).
    std::set<uint32_t> chars;
    std::vector<std::string> aliases;  // font families resolved to it as exact aliases ("Arial")
};

// Lays out every item with the current font source; the faces used, in first-use order
// (so the first item's font gives the pack's default family).
std::vector<UsedFace> facesUsed(const std::vector<Item>& items);

struct Options {
    std::string outDir;      // the pack root: the faces go to outDir/fonts/
    // Faces larger than this, and every face of a collection, are cut down. The default
    // cuts every face: the page draws only these strings, and its download is small.
    size_t subsetAbove = 0;
    bool subset = true;      // false: copy every face whole (collections too)
    std::string pyftsubset = "pyftsubset";
    size_t jobs = 4;         // faces made at once
};

struct Written {
    std::string file;    // name in fonts/
    std::string source;  // the face it came from: "path#index"
    size_t bytes = 0;
    size_t chars = 0;    // characters drawn with it
    bool subset = false;
    bool shared = false;  // copied whole with another face of its file: no bytes of its own
};

// Writes outDir/fonts/: the faces and index.txt (the first face first). Font files left
// there from an earlier run that the new index does not list are removed. False with
// `err` set when a face cannot be copied or cut down (nothing half-written is left).
bool writePack(const std::vector<UsedFace>& faces, const Options& options, std::vector<Written>& written,
               std::string* err);

// The faces each language's title words are drawn with: the property list `plistName` in
// `assetsDir` holds arrays indexed by the game's language number (MultiLanguage.plist);
// the strings at each index are laid out in `font` and the files of `written` (as
// writePack made them from `faces`) that the layouts use are listed for that number.
// False with `err` set when the list cannot be read or is not such a dictionary.
bool facesByLanguage(const std::string& assetsDir, const std::string& plistName, const std::string& font,
                     const std::vector<Written>& written, std::map<int, std::vector<std::string>>& out,
                     std::string* err);

}  // namespace fontpack
