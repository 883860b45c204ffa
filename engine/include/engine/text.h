// Text: font lookup by name, fallback faces for characters the named face lacks (both
// answered by the process's font source, font_source.h: fontconfig or the pack's fonts),
// bidi ordering (FriBidi), shaping (HarfBuzz) and coverage bitmaps (FreeType).
//
// One line of text per layout: line breaks, tabs and other control characters are laid
// out as spaces. Invalid UTF-8 is decoded as U+FFFD per maximal ill-formed subsequence.
// Units are points, which are pixels at scale 1. Single-threaded: every function here
// shares one process-wide cache of fonts, faces and glyph bitmaps.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/geometry.h"

namespace eng {
namespace text {

// What to draw text with.
struct TextStyle {
    // A font name: a family, optionally followed by style words ("Arial", "Arial Bold",
    // "Liberation Sans Bold Italic"), or a fontconfig pattern name ("Arial:bold").
    std::string font = "Arial";
    float size = 12;  // em size in points; sizes outside (0, kMaxSize] give an empty layout
    // Optional BCP 47 language tag ("ja", "zh-TW", "sr"). It selects language-specific
    // forms when shaping and the regional face for Han characters. Empty: no language
    // forms; Han text takes the Japanese face when it has kana, else the Chinese one.
    std::string language;
};

constexpr float kMaxSize = 1000;         // larger sizes give an empty layout
constexpr size_t kMaxCodepoints = 16384; // longer text is cut there (with one log line)
constexpr int kMaxBitmapSide = 4096;     // render() refuses larger bitmaps

// A loaded font face (one file and face index), shared by the layouts that use it.
class Face;

struct FaceInfo {
    std::string family;  // the face's own family name ("Liberation Sans")
    std::string style;   // "Regular", "Bold", ...
    std::string file;    // path of the font file
    int index = 0;       // face index inside the file (collections)
    int weight = 0;      // fontconfig weight (80 regular, 200 bold)
    int slant = 0;       // fontconfig slant (0 roman, 100 italic, 110 oblique)
};
const FaceInfo& faceInfo(const Face& face);

// How a font name was resolved.
struct FontMatch {
    std::shared_ptr<const Face> face;  // never null once the font source has any face
    // True when the face's family is the requested one or one that the font source declares
    // interchangeable with it (a metric-compatible alias, e.g. Liberation Sans for Arial);
    // false when the source fell back to an unrelated default face.
    bool exact = false;
    std::string family;  // requested family, without the style words ("Arial")
    int weight = 0;      // requested fontconfig weight, from the style words
    int slant = 0;       // requested fontconfig slant
};

// Resolves a font name (see TextStyle::font), cached by name. A name that resolves only to
// an unrelated default face logs one warning.
const FontMatch& findFont(const std::string& name);

struct Glyph {
    uint32_t id = 0;       // glyph index in its face; 0 is .notdef (missing)
    uint16_t face = 0;     // index into TextLayout::faces
    float x = 0;           // pen position, from the layout's left edge
    float y = 0;           // offset up from the baseline (marks, vertical kerning)
    float advance = 0;     // horizontal advance, kerning included
    uint32_t cluster = 0;  // byte offset in the UTF-8 text of the first character it shows
};

struct TextLayout {
    float size = 0;     // the style's size
    float width = 0;    // sum of the advances
    float ascent = 0;   // baseline to top: the primary face's ascender, or higher ink
    float descent = 0;  // baseline to bottom, positive: the primary's descender, or lower ink
    float height = 0;   // ascent + descent
    bool rightToLeft = false;  // paragraph direction (from the first strong character)
    int missing = 0;           // glyphs that stayed .notdef after every fallback
    std::vector<Glyph> glyphs;  // visual order, left to right
    // faces[0] is the primary (the named font); the others are fallbacks in first-use order.
    std::vector<std::shared_ptr<const Face>> faces;

    Size contentSize() const { return {width, height}; }
    bool empty() const { return glyphs.empty(); }
};

// Lays out one line of UTF-8 text. Characters the primary face lacks are taken from a face
// that covers them (preferring Noto faces of the character's script), runs are ordered by
// the Unicode bidi algorithm and shaped per run with the run's direction and script.
TextLayout layout(const std::string& utf8, const TextStyle& style);

// The layout's size (width x height) without keeping glyphs or rendering.
Size measure(const std::string& utf8, const TextStyle& style);

// 8-bit coverage of the laid-out text, rows top to bottom.
struct TextBitmap {
    int width = 0;    // ceil(layout.width)
    int height = 0;   // ceil(layout.height)
    float baseline = 0;  // distance from the top row to the baseline (= layout.ascent)
    std::vector<uint8_t> alpha;  // width * height

    bool empty() const { return width <= 0 || height <= 0; }
    uint8_t at(int x, int y) const { return alpha[static_cast<size_t>(y) * width + x]; }
};

// Rasterises a layout (anti-aliased, unhinted, quarter-pixel positioned). Ink outside the
// layout box is clipped. An empty layout, or one wider or taller than kMaxBitmapSide,
// gives an empty bitmap (the latter with one log line).
TextBitmap render(const TextLayout& layout);

// Drops every cached font, face and glyph bitmap not held by a live layout.
void clearCaches();

}  // namespace text
}  // namespace eng
