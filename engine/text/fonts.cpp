// Font faces and the font cache: names and fallback faces answered by the font source and
// remembered per name and per script, faces loaded once per file and index, and FreeType
// rasterisation of glyphs with a bounded cache.
#include "text/fonts.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <unordered_set>

#include FT_OUTLINE_H

#include "engine/log.h"
#include "text/font_names.h"

namespace eng {
namespace text {

namespace {

// Turns font names and characters into loaded faces, and glyph ids into grey bitmaps. findFont
// goes through the one FontCache to the current source, which calls back into the cache's loader,
// so a file and index opened before is shared. Characters the primary face lacks go through
// FontCache::fallback, which remembers hits and misses per primary request, script and language.
// Each Face pairs a HarfBuzz font with a FreeType face over the same file data and keeps its own
// bitmaps, while the byte total and the list of live faces are shared by all. Changing the source
// empties the cache, but faces held elsewhere live on.
constexpr size_t kMaxGlyphBytes = size_t{32} << 20;  // all faces' cached glyph bitmaps
// Equals the sum of glyphBytes_ over the live faces. Code that adds or removes bitmaps must change
// both counters together, or the unsigned total wraps below zero.
size_t g_glyphBytes = 0;
// Every live face, also those only layouts still hold after clearCaches(). Never freed:
// faces held by static objects may be destroyed after every other static.
std::unordered_set<const Face*>& liveFaces() {
    static auto* faces = new std::unordered_set<const Face*>();
    return *faces;
}
// Limit on remembered misses per fallback set. A full list is emptied at the next miss, which
// costs repeated queries but no wrong answers.
constexpr size_t kMaxNoneEntries = 4096;

// hb_tag_to_string writes four characters and no terminator; the zeroed fifth byte ends the
// string, as in "Latn".
std::string scriptTag(hb_script_t script) {
    char tag[5] = {};
    hb_tag_to_string(hb_script_to_iso15924_tag(script), tag);
    return tag;
}

}  // namespace

namespace detail {
FtLibrary::FtLibrary() {
    if (FT_Init_FreeType(&lib) != 0) {
        // A null library makes every Face::load return nullptr, so the failure is logged once here
        // and not for each font.
        lib = nullptr;
        ENG_LOGE("text: FreeType could not be initialised");
    }
}
FtLibrary::~FtLibrary() {
    if (lib) FT_Done_FreeType(lib);
}

CharSet charSetOf(FT_Face face) {
    CharSet set;
    if (!face || !face->charmap) return set;
    FT_UInt glyph = 0;
    // The end is signalled by glyph index 0 and not by the code point, because U+0000 may itself
    // be mapped.
    for (FT_ULong cp = FT_Get_First_Char(face, &glyph); glyph != 0; cp = FT_Get_Next_Char(face, cp, &glyph))
        set.add(static_cast<uint32_t>(cp));
    return set;
}

std::string preferredFamily(hb_script_t script, const std::string& lang) {
    struct Entry {
        hb_script_t script;
        const char* family;
    };
    static const Entry kTable[] = {
        {HB_SCRIPT_LATIN, "Noto Sans"},
        {HB_SCRIPT_GREEK, "Noto Sans"},
        {HB_SCRIPT_CYRILLIC, "Noto Sans"},
        {HB_SCRIPT_ARABIC, "Noto Sans Arabic"},
        {HB_SCRIPT_HEBREW, "Noto Sans Hebrew"},
        {HB_SCRIPT_SYRIAC, "Noto Sans Syriac"},
        {HB_SCRIPT_THAANA, "Noto Sans Thaana"},
        {HB_SCRIPT_DEVANAGARI, "Noto Sans Devanagari"},
        {HB_SCRIPT_BENGALI, "Noto Sans Bengali"},
        {HB_SCRIPT_GURMUKHI, "Noto Sans Gurmukhi"},
        {HB_SCRIPT_GUJARATI, "Noto Sans Gujarati"},
        {HB_SCRIPT_ORIYA, "Noto Sans Oriya"},
        {HB_SCRIPT_TAMIL, "Noto Sans Tamil"},
        {HB_SCRIPT_TELUGU, "Noto Sans Telugu"},
        {HB_SCRIPT_KANNADA, "Noto Sans Kannada"},
        {HB_SCRIPT_MALAYALAM, "Noto Sans Malayalam"},
        {HB_SCRIPT_SINHALA, "Noto Sans Sinhala"},
        {HB_SCRIPT_THAI, "Noto Sans Thai"},
        {HB_SCRIPT_LAO, "Noto Sans Lao"},
        {HB_SCRIPT_MYANMAR, "Noto Sans Myanmar"},
        {HB_SCRIPT_KHMER, "Noto Sans Khmer"},
        {HB_SCRIPT_TIBETAN, "Noto Serif Tibetan"},
        {HB_SCRIPT_GEORGIAN, "Noto Sans Georgian"},
        {HB_SCRIPT_ARMENIAN, "Noto Sans Armenian"},
        {HB_SCRIPT_ETHIOPIC, "Noto Sans Ethiopic"},
        {HB_SCRIPT_CHEROKEE, "Noto Sans Cherokee"},
    };
    for (const auto& e : kTable)
        if (e.script == script) return e.family;
    // These scripts share one family with regional variants, so the language decides as well, and
    // the order of the tests matters. Kana gives JP whatever the language, Han with "zh-TW" is
    // lowered to "zh-tw" and gives TC, and Han with no language reaches SC.
    if (script == HB_SCRIPT_HAN || script == HB_SCRIPT_HIRAGANA || script == HB_SCRIPT_KATAKANA ||
        script == HB_SCRIPT_HANGUL || script == HB_SCRIPT_BOPOMOFO) {
        const std::string l = lowerAscii(lang);
        // A language shorter than the prefix compares unequal, so an empty one matches nothing.
        auto starts = [&](const char* p) { return l.compare(0, std::strlen(p), p) == 0; };
        if (starts("ja") || script == HB_SCRIPT_HIRAGANA || script == HB_SCRIPT_KATAKANA)
            return "Noto Sans CJK JP";
        if (starts("ko") || script == HB_SCRIPT_HANGUL) return "Noto Sans CJK KR";
        if (starts("zh-hk") || starts("zh-mo")) return "Noto Sans CJK HK";
        if (starts("zh-tw") || starts("zh-hant") || script == HB_SCRIPT_BOPOMOFO) return "Noto Sans CJK TC";
        return "Noto Sans CJK SC";
    }
    return {};
}
}  // namespace detail

// ---------------------------------------------------------------------------------------
// Face

const FaceInfo& faceInfo(const Face& face) { return face.info(); }

// Opens the file once and builds both the HarfBuzz and the FreeType view on that data. Early
// returns after the object exists leave the clean-up to ~Face, which skips the handles that are
// still null.
std::shared_ptr<Face> Face::load(std::shared_ptr<detail::FtLibrary> ft, FaceInfo info,
                                 std::shared_ptr<const CharSet> coverage) {
    if (!ft || !ft->lib) return nullptr;
    std::shared_ptr<Face> f(new Face());
    f->info_ = std::move(info);
    f->ft_ = std::move(ft);
    liveFaces().insert(f.get());
    f->blob_ = hb_blob_create_from_file_or_fail(f->info_.file.c_str());
    if (!f->blob_) {
        ENG_LOGW("text: cannot read font file %s", f->info_.file.c_str());
        return nullptr;
    }
    unsigned int length = 0;
    const char* data = hb_blob_get_data(f->blob_, &length);
    // FreeType does not copy the memory it is given, so blob_ has to stay alive as long as
    // ftFace_. The index is passed whole because FreeType uses the same split into face and named
    // instance. Bitmap-only fonts are refused, since glyph() draws from outlines.
    if (FT_New_Memory_Face(f->ft_->lib, reinterpret_cast<const FT_Byte*>(data), static_cast<FT_Long>(length),
                           f->info_.index, &f->ftFace_) != 0 ||
        !FT_IS_SCALABLE(f->ftFace_)) {
        ENG_LOGW("text: %s (face %d) is not a scalable font", f->info_.file.c_str(), f->info_.index);
        return nullptr;
    }
    // The low 16 bits of a fontconfig index are the face in a collection, the high bits a
    // named instance of a variable font (1-based).
    f->hbFace_ = hb_face_create(f->blob_, static_cast<unsigned>(f->info_.index) & 0xFFFFu);
    f->hbFont_ = hb_font_create(f->hbFace_);
    // Index 131073 is 0x20001: face 1 of the collection, named instance 2. HarfBuzz counts
    // instances from 0 and is given 1; a high part of 0 means no instance.
    const unsigned instance = static_cast<unsigned>(f->info_.index) >> 16;
    if (instance > 0) hb_font_set_var_named_instance(f->hbFont_, instance - 1);
    const int upem = static_cast<int>(hb_face_get_upem(f->hbFace_));
    // With the scale set to the units per em, the extents come back in font units and the
    // divisions below give values per unit of size. HarfBuzz's descender is negative below the
    // baseline, hence the sign change: with 1000 units, 900 and -300 become 0.9 and 0.3.
    hb_font_set_scale(f->hbFont_, upem, upem);
    hb_font_extents_t ext{};
    hb_font_get_h_extents(f->hbFont_, &ext);
    f->ascender_ = static_cast<float>(ext.ascender) / static_cast<float>(upem);
    f->descender_ = static_cast<float>(-ext.descender) / static_cast<float>(upem);
    if (f->ascender_ + f->descender_ <= 0) {  // broken metrics: fall back to the em box
        f->ascender_ = 0.8f;
        f->descender_ = 0.2f;
    }
    // A set supplied by the source spares a walk over the character map. Either way coverage_ is
    // non-null in a loaded face, which hasChar relies on.
    f->coverage_ = coverage ? std::move(coverage) : std::make_shared<const CharSet>(detail::charSetOf(f->ftFace_));
    return f;
}

// Invalidates every bitmap pointer this face has handed out.
void Face::dropGlyphs() const {
    glyphs_.clear();
    g_glyphBytes -= glyphBytes_;
    glyphBytes_ = 0;
}

// The FreeType face goes before the blob whose memory it reads. The ft_ member is released only
// after this body, so the library is still there for FT_Done_Face.
Face::~Face() {
    g_glyphBytes -= glyphBytes_;
    liveFaces().erase(this);
    if (hbFont_) hb_font_destroy(hbFont_);
    if (hbFace_) hb_face_destroy(hbFace_);
    if (ftFace_) FT_Done_Face(ftFace_);
    if (blob_) hb_blob_destroy(blob_);
}

bool hasChar(const Face& face, uint32_t cp) { return face.hasChar(cp); }

// The one HarfBuzz font is rescaled in place, so a later call with another size also changes the
// pointer returned earlier. Size 12 gives scale 768; the initial -1 makes the first call replace
// the units-per-em scale left by load.
hb_font_t* Face::hbFont(float size) const {
    const int scale = static_cast<int>(std::lround(size * 64));
    if (scale != hbScale_) {
        hb_font_set_scale(hbFont_, scale, scale);
        hbScale_ = scale;
    }
    return hbFont_;
}

const detail::GlyphBitmap* Face::glyph(float size, uint32_t id, int fx, int fy) const {
    const FT_F26Dot6 sz = static_cast<FT_F26Dot6>(std::lround(size * 64));
    // Packs size, glyph id and sub-pixel offset without overlap: two bits each for fy and fx, the
    // id from bit 4 and the size from bit 36. The offsets must lie in 0..3, because the key keeps
    // two bits while the outline shift uses the full value.
    const uint64_t key = (static_cast<uint64_t>(sz) << 36) | (static_cast<uint64_t>(id) << 4) |
                         (static_cast<uint64_t>(fx & 3) << 2) | static_cast<uint64_t>(fy & 3);
    auto it = glyphs_.find(key);
    // An entry with empty coverage is a remembered "nothing to draw", so blanks and failed glyphs
    // are not rasterised again.
    if (it != glyphs_.end()) return it->second->coverage.empty() ? nullptr : it->second.get();

    // Checked only on a miss and before the new bitmap is counted, so the total can pass the limit
    // by one bitmap until the next miss. This face is emptied too, so the iterator from the lookup
    // must not be used afterwards.
    if (g_glyphBytes > kMaxGlyphBytes)
        for (const Face* f : liveFaces()) f->dropGlyphs();
    auto bmp = std::make_unique<detail::GlyphBitmap>();
    if (sz != ftSize_) {
        // At 72 dpi one point is one pixel, so size 12 (768 in 1/64 units) gives a 12 pixel em.
        // ftSize_ changes only on success; otherwise the test below fails and an empty entry is
        // stored.
        if (FT_Set_Char_Size(ftFace_, 0, sz, 72, 72) == 0) ftSize_ = sz;
    }
    FT_GlyphSlot slot = ftFace_->glyph;
    if (ftSize_ == sz && FT_Load_Glyph(ftFace_, id, FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP) == 0 &&
        slot->format == FT_GLYPH_FORMAT_OUTLINE) {
        // Sub-pixel pen position: shift the outline right by fx/4 and down by fy/4 pixel.
        FT_Outline_Translate(&slot->outline, fx * 16, -fy * 16);
        if (FT_Render_Glyph(slot, FT_RENDER_MODE_NORMAL) == 0) {
            const FT_Bitmap& b = slot->bitmap;
            if (b.width > 0 && b.rows > 0 && b.buffer &&
                (b.pixel_mode == FT_PIXEL_MODE_GRAY || b.pixel_mode == FT_PIXEL_MODE_MONO)) {
                bmp->left = slot->bitmap_left;
                bmp->top = slot->bitmap_top;
                bmp->width = static_cast<int>(b.width);
                bmp->height = static_cast<int>(b.rows);
                bmp->coverage.resize(static_cast<size_t>(b.width) * b.rows);
                for (unsigned y = 0; y < b.rows; ++y) {
                    // Rows are copied one at a time because the pitch may include padding, while
                    // the stored coverage is packed to the glyph width.
                    const unsigned char* row = b.buffer + static_cast<ptrdiff_t>(y) * b.pitch;
                    uint8_t* dst = bmp->coverage.data() + static_cast<size_t>(y) * b.width;
                    if (b.pixel_mode == FT_PIXEL_MODE_GRAY) {
                        // Stretches the grey range to 0..255. With 256 greys, levels is 255 and
                        // bytes are copied as they are; with 17 greys, value 8 becomes 8 * 255 /
                        // 16 = 127.
                        const int levels = b.num_grays > 1 ? b.num_grays - 1 : 255;
                        for (unsigned x = 0; x < b.width; ++x)
                            dst[x] = static_cast<uint8_t>(levels == 255 ? row[x] : row[x] * 255 / levels);
                    } else {
                        for (unsigned x = 0; x < b.width; ++x)
                            dst[x] = (row[x >> 3] & (0x80 >> (x & 7))) ? 255 : 0;
                    }
                }
            }
        }
    }
    // The struct size is counted as well, so empty entries also use up the budget.
    const size_t bytes = bmp->coverage.size() + sizeof(detail::GlyphBitmap);
    glyphBytes_ += bytes;
    g_glyphBytes += bytes;
    // Taken before the move below. The map receives ownership of the same object, so the address
    // stays valid.
    const detail::GlyphBitmap* result = bmp->coverage.empty() ? nullptr : bmp.get();
    glyphs_.emplace(key, std::move(bmp));
    return result;
}

// ---------------------------------------------------------------------------------------
// Font cache

namespace detail {

FontCache& FontCache::instance() {
    static FontCache cache;
    return cache;
}

FontCache::FontCache() : ft_(std::make_shared<FtLibrary>()) {
    // The loader captures this cache and is handed to the source on each call, so faces chosen by
    // any source end up in faces_.
    loader_ = [this](const FaceDesc& desc) { return load(desc); };
}

FontSource& FontCache::source() {
    if (!source_) setSource(nullptr);
    return *source_;
}

void FontCache::setSource(std::unique_ptr<FontSource> source) {
#if ENGINE_HAVE_FONTCONFIG
    // This source is non-null even if fontconfig fails to start, so the folder "fonts" is the
    // default only in builds without fontconfig.
    if (!source) source = makeFontconfigSource();
#endif
    if (!source) source = makePackSource("fonts");
    source_ = std::move(source);
    // Remembered matches and misses were answers of the previous source and would be wrong for the
    // new one.
    clear();
}

// Ends the validity of references returned by find(). Faces still held by others survive and keep
// counting towards the glyph budget.
void FontCache::clear() {
    fonts_.clear();
    faces_.clear();
    fallbacks_.clear();
}

// The key is file and index, so "a.ttc" with index 1 is "a.ttc#1". The coverage in the description
// matters only on the first load; later calls return the existing face.
std::shared_ptr<const Face> FontCache::load(const FaceDesc& desc) {
    std::string key = desc.info.file;
    key += '#';
    key += std::to_string(desc.info.index);
    auto it = faces_.find(key);
    if (it != faces_.end()) return it->second;
    auto face = Face::load(ft_, desc.info, desc.coverage);
    faces_[key] = face;  // a failed load is remembered too
    return face;
}

// Failed lookups are stored too, so a missing font is logged once per name until the cache is
// cleared. The returned reference survives later insertions, because unordered_map does not move
// its elements.
const FontMatch& FontCache::find(const std::string& name) {
    auto it = fonts_.find(name);
    if (it != fonts_.end()) return it->second;
    FontMatch m;
    FontSource& src = source();
    if (src.ok()) {
        m = src.resolve(name, loader_);
        if (!m.face) {
            ENG_LOGE("text: no usable font for \"%s\"", name.c_str());
        } else if (!m.exact) {
            ENG_LOGW("text: font \"%s\" is not installed; using %s %s", name.c_str(),
                     m.face->info().family.c_str(), m.face->info().style.c_str());
        }
    }
    return fonts_.emplace(name, std::move(m)).first->second;
}

// Tries the faces already chosen for this script first, then the known misses, then the source's
// overall coverage, and only then a ranked query. This order also keeps a run in as few faces as
// possible.
std::shared_ptr<const Face> FontCache::fallback(const FontMatch& primary, uint32_t cp, hb_script_t script,
                                                const std::string& lang, const std::vector<uint32_t>& wanted) {
    // Has to come before `set` is taken, because the first use of source() installs the default
    // and clears the maps.
    FontSource& src = source();
    if (!src.ok()) return nullptr;
    const std::string preferred = preferredFamily(script, lang);
    std::string key = primary.family;
    key += '|' + std::to_string(primary.weight) + '|' + std::to_string(primary.slant) + '|' + scriptTag(script) +
           '|' + preferred + '|' + lowerAscii(lang);
    // Creates an empty set for a new key. The reference stays valid through the query below, since
    // the loader touches only faces_.
    FallbackSet& set = fallbacks_[key];
    for (const auto& f : set.faces)
        if (f->hasChar(cp)) return f;
    if (set.none.count(cp)) return nullptr;
    if (!src.anyFaceHas(cp)) return nullptr;  // unassigned or uncovered: no query needed

    const FallbackRequest request{primary, cp, preferred, lang, wanted};
    std::shared_ptr<const Face> face = src.fallback(request, loader_);
    // Getting the primary face back is no help to a caller looking for another one, so it is
    // recorded as a miss like a null answer.
    if (!face || face == primary.face || !face->hasChar(cp)) {
        if (set.none.size() >= kMaxNoneEntries) set.none.clear();
        set.none.emplace(cp, true);
        return nullptr;
    }
    set.faces.push_back(face);
    return face;
}

}  // namespace detail

// The reference holds until clearCaches() or setFontSource().
const FontMatch& findFont(const std::string& name) { return detail::FontCache::instance().find(name); }

void clearCaches() { detail::FontCache::instance().clear(); }

// Gives nullptr in a build without fontconfig; passed on to setFontSource(), that selects the
// default source.
std::unique_ptr<FontSource> fontconfigFontSource() {
#if ENGINE_HAVE_FONTCONFIG
    return detail::makeFontconfigSource();
#else
    return nullptr;
#endif
}

std::unique_ptr<FontSource> packFontSource(std::string folder) { return detail::makePackSource(std::move(folder)); }

void setFontSource(std::unique_ptr<FontSource> source) { detail::FontCache::instance().setSource(std::move(source)); }

FontSource& fontSource() { return detail::FontCache::instance().source(); }

}  // namespace text
}  // namespace eng
