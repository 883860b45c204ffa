// Font faces and the process-wide font cache: name lookup and per-script fallback answered
// by the font source (font_source.h) and remembered, one HarfBuzz font and one FreeType
// face per file and index, and cached glyph bitmaps within one budget for all faces.
// Single-threaded.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include <ft2build.h>
#include FT_FREETYPE_H
#include <hb.h>

#include "engine/font_source.h"
#include "engine/text.h"

namespace eng {
namespace text {

namespace detail {
// Owns the FreeType library; every face holds it so the library outlives its faces.
struct FtLibrary {
    FT_Library lib = nullptr;
    FtLibrary();
    ~FtLibrary();
    FtLibrary(const FtLibrary&) = delete;
    FtLibrary& operator=(const FtLibrary&) = delete;
};

// A rasterised glyph: coverage rows top to bottom, placed relative to the pen position
// (whole pixel part) by `left` and `top` (pixels right of and above the pen).
struct GlyphBitmap {
    int left = 0, top = 0, width = 0, height = 0;
    std::vector<uint8_t> coverage;
};
}  // namespace detail

class Face final {
public:
    // Loads file/index; nullptr (and one log line) when the file is not a usable font.
    // `coverage` null: the characters of the face's character map.
    static std::shared_ptr<Face> load(std::shared_ptr<detail::FtLibrary> ft, FaceInfo info,
                                      std::shared_ptr<const CharSet> coverage);
    ~Face();
    Face(const Face&) = delete;
    Face& operator=(const Face&) = delete;

    const FaceInfo& info() const { return info_; }
    bool hasChar(uint32_t cp) const { return coverage_->has(cp); }
    const std::shared_ptr<const CharSet>& coverage() const { return coverage_; }
    // The HarfBuzz font scaled so that one unit is 1/64 point at `size`.
    hb_font_t* hbFont(float size) const;
    // Ascender and descender (descender positive) in points at `size`.
    float ascender(float size) const { return ascender_ * size; }
    float descender(float size) const { return descender_ * size; }
    // The glyph rasterised at `size` with the pen at sub-pixel offset (fx, fy) in 1/4
    // pixels (0..3, y downward); nullptr when the glyph has no outline to draw.
    // The pointer stays valid until the next call on any face. All faces together keep at
    // most a fixed budget of glyph bitmaps; past it every cached face starts afresh.
    const detail::GlyphBitmap* glyph(float size, uint32_t id, int fx, int fy) const;
    void dropGlyphs() const;

private:
    Face() = default;

    FaceInfo info_;
    std::shared_ptr<detail::FtLibrary> ft_;
    std::shared_ptr<const CharSet> coverage_;
    hb_blob_t* blob_ = nullptr;
    hb_face_t* hbFace_ = nullptr;
    hb_font_t* hbFont_ = nullptr;
    FT_Face ftFace_ = nullptr;
    float ascender_ = 0, descender_ = 0;  // per unit of size
    mutable int hbScale_ = -1;
    mutable FT_F26Dot6 ftSize_ = -1;
    mutable std::unordered_map<uint64_t, std::unique_ptr<detail::GlyphBitmap>> glyphs_;
    mutable size_t glyphBytes_ = 0;
};

namespace detail {

// The characters of a FreeType face's selected (Unicode) character map.
CharSet charSetOf(FT_Face face);

// The Noto family that covers a script, preferred among the faces that cover a run; ""
// when none is known. `lang` tells the regional Han face.
std::string preferredFamily(hb_script_t script, const std::string& lang);

// Resolves font names and fallback faces through the font source and remembers them; the
// one instance lives for the process.
class FontCache final {
public:
    static FontCache& instance();

    // False when the source has no face (then nothing can be drawn).
    bool ok() { return source().ok(); }
    const FontMatch& find(const std::string& name);
    // A face other than the primary that has `cp`, for text of `script`; `wanted` lists
    // further characters of the same script the face should preferably cover too.
    // nullptr when no face has `cp`. `lang` is a BCP 47 tag or "".
    std::shared_ptr<const Face> fallback(const FontMatch& primary, uint32_t cp, hb_script_t script,
                                         const std::string& lang, const std::vector<uint32_t>& wanted);
    void clear();

    FontSource& source();
    void setSource(std::unique_ptr<FontSource> source);  // nullptr: the default
    const std::shared_ptr<FtLibrary>& ft() const { return ft_; }

private:
    FontCache();
    std::shared_ptr<const Face> load(const FaceDesc& desc);

    struct FallbackSet {
        std::vector<std::shared_ptr<const Face>> faces;  // chosen so far, in order
        std::unordered_map<uint32_t, bool> none;        // characters no face has
    };

    std::unique_ptr<FontSource> source_;
    FaceLoader loader_;
    std::shared_ptr<FtLibrary> ft_;
    std::unordered_map<std::string, FontMatch> fonts_;              // by name
    std::unordered_map<std::string, std::shared_ptr<Face>> faces_;  // by file + index
    std::unordered_map<std::string, FallbackSet> fallbacks_;        // by primary + script + lang
};

// The sources (font_source.h); the fontconfig one exists when ENGINE_HAVE_FONTCONFIG.
std::unique_ptr<FontSource> makePackSource(std::string folder);
#if ENGINE_HAVE_FONTCONFIG
std::unique_ptr<FontSource> makeFontconfigSource();
#endif

}  // namespace detail
}  // namespace text
}  // namespace eng
