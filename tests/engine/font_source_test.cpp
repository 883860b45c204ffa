// Font sources: the pack's index read safely, names and fallbacks answered from a folder
// of faces copied from the machine's fonts (and a CJK face cut down by tools/fonts), layouts
// equal to the fontconfig source's, and the pack the tool makes from the game's strings.
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <sstream>

#include <gtest/gtest.h>

#include "engine/assets.h"
#include "engine/file_store.h"
#include "engine/font_source.h"
#include "engine/log.h"
#include "engine/plist.h"
#include "engine/text.h"
#include "recording_store.h"

#if ENGINE_HAVE_FONTCONFIG
#include "fontpack.h"
#include "tools/assetgen/spawn.h"
#endif

namespace fs = std::filesystem;
using namespace eng::text;

namespace {

class TempDir {
public:
    TempDir() {
        std::error_code ec;
        std::string tmpl = (fs::temp_directory_path(ec) / "font_source_test_XXXXXX").string();
        if (!ec && ::mkdtemp(tmpl.data())) path_ = fs::canonical(tmpl).string();
    }
    ~TempDir() {
        std::error_code ec;
        if (!path_.empty()) fs::remove_all(path_, ec);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

// Creates the parent folders first, since ofstream does not. Binary mode keeps tabs and newlines
// as given, and the temporary stream closes at the end of its statement, so the file is complete
// on return.
void writeText(const std::string& path, const std::string& text) {
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

// Uses a source and asset roots for one scope; the default source and no roots after.
class UseSource {
public:
    // The caller builds the source before this body sets the roots, so a pack source cannot depend
    // on finding its index while it is being constructed.
    UseSource(std::unique_ptr<FontSource> source, std::vector<std::string> roots) {
        eng::assets::setRoots(std::move(roots));
        setFontSource(std::move(source));
    }
    // Undoes the constructor in reverse: the source goes first, then the roots it reads from.
    ~UseSource() {
        setFontSource(nullptr);
        eng::assets::setRoots({});
    }
};

// Fills in only font and size; the other style members keep their defaults. The font string may
// carry a weight, as in "Arial Bold".
TextStyle style(const std::string& font, float size = 30) {
    TextStyle s;
    s.font = font;
    s.size = size;
    return s;
}

// Installs a recording store for one scope (the default store after).
class Record {
public:
    explicit Record(const std::string& root) {
        eng::setFileStore(std::make_unique<salon::testing::RecordingStore>(
            std::vector<std::string>{root}, [this](const std::string& name) { seen.insert(name); }));
    }
    ~Record() { eng::setFileStore(nullptr); }
    Record(const Record&) = delete;
    Record& operator=(const Record&) = delete;
    std::set<std::string> seen;
};

}  // namespace

// --- coverage ----------------------------------------------------------------------------

TEST(CharSet, PagesHoldTheirCharactersOnly) {
    CharSet set;
    // 0xFF and 0x100 lie on either side of a page border, and 0x10FFFF is the last code point
    // there is.
    for (uint32_t cp : {0x41u, 0xFFu, 0x100u, 0x3042u, 0x1F600u, 0x10FFFFu}) set.add(cp);
    set.add(0x110000);  // past Unicode: ignored
    // 0x1FF has the same low byte as 0xFF but sits on page 1, so it catches a lookup that ignores
    // the page. The last large values check that a query past Unicode answers false instead of
    // reading beyond the pages.
    const std::pair<uint32_t, bool> cases[] = {
        {0x41, true},     {0x40, false},     {0x42, false},  {0xFF, true},   {0x100, true},
        {0x101, false},   {0x1FF, false},    {0x3042, true}, {0x3043, false}, {0x1F600, true},
        {0x10FFFF, true}, {0x110000, false}, {0xFFFFFFFF, false}, {0, false},
    };
    for (const auto& [cp, in] : cases) EXPECT_EQ(set.has(cp), in) << std::hex << cp;

    // A page as fontconfig hands it out: bit i of word i / 32.
    uint32_t bits[8] = {};
    // Word 0, bit 5 is offset 0 * 32 + 5 = 5 on page 0x06. Word 7, bit 31 in the next line is
    // offset 7 * 32 + 31 = 255, the last character of the page.
    bits[0] = 1u << 5;     // U+0605
    bits[7] = 1u << 31;    // U+06FF
    CharSet arabic;
    arabic.addPage(0x06, bits);
    EXPECT_TRUE(arabic.has(0x605));
    EXPECT_TRUE(arabic.has(0x6FF));
    EXPECT_FALSE(arabic.has(0x604));
    EXPECT_FALSE(arabic.has(0x6FE));
    // The same offset, 5, one page further on: adding page 0x06 must not touch page 0x07.
    EXPECT_FALSE(arabic.has(0x705));

    // The set has no page 0x06 yet, so the merge has to bring in a whole page as well as keep the
    // old ones.
    set.merge(arabic);
    EXPECT_TRUE(set.has(0x6FF));
    EXPECT_TRUE(set.has(0x41)) << "a merge keeps what was there";
    EXPECT_FALSE(CharSet().has(0));
}

// --- the index ---------------------------------------------------------------------------

TEST(PackFontIndex, LinesReadBackAsWrittenAndBadOnesAreRefused) {
    PackFace face;
    face.file = "NotoSansCJKjp-Regular.otf";
    face.index = 0;
    face.family = "Noto Sans CJK JP";
    face.style = "Regular";
    face.weight = 80;
    face.slant = 0;
    face.aliases = {"Arial", "Helvetica"};
    const std::string line = packFaceLine(face);
    ASSERT_FALSE(line.empty());
    std::string why;
    const auto back = parsePackFaceLine(line, &why);
    ASSERT_TRUE(back) << why;
    EXPECT_EQ(back->file, face.file);
    EXPECT_EQ(back->family, face.family);
    EXPECT_EQ(back->style, face.style);
    EXPECT_EQ(back->weight, 80);
    EXPECT_EQ(back->aliases, face.aliases);
    EXPECT_TRUE(parsePackFaceLine("a.ttf\t65537\tF\tBold Italic\t200\t100\t", &why)) << "no aliases, an instance";
    EXPECT_TRUE(parsePackFaceLine("a.ttf\t0\tF\tRegular\t80\t0", &why)) << "six fields";
    EXPECT_FALSE(back->coverage) << "no coverage given, none written";

    // With coverage: the same characters back, in a line of eight fields.
    CharSet chars;
    for (uint32_t cp : {0x20u, 0x41u, 0x7Eu, 0x995u, 0x9CDu, 0xE01u, 0x1F600u, 0x10FFFFu}) chars.add(cp);
    face.coverage = std::make_shared<const CharSet>(chars);
    const std::string withCoverage = packFaceLine(face);
    EXPECT_EQ(std::count(withCoverage.begin(), withCoverage.end(), '\t'), 7) << withCoverage;
    const auto covered = parsePackFaceLine(withCoverage, &why);
    ASSERT_TRUE(covered && covered->coverage) << why;
    EXPECT_FALSE(covered->coverageDamaged);
    for (uint32_t cp = 0; cp <= 0x10FFFF; ++cp)
        if (covered->coverage->has(cp) != chars.has(cp)) ADD_FAILURE() << std::hex << "U+" << cp;
    const auto none = parsePackFaceLine("a.ttf\t0\tF\tRegular\t80\t0\t\t-", &why);
    ASSERT_TRUE(none && none->coverage) << "\"-\": a face with no characters";
    EXPECT_FALSE(none->coverage->has(0x41));
    EXPECT_EQ(packCoverageField(CharSet()), "-");
    const std::string page0 = "0:00000000" "ffffffff" "ffffffff" "7fffffff" "00000000" "00000000" "00000000" "00000000";
    const auto ascii = parsePackCoverageField(page0);
    ASSERT_TRUE(ascii);
    EXPECT_TRUE(ascii->has(0x20) && ascii->has(0x7E) && !ascii->has(0x1F) && !ascii->has(0x7F));

    // A damaged coverage field keeps the face, without coverage.
    const std::string zeros(64, '0');
    const std::string badCoverage[] = {
        "",                                       // empty
        "0:" + zeros.substr(1),                   // 63 digits
        "0:" + zeros + "0",                       // 65
        "0" + zeros,                              // no colon
        ":" + zeros,                              // no page
        "g:" + zeros,                             // not hex
        "0:" + zeros.substr(1) + "x",
        "9:" + zeros + ",9:" + zeros,             // a page twice
        "9:" + zeros + ",8:" + zeros,             // out of order
        "1100:" + zeros,                          // past U+10FFFF
        "0:" + zeros + ",",                       // an empty entry
    };
    for (const std::string& field : badCoverage) {
        EXPECT_FALSE(parsePackCoverageField(field)) << field;
        const auto kept = parsePackFaceLine("a.ttf\t0\tF\tRegular\t80\t0\tArial\t" + field, &why);
        ASSERT_TRUE(kept) << field;
        EXPECT_TRUE(kept->coverageDamaged && !kept->coverage) << field;
        EXPECT_EQ(kept->aliases, std::vector<std::string>{"Arial"});
    }

    const char* const bad[] = {
        "a.ttf\t0\tF\tRegular\t80",               // too few fields
        "a.ttf\t0\tF\tRegular\t80\t0\tA\t-\textra",  // too many
        "../a.ttf\t0\tF\tRegular\t80\t0\t",       // a folder part
        "sub/a.ttf\t0\tF\tRegular\t80\t0\t",
        "..\t0\tF\tRegular\t80\t0\t",
        "\t0\tF\tRegular\t80\t0\t",               // no file
        "a.ttf\t-1\tF\tRegular\t80\t0\t",         // bad index
        "a.ttf\t0x1\tF\tRegular\t80\t0\t",
        "a.ttf\t99999999999\tF\tRegular\t80\t0\t",
        "a.ttf\t0\t \tRegular\t80\t0\t",          // no family
        "a.ttf\t0\tF\tRegular\t1001\t0\t",        // weight out of range
        "a.ttf\t0\tF\tRegular\tbold\t0\t",
        "a.ttf\t0\tF\tRegular\t80\t\t",           // no slant
    };
    for (const char* l : bad) EXPECT_FALSE(parsePackFaceLine(l, &why)) << l;

    PackFace comma = face;
    comma.family = "A, B";
    EXPECT_TRUE(packFaceLine(comma).empty()) << "a comma would split the family";
    PackFace folder = face;
    folder.file = "../x.ttf";
    EXPECT_TRUE(packFaceLine(folder).empty());
}

TEST(PackFontIndex, EachBadLineIsSkippedWithOneLogLine) {
    TempDir dir;
    writeText(dir.path() + "/fonts/index.txt",
              "# comment\n"
              "\n"
              "good.ttf\t0\tGood Sans\tRegular\t80\t0\tArial\n"
              "../escape.ttf\t0\tBad\tRegular\t80\t0\t\n"
              "bad.ttf\tone\tBad\tRegular\t80\t0\t\n"
              "short.ttf\t0\n");
    // The capture starts before the source is installed, so it holds whatever is logged while the
    // index is read.
    eng::LogCapture log;
    UseSource use(packFontSource(), {dir.path()});
    // ok() speaks for the index, not for the font files: it is true here although good.ttf does
    // not exist, and only the later lookup comes back without a face.
    EXPECT_TRUE(fontSource().ok()) << "the good line is kept";
    EXPECT_EQ(log.count("index.txt line 4"), 1u);
    EXPECT_EQ(log.count("index.txt line 5"), 1u);
    EXPECT_EQ(log.count("index.txt line 6"), 1u);
    // Exactly three: neither the comment, the blank line nor the good line may be logged as
    // skipped.
    EXPECT_EQ(log.count("skipped"), 3u);
    // The good line names a file that does not exist: the name resolves to nothing.
    EXPECT_FALSE(findFont("Arial").face);
}

// Two layouts with different fonts follow the failed read, yet the log may name the index only
// once. Text then lays out as empty.
TEST(PackFontIndex, AMissingIndexDrawsNothingWithOneLogLine) {
    TempDir dir;
    eng::LogCapture log;
    UseSource use(packFontSource(), {dir.path()});
    EXPECT_FALSE(fontSource().ok());
    EXPECT_TRUE(layout("abc", style("Arial")).empty());
    EXPECT_TRUE(layout("def", style("Arial Bold")).empty());
    EXPECT_EQ(log.count("fonts/index.txt"), 1u);
}

#if ENGINE_HAVE_FONTCONFIG

namespace {

// A layout as text: every glyph's id, face, position and advance, and the line box.
std::string describe(const TextLayout& l) {
    std::ostringstream s;
    char buf[160];
    // Rounding to four decimals lets two layouts be compared as strings, and a mismatch prints
    // both in readable form.
    std::snprintf(buf, sizeof buf, "w %.4f asc %.4f desc %.4f rtl %d missing %d |", l.width, l.ascent, l.descent,
                  l.rightToLeft ? 1 : 0, l.missing);
    s << buf;
    for (const auto& g : l.glyphs) {
        // g.face is an index into the layout's own face list. The face is described by family and
        // style, since the two sources open different files and their paths would not match. Glyph
        // ids are compared too, so a cut-down face has to keep the numbering of the full one.
        const FaceInfo& f = faceInfo(*l.faces[g.face]);
        std::snprintf(buf, sizeof buf, " %u@%s/%s x%.4f y%.4f a%.4f c%u;", g.id, f.family.c_str(), f.style.c_str(),
                      g.x, g.y, g.advance, g.cluster);
        s << buf;
    }
    return s.str();
}

// An installed face through the fontconfig source; nullopt when the family is not there.
std::optional<FaceInfo> installed(const std::string& name) {
    // This replaces the global source and leaves it replaced, so a caller has to install the
    // source it wants afterwards.
    setFontSource(fontconfigFontSource());
    const FontMatch& m = findFont(name);
    // An inexact match is a substitute from another family, which would put the wrong font into
    // the pack under the name asked for.
    if (!m.face || !m.exact) return std::nullopt;
    return faceInfo(*m.face);
}

const char* const kJapanese = "日本語ひらがなカタカナ";
// Latin, Japanese and Arabic in one string make a single layout switch faces and direction.
const std::string kMixed = std::string("Arial ") + kJapanese + " العربية";

// A pack folder made from the machine's fonts by the tool's writer: Liberation Sans (the
// default family, standing in for Arial) in regular and bold, DejaVu Sans listed before the
// Noto faces (it covers Arabic, Hebrew and Vietnamese too, and must lose to them), Noto
// Sans Arabic, Noto Sans Hebrew and Noto Sans in regular and bold, and the Japanese faces
// the tool cuts down for kJapanese and kMixed when pyftsubset is there.
struct Fixture {
    TempDir dir;
    // True only once the pack is written; until then, why holds the reason that the skipped tests
    // print.
    bool ok = false;
    // True when at least one Noto Sans CJK face went into the pack. Japanese rows are left out
    // otherwise.
    bool cjk = false;
    std::string why;
};

// Made once per process and destroyed at its exit, which removes the folder.
const Fixture& fixture() {
    static const std::unique_ptr<Fixture> f = [] {
        auto fx = std::make_unique<Fixture>();
        if (fx->dir.path().empty()) {
            fx->why = "no temporary folder";
            return fx;
        }
        std::vector<fontpack::UsedFace> faces;
        const std::pair<const char*, std::vector<std::string>> wanted[] = {
            {"Liberation Sans", {"Arial"}}, {"Liberation Sans Bold", {"Arial"}}, {"DejaVu Sans", {}},
            {"Noto Sans Arabic", {}},       {"Noto Sans Arabic Bold", {}},        {"Noto Sans Hebrew", {}},
            {"Noto Sans Hebrew Bold", {}},  {"Noto Sans", {}},                    {"Noto Sans Bold", {}},
        };
        for (const auto& [name, aliases] : wanted) {
            auto info = installed(name);
            if (!info) {
                fx->why = std::string(name) + " is not installed";
                return fx;
            }
            faces.push_back({*info, {}, aliases});
        }
        fontpack::Options options;
        options.outDir = fx->dir.path();
        options.subsetAbove = SIZE_MAX;  // whole faces, but the collection's face is cut
        if (assetgen::programExists("pyftsubset")) {
            std::vector<fontpack::Item> items;
            for (const char* font : {"Arial", "Arial Bold"})
                for (const std::string& text : {std::string(kJapanese), kMixed}) items.push_back({font, text, "test"});
            setFontSource(fontconfigFontSource());
            for (auto& used : fontpack::facesUsed(items))
                if (used.info.family.rfind("Noto Sans CJK", 0) == 0) {
                    faces.push_back(std::move(used));
                    fx->cjk = true;
                }
        }
        std::vector<fontpack::Written> written;
        fx->ok = fontpack::writePack(faces, options, written, &fx->why);
        setFontSource(nullptr);
        return fx;
    }();
    return *f;
}

#define NEED_FIXTURE()                                                         \
    if (!fixture().ok) GTEST_SKIP() << "no pack of the machine's fonts: " << fixture().why

}  // namespace

TEST(PackFontSource, NamesResolveByFamilyAndAlias) {
    NEED_FIXTURE();
    struct Case {
        const char* name;
        bool exact;
        const char* family;
        const char* style;
        int weight;
    };
    // The weight column is the weight asked for, not that of the face found. "Arial Black" asks
    // for 210, the family has 80 and 200, so Bold is chosen and the match still says 210. An
    // unknown family falls to the default one but keeps its Bold.
    const Case cases[] = {
        {"Arial", true, "Liberation Sans", "Regular", 80},
        {"Arial Bold", true, "Liberation Sans", "Bold", 200},
        {"arial bold", true, "Liberation Sans", "Bold", 200},
        {"Arial:bold", true, "Liberation Sans", "Bold", 200},
        {"Arial:weight=200", true, "Liberation Sans", "Bold", 200},
        {"Arial:style=Bold", true, "Liberation Sans", "Bold", 200},
        {"LiberationSans Bold", true, "Liberation Sans", "Bold", 200},
        {"Noto Sans Arabic Bold", true, "Noto Sans Arabic", "Bold", 200},
        {"DejaVu Sans", true, "DejaVu Sans", "Book", 80},
        {"Arial Black", true, "Liberation Sans", "Bold", 210},  // the closest weight of the family
        {"", true, "Liberation Sans", "Regular", 80},           // sans-serif: the default family
        {"No Such Family Bold", false, "Liberation Sans", "Bold", 200},
    };
    UseSource use(packFontSource(), {fixture().dir.path()});
    for (const auto& c : cases) {
        // A new capture for each row, so the count below belongs to this name alone.
        eng::LogCapture log;
        const FontMatch& m = findFont(c.name);
        ASSERT_TRUE(m.face) << c.name;
        EXPECT_EQ(m.exact, c.exact) << c.name;
        EXPECT_EQ(faceInfo(*m.face).family, c.family) << c.name;
        EXPECT_EQ(faceInfo(*m.face).style, c.style) << c.name;
        EXPECT_EQ(m.weight, c.weight) << c.name;
        EXPECT_EQ(log.count("is not installed"), c.exact ? 0u : 1u) << c.name;
        // Family and style would look the same for the installed copy of the font, so the path
        // prefix is what shows the file came from the pack.
        EXPECT_EQ(faceInfo(*m.face).file.rfind(fixture().dir.path(), 0), 0u) << "read from the pack";
    }
    // Different spellings of one request must share the loaded face, not open the file twice.
    EXPECT_EQ(findFont("Arial Bold").face, findFont("Arial:bold").face) << "one face object per file";
}

TEST(PackFontSource, FallbacksTakeTheScriptsFaceOfTheClosestWeight) {
    NEED_FIXTURE();
    struct Case {
        const char* text;
        const char* font;
        const char* family;  // the one fallback face
        const char* style;
        bool cjk;
    };
    // The closest weight wins: Light asks for 50, which is 30 from Regular (80) and 150 from Bold
    // (200); Black asks for 210, which is 130 from Regular and 10 from Bold.
    const Case cases[] = {
        {"العربية", "Arial", "Noto Sans Arabic", "Regular", false},
        {"العربية", "Arial Bold", "Noto Sans Arabic", "Bold", false},
        {"עברית", "Arial", "Noto Sans Hebrew", "Regular", false},
        {"עברית", "Arial Bold", "Noto Sans Hebrew", "Bold", false},
        {"עברית", "Arial Light", "Noto Sans Hebrew", "Regular", false},  // weight 50: the closer one
        {"עברית", "Arial Black", "Noto Sans Hebrew", "Bold", false},     // weight 210
        {"Tiếng Việt", "Arial", "Noto Sans", "Regular", false},
        {"Tiếng Việt", "Arial Bold", "Noto Sans", "Bold", false},
        {kJapanese, "Arial", "Noto Sans CJK JP", "Regular", true},
    };
    UseSource use(packFontSource(), {fixture().dir.path()});
    for (const auto& c : cases) {
        // Only this row is passed over, with a printed note, since GTEST_SKIP would end the whole
        // test.
        if (c.cjk && !fixture().cjk) {
            std::printf("[  ROW SKIP ] %s: pyftsubset not found, no CJK face in the pack\n", c.text);
            continue;
        }
        const TextLayout l = layout(c.text, style(c.font));
        EXPECT_EQ(l.missing, 0) << c.text;
        // faces[0] is the font asked for and faces[1] the fallback. Exactly two means that one
        // fallback face served all the characters the first one lacks; the assert also guards the
        // index below.
        ASSERT_EQ(l.faces.size(), 2u) << c.text << " " << c.font;
        EXPECT_EQ(faceInfo(*l.faces[1]).family, c.family) << c.text << " " << c.font;
        EXPECT_EQ(faceInfo(*l.faces[1]).style, c.style) << c.text << " " << c.font;
    }
    // A character no face of the pack has stays missing (Thai is not in the pack).
    EXPECT_EQ(layout("ไทย", style("Arial")).missing, 3);
    // The bytes CD B8 are U+0378 in UTF-8. The literal is split before b because b is a hex digit
    // and would be read as part of the \xB8 escape. The letters around it are found, so one
    // character is missing.
    EXPECT_EQ(layout("a\xCD\xB8" "b", style("Arial")).missing, 1) << "unassigned U+0378";
}

TEST(PackFontSource, LayoutsEqualTheFontconfigSources) {
    NEED_FIXTURE();
    struct Case {
        std::string text;
        bool cjk;
    };
    // The rows take in kerning pairs (AV, To, Wo), joined Arabic letters, parentheses in
    // right-to-left text, Hebrew between Latin and digits, and stacked Vietnamese accents.
    const Case cases[] = {
        {"Frond Nook", false},
        {"AVA Tovi Wolf", false},
        {"العربية", false},
        {"فارسی (ایران)", false},
        {"abc עברית 123", false},
        {"Tiếng Việt", false},
        {kJapanese, true},
        {kMixed, true},
    };
    for (const char* font : {"Arial", "Arial Bold"}) {
        for (const auto& c : cases) {
            if (c.cjk && !fixture().cjk) {
                std::printf("[  ROW SKIP ] %s: pyftsubset not found, no CJK face in the pack\n", c.text.c_str());
                continue;
            }
            std::string native, pack;
            {
                // Each source lives in its own block, so the first is put back before the second
                // is installed. Only the description string leaves the block; no layout or face is
                // carried over.
                UseSource use(fontconfigFontSource(), {});
                native = describe(layout(c.text, style(font, 37)));
            }
            {
                UseSource use(packFontSource(), {fixture().dir.path()});
                pack = describe(layout(c.text, style(font, 37)));
            }
            EXPECT_EQ(pack, native) << font << " " << c.text;
        }
    }
}

TEST(PackFontSource, AFaceThatLeavesTheRootsIsRefused) {
    NEED_FIXTURE();
    // fonts/ holds a link to a face outside the root: the asset lookup refuses it.
    TempDir dir;
    fs::create_directories(dir.path() + "/fonts");
    const auto arial = installed("Liberation Sans");
    ASSERT_TRUE(arial);
    fs::create_symlink(arial->file, dir.path() + "/fonts/linked.ttf");
    // The pack keeps the file name of an installed face it copies whole, so the installed name
    // finds the copy. This is a real file inside the root, the counterpart of the link above.
    fs::copy_file(fixture().dir.path() + "/fonts/" + fs::path(arial->file).filename().string(),
                  dir.path() + "/fonts/copied.ttf");
    writeText(dir.path() + "/fonts/index.txt",
              "linked.ttf\t0\tLinked Sans\tRegular\t80\t0\t\n"
              "copied.ttf\t0\tLiberation Sans\tRegular\t80\t0\tArial\n");
    eng::LogCapture log;
    UseSource use(packFontSource(), {dir.path()});
    // The index line itself is valid; it is the load that fails. The name then resolves to a
    // substitute, which shows as an inexact match.
    EXPECT_FALSE(findFont("Linked Sans").exact) << "the linked face does not load";
    EXPECT_TRUE(log.contains("fonts/linked.ttf")) << "the refusal is logged";
    // One refused face must not spoil the rest of the index: the copied one still answers to its
    // alias.
    const FontMatch& m = findFont("Arial");
    ASSERT_TRUE(m.face);
    EXPECT_TRUE(m.exact);
    EXPECT_EQ(faceInfo(*m.face).file, dir.path() + "/fonts/copied.ttf");
}

namespace {

std::string readText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// The index with the coverage field taken off every line (`only` empty) or replaced by
// `field` on the lines of the family `only`.
std::string withCoverage(const std::string& index, const std::string& only, const std::string& field) {
    std::istringstream in(index);
    std::string out;
    for (std::string line; std::getline(in, line);) {
        const size_t last = line.rfind('\t');
        const auto face = line.empty() || line[0] == '#' ? std::nullopt : parsePackFaceLine(line, nullptr);
        if (face && face->coverage && (only.empty() || face->family == only))
            line = only.empty() ? line.substr(0, last) : line.substr(0, last + 1) + field;
        out += line + "\n";
    }
    return out;
}

// The pack files a layout draws with, as names under `root`, and the index.
std::set<std::string> drawnWith(const TextLayout& l, const std::string& root) {
    std::set<std::string> files = {"fonts/index.txt"};
    for (const auto& f : l.faces) {
        const std::string& file = faceInfo(*f).file;
        if (file.rfind(root + "/", 0) == 0) files.insert(file.substr(root.size() + 1));
        else ADD_FAILURE() << file << " is not in " << root;
    }
    return files;
}

std::set<std::string> faceFilesIn(const std::string& root) {
    std::set<std::string> files;
    for (const auto& e : fs::directory_iterator(root + "/fonts"))
        if (e.path().filename() != "index.txt" && e.path().filename().string()[0] != '.')
            files.insert("fonts/" + e.path().filename().string());
    return files;
}

}  // namespace

// Fallbacks are ranked from the coverage the index records: a layout opens the index and
// the faces it draws with, no other. Without a face's coverage (an older index, a damaged
// field) that face is opened to rank, with one log line, and the layout is the same.
TEST(PackFontSource, ALayoutReadsTheIndexAndTheFacesItDrawsWithOnly) {
    NEED_FIXTURE();
    TempDir dir;
    ASSERT_FALSE(dir.path().empty());
    fs::copy(fixture().dir.path() + "/fonts", dir.path() + "/fonts");
    const std::string root = dir.path();
    const std::string written = readText(root + "/fonts/index.txt");
    ASSERT_NE(written.find("\tDejaVu Sans\t"), std::string::npos);
    std::string dejaVu;
    for (const auto& f : faceFilesIn(root))
        if (f.find("DejaVu") != std::string::npos) dejaVu = f;
    ASSERT_FALSE(dejaVu.empty());
    struct Variant {
        const char* what;
        std::string index;
        bool everyFace;        // every face of the pack is read (none has coverage)
        std::string alsoRead;  // a face read to rank though not drawn
        const char* logs;      // the one log line, "" for none
    };
    const std::string asciiOnly =
        "0:00000000" "ffffffff" "ffffffff" "7fffffff" "00000000" "00000000" "00000000" "00000000";
    const char* const unrecorded = "records no usable coverage";
    const Variant variants[] = {
        {"as the tool writes it", written, false, "", ""},
        {"an older index", withCoverage(written, "", ""), true, "", unrecorded},
        {"a damaged field", withCoverage(written, "DejaVu Sans", "9:zz"), false, dejaVu, unrecorded},
        {"a field cut short", withCoverage(written, "DejaVu Sans", "0:0000"), false, dejaVu, unrecorded},
        // The default face's file replaced without its index: drawn with its own map.
        {"a stale field", withCoverage(written, "Liberation Sans", asciiOnly), false, "", "differs from its character map"},
    };
    struct Text {
        std::string text;
        const char* font;
        bool cjk;
    };
    const Text texts[] = {
        {"Français עברית", "Arial", false}, {"العربية", "Arial Bold", false}, {"Tiếng Việt", "Arial", false}, {kMixed, "Arial", true}};
    std::map<std::string, std::string> layouts;  // text + font -> the layout with recorded coverage
    for (const Variant& v : variants) {
        writeText(root + "/fonts/index.txt", v.index);
        for (const Text& t : texts) {
            if (t.cjk && !fixture().cjk) continue;
            SCOPED_TRACE(std::string(v.what) + ": " + t.font + " " + t.text);
            eng::LogCapture log;
            Record record(root);
            UseSource use(packFontSource(), {root});
            const TextLayout l = layout(t.text, style(t.font));
            EXPECT_EQ(l.missing, 0);
            ASSERT_GE(l.faces.size(), 2u) << "a fallback was drawn with";
            std::set<std::string> expected = drawnWith(l, root);
            if (v.everyFace) {
                const auto all = faceFilesIn(root);
                expected.insert(all.begin(), all.end());
            }
            if (!v.alsoRead.empty()) expected.insert(v.alsoRead);
            EXPECT_EQ(record.seen, expected);
            EXPECT_EQ(log.count("coverage"), *v.logs ? 1u : 0u);
            if (*v.logs) {
                EXPECT_EQ(log.count(v.logs), 1u);
            }
            const std::string key = std::string(t.font) + " " + t.text;
            if (v.index == written) layouts[key] = describe(l);
            else EXPECT_EQ(describe(l), layouts[key]) << "the same glyphs without recorded coverage";
        }
    }
}

// A face the index names whose file is gone is passed over for the next best one.
TEST(PackFontSource, AChosenFaceThatDoesNotLoadGivesWayToTheNext) {
    NEED_FIXTURE();
    TempDir dir;
    ASSERT_FALSE(dir.path().empty());
    fs::copy(fixture().dir.path() + "/fonts", dir.path() + "/fonts");
    std::string hebrew;
    for (const auto& f : faceFilesIn(dir.path()))
        if (f.find("Hebrew-Regular") != std::string::npos) hebrew = f;
    ASSERT_FALSE(hebrew.empty());
    fs::remove(dir.path() + "/" + hebrew);
    eng::LogCapture log;
    UseSource use(packFontSource(), {dir.path()});
    const TextLayout l = layout("עברית", style("Arial"));
    EXPECT_EQ(l.missing, 0);
    ASSERT_EQ(l.faces.size(), 2u);
    EXPECT_EQ(faceInfo(*l.faces[1]).family, "Noto Sans Hebrew") << "the bold face of the script's family";
    EXPECT_EQ(faceInfo(*l.faces[1]).style, "Bold");
}

// --- the pack the tool makes from the game's strings -------------------------------------

TEST(FontPackTool, EveryGameStringLaysOutAsWithFontconfig) {
    const std::string assetsDir = SALON_ASSET_SRC_DIR;
    const std::string plan = assetsDir + "/../tools/fonts/strings.txt";
    std::vector<fontpack::Item> items;
    std::string err;
    ASSERT_TRUE(fontpack::readStrings(plan, assetsDir, items, &err)) << err;
    size_t titles = 0, names = 0;
    for (const auto& item : items) {
        titles += item.where.rfind("MultiLanguage.plist", 0) == 0;
        names += item.where == "LanguageName.plist Name";
    }
    EXPECT_EQ(titles, 3u * 55u) << "three title words in 55 languages";
    EXPECT_EQ(names, 55u);

    TempDir out;
    fontpack::Options options;
    options.outDir = out.path();
    options.subset = assetgen::programExists("pyftsubset");
    if (!options.subset) std::printf("[  NOTE     ] pyftsubset not found: the faces are copied whole\n");
    std::vector<fontpack::Written> written;
    {
        setFontSource(fontconfigFontSource());
        const auto faces = fontpack::facesUsed(items);
        ASSERT_TRUE(fontpack::writePack(faces, options, written, &err)) << err;
    }
    ASSERT_FALSE(written.empty());
    size_t total = 0;
    for (const auto& w : written) {
        if (!w.shared) total += w.bytes;
        EXPECT_EQ(w.subset, options.subset) << w.file;
    }
    if (options.subset) {
        EXPECT_LT(total, size_t{4} << 20) << "the CJK collection was cut down";
    }

    std::vector<std::string> native;
    {
        UseSource use(fontconfigFontSource(), {});
        for (const auto& item : items) native.push_back(describe(layout(item.text, style(item.font, 30))));
    }
    {
        UseSource use(packFontSource(), {out.path()});
        for (size_t i = 0; i < items.size(); ++i) {
            const TextLayout l = layout(items[i].text, style(items[i].font, 30));
            EXPECT_EQ(l.missing, 0) << items[i].where << " " << items[i].text;
            EXPECT_EQ(describe(l), native[i]) << items[i].where << " " << items[i].text;
        }
    }

    // Each language's title, laid out afresh, reads the index and the faces it draws with
    // only; with the coverage taken off the index (as an older one), every face is opened.
    // SALON_FONT_READ_REPORT=1 prints the bytes of faces read per language, both ways.
    std::vector<std::string> codes;
    for (const auto& item : items)
        if (item.where == "LanguageName.plist LanguageCode") codes.push_back(item.text);
    const auto titleWords = eng::plist::parseDict(readText(assetsDir + "/MultiLanguage.plist"), "MultiLanguage.plist");
    ASSERT_TRUE(titleWords);
    std::map<size_t, std::vector<std::string>> words;  // language number -> the title's words
    for (const auto& [key, value] : titleWords->entries()) {
        ASSERT_TRUE(value.isArray()) << key;
        for (size_t id = 0; id < value.asArray().size(); ++id)
            if (value.asArray()[id].isString()) words[id].push_back(value.asArray()[id].asString());
    }
    ASSERT_EQ(words.size(), codes.size());
    auto bytesOf = [&](const std::set<std::string>& files) {
        uint64_t total = 0;
        for (const auto& f : files)
            if (f != "fonts/index.txt") total += fs::file_size(out.path() + "/" + f);
        return total;
    };
    const std::string indexText = readText(out.path() + "/fonts/index.txt");
    const size_t faceFiles = faceFilesIn(out.path()).size();
    std::map<size_t, std::pair<uint64_t, uint64_t>> bytes;  // language -> (with coverage, without)
    std::map<size_t, size_t> drawnCount;
    for (const bool recorded : {true, false}) {
        writeText(out.path() + "/fonts/index.txt", recorded ? indexText : withCoverage(indexText, "", ""));
        for (const auto& [id, list] : words) {
            SCOPED_TRACE(codes[id] + (recorded ? "" : ", an older index"));
            eng::LogCapture log;
            Record record(out.path());
            UseSource use(packFontSource(), {out.path()});
            std::set<std::string> drawn;
            for (const std::string& w : list) {
                const auto files = drawnWith(layout(w, style("Arial", 30)), out.path());
                drawn.insert(files.begin(), files.end());
            }
            EXPECT_EQ(log.count("records no usable coverage"), recorded ? 0u : 1u);
            if (recorded) {
                EXPECT_EQ(record.seen, drawn);
                bytes[id].first = bytesOf(record.seen);
                drawnCount[id] = drawn.size() - 1;
            } else {
                EXPECT_TRUE(std::includes(record.seen.begin(), record.seen.end(), drawn.begin(), drawn.end()));
                bytes[id].second = bytesOf(record.seen);
                if (drawn.size() > 2) {
                    EXPECT_EQ(record.seen.size(), faceFiles + 1) << "a fallback opened every face";
                }
            }
        }
    }
    if (std::getenv("SALON_FONT_READ_REPORT")) {
        std::printf("language  faces drawn  bytes read (older index)  bytes read (coverage recorded)\n");
        for (const auto& [id, b] : bytes)
            std::printf("%-8s  %11zu  %24llu  %30llu\n", codes[id].c_str(), drawnCount[id],
                        static_cast<unsigned long long>(b.second), static_cast<unsigned long long>(b.first));
    }
}

#else

// Keeps a visible skip in the results of a build without fontconfig, where the tests above are not
// compiled.
TEST(PackFontSource, NeedsFontconfigToMakeItsFolder) {
    GTEST_SKIP() << "built without fontconfig: the pack's comparison with the installed fonts is not run";
}

#endif
