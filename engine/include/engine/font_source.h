// Font sources: where the text layer (text.h) finds its faces. A source resolves a font
// name to a face, proposes a fallback face for a character the named face lacks, and says
// whether any face it knows has a character. The font cache asks the one source set for the
// process and remembers its answers; faces are loaded once per file and face index.
//
// Two sources:
// - fontconfig: the installed fonts (built where fontconfig exists; the default there).
// - the pack: the faces listed in "fonts/index.txt" of the asset roots (the default where
//   fontconfig is not built), read through eng::assets: names checked, never outside the
//   roots. Character coverage comes from the index, so that fallbacks are ranked without
//   reading a face's file: a face file is opened only when it is chosen to draw.
//
// The pack's index is UTF-8 text, one face per line, eight fields separated by tabs:
//   file  index  family  style  weight  slant  aliases  coverage
// file     a file name inside the fonts folder (no folders, no "..")
// index    the face in the file: a collection's face number; bits 16 and up name a
//          variable font's named instance (1-based), as fontconfig numbers them
// family   the face's family ("Noto Sans Arabic"); style its style name ("Bold")
// weight   fontconfig's scale (thin 0, light 50, regular 80, medium 100, bold 200, black 210)
// slant    fontconfig's scale (roman 0, italic 100, oblique 110)
// aliases  families the face stands in for, comma-separated ("Arial"); may be empty
// coverage the characters of the face's character map as 256-character pages, comma-
//          separated, pages ascending: PAGE ":" BITS, PAGE the page number in hex (the
//          page of U+0980 is "9"), BITS 64 hex digits, eight 32-bit words of the page's
//          bitmap, the word of its first 32 characters first, each most significant digit
//          first (bit i of word w: the character PAGE * 256 + w * 32 + i); "-" for none.
// Lines of six or seven fields (an older index) carry no coverage; a bad coverage field
// keeps its face. Either way the face's file is opened to read its character map when a
// fallback is ranked, with one log line for the index. A face drawn with uses its own
// character map; when the index's coverage differs from it (a face file replaced without
// its index), one log line, and the map is used from then on.
// Blank lines and lines starting with '#' are skipped; a bad line is skipped with one log
// line. The first face's family is the default: a name that matches no family or alias
// takes the default family's face closest in style (and is not exact).
//
// How the pack answers:
// - a name: "Family Style Words" as in TextStyle::font; exact when a face's family or one
//   of its aliases is the family (ignoring case and blanks), then the closest slant and
//   weight. A pattern name ("Arial:bold", "Arial:weight=200:slant=100", "Arial:style=Bold
//   Italic") is understood as far as family, weight, slant and style go.
// - a fallback: among the faces that have the character, those covering most of `wanted`;
//   then the primary's family or aliases, the script's preferred family, "Noto Sans",
//   any other; then the closest slant and weight; then index order. This is the order in
//   which fontconfig ranks the same request.
// Single-threaded, like the rest of the text layer.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/text.h"

namespace eng {
namespace text {

// A set of Unicode code points, O(1) to test: 256-character pages, present pages only.
class CharSet {
public:
    bool has(uint32_t cp) const {
        const uint32_t page = cp >> 8;
        if (page >= slot_.size()) return false;
        const uint16_t s = slot_[page];
        return s != 0 && ((leaves_[s - 1u][(cp >> 6) & 3u] >> (cp & 63u)) & 1u) != 0;
    }
    // The same characters (however the pages were added).
    bool operator==(const CharSet& other) const {
        const size_t pages = std::max(slot_.size(), other.slot_.size());
        static const std::array<uint64_t, 4> kNone{};
        for (size_t p = 0; p < pages; ++p) {
            const auto& a = p < slot_.size() && slot_[p] ? leaves_[slot_[p] - 1u] : kNone;
            const auto& b = p < other.slot_.size() && other.slot_[p] ? other.leaves_[other.slot_[p] - 1u] : kNone;
            if (a != b) return false;
        }
        return true;
    }
    bool operator!=(const CharSet& other) const { return !(*this == other); }
    void add(uint32_t cp);  // code points above U+10FFFF are ignored
    // Adds the 256 characters from `page` * 256 whose bits are set (bit i of bits[i / 32]).
    void addPage(uint32_t page, const uint32_t bits[8]);
    void merge(const CharSet& other);

private:
    std::array<uint64_t, 4>& leaf(uint32_t page);
    std::vector<uint16_t> slot_;                 // per page: 0 absent, else leaf index + 1
    std::vector<std::array<uint64_t, 4>> leaves_;
};

// A face as a source names it. `coverage` is its characters when the source knows them
// already; null: read from the face's character map when it is loaded.
struct FaceDesc {
    FaceInfo info;
    std::shared_ptr<const CharSet> coverage;
};

// Loads the face a source names, once per file and face index until clearCaches();
// nullptr when the file is not a usable font (one log line, remembered).
using FaceLoader = std::function<std::shared_ptr<const Face>(const FaceDesc&)>;

// True when the face has a glyph for `cp` (its coverage).
bool hasChar(const Face& face, uint32_t cp);

// What the layout asks for a character that the named face lacks.
struct FallbackRequest {
    const FontMatch& primary;            // the named font, as resolved
    uint32_t cp;                         // the character
    const std::string& preferred;        // the script's Noto family ("Noto Sans Arabic"), or ""
    const std::string& lang;             // BCP 47 tag or ""
    const std::vector<uint32_t>& wanted; // more characters of its run, to cover as well
};

class FontSource {
public:
    virtual ~FontSource() = default;
    // False when the source has no face at all (then nothing can be drawn); a source may
    // read its index on the first call.
    virtual bool ok() = 0;
    // The face for a font name (see TextStyle::font). `face` null when nothing loads.
    virtual FontMatch resolve(const std::string& name, const FaceLoader& load) = 0;
    // A face that has request.cp, other than the primary; nullptr when none.
    virtual std::shared_ptr<const Face> fallback(const FallbackRequest& request, const FaceLoader& load) = 0;
    // True when some face of the source has `cp` (no fallback is sought otherwise).
    virtual bool anyFaceHas(uint32_t cp) = 0;
};

// The installed fonts through fontconfig; nullptr when the engine is built without it.
std::unique_ptr<FontSource> fontconfigFontSource();
// The faces listed in `folder` + "/index.txt" of the asset roots. The index is read on
// first use, so the roots may be set after this call.
std::unique_ptr<FontSource> packFontSource(std::string folder = "fonts");
// Makes `source` the process's font source and drops the cached fonts and faces (layouts
// keep theirs). nullptr restores the default: fontconfig when built with it, else the pack.
void setFontSource(std::unique_ptr<FontSource> source);
FontSource& fontSource();

// One line of the pack's index (see the top of this file).
struct PackFace {
    std::string file;
    int index = 0;
    std::string family, style;
    int weight = 80;
    int slant = 0;
    std::vector<std::string> aliases;
    // The face's characters as the index records them; null: not recorded.
    std::shared_ptr<const CharSet> coverage;
    bool coverageDamaged = false;  // the line had a coverage field that does not parse
};
constexpr const char* kPackFontIndex = "index.txt";
// Parses one line that is not blank or a comment; nullopt with the reason in `why`. A
// line whose coverage field is bad is kept with coverageDamaged set (and the reason in
// `why`).
std::optional<PackFace> parsePackFaceLine(const std::string& line, std::string* why);
// The line for `face` (no newline), with its coverage when it has one; parsePackFaceLine
// reads it back equal. Empty when a field cannot be written (a tab, newline or, in a
// family or alias, a comma).
std::string packFaceLine(const PackFace& face);
// The coverage field for `set` (see the top of this file), and the set it names (nullopt
// when the field is malformed).
std::string packCoverageField(const CharSet& set);
std::optional<CharSet> parsePackCoverageField(const std::string& field);

}  // namespace text
}  // namespace eng
