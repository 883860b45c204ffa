// The fontconfig font source: name lookup with a check that the face found is the requested
// family or a declared metric-compatible alias of it, and fallback faces for a character
// ranked by fontconfig (coverage first, then the requested family, the script's Noto family
// and "Noto Sans"). Built only where fontconfig exists (ENGINE_HAVE_FONTCONFIG).
#include <string>
#include <unordered_map>
#include <vector>

#include <fontconfig/fontconfig.h>

#include "engine/log.h"
#include "text/font_names.h"
#include "text/fonts.h"

namespace eng {
namespace text {
namespace detail {

// Answers through fontconfig which installed face a name gets, which face can stand in for one
// character, and whether some outline font has that character at all. A request becomes a pattern,
// goes through configuration and default substitution and is matched; faceFromPattern describes
// the winner to the caller's loader, which makes the face. FcFontMatch returns its nearest font
// even when nothing really fits, so resolve compares families to set `exact`, and fallback rejects
// a face without the character. The configuration and the character sets gathered from it last as
// long as the source.
static_assert(kWeightThin == FC_WEIGHT_THIN && kWeightExtraLight == FC_WEIGHT_EXTRALIGHT &&
                  kWeightLight == FC_WEIGHT_LIGHT && kWeightBook == FC_WEIGHT_BOOK &&
                  kWeightRegular == FC_WEIGHT_REGULAR && kWeightMedium == FC_WEIGHT_MEDIUM &&
                  kWeightDemiBold == FC_WEIGHT_DEMIBOLD && kWeightBold == FC_WEIGHT_BOLD &&
                  kWeightExtraBold == FC_WEIGHT_EXTRABOLD && kWeightBlack == FC_WEIGHT_BLACK,
              "the engine's weights are fontconfig's");
// Weights and slants go into patterns and come back out as plain integers with no conversion, so a
// differing value would silently select the wrong style.
static_assert(kSlantRoman == FC_SLANT_ROMAN && kSlantItalic == FC_SLANT_ITALIC && kSlantOblique == FC_SLANT_OBLIQUE,
              "the engine's slants are fontconfig's");

namespace {

// Upper limit on the extra characters put into one fallback query; the character actually needed
// is added separately and does not count.
constexpr size_t kMaxWantedChars = 64;

// Copies whole 256-character pages: fontconfig gives a page's first code point and its bitmap, so
// base 0x0400 becomes page 4. Base 0 is a valid page, which is why the loop ends on
// FC_CHARSET_DONE and not on zero. A null set stays null, and Face::load then reads the font's own
// character map.
std::shared_ptr<const CharSet> toCharSet(const FcCharSet* cs) {
    if (!cs) return nullptr;
    auto out = std::make_shared<CharSet>();
    FcChar32 map[FC_CHARSET_MAP_SIZE];
    FcChar32 next = 0;
    for (FcChar32 base = FcCharSetFirstPage(cs, map, &next); base != FC_CHARSET_DONE;
         base = FcCharSetNextPage(cs, map, &next))
        out->addPage(base >> 8, map);
    return out;
}

class FontconfigSource final : public FontSource {
public:
    FontconfigSource() {
        config_ = FcInitLoadConfigAndFonts();
        if (!config_) ENG_LOGE("text: fontconfig could not be initialised; no text can be drawn");
    }
    // Faces already loaded hold shared pointers to their converted character sets, so they outlive
    // the source.
    ~FontconfigSource() override {
        if (coverage_) FcCharSetDestroy(coverage_);
        if (config_) FcConfigDestroy(config_);
    }

    bool ok() override { return config_ != nullptr; }
    FontMatch resolve(const std::string& name, const FaceLoader& load) override;
    std::shared_ptr<const Face> fallback(const FallbackRequest& request, const FaceLoader& load) override;
    bool anyFaceHas(uint32_t cp) override;

private:
    FcPattern* matchPattern(FcPattern* request);  // substitutes and matches; caller frees
    std::shared_ptr<const Face> faceFromPattern(FcPattern* match, const FaceLoader& load);

    // Null when initialisation failed. It is passed explicitly to the substitution, match and list
    // calls, so they do not depend on fontconfig's current configuration.
    FcConfig* config_ = nullptr;
    FcCharSet* coverage_ = nullptr;  // union of all fonts' characters, made on first use
    std::unordered_map<std::string, std::shared_ptr<const CharSet>> coverages_;  // by file + index
};

// Lets the font cache skip a match query for characters that no outline font has. The union is
// built once, so fonts installed later are not seen by this source.
bool FontconfigSource::anyFaceHas(uint32_t cp) {
    if (!config_) return false;
    if (!coverage_) {
        // The union of the character sets of every installed outline font.
        coverage_ = FcCharSetCreate();
        FcPattern* pattern = FcPatternCreate();
        FcPatternAddBool(pattern, FC_OUTLINE, FcTrue);
        FcObjectSet* objects = FcObjectSetBuild(FC_CHARSET, nullptr);
        if (FcFontSet* fonts = FcFontList(config_, pattern, objects)) {
            for (int i = 0; i < fonts->nfont; ++i) {
                // The set belongs to the listed pattern: it is merged into the union here and goes
                // away with the font set, so it must not be destroyed separately.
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

// Both substitutions have to run before FcFontMatch, and they modify the request in place. resolve
// performs the same steps itself because it reads the family bindings between them.
FcPattern* FontconfigSource::matchPattern(FcPattern* request) {
    FcConfigSubstitute(config_, request, FcMatchPattern);
    FcDefaultSubstitute(request);
    FcResult result = FcResultNoMatch;
    return FcFontMatch(config_, request, &result);
}

// Borrows the match: its strings and character set still belong to the pattern, so they are copied
// into the description before the caller frees it. A pattern without a file gives nullptr, while a
// missing family, style, index or slant leaves the FaceInfo default.
std::shared_ptr<const Face> FontconfigSource::faceFromPattern(FcPattern* match, const FaceLoader& load) {
    if (!match) return nullptr;
    FcChar8* file = nullptr;
    if (FcPatternGetString(match, FC_FILE, 0, &file) != FcResultMatch || !file) return nullptr;
    FaceDesc desc;
    FaceInfo& info = desc.info;
    info.file = reinterpret_cast<const char*>(file);
    FcPatternGetInteger(match, FC_INDEX, 0, &info.index);
    FcChar8* s = nullptr;
    if (FcPatternGetString(match, FC_FAMILY, 0, &s) == FcResultMatch && s) info.family = reinterpret_cast<const char*>(s);
    if (FcPatternGetString(match, FC_STYLE, 0, &s) == FcResultMatch && s) info.style = reinterpret_cast<const char*>(s);
    double weight = 0;
    if (FcPatternGetDouble(match, FC_WEIGHT, 0, &weight) == FcResultMatch) {
        info.weight = static_cast<int>(weight);
    } else {
        FcPatternGetInteger(match, FC_WEIGHT, 0, &info.weight);
    }
    FcPatternGetInteger(match, FC_SLANT, 0, &info.slant);
    // Each face's character set is converted once for the process (as fontconfig keeps it).
    std::shared_ptr<const CharSet>& coverage = coverages_[info.file + '#' + std::to_string(info.index)];
    // A null entry means that no character set has been obtained yet, so the lookup is tried again
    // the next time this face is matched.
    if (!coverage) {
        FcCharSet* charset = nullptr;
        FcPatternGetCharSet(match, FC_CHARSET, 0, &charset);
        coverage = toCharSet(charset);
    }
    desc.coverage = coverage;
    return load(desc);
}

// Tries the readings of a name in order and stops at the first exact one. Callers check ok()
// beforehand, as FontCache::find does.
FontMatch FontconfigSource::resolve(const std::string& name, const FaceLoader& load) {
    struct Candidate {
        NameRequest request;
        FcPattern* parsed = nullptr;  // a fontconfig pattern name, used as it stands
    };
    std::vector<Candidate> candidates;
    // A colon marks a pattern name: "Foo:bold" parses to family "Foo" with weight 200, while the
    // slant keeps its default of 0. If parsing fails, the list stays empty and the whole text is
    // read as a plain name below.
    if (name.find(':') != std::string::npos) {
        Candidate c;
        c.parsed = FcNameParse(reinterpret_cast<const FcChar8*>(name.c_str()));
        if (c.parsed) {
            c.request.family.clear();
            FcChar8* fam = nullptr;
            if (FcPatternGetString(c.parsed, FC_FAMILY, 0, &fam) == FcResultMatch && fam)
                c.request.family = reinterpret_cast<const char*>(fam);
            FcPatternGetInteger(c.parsed, FC_WEIGHT, 0, &c.request.weight);
            FcPatternGetInteger(c.parsed, FC_SLANT, 0, &c.request.slant);
            candidates.push_back(c);
        }
    }
    if (candidates.empty())
        for (auto& r : nameCandidates(name)) candidates.push_back({std::move(r), nullptr});

    FontMatch best;
    for (auto& c : candidates) {
        // The loop takes over the parsed pattern and frees it like one it created. A parsed
        // pattern is the sole candidate, so the early break cannot leave another unfreed.
        FcPattern* req = c.parsed ? c.parsed : FcPatternCreate();
        if (!c.parsed) {
            FcPatternAddString(req, FC_FAMILY, reinterpret_cast<const FcChar8*>(c.request.family.c_str()));
            FcPatternAddInteger(req, FC_WEIGHT, c.request.weight);
            FcPatternAddInteger(req, FC_SLANT, c.request.slant);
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
                // Testing for "not weak" also admits the binding that aliases take over from the
                // family they replace. The text is copied because the value points into the
                // request, which is destroyed before the comparison.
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
        // "sans-serif" is generic, so whichever face fontconfig picks counts as exact. For other
        // families a single agreement between the names of the match, which may include localised
        // ones, and the strong list is enough.
        bool exact = c.request.family == "sans-serif";
        FcChar8* fam = nullptr;
        for (int i = 0; !exact && FcPatternGetString(match, FC_FAMILY, i, &fam) == FcResultMatch; ++i)
            for (const auto& s : strong)
                if (sameFamily(reinterpret_cast<const char*>(fam), s)) exact = true;
        FontMatch m;
        m.face = faceFromPattern(match, load);
        FcPatternDestroy(match);
        // A face that cannot be loaded leaves the earlier result in place, and the next candidate
        // is tried.
        if (!m.face) continue;
        m.exact = exact;
        m.family = c.request.family;
        m.weight = c.request.weight;
        m.slant = c.request.slant;
        // An inexact result is overwritten by the next usable one, so without an exact match the
        // last reading wins. For "Foo Bold" that is family "Foo" at weight 200 instead of "Foo
        // Bold" at 80, so the substitute is at least asked to be bold.
        best = std::move(m);
        if (exact) break;
    }
    return best;
}

std::shared_ptr<const Face> FontconfigSource::fallback(const FallbackRequest& r, const FaceLoader& load) {
    if (!config_) return nullptr;
    auto query = [&](bool withWanted) -> std::shared_ptr<const Face> {
        FcPattern* req = FcPatternCreate();
        // Faces that cover the characters come first (fontconfig ranks coverage above the
        // family); among those the requested family, then the script's Noto face.
        FcPatternAddString(req, FC_FAMILY, reinterpret_cast<const FcChar8*>(r.primary.family.c_str()));
        // Families are appended in order of preference, so the script's family has to go in before
        // the general "Noto Sans".
        if (!r.preferred.empty())
            FcPatternAddString(req, FC_FAMILY, reinterpret_cast<const FcChar8*>(r.preferred.c_str()));
        FcPatternAddString(req, FC_FAMILY, reinterpret_cast<const FcChar8*>("Noto Sans"));
        FcPatternAddInteger(req, FC_WEIGHT, r.primary.weight);
        FcPatternAddInteger(req, FC_SLANT, r.primary.slant);
        FcPatternAddBool(req, FC_OUTLINE, FcTrue);
        FcPatternAddBool(req, FC_COLOR, FcFalse);
        // Without a language here, default substitution supplies one from the locale.
        if (!r.lang.empty()) FcPatternAddString(req, FC_LANG, reinterpret_cast<const FcChar8*>(r.lang.c_str()));
        FcCharSet* cs = FcCharSetCreate();
        FcCharSetAddChar(cs, r.cp);
        if (withWanted) {
            size_t added = 0;
            for (uint32_t w : r.wanted) {
                // The counter is compared before it is raised, so exactly 64 wanted characters get
                // in and the 65th ends the loop.
                if (added++ >= kMaxWantedChars) break;
                FcCharSetAddChar(cs, w);
            }
        }
        FcPatternAddCharSet(req, FC_CHARSET, cs);
        FcCharSetDestroy(cs);
        FcPattern* match = matchPattern(req);
        FcPatternDestroy(req);
        auto face = faceFromPattern(match, load);
        if (match) FcPatternDestroy(match);
        // The nearest match may still lack the character, so the loaded face's own coverage
        // decides.
        return face && hasChar(*face, r.cp) ? face : nullptr;
    };
    // The wanted characters can pull the ranking towards a face that covers many of them but not
    // the one needed. The second query asks for that character alone; with an empty wanted list it
    // would only repeat the first.
    std::shared_ptr<const Face> face = query(true);
    if (!face && !r.wanted.empty()) face = query(false);
    return face;
}

}  // namespace

std::unique_ptr<FontSource> makeFontconfigSource() { return std::make_unique<FontconfigSource>(); }

}  // namespace detail
}  // namespace text
}  // namespace eng
