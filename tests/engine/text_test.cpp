// Text layout and rendering: font lookup, fallback faces for the 55 language names,
// bidi order and Arabic joining, metrics against FreeType, bitmaps, hostile input.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <limits>
#include <set>
#include <sstream>

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_ADVANCES_H
#include <gtest/gtest.h>

#include "engine/log.h"
#include "engine/text.h"

using namespace eng::text;

namespace {

// One row of the fixture. Tests below use an id directly as an index into the loaded vector, which
// works only while ids run from 0 in file order.
struct LanguageName {
    int id;
    std::string code, name;
};

// Parses lines of id, code and name separated by tabs. The name is read to the end of the line, so
// it may hold spaces. A file that can't be opened gives an empty vector, which the size check in
// FixtureHasOneNamePerLanguageId reports.
std::vector<LanguageName> loadLanguageNames() {
    std::ifstream in(std::string(SALON_FIXTURES_DIR) + "/language_names.txt");
    std::vector<LanguageName> out;
    for (std::string line; std::getline(in, line);) {
        // Skipped before parsing, because std::stoi throws on text that doesn't start with a
        // number.
        if (line.empty() || line[0] == '#') continue;
        std::istringstream ls(line);
        LanguageName n;
        std::string id;
        std::getline(ls, id, '\t');
        std::getline(ls, n.code, '\t');
        std::getline(ls, n.name);
        n.id = std::stoi(id);
        out.push_back(n);
    }
    return out;
}

// Fields of TextStyle not set here keep their defaults. An empty language leaves the choice of a
// Han face to the text itself, as the regional face test shows.
TextStyle style(const std::string& font, float size, const std::string& lang = "") {
    TextStyle s;
    s.font = font;
    s.size = size;
    s.language = lang;
    return s;
}

// FreeType's view of a font file, opened independently of the engine's cache.
class FtFace {
public:
    explicit FtFace(const FaceInfo& info) {
        FT_Init_FreeType(&lib_);
        // FreeType gives no usable handle on failure, so the pointer is reset to null. get() then
        // returns null, and advance() and kerning() must not be called.
        if (FT_New_Face(lib_, info.file.c_str(), info.index, &face_) != 0) face_ = nullptr;
    }
    ~FtFace() {
        // The face goes before its library, since FT_Done_FreeType also destroys the faces that
        // still belong to it.
        if (face_) FT_Done_Face(face_);
        FT_Done_FreeType(lib_);
    }
    FT_Face get() const { return face_; }
    // Unscaled advance of the glyph for `cp`, in font units.
    long advance(uint32_t cp) const {
        FT_Fixed adv = 0;
        // FT_LOAD_NO_SCALE lets this work without a size ever being set on the face. A character
        // the face lacks maps to glyph 0, so its result is the advance of the missing-glyph shape,
        // not an error.
        FT_Get_Advance(face_, FT_Get_Char_Index(face_, cp), FT_LOAD_NO_SCALE, &adv);
        return static_cast<long>(adv);
    }
    // Unscaled kerning between the glyphs of two characters, in font units.
    long kerning(uint32_t left, uint32_t right) const {
        FT_Vector k{};
        // Unscaled mode is needed because no size is set on this face. A pair without kerning
        // leaves x at 0; pairs that move closer give a negative value.
        FT_Get_Kerning(face_, FT_Get_Char_Index(face_, left), FT_Get_Char_Index(face_, right), FT_KERNING_UNSCALED, &k);
        return static_cast<long>(k.x);
    }

private:
    FT_Library lib_ = nullptr;
    FT_Face face_ = nullptr;
};

// Inclusive bounds of the inked pixels and the sum of their coverage. The start values describe an
// empty box: any pixel lowers the minimums and raises the maximums, and a blank bitmap keeps -1 as
// its maximums and a total of 0.
struct Ink {
    int minX = std::numeric_limits<int>::max(), maxX = -1, minY = std::numeric_limits<int>::max(), maxY = -1;
    long total = 0;
};
// Any coverage above zero counts, so faint antialiased edge pixels widen the box too. Since the
// maximums are inclusive, the bottom edge of the ink is maxY + 1.
Ink inkOf(const TextBitmap& bm) {
    Ink ink;
    for (int y = 0; y < bm.height; ++y)
        for (int x = 0; x < bm.width; ++x)
            if (bm.at(x, y) > 0) {
                ink.minX = std::min(ink.minX, x);
                ink.maxX = std::max(ink.maxX, x);
                ink.minY = std::min(ink.minY, y);
                ink.maxY = std::max(ink.maxY, y);
                ink.total += bm.at(x, y);
            }
    return ink;
}

// Gives the first match in visual order when several glyphs share a cluster. The reference points
// into the layout, which must outlive it.
const Glyph& glyphOfCluster(const TextLayout& l, uint32_t cluster) {
    for (const auto& g : l.glyphs)
        if (g.cluster == cluster) return g;
    // A static empty glyph keeps the returned reference valid after a miss. ADD_FAILURE marks the
    // test as failed but lets it run on.
    static const Glyph none;
    ADD_FAILURE() << "no glyph for cluster " << cluster;
    return none;
}

}  // namespace

// --- font lookup -------------------------------------------------------------------------

TEST(TextFonts, ArialNamesResolveToTheMetricCompatibleLiberationFaces) {
    struct Case {
        const char* name;
        const char* family;
        const char* style;
    };
    const Case cases[] = {
        {"Arial", "Liberation Sans", "Regular"},
        {"Arial Bold", "Liberation Sans", "Bold"},
        {"Arial:bold", "Liberation Sans", "Bold"},
        {"arial bold", "Liberation Sans", "Bold"},
    };
    for (const auto& c : cases) {
        const FontMatch& m = findFont(c.name);
        ASSERT_TRUE(m.face) << c.name;
        EXPECT_TRUE(m.exact) << c.name << " resolved by a fallback, not an alias";
        EXPECT_EQ(faceInfo(*m.face).family, c.family) << c.name;
        EXPECT_EQ(faceInfo(*m.face).style, c.style) << c.name;
    }
    EXPECT_EQ(findFont("Arial Bold").face, findFont("Arial:bold").face) << "one face object per file";
}

TEST(TextFonts, ArialRegularHasArialsAdvanceWidths) {
    // Arial's own advance widths (units of a 2048 em): a metric-compatible face has them.
    const FontMatch& m = findFont("Arial");
    ASSERT_TRUE(m.face);
    FtFace ft(faceInfo(*m.face));
    ASSERT_NE(ft.get(), nullptr);
    // The table below is in units of a 2048 em and is compared without scaling, so the face must
    // use the same em.
    EXPECT_EQ(ft.get()->units_per_EM, 2048);
    const std::pair<uint32_t, long> widths[] = {{' ', 569}, {'A', 1366}, {'H', 1479}, {'W', 1933},
                                                {'a', 1139}, {'i', 455},  {'m', 1706}, {'0', 1139}};
    for (const auto& [cp, units] : widths) EXPECT_EQ(ft.advance(cp), units) << "U+" << std::hex << cp;
}

TEST(TextFonts, UnknownFontFallsBackWithOneWarning) {
    // The capture has to be in place before the first lookup of this name, because a repeated
    // lookup logs nothing. The name is used in no other test here, so none of them can use up the
    // warning first.
    eng::LogCapture log;
    const FontMatch& m = findFont("No Such Family Bold");
    ASSERT_TRUE(m.face);
    EXPECT_FALSE(m.exact);
    EXPECT_EQ(m.weight, 200) << "the style words still select the weight";
    EXPECT_EQ(log.count("No Such Family Bold"), 1u);
    findFont("No Such Family Bold");
    EXPECT_EQ(log.count("No Such Family Bold"), 1u) << "resolved once, cached";
    // Laying out with it still works.
    EXPECT_EQ(layout("abc", style("No Such Family Bold", 20)).missing, 0);
}

// --- the 55 language names -----------------------------------------------------------------

TEST(TextLanguageNames, FixtureHasOneNamePerLanguageId) {
    const auto names = loadLanguageNames();
    ASSERT_EQ(names.size(), 55u);
    for (size_t i = 0; i < names.size(); ++i) {
        // Ids 0 to 54 must equal the positions, since later tests write names[c.id] without
        // searching.
        EXPECT_EQ(names[i].id, static_cast<int>(i));
        EXPECT_FALSE(names[i].name.empty());
    }
}

TEST(TextLanguageNames, EveryNameLaysOutAndRendersWithoutMissingGlyphs) {
    // Both weights are run because the fallback faces differ by weight as well, and a bold one
    // could lack a glyph that the regular one has.
    for (const char* font : {"Arial", "Arial Bold"}) {
        for (const auto& n : loadLanguageNames()) {
            SCOPED_TRACE(std::string(font) + " " + n.code + " " + n.name);
            const TextLayout l = layout(n.name, style(font, 30));
            EXPECT_EQ(l.missing, 0);
            ASSERT_FALSE(l.glyphs.empty());
            for (const auto& g : l.glyphs) {
                // Glyph 0 is the font's missing-glyph shape. Checking it apart from the missing
                // count catches a layout that draws that shape without counting it.
                EXPECT_NE(g.id, 0u);
                ASSERT_LT(g.face, l.faces.size());
            }
            EXPECT_GT(l.width, 0.f);
            EXPECT_GE(l.height, 30 * 1.1f) << "at least the primary face's line height";
            const TextBitmap bm = render(l);
            // The bitmap is the layout box rounded up to whole pixels: a width of 100.2 needs 101
            // columns.
            EXPECT_EQ(bm.width, static_cast<int>(std::ceil(l.width)));
            EXPECT_EQ(bm.height, static_cast<int>(std::ceil(l.height)));
            const Ink ink = inkOf(bm);
            // Valid glyph ids alone don't prove that anything was drawn, so at least one pixel
            // must have coverage.
            EXPECT_GT(ink.total, 0) << "no ink";
        }
    }
}

TEST(TextLanguageNames, ScriptsTheArialFacesLackComeFromTheScriptsNotoFace) {
    struct Case {
        int id;
        const char* family;
    };
    const Case cases[] = {
        {2, "Noto Sans Arabic"},    {5, "Noto Sans Bengali"},  {17, "Noto Sans Arabic"},
        {20, "Noto Sans Hebrew"},   {21, "Noto Sans Devanagari"}, {26, "Noto Sans CJK SC"},
        {27, "Noto Sans Georgian"}, {28, "Noto Sans Kannada"}, {29, "Noto Sans CJK KR"},
        {33, "Noto Sans Devanagari"}, {36, "Noto Sans Gurmukhi"}, {47, "Noto Sans Tamil"},
        {48, "Noto Sans Telugu"},   {49, "Noto Sans Thai"},    {52, "Noto Sans Arabic"},
        {54, "Noto Sans CJK SC"},
    };
    const auto names = loadLanguageNames();
    for (const char* font : {"Arial", "Arial Bold"}) {
        const bool bold = std::string(font) == "Arial Bold";
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(font) + " " + names[c.id].name);
            const TextLayout l = layout(names[c.id].name, style(font, 30));
            // Fatal because faces[1] is read next. The primary face keeps slot 0 even when no
            // glyph uses it, as here, where each glyph must refer to slot 1.
            ASSERT_EQ(l.faces.size(), 2u) << "the primary and one fallback";
            EXPECT_EQ(faceInfo(*l.faces[1]).family, c.family);
            // The fallback has to follow the requested weight, or a bold label would switch to
            // regular strokes for these scripts.
            EXPECT_EQ(faceInfo(*l.faces[1]).style, bold ? "Bold" : "Regular");
            for (const auto& g : l.glyphs) EXPECT_EQ(g.face, 1) << "the whole word in one face";
        }
    }
    // Latin, Greek and Cyrillic names stay in the primary face.
    for (int id : {3, 8, 11, 13, 41, 43, 50}) {
        // A single face means that no accented, Greek or Cyrillic letter in these names caused a
        // fallback to be added.
        const TextLayout l = layout(names[id].name, style("Arial", 30));
        EXPECT_EQ(l.faces.size(), 1u) << names[id].name;
    }
}

TEST(TextLanguageNames, HanTextTakesTheRegionalFaceOfItsLanguage) {
    struct Case {
        const char* text;
        const char* lang;
        const char* family;
    };
    // Han characters are shared between languages, so the same text takes the JP face with "ja"
    // and the SC face with no language. Without a language, kana selects JP and Hangul KR. In the
    // mixed kana and Han case the Han characters must follow the kana, since a separate face for
    // them would make three.
    const Case cases[] = {
        {"日本語", "ja", "Noto Sans CJK JP"},
        {"日本語", "", "Noto Sans CJK SC"},
        {"ひらがな日本", "", "Noto Sans CJK JP"},
        {"中文", "zh-TW", "Noto Sans CJK TC"},
        {"한국어", "", "Noto Sans CJK KR"},
    };
    for (const auto& c : cases) {
        const TextLayout l = layout(c.text, style("Arial", 30, c.lang));
        ASSERT_EQ(l.faces.size(), 2u) << c.text;
        EXPECT_EQ(faceInfo(*l.faces[1]).family, c.family) << c.text << " lang " << c.lang;
        EXPECT_EQ(l.missing, 0);
    }
}

// --- bidi and shaping ----------------------------------------------------------------------

TEST(TextBidi, ArabicIsJoinedAndRightToLeft) {
    const std::string word = "العربية";
    const TextLayout l = layout(word, style("Arial", 40));
    ASSERT_EQ(l.missing, 0);
    EXPECT_TRUE(l.rightToLeft);
    // Seven letters of two bytes each and no ligature, so the clusters from left to right are 12,
    // 10, 8, 6, 4, 2, 0.
    ASSERT_EQ(l.glyphs.size(), 7u);
    // Visual order is the reverse of logical order: clusters fall from left to right and the
    // first character's glyph is the rightmost.
    for (size_t i = 1; i < l.glyphs.size(); ++i) {
        EXPECT_LT(l.glyphs[i].cluster, l.glyphs[i - 1].cluster);
        EXPECT_GT(l.glyphs[i].x, l.glyphs[i - 1].x);
    }
    EXPECT_EQ(l.glyphs.back().cluster, 0u);
    // Joined: most letters take a contextual form, not the glyph they have alone.
    int differ = 0;
    for (const auto& g : l.glyphs) {
        const std::string letter = word.substr(g.cluster, 2);  // every letter is 2 bytes
        // Laying out a letter by itself gives its isolated form in the same face and size, so a
        // different glyph id in the word shows that joining took place.
        const TextLayout alone = layout(letter, style("Arial", 40));
        ASSERT_EQ(alone.glyphs.size(), 1u);
        if (alone.glyphs[0].id != g.id) ++differ;
    }
    // The opening alef has no letter before it and never joins forward, so it keeps its isolated
    // form. The other six letters join on at least one side, and a threshold of five leaves one to
    // spare for a face that reuses a glyph.
    EXPECT_GE(differ, 5) << "letters kept their isolated forms: not shaped";
}

TEST(TextBidi, ParagraphDirectionComesFromTheFirstStrongCharacter) {
    struct Case {
        const char* text;
        bool rtl;
        uint32_t leftmostCluster;   // byte offset of the character drawn leftmost
        uint32_t rightmostCluster;  // and rightmost
    };
    // Each Hebrew letter takes two bytes. In the first line they start at 4 and 6, the space is at
    // 8, and "def" fills 9 to 11, so the rightmost cluster is 11. In the third, the order from
    // left to right is 6, 4, the space at 3, then the digits 0, 1, 2, which puts cluster 2 at the
    // right end.
    const Case cases[] = {
        // "abc " + Hebrew + " def": a left-to-right line.
        {"abc \xD7\xA2\xD7\x91 def", false, 0, 11},
        // Hebrew + " abc": the Latin word sits left of the Hebrew in a right-to-left line.
        {"\xD7\xA2\xD7\x91 abc", true, 5, 0},
        // Digits are weak: the first strong character is the Hebrew one, so the line is
        // right to left and the number stands right of the Hebrew.
        {"123 \xD7\xA2\xD7\x91", true, 6, 2},
    };
    for (const auto& c : cases) {
        const TextLayout l = layout(c.text, style("Arial", 30));
        ASSERT_EQ(l.missing, 0) << c.text;
        EXPECT_EQ(l.rightToLeft, c.rtl) << c.text;
        // Glyphs are stored in visual order, so the first and last entries are the ends of the
        // drawn line whatever its direction.
        EXPECT_EQ(l.glyphs.front().cluster, c.leftmostCluster) << c.text;
        EXPECT_EQ(l.glyphs.back().cluster, c.rightmostCluster) << c.text;
    }
    // Inside the left-to-right line the Hebrew letters are reversed: the first (offset 4)
    // is right of the second (offset 6).
    const TextLayout mixed = layout(cases[0].text, style("Arial", 30));
    EXPECT_GT(glyphOfCluster(mixed, 4).x, glyphOfCluster(mixed, 6).x);
    // The number keeps its own left-to-right order.
    const TextLayout digits = layout(cases[2].text, style("Arial", 30));
    EXPECT_LT(glyphOfCluster(digits, 0).x, glyphOfCluster(digits, 2).x);
}

TEST(TextBidi, BracketsAreMirroredInRightToLeftRuns) {
    // "(" in a right-to-left run is drawn with the face's ")" glyph, and the other way round.
    const TextLayout rtl = layout("\xD7\xA2(\xD7\x91)", style("Arial", 30));
    ASSERT_TRUE(rtl.rightToLeft);
    const Glyph& open = glyphOfCluster(rtl, 2);
    const Glyph& close = glyphOfCluster(rtl, 5);
    // Glyph ids have meaning only within one face, so each bracket is looked up in the face its
    // own glyph came from. The two need not share one.
    FtFace ft(faceInfo(*rtl.faces[open.face]));
    EXPECT_EQ(open.id, FT_Get_Char_Index(ft.get(), ')'));
    FtFace ft2(faceInfo(*rtl.faces[close.face]));
    EXPECT_EQ(close.id, FT_Get_Char_Index(ft2.get(), '('));
    // Not mirrored in a left-to-right run.
    const TextLayout ltr = layout("a(b)", style("Arial", 30));
    const Glyph& ltrOpen = glyphOfCluster(ltr, 1);
    FtFace ft3(faceInfo(*ltr.faces[ltrOpen.face]));
    EXPECT_EQ(ltrOpen.id, FT_Get_Char_Index(ft3.get(), '('));
}

// --- metrics -------------------------------------------------------------------------------

TEST(TextMetrics, LatinWidthIsTheSumOfTheFacesAdvancesAndScalesWithSize) {
    const FontMatch& m = findFont("Arial");
    FtFace ft(faceInfo(*m.face));
    ASSERT_NE(ft.get(), nullptr);
    // Without kerning data the expected widths of "Tovi" and "AVA" would be plain sums of
    // advances, and the test would no longer cover kerning.
    ASSERT_TRUE(FT_HAS_KERNING(ft.get()));
    const double upem = ft.get()->units_per_EM;
    // "Tovi" and "AVA" have kerning pairs: their width includes the face's kerning.
    for (const char* text : {"Deutsch", "Suomi", "English", "Tovi", "AVA"}) {
        long units = 0;
        // Each byte is taken as one character, so the sample words must be ASCII. At the last
        // letter p[1] is the terminator, which ends the pairs: "AVA" adds three advances and two
        // kernings.
        for (const char* p = text; *p; ++p) {
            units += ft.advance(static_cast<unsigned char>(*p));
            if (p[1]) units += ft.kerning(static_cast<unsigned char>(p[0]), static_cast<unsigned char>(p[1]));
        }
        const TextLayout at70 = layout(text, style("Arial", 70));
        const TextLayout at35 = layout(text, style("Arial", 35));
        const double n = std::strlen(text);
        // HarfBuzz rounds each advance to 1/64 point.
        EXPECT_NEAR(at70.width, units * 70 / upem, n / 64) << text;
        // The tolerance grows with the length, as each letter brings its own rounding: seven
        // letters allow 7/64, about 0.11.
        EXPECT_NEAR(at35.width, units * 35 / upem, n / 64) << text;
        // Doubling the half-size width doubles its rounding error as well, hence the wider
        // tolerance of n / 32.
        EXPECT_NEAR(at35.width * 2, at70.width, n / 32) << text;
        // Line height from the primary face's ascender and descender.
        const double asc = ft.get()->ascender * 70 / upem, desc = -ft.get()->descender * 70 / upem;
        EXPECT_NEAR(at70.ascent, asc, 0.02) << text;
        EXPECT_NEAR(at70.descent, desc, 0.02) << text;
        EXPECT_NEAR(at70.height, asc + desc, 0.04) << text;
        // Compared exactly: measuring and laying out the same text must give the same box, or a
        // label sized by one would not match the other.
        EXPECT_EQ(measure(text, style("Arial", 70)), at70.contentSize());
    }
}

TEST(TextMetrics, ShrinkToFitArithmeticOnAWideTitle) {
    // A title wider than 650 at size 70 gets the integer size 70 * 650 / w, which fits.
    const std::string title = "Frond Nook Frond Nook Frond";
    const float w = measure(title, style("Arial", 70)).width;
    // Makes sure the title really needs shrinking; otherwise the computed size would be 70 or more
    // and the check below would prove nothing.
    ASSERT_GT(w, 650.f);
    // Width grows nearly in proportion to size, and rounding down leaves room for the small
    // deviations. A width of 900 would give 70 * 650 / 900 = 50.6, so size 50 and a width of about
    // 643.
    const float smaller = std::floor(70 * 650 / w);
    EXPECT_LE(measure(title, style("Arial", smaller)).width, 650.f);
    EXPECT_LT(measure("Tovi", style("Arial", 70)).width, 650.f);
}

TEST(TextMetrics, TallScriptsGrowTheBoxInsteadOfBeingClipped) {
    // Kannada conjuncts reach below the primary face's descender; the box grows to hold them.
    const TextLayout latin = layout("English", style("Arial", 30));
    const TextLayout kannada = layout("ಕನ್ನಡ", style("Arial", 30));
    // Only the descent may grow. With the ascent unchanged, the baseline stays at the same
    // distance from the top as in a Latin label.
    EXPECT_FLOAT_EQ(kannada.ascent, latin.ascent);
    EXPECT_GT(kannada.descent, latin.descent);
    const TextBitmap bm = render(kannada);
    EXPECT_EQ(bm.height, static_cast<int>(std::ceil(kannada.height)));
    // Rows count from 0, so a Latin height of 34.5 would give rows 0 to 34, and ink in row 35 or
    // lower lies outside that box.
    EXPECT_GE(inkOf(bm).maxY, static_cast<int>(std::ceil(latin.height)))
        << "the ink reaches below the Latin line box, where it would have been clipped";
}

// --- rendering -----------------------------------------------------------------------------

TEST(TextRender, GlyphInkSitsOnTheBaselineAtCapHeight) {
    // H has a flat foot and no part below the baseline, so the edges of its ink can be compared
    // directly with the font's metrics.
    const TextLayout l = layout("H", style("Arial", 70));
    const TextBitmap bm = render(l);
    ASSERT_FALSE(bm.empty());
    EXPECT_FLOAT_EQ(bm.baseline, l.ascent);
    const Ink ink = inkOf(bm);
    const FontMatch& m = findFont("Arial");
    FtFace ft(faceInfo(*m.face));
    // Unscaled loading leaves the glyph metrics in font units; the next lines scale them to size
    // 70 by hand.
    FT_Load_Char(ft.get(), 'H', FT_LOAD_NO_SCALE);
    const double capHeight = ft.get()->glyph->metrics.height * 70.0 / ft.get()->units_per_EM;
    const double lsb = ft.get()->glyph->metrics.horiBearingX * 70.0 / ft.get()->units_per_EM;
    // maxY is the last inked row, so its lower edge is one further down. The tolerance of one
    // pixel covers rounding to the pixel grid.
    EXPECT_NEAR(ink.maxY + 1, l.ascent, 1.0) << "bottom of the H on the baseline";
    EXPECT_NEAR(ink.maxY + 1 - ink.minY, capHeight, 1.5);
    EXPECT_NEAR(ink.minX, lsb, 1.0);
    // The stems are solid.
    EXPECT_EQ(bm.at(ink.minX + 2, (ink.minY + ink.maxY) / 4), 255);
}

TEST(TextRender, RightToLeftInkStartsAtTheRight) {
    // The first logical letter of a Hebrew word is drawn at the right end of the bitmap.
    const TextLayout word = layout("\xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D", style("Arial", 40));
    const Glyph& first = glyphOfCluster(word, 0);
    // The advance of the first logical letter has to end at the right edge of the line, with half
    // a pixel allowed for rounding.
    EXPECT_GT(first.x + first.advance, word.width - 0.5f);
    const TextBitmap bm = render(word);
    const Ink ink = inkOf(bm);
    // The advance includes blank space beside the letter, so the ink may stop a few pixels short
    // of the edge.
    EXPECT_GT(ink.maxX, bm.width - 6);
}

TEST(TextRender, LayoutsKeepTheirFacesAcrossClearCaches) {
    const TextLayout l = layout("ქართული", style("Arial", 30));
    const Ink before = inkOf(render(l));
    // The layout is used again after this, so its entries in faces must stay usable without the
    // caches.
    clearCaches();
    const Ink after = inkOf(render(l));
    EXPECT_EQ(before.total, after.total);
    // A new layout after the clearing has to find the fallback face again and arrive at exactly
    // the same width.
    EXPECT_EQ(layout("ქართული", style("Arial", 30)).width, l.width);
}

TEST(TextRender, OversizedBitmapIsRefusedWithALogLine) {
    eng::LogCapture log;
    // Each W is 1933 / 2048 of the size, about 94.4 at size 100, so 400 of them are roughly 37,750
    // wide. The layout itself succeeds; only render() refuses.
    const TextLayout l = layout(std::string(400, 'W'), style("Arial", 100));
    ASSERT_GT(l.width, kMaxBitmapSide);
    EXPECT_TRUE(render(l).empty());
    EXPECT_EQ(log.count("larger than"), 1u);
}

// --- hostile and edge input ----------------------------------------------------------------

TEST(TextInput, InvalidUtf8BecomesReplacementCharacters) {
    struct Case {
        const char* what;
        std::string bytes;
        std::vector<uint32_t> clusters;  // one glyph per character, at these byte offsets
    };
    // Some literals are split because a hex escape takes in every hex digit that follows, so
    // "\xFFb" would be a single escape. A cut-off sequence that began validly becomes one
    // replacement: E2 82 before "a" gives offsets 0 and 2. Bytes that can't form a valid sequence
    // are replaced one by one, so the surrogate's three bytes give 0, 1, 2. The NUL case passes
    // its length, as the string would otherwise end after "a".
    const Case cases[] = {
        {"stray byte", "a\xFF" "b", {0, 1, 2}},
        {"lone continuation", "\x80" "a", {0, 1}},
        {"truncated at end", "a\xE2\x82", {0, 1}},
        {"truncated before ASCII", "\xE2\x82" "a", {0, 2}},
        {"overlong", "\xC0\xAF", {0, 1}},
        {"surrogate", "\xED\xA0\x80", {0, 1, 2}},
        {"above U+10FFFF", "\xF4\x90\x80\x80", {0, 1, 2, 3}},
        {"valid 4-byte", "\xF0\x9F\x98\x80" "a", {0, 4}},
        {"NUL", std::string("a\0b", 3), {0, 1, 2}},
    };
    for (const auto& c : cases) {
        const TextLayout l = layout(c.bytes, style("Arial", 20));
        std::vector<uint32_t> clusters;
        for (const auto& g : l.glyphs) clusters.push_back(g.cluster);
        std::sort(clusters.begin(), clusters.end());
        // Glyphs come in visual order and one character may yield several, so the clusters are
        // sorted and duplicates dropped before comparing.
        clusters.erase(std::unique(clusters.begin(), clusters.end()), clusters.end());
        EXPECT_EQ(clusters, c.clusters) << c.what;
        // The result is not checked; rendering only has to get through each of these inputs.
        render(l);
    }
    // U+FFFD itself is drawn from some face.
    EXPECT_EQ(layout("\xFF", style("Arial", 20)).missing, 0);
}

TEST(TextInput, LineBreaksAndControlsAreSpaces) {
    const float spaced = measure("a b c", style("Arial", 30)).width;
    EXPECT_FLOAT_EQ(measure("a\nb\tc", style("Arial", 30)).width, spaced);
    // Every control character becomes its own space, so a carriage return and line feed count as
    // two, not as one line break.
    EXPECT_FLOAT_EQ(measure("a\r\nb", style("Arial", 30)).width, measure("a  b", style("Arial", 30)).width);
}

TEST(TextInput, BadSizesAndEmptyTextGiveEmptyResults) {
    // NaN needs its own case because it compares false with everything, so a plain test for size
    // <= 0 would let it through. The last value lies above the allowed maximum.
    for (float size : {0.f, -5.f, std::nanf(""), std::numeric_limits<float>::infinity(), kMaxSize * 2}) {
        const TextLayout l = layout("abc", style("Arial", size));
        EXPECT_TRUE(l.empty()) << size;
        EXPECT_EQ(l.width, 0.f);
        EXPECT_TRUE(render(l).empty());
    }
    const TextLayout empty = layout("", style("Arial", 30));
    EXPECT_TRUE(empty.empty());
    EXPECT_EQ(empty.width, 0.f);
    // Unlike a bad size, empty text at a valid size still has a line box, so a label doesn't
    // collapse when its text is cleared.
    EXPECT_GT(empty.height, 30.f) << "an empty label keeps the line height";
    EXPECT_TRUE(render(empty).empty());
}

TEST(TextInput, CharactersNoFontHasCountAsMissing) {
    // U+0378 is unassigned and U+10FFFD private use: no installed face draws them.
    const TextLayout l = layout("a\xCD\xB8" "b\xF4\x8F\xBF\xBD", style("Arial", 20));
    EXPECT_EQ(l.missing, 2);
    // Missing characters still get a glyph each: four characters give four glyphs, two of them
    // counted as missing.
    EXPECT_EQ(l.glyphs.size(), 4u);
}

TEST(TextInput, OverlongTextIsCutWithALogLine) {
    eng::LogCapture log;
    const TextLayout l = layout(std::string(kMaxCodepoints + 100, 'a'), style("Arial", 1));
    // The text is shortened, not refused: the 100 extra letters are dropped, and each remaining
    // "a" yields one glyph.
    EXPECT_EQ(l.glyphs.size(), kMaxCodepoints);
    EXPECT_EQ(log.count("is cut"), 1u);
}
