// One-line text layout: UTF-8 decoding, bidi levels (FriBidi), script itemisation, a face
// per character (the primary, else a fallback that covers it), runs of equal level, script
// and face put in visual order, each shaped by HarfBuzz with its direction and script.
#include <algorithm>
#include <cmath>

#include <fribidi.h>

#include "engine/log.h"
#include "engine/text.h"
#include "text/fonts.h"
#include "text/utf8.h"

namespace eng {
namespace text {

namespace {

struct Run {
    size_t start = 0, length = 0;
    FriBidiLevel level = 0;
    hb_script_t script = HB_SCRIPT_COMMON;
    uint16_t face = 0;
};

bool isWeakScript(hb_script_t s) {
    return s == HB_SCRIPT_COMMON || s == HB_SCRIPT_INHERITED || s == HB_SCRIPT_UNKNOWN;
}

bool isCjk(hb_script_t s) {
    return s == HB_SCRIPT_HAN || s == HB_SCRIPT_HIRAGANA || s == HB_SCRIPT_KATAKANA || s == HB_SCRIPT_HANGUL ||
           s == HB_SCRIPT_BOPOMOFO;
}

// Characters that belong with the character before them: marks, joiners, variation
// selectors.
bool attachesToPrevious(hb_unicode_funcs_t* uf, uint32_t cp) {
    if (cp == 0x200C || cp == 0x200D) return true;
    if ((cp >= 0xFE00 && cp <= 0xFE0F) || (cp >= 0xE0100 && cp <= 0xE01EF)) return true;
    const hb_unicode_general_category_t gc = hb_unicode_general_category(uf, cp);
    return gc == HB_UNICODE_GENERAL_CATEGORY_NON_SPACING_MARK || gc == HB_UNICODE_GENERAL_CATEGORY_SPACING_MARK ||
           gc == HB_UNICODE_GENERAL_CATEGORY_ENCLOSING_MARK;
}

// Line breaks, tabs and other controls are laid out as spaces (one line only).
uint32_t cleanCodepoint(uint32_t cp) {
    if (cp < 0x20 || (cp >= 0x7F && cp <= 0x9F) || cp == 0x2028 || cp == 0x2029) return 0x20;
    return cp;
}

hb_buffer_t* sharedBuffer() {
    static hb_buffer_t* buf = hb_buffer_create();
    return buf;
}

// --- the stages, in order ------------------------------------------------------------------------

// 1. Code points of the text (at most kMaxCodepoints), controls laid out as spaces.
detail::Decoded decode(const std::string& utf8) {
    detail::Decoded text = detail::decodeUtf8(utf8, kMaxCodepoints);
    if (text.truncated) ENG_LOGW("text: text longer than %zu characters is cut", kMaxCodepoints);
    for (auto& cp : text.codepoints) cp = cleanCodepoint(cp);
    return text;
}

// 2. Bidi embedding levels; the paragraph direction comes from the first strong
// character and is returned in `rightToLeft`.
std::vector<FriBidiLevel> bidiLevels(const std::vector<uint32_t>& cps, bool& rightToLeft) {
    const size_t n = cps.size();
    const auto len = static_cast<FriBidiStrIndex>(n);
    std::vector<FriBidiCharType> types(n);
    std::vector<FriBidiBracketType> brackets(n);
    std::vector<FriBidiLevel> levels(n, 0);
    fribidi_get_bidi_types(cps.data(), len, types.data());
    fribidi_get_bracket_types(cps.data(), len, types.data(), brackets.data());
    FriBidiParType base = FRIBIDI_PAR_ON;
    if (fribidi_get_par_embedding_levels_ex(types.data(), brackets.data(), len, &base, levels.data()) == 0) {
        std::fill(levels.begin(), levels.end(), 0);
        base = FRIBIDI_PAR_LTR;
    }
    rightToLeft = FRIBIDI_IS_RTL(base);
    // Rule L1: whitespace at the end of the line takes the paragraph level.
    const FriBidiLevel baseLevel = rightToLeft ? 1 : 0;
    for (size_t i = n; i-- > 0;) {
        if (!FRIBIDI_IS_EXPLICIT_OR_BN_OR_WS(types[i]) && !FRIBIDI_IS_ISOLATE(types[i])) break;
        levels[i] = baseLevel;
    }
    return levels;
}

struct Scripts {
    std::vector<hb_script_t> of;  // by character
    std::vector<bool> weak;       // common or inherited: took the script around it
    std::string cjkLanguage;      // the language fallbacks of Han are chosen for
};

// 3. Scripts: common and inherited characters take the script of the text around them.
Scripts itemise(hb_unicode_funcs_t* uf, const std::vector<uint32_t>& cps, const std::string& language) {
    const size_t n = cps.size();
    Scripts out;
    out.of.resize(n);
    out.weak.resize(n);
    hb_script_t last = HB_SCRIPT_INVALID;
    bool kana = false, hangul = false;
    for (size_t i = 0; i < n; ++i) {
        const hb_script_t s = hb_unicode_script(uf, cps[i]);
        out.weak[i] = isWeakScript(s);
        if (!out.weak[i]) last = s;
        out.of[i] = out.weak[i] ? last : s;
        kana = kana || s == HB_SCRIPT_HIRAGANA || s == HB_SCRIPT_KATAKANA;
        hangul = hangul || s == HB_SCRIPT_HANGUL;
    }
    hb_script_t first = HB_SCRIPT_LATIN;
    for (size_t i = 0; i < n; ++i)
        if (!out.weak[i]) {
            first = out.of[i];
            break;
        }
    for (size_t i = 0; i < n && out.of[i] == HB_SCRIPT_INVALID; ++i) out.of[i] = first;
    out.cjkLanguage = !language.empty() ? language : kana ? "ja" : hangul ? "ko" : "";
    return out;
}

// 4. A face per character (an index into `faces`, which grows by the fallbacks used):
// the one before it for marks and neutral characters it has, else the primary face when
// it has the character, else a fallback of the script.
std::vector<uint16_t> chooseFaces(hb_unicode_funcs_t* uf, const std::vector<uint32_t>& cps, const Scripts& scripts,
                                  const FontMatch& font, std::vector<std::shared_ptr<const Face>>& faces) {
    auto& cache = detail::FontCache::instance();
    const size_t n = cps.size();
    const Face& primary = *font.face;
    std::vector<uint16_t> faceOf(n, 0);
    std::vector<uint32_t> wanted;
    auto faceIndex = [&](const std::shared_ptr<const Face>& f) -> uint16_t {
        for (size_t k = 0; k < faces.size(); ++k)
            if (faces[k] == f) return static_cast<uint16_t>(k);
        faces.push_back(f);
        return static_cast<uint16_t>(faces.size() - 1);
    };
    for (size_t i = 0; i < n; ++i) {
        const uint32_t cp = cps[i];
        const bool attached = i > 0 && (scripts.weak[i] || attachesToPrevious(uf, cp));
        if (attached && faces[faceOf[i - 1]]->hasChar(cp)) {
            faceOf[i] = faceOf[i - 1];
            continue;
        }
        if (primary.hasChar(cp)) {
            faceOf[i] = 0;
            continue;
        }
        // Ask for a face that also covers the rest of this script's run.
        const hb_script_t script = scripts.of[i];
        wanted.clear();
        for (size_t j = i + 1; j < n && scripts.of[j] == script && wanted.size() < 64; ++j)
            if (!primary.hasChar(cps[j])) wanted.push_back(cps[j]);
        const std::string& lang = isCjk(script) ? scripts.cjkLanguage : std::string();
        if (auto f = cache.fallback(font, cp, script, lang, wanted)) {
            faceOf[i] = faceIndex(f);
        } else {
            faceOf[i] = attached ? faceOf[i - 1] : 0;  // stays .notdef
        }
    }
    return faceOf;
}

// 5. Runs of equal level, script and face, in logical order, then visual (rule L2).
std::vector<Run> visualRuns(const std::vector<FriBidiLevel>& levels, const Scripts& scripts,
                            const std::vector<uint16_t>& faceOf) {
    std::vector<Run> runs;
    for (size_t i = 0; i < levels.size(); ++i) {
        if (runs.empty() || levels[i] != runs.back().level || scripts.of[i] != runs.back().script ||
            faceOf[i] != runs.back().face) {
            Run r;
            r.start = i;
            r.level = levels[i];
            r.script = scripts.of[i];
            r.face = faceOf[i];
            runs.push_back(r);
        }
        ++runs.back().length;
    }
    FriBidiLevel maxLevel = 0, minOdd = 127;
    for (const auto& r : runs) {
        maxLevel = std::max(maxLevel, r.level);
        if (r.level & 1) minOdd = std::min(minOdd, r.level);
    }
    for (FriBidiLevel lvl = maxLevel; lvl >= minOdd && lvl > 0; --lvl) {
        for (size_t i = 0; i < runs.size();) {
            if (runs[i].level < lvl) {
                ++i;
                continue;
            }
            size_t j = i;
            while (j < runs.size() && runs[j].level >= lvl) ++j;
            std::reverse(runs.begin() + static_cast<ptrdiff_t>(i), runs.begin() + static_cast<ptrdiff_t>(j));
            i = j;
        }
    }
    return runs;
}

// 6. Shapes every run with the whole text as context (joining across run boundaries),
// appending the glyphs to `out` and widening its ascent and descent to the glyphs' ink.
void shape(const std::vector<Run>& runs, const detail::Decoded& text, const TextStyle& style, TextLayout& out) {
    const std::vector<uint32_t>& cps = text.codepoints;
    const size_t n = cps.size();
    hb_buffer_t* buf = sharedBuffer();
    const hb_language_t language =
        style.language.empty() ? HB_LANGUAGE_INVALID : hb_language_from_string(style.language.c_str(), -1);
    float pen = 0;
    for (const auto& r : runs) {
        const Face& face = *out.faces[r.face];
        hb_font_t* hbFont = face.hbFont(style.size);
        hb_buffer_clear_contents(buf);
        hb_buffer_add_utf32(buf, cps.data(), static_cast<int>(n), static_cast<unsigned>(r.start),
                            static_cast<int>(r.length));
        hb_buffer_set_direction(buf, (r.level & 1) ? HB_DIRECTION_RTL : HB_DIRECTION_LTR);
        hb_buffer_set_script(buf, r.script);
        hb_buffer_set_language(buf, language);
        int flags = HB_BUFFER_FLAG_DEFAULT;
        if (r.start == 0) flags |= HB_BUFFER_FLAG_BOT;
        if (r.start + r.length == n) flags |= HB_BUFFER_FLAG_EOT;
        hb_buffer_set_flags(buf, static_cast<hb_buffer_flags_t>(flags));
        hb_shape(hbFont, buf, nullptr, 0);
        unsigned count = 0;
        const hb_glyph_info_t* info = hb_buffer_get_glyph_infos(buf, &count);
        const hb_glyph_position_t* pos = hb_buffer_get_glyph_positions(buf, &count);
        for (unsigned k = 0; k < count; ++k) {
            Glyph g;
            g.id = info[k].codepoint;
            g.face = r.face;
            g.x = pen + static_cast<float>(pos[k].x_offset) / 64.f;
            g.y = static_cast<float>(pos[k].y_offset) / 64.f;
            g.advance = static_cast<float>(pos[k].x_advance) / 64.f;
            g.cluster = info[k].cluster < n ? text.offsets[info[k].cluster] : 0;
            pen += g.advance;
            if (g.id == 0) ++out.missing;
            hb_glyph_extents_t ext;
            if (hb_font_get_glyph_extents(hbFont, g.id, &ext) && ext.height != 0) {
                const float top = g.y + static_cast<float>(ext.y_bearing) / 64.f;
                const float bottom = g.y + static_cast<float>(ext.y_bearing + ext.height) / 64.f;
                out.ascent = std::max(out.ascent, top);
                out.descent = std::max(out.descent, -bottom);
            }
            out.glyphs.push_back(g);
        }
    }
    out.width = std::max(0.f, pen);
}

}  // namespace

TextLayout layout(const std::string& utf8, const TextStyle& style) {
    TextLayout out;
    out.size = style.size;
    if (!(style.size > 0 && style.size <= kMaxSize)) return out;
    const FontMatch& font = detail::FontCache::instance().find(style.font);
    if (!font.face) return out;
    out.faces.push_back(font.face);
    out.ascent = font.face->ascender(style.size);
    out.descent = font.face->descender(style.size);

    const detail::Decoded text = decode(utf8);
    const std::vector<uint32_t>& cps = text.codepoints;
    if (!cps.empty()) {
        hb_unicode_funcs_t* uf = hb_unicode_funcs_get_default();
        const std::vector<FriBidiLevel> levels = bidiLevels(cps, out.rightToLeft);
        const Scripts scripts = itemise(uf, cps, style.language);
        const std::vector<uint16_t> faceOf = chooseFaces(uf, cps, scripts, font, out.faces);
        shape(visualRuns(levels, scripts, faceOf), text, style, out);
    }
    out.height = out.ascent + out.descent;
    return out;
}

Size measure(const std::string& utf8, const TextStyle& style) { return layout(utf8, style).contentSize(); }

}  // namespace text
}  // namespace eng
