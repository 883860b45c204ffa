// Font faces and the font cache: fontconfig name lookup with a check that the face found
// is the requested family or a declared metric-compatible alias of it, per-script fallback
// faces by character coverage, and FreeType rasterisation of glyphs with a bounded cache.
#include "text/fonts.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <sstream>
#include <unordered_set>

#include <fontconfig/fcfreetype.h>
#include FT_OUTLINE_H

#include "engine/log.h"

namespace eng {
namespace text {

namespace {

constexpr size_t kMaxGlyphBytes = size_t{32} << 20;  // all faces' cached glyph bitmaps
size_t g_glyphBytes = 0;
// Every live face, also those only layouts still hold after clearCaches(). Never freed:
// faces held by static objects may be destroyed after every other static.
std::unordered_set<const Face*>& liveFaces() {
    static auto* faces = new std::unordered_set<const Face*>();
    return *faces;
}
constexpr size_t kMaxNoneEntries = 4096;
constexpr size_t kMaxWantedChars = 64;

std::string lower(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// Family names compare as fontconfig compares them: ignoring case and blanks.
bool sameFamily(const char* a, const char* b) {
    auto squeeze = [](const char* s) {
        std::string out;
        for (; *s; ++s)
            if (*s != ' ') out += static_cast<char>(std::tolower(static_cast<unsigned char>(*s)));
        return out;
    };
    return squeeze(a) == squeeze(b);
}

struct StyleWord {
    const char* word;
    int weight;  // -1: leaves the weight alone
    int slant;   // -1: leaves the slant alone
};

const StyleWord kStyleWords[] = {
    {"thin", FC_WEIGHT_THIN, -1},           {"extralight", FC_WEIGHT_EXTRALIGHT, -1},
    {"ultralight", FC_WEIGHT_EXTRALIGHT, -1}, {"light", FC_WEIGHT_LIGHT, -1},
    {"book", FC_WEIGHT_BOOK, -1},           {"regular", FC_WEIGHT_REGULAR, -1},
    {"normal", FC_WEIGHT_REGULAR, -1},      {"roman", FC_WEIGHT_REGULAR, -1},
    {"medium", FC_WEIGHT_MEDIUM, -1},       {"semibold", FC_WEIGHT_DEMIBOLD, -1},
    {"demibold", FC_WEIGHT_DEMIBOLD, -1},   {"bold", FC_WEIGHT_BOLD, -1},
    {"extrabold", FC_WEIGHT_EXTRABOLD, -1}, {"ultrabold", FC_WEIGHT_EXTRABOLD, -1},
    {"black", FC_WEIGHT_BLACK, -1},         {"heavy", FC_WEIGHT_BLACK, -1},
    {"italic", -1, FC_SLANT_ITALIC},        {"oblique", -1, FC_SLANT_OBLIQUE},
};

const StyleWord* styleWord(const std::string& w) {
    const std::string l = lower(w);
    for (const auto& s : kStyleWords)
        if (l == s.word) return &s;
    return nullptr;
}

// The Noto family that covers a script, preferred among the faces that cover a run.
std::string notoFamilyFor(hb_script_t script, const std::string& lang) {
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
    if (script == HB_SCRIPT_HAN || script == HB_SCRIPT_HIRAGANA || script == HB_SCRIPT_KATAKANA ||
        script == HB_SCRIPT_HANGUL || script == HB_SCRIPT_BOPOMOFO) {
        const std::string l = lower(lang);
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

std::string scriptTag(hb_script_t script) {
    char tag[5] = {};
    hb_tag_to_string(hb_script_to_iso15924_tag(script), tag);
    return tag;
}

}  // namespace

namespace detail {
FtLibrary::FtLibrary() {
    if (FT_Init_FreeType(&lib) != 0) {
        lib = nullptr;
        ENG_LOGE("text: FreeType could not be initialised");
    }
}
FtLibrary::~FtLibrary() {
    if (lib) FT_Done_FreeType(lib);
}
}  // namespace detail

// ---------------------------------------------------------------------------------------
// Face

const FaceInfo& faceInfo(const Face& face) { return face.info(); }

std::shared_ptr<Face> Face::load(std::shared_ptr<detail::FtLibrary> ft, FaceInfo info,
                                 const FcCharSet* charset) {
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
    const unsigned instance = static_cast<unsigned>(f->info_.index) >> 16;
    if (instance > 0) hb_font_set_var_named_instance(f->hbFont_, instance - 1);
    const int upem = static_cast<int>(hb_face_get_upem(f->hbFace_));
    hb_font_set_scale(f->hbFont_, upem, upem);
    hb_font_extents_t ext{};
    hb_font_get_h_extents(f->hbFont_, &ext);
    f->ascender_ = static_cast<float>(ext.ascender) / static_cast<float>(upem);
    f->descender_ = static_cast<float>(-ext.descender) / static_cast<float>(upem);
    if (f->ascender_ + f->descender_ <= 0) {  // broken metrics: fall back to the em box
        f->ascender_ = 0.8f;
        f->descender_ = 0.2f;
    }
    f->charset_ = charset ? FcCharSetCopy(const_cast<FcCharSet*>(charset))
                          : FcFreeTypeCharSet(f->ftFace_, nullptr);
    return f;
}

void Face::dropGlyphs() const {
    glyphs_.clear();
    g_glyphBytes -= glyphBytes_;
    glyphBytes_ = 0;
}

Face::~Face() {
    g_glyphBytes -= glyphBytes_;
    liveFaces().erase(this);
    if (charset_) FcCharSetDestroy(charset_);
    if (hbFont_) hb_font_destroy(hbFont_);
    if (hbFace_) hb_face_destroy(hbFace_);
    if (ftFace_) FT_Done_Face(ftFace_);
    if (blob_) hb_blob_destroy(blob_);
}

bool Face::hasChar(uint32_t cp) const {
    if (charset_) return FcCharSetHasChar(charset_, cp) != FcFalse;
    return FT_Get_Char_Index(ftFace_, cp) != 0;
}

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
    const uint64_t key = (static_cast<uint64_t>(sz) << 36) | (static_cast<uint64_t>(id) << 4) |
                         (static_cast<uint64_t>(fx & 3) << 2) | static_cast<uint64_t>(fy & 3);
    auto it = glyphs_.find(key);
    if (it != glyphs_.end()) return it->second->coverage.empty() ? nullptr : it->second.get();

    if (g_glyphBytes > kMaxGlyphBytes)
        for (const Face* f : liveFaces()) f->dropGlyphs();
    auto bmp = std::make_unique<detail::GlyphBitmap>();
    if (sz != ftSize_) {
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
                    const unsigned char* row = b.buffer + static_cast<ptrdiff_t>(y) * b.pitch;
                    uint8_t* dst = bmp->coverage.data() + static_cast<size_t>(y) * b.width;
                    if (b.pixel_mode == FT_PIXEL_MODE_GRAY) {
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
    const size_t bytes = bmp->coverage.size() + sizeof(detail::GlyphBitmap);
    glyphBytes_ += bytes;
    g_glyphBytes += bytes;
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
    config_ = FcInitLoadConfigAndFonts();
    if (!config_) ENG_LOGE("text: fontconfig could not be initialised; no text can be drawn");
}

bool FontCache::anyFontHas(uint32_t cp) {
    if (!coverage_) {
        // The union of the character sets of every installed outline font.
        coverage_ = FcCharSetCreate();
        FcPattern* pattern = FcPatternCreate();
        FcPatternAddBool(pattern, FC_OUTLINE, FcTrue);
        FcObjectSet* objects = FcObjectSetBuild(FC_CHARSET, nullptr);
        if (FcFontSet* fonts = FcFontList(config_, pattern, objects)) {
            for (int i = 0; i < fonts->nfont; ++i) {
                FcCharSet* cs = nullptr;
                if (FcPatternGetCharSet(fonts->fonts[i], FC_CHARSET, 0, &cs) == FcResultMatch && cs)
                    FcCharSetMerge(coverage_, cs, nullptr);
            }
            FcFontSetDestroy(fonts);
        }
        FcObjectSetDestroy(objects);
        FcPatternDestroy(pattern);
    }
    return FcCharSetHasChar(coverage_, cp) != FcFalse;
}

void FontCache::clear() {
    fonts_.clear();
    faces_.clear();
    fallbacks_.clear();
}

FcPattern* FontCache::matchPattern(FcPattern* request) {
    FcConfigSubstitute(config_, request, FcMatchPattern);
    FcDefaultSubstitute(request);
    FcResult result = FcResultNoMatch;
    return FcFontMatch(config_, request, &result);
}

std::shared_ptr<Face> FontCache::faceFromPattern(FcPattern* match) {
    if (!match) return nullptr;
    FcChar8* file = nullptr;
    if (FcPatternGetString(match, FC_FILE, 0, &file) != FcResultMatch || !file) return nullptr;
    int index = 0;
    FcPatternGetInteger(match, FC_INDEX, 0, &index);
    std::string key = reinterpret_cast<const char*>(file);
    key += '#';
    key += std::to_string(index);
    auto it = faces_.find(key);
    if (it != faces_.end()) return it->second;

    FaceInfo info;
    info.file = reinterpret_cast<const char*>(file);
    info.index = index;
    FcChar8* s = nullptr;
    if (FcPatternGetString(match, FC_FAMILY, 0, &s) == FcResultMatch && s) info.family = reinterpret_cast<const char*>(s);
    if (FcPatternGetString(match, FC_STYLE, 0, &s) == FcResultMatch && s) info.style = reinterpret_cast<const char*>(s);
    double weight = 0;
    if (FcPatternGetDouble(match, FC_WEIGHT, 0, &weight) == FcResultMatch) {
        info.weight = static_cast<int>(weight);
    } else {
        FcPatternGetInteger(match, FC_WEIGHT, 0, &info.weight);
    }
    FcCharSet* charset = nullptr;
    FcPatternGetCharSet(match, FC_CHARSET, 0, &charset);
    auto face = Face::load(ft_, std::move(info), charset);
    faces_[key] = face;  // a failed load is remembered too
    return face;
}

FontMatch FontCache::resolve(const std::string& name) {
    struct Candidate {
        std::string family;
        int weight = FC_WEIGHT_REGULAR;
        int slant = FC_SLANT_ROMAN;
        FcPattern* parsed = nullptr;  // a fontconfig pattern name, used as it stands
    };
    std::vector<Candidate> candidates;
    if (name.find(':') != std::string::npos) {
        Candidate c;
        c.parsed = FcNameParse(reinterpret_cast<const FcChar8*>(name.c_str()));
        if (c.parsed) {
            FcChar8* fam = nullptr;
            if (FcPatternGetString(c.parsed, FC_FAMILY, 0, &fam) == FcResultMatch && fam)
                c.family = reinterpret_cast<const char*>(fam);
            FcPatternGetInteger(c.parsed, FC_WEIGHT, 0, &c.weight);
            FcPatternGetInteger(c.parsed, FC_SLANT, 0, &c.slant);
            candidates.push_back(c);
        }
    }
    if (candidates.empty()) {
        // "Family Style Words": first the whole name as a family (a family may end in a
        // style word), then with ever more trailing style words taken as the style.
        std::vector<std::string> words;
        std::istringstream in(name);
        for (std::string w; in >> w;) words.push_back(w);
        Candidate c;
        for (const auto& w : words) c.family += (c.family.empty() ? "" : " ") + w;
        candidates.push_back(c);
        for (size_t k = 1; k < words.size(); ++k) {
            const StyleWord* sw = styleWord(words[words.size() - k]);
            if (!sw) break;
            if (sw->weight >= 0) c.weight = sw->weight;
            if (sw->slant >= 0) c.slant = sw->slant;
            c.family.clear();
            for (size_t i = 0; i + k < words.size(); ++i) c.family += (c.family.empty() ? "" : " ") + words[i];
            candidates.push_back(c);
        }
        if (candidates.front().family.empty()) candidates.front().family = "sans-serif";
    }

    FontMatch best;
    for (auto& c : candidates) {
        FcPattern* req = c.parsed ? c.parsed : FcPatternCreate();
        if (!c.parsed) {
            FcPatternAddString(req, FC_FAMILY, reinterpret_cast<const FcChar8*>(c.family.c_str()));
            FcPatternAddInteger(req, FC_WEIGHT, c.weight);
            FcPatternAddInteger(req, FC_SLANT, c.slant);
        }
        FcPatternAddBool(req, FC_OUTLINE, FcTrue);
        FcConfigSubstitute(config_, req, FcMatchPattern);
        // The families fontconfig binds strongly to the request: the name itself and the
        // aliases declared interchangeable with it (metric-compatible substitutes). The
        // generic defaults it appends are bound weakly.
        std::vector<std::string> strong;
        FcPatternIter iter;
        if (FcPatternFindIter(req, &iter, FC_FAMILY)) {
            const int n = FcPatternIterValueCount(req, &iter);
            for (int i = 0; i < n; ++i) {
                FcValue v;
                FcValueBinding binding = FcValueBindingWeak;
                if (FcPatternIterGetValue(req, &iter, i, &v, &binding) == FcResultMatch && v.type == FcTypeString &&
                    binding != FcValueBindingWeak)
                    strong.emplace_back(reinterpret_cast<const char*>(v.u.s));
            }
        }
        FcDefaultSubstitute(req);
        FcResult result = FcResultNoMatch;
        FcPattern* match = FcFontMatch(config_, req, &result);
        FcPatternDestroy(req);
        if (!match) continue;
        bool exact = c.family == "sans-serif";
        FcChar8* fam = nullptr;
        for (int i = 0; !exact && FcPatternGetString(match, FC_FAMILY, i, &fam) == FcResultMatch; ++i)
            for (const auto& s : strong)
                if (sameFamily(reinterpret_cast<const char*>(fam), s.c_str())) exact = true;
        FontMatch m;
        m.face = faceFromPattern(match);
        FcPatternDestroy(match);
        if (!m.face) continue;
        m.exact = exact;
        m.family = c.family;
        m.weight = c.weight;
        m.slant = c.slant;
        best = std::move(m);
        if (exact) break;
    }
    if (!best.face) {
        ENG_LOGE("text: no usable font for \"%s\"", name.c_str());
    } else if (!best.exact) {
        ENG_LOGW("text: font \"%s\" is not installed; using %s %s", name.c_str(),
                 best.face->info().family.c_str(), best.face->info().style.c_str());
    }
    return best;
}

const FontMatch& FontCache::find(const std::string& name) {
    auto it = fonts_.find(name);
    if (it != fonts_.end()) return it->second;
    FontMatch m;
    if (config_) m = resolve(name);
    return fonts_.emplace(name, std::move(m)).first->second;
}

std::shared_ptr<const Face> FontCache::fallback(const FontMatch& primary, uint32_t cp, hb_script_t script,
                                                const std::string& lang, const std::vector<uint32_t>& wanted) {
    if (!config_) return nullptr;
    const std::string noto = notoFamilyFor(script, lang);
    std::string key = primary.family;
    key += '|' + std::to_string(primary.weight) + '|' + std::to_string(primary.slant) + '|' + scriptTag(script) +
           '|' + noto + '|' + lower(lang);
    FallbackSet& set = fallbacks_[key];
    for (const auto& f : set.faces)
        if (f->hasChar(cp)) return f;
    if (set.none.count(cp)) return nullptr;
    if (!anyFontHas(cp)) return nullptr;  // unassigned or uncovered: no query needed

    auto query = [&](bool withWanted) -> std::shared_ptr<Face> {
        FcPattern* req = FcPatternCreate();
        // Faces that cover the characters come first (fontconfig ranks coverage above the
        // family); among those the requested family, then the script's Noto face.
        FcPatternAddString(req, FC_FAMILY, reinterpret_cast<const FcChar8*>(primary.family.c_str()));
        if (!noto.empty()) FcPatternAddString(req, FC_FAMILY, reinterpret_cast<const FcChar8*>(noto.c_str()));
        FcPatternAddString(req, FC_FAMILY, reinterpret_cast<const FcChar8*>("Noto Sans"));
        FcPatternAddInteger(req, FC_WEIGHT, primary.weight);
        FcPatternAddInteger(req, FC_SLANT, primary.slant);
        FcPatternAddBool(req, FC_OUTLINE, FcTrue);
        FcPatternAddBool(req, FC_COLOR, FcFalse);
        if (!lang.empty()) FcPatternAddString(req, FC_LANG, reinterpret_cast<const FcChar8*>(lang.c_str()));
        FcCharSet* cs = FcCharSetCreate();
        FcCharSetAddChar(cs, cp);
        if (withWanted) {
            size_t added = 0;
            for (uint32_t w : wanted) {
                if (added++ >= kMaxWantedChars) break;
                FcCharSetAddChar(cs, w);
            }
        }
        FcPatternAddCharSet(req, FC_CHARSET, cs);
        FcCharSetDestroy(cs);
        FcPattern* match = matchPattern(req);
        FcPatternDestroy(req);
        auto face = faceFromPattern(match);
        if (match) FcPatternDestroy(match);
        return face && face->hasChar(cp) ? face : nullptr;
    };
    std::shared_ptr<Face> face = query(true);
    if (!face && !wanted.empty()) face = query(false);
    if (!face || face == primary.face) {
        if (set.none.size() >= kMaxNoneEntries) set.none.clear();
        set.none.emplace(cp, true);
        return nullptr;
    }
    set.faces.push_back(face);
    return face;
}

}  // namespace detail

const FontMatch& findFont(const std::string& name) { return detail::FontCache::instance().find(name); }

void clearCaches() { detail::FontCache::instance().clear(); }

}  // namespace text
}  // namespace eng
