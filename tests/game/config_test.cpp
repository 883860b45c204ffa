// The panel configuration readers: the reading rules of numbers, flags and points, the
// strip-position key with its control byte, the absent values of both readers, a file
// that cannot be read, and re-reading on a second Initialize.
#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "ConfigValues.h"
#include "gameConfigDressup2.h"
#include "gameConfigMakeup.h"
#include "engine/assets.h"
#include "engine/log.h"
#include "harness.h"

namespace fs = std::filesystem;

namespace {

// Answer of the point getters for the main panel, the character and the sub panel when the name is
// missing or its entry is not a dictionary. A dictionary that only lacks a coordinate is not
// absent: that coordinate reads as 0, as in (28, 0) below.
const eng::Vec2 kAbsent{10000, 10000};
// Answer of the per-category position getters. Its y is 10,000,000, not 10,000, so the two absent
// values are different and cannot be swapped in a check.
const eng::Vec2 kAbsentCategory{10000, 10000000};

std::string readersDir() { return salon::testing::fixturesDir() + "/dress/readers"; }

// A folder of its own for files written by a test, used as the only asset root.
class TempRoot {
public:
    // mkdtemp writes the final name over the X's, so the template has to be a writable array. It
    // returns null on failure, and the folder then falls back to /tmp itself. The earlier roots
    // are not put back afterwards, so a test that loads files sets its own roots first.
    TempRoot() {
        char tmpl[] = "/tmp/salon-config-XXXXXX";
        const char* d = mkdtemp(tmpl);
        dir_ = d ? d : "/tmp";
        eng::assets::setRoots({dir_});
    }
    // Deletes only a folder whose name has the template's prefix, so the /tmp fallback is never
    // wiped. The error_code form keeps a failed removal from throwing out of a destructor.
    ~TempRoot() {
        std::error_code ec;
        if (dir_.rfind("/tmp/salon-config-", 0) == 0) fs::remove_all(dir_, ec);
    }
    // Replaces the whole file. The stream is a temporary that closes at the end of the statement,
    // so the text is on disk before a following Initialize reads it. Binary mode keeps control
    // bytes as given.
    void write(const std::string& name, const std::string& text) const {
        std::ofstream(dir_ + "/" + name, std::ios::binary | std::ios::trunc) << text;
    }

private:
    std::string dir_;
};

// The body becomes the content of the root dictionary, so it has to be a run of key and value
// pairs.
std::string plist(const std::string& body) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n<dict>" + body +
           "</dict>\n</plist>\n";
}

// Builds one pair for plist(): the name, then a dictionary with both coordinates as strings. The
// name goes in unescaped, so a control byte in it reaches the file.
std::string point(const std::string& key, int x, int y) {
    return "<key>" + key + "</key><dict><key>PositionX</key><string>" + std::to_string(x) +
           "</string><key>PositionY</key><string>" + std::to_string(y) + "</string></dict>";
}

}  // namespace

// The rule is one optional sign, then digits up to the first other character. Without a digit
// there the answer is 0: "+-3" stops at the second sign, " 5" at the space, since blanks are not
// skipped, and "0x1F" gives the 0 before the x. Values outside int stop at its limits: 99999999999
// gives INT_MAX.
TEST(ConfigValues, NumbersAreTheLeadingDecimalInteger) {
    struct Case {
        const char* text;
        int value;
    } cases[] = {
        {"12.9", 12},   {"12.1", 12},  {"7", 7},         {"-4", -4},     {"+6", 6},
        {"3abc", 3},    {"abc", 0},    {"", 0},          {"-", 0},       {"+-3", 0},
        {".5", 0},      {" 5", 0},     {"0x1F", 0},      {"007", 7},     {"-12.9", -12},
        {"99999999999", INT_MAX},      {"-99999999999", INT_MIN},       {"2147483647", INT_MAX},
        {"-2147483648", INT_MIN},
    };
    // The quotes in the message make the empty text and leading blanks visible when a case fails.
    for (const Case& c : cases) EXPECT_EQ(ConfigValues::numberFromText(c.text), c.value) << '"' << c.text << '"';
}

// The match is on the exact text, with case and length counting. "00" and " " would both be 0 as
// numbers, yet they are true as flags.
TEST(ConfigValues, FlagsAreFalseOnlyForEmptyZeroAndFalse) {
    struct Case {
        const char* text;
        bool value;
    } cases[] = {
        {"", false}, {"0", false}, {"false", false}, {"1", true},    {"yes", true},
        {"no", true}, {"true", true}, {"FALSE", true}, {"00", true}, {" ", true},
    };
    for (const Case& c : cases) EXPECT_EQ(ConfigValues::flagFromText(c.text), c.value) << '"' << c.text << '"';
}

TEST(ConfigValues, LeavesOfEveryTypeReadAsTheirText) {
    // Parsed from memory, so this test depends on no asset root.
    auto doc = eng::plist::parseDict(plist(
        "<key>s</key><string>12.9</string><key>i</key><integer>-31</integer>"
        "<key>r</key><real>3.7</real><key>t</key><true/><key>f</key><false/>"
        "<key>d</key><dict/><key>a</key><array><string>5</string></array>"));
    // Has to stop the test on failure, because the lines below dereference doc.
    ASSERT_TRUE(doc);
    EXPECT_EQ(ConfigValues::number(&*doc, "s"), 12);
    EXPECT_EQ(ConfigValues::number(&*doc, "i"), -31);
    // The fraction is cut off, not rounded: 3.7 gives 3, not 4.
    EXPECT_EQ(ConfigValues::number(&*doc, "r"), 3);
    // A true element counts as 1, whereas the word "true" in a string would have no leading digit
    // and read as 0.
    EXPECT_EQ(ConfigValues::number(&*doc, "t"), 1);
    EXPECT_EQ(ConfigValues::number(&*doc, "f"), 0);
    EXPECT_EQ(ConfigValues::number(&*doc, "d"), 0);  // containers have no text
    EXPECT_EQ(ConfigValues::number(&*doc, "a"), 0);
    EXPECT_EQ(ConfigValues::number(&*doc, "missing"), 0);
    // A null dictionary is accepted and answers like a missing key.
    EXPECT_EQ(ConfigValues::number(nullptr, "s"), 0);
    EXPECT_TRUE(ConfigValues::flag(&*doc, "t"));
    EXPECT_FALSE(ConfigValues::flag(&*doc, "f"));
    EXPECT_FALSE(ConfigValues::flag(&*doc, "d"));
    EXPECT_FALSE(ConfigValues::flag(&*doc, "missing"));
}

// Only points the assets at the fixture folder. The readers keep what they loaded between calls,
// so each test runs Initialize itself instead of relying on an earlier one.
class Readers : public ::testing::Test {
protected:
    void SetUp() override { eng::assets::setRoots({readersDir()}); }
};

TEST_F(Readers, MakeupFileAnswersByTheReadingRules) {
    // Has to exist before Initialize runs, or the lines logged while loading would be missed.
    eng::LogCapture log;
    gameConfigMakeup::Initialize();
    EXPECT_FALSE(log.contains("dictionary must be not nill"));

    EXPECT_EQ(gameConfigMakeup::getTotalObjectOfMainPanel(), 7);
    EXPECT_EQ(gameConfigMakeup::getAtATimeVisibleObjectOfMainPanel(), 5);
    // The strip's centre is found only under the key with its control byte.
    EXPECT_EQ(gameConfigMakeup::kMainPanelPositionKey.size(), 18u);
    EXPECT_EQ(gameConfigMakeup::getMainPanelPosition(gameConfigMakeup::kMainPanelPositionKey), eng::Vec2(384, 120));
    EXPECT_EQ(gameConfigMakeup::getMainPanelPosition("NextButtonPosition"), eng::Vec2(740, 120));
    EXPECT_EQ(gameConfigMakeup::getMainPanelPosition("PrevButtonPosition"), eng::Vec2(28, 0));  // no PositionY
    EXPECT_EQ(gameConfigMakeup::getMainPanelPosition("Nowhere"), kAbsent);

    EXPECT_EQ(gameConfigMakeup::getCharacterObjectPosition("LeftEyeBallPosition"), eng::Vec2(330, 640));
    EXPECT_EQ(gameConfigMakeup::getCharacterObjectPosition("RightEyeBallPosition"), eng::Vec2(440, -640));
    EXPECT_EQ(gameConfigMakeup::getCharacterObjectPosition("CharacterPosition"), kAbsent);  // not a dictionary

    EXPECT_EQ(gameConfigMakeup::getSubPanelPosition("SubPanelPosition"), eng::Vec2(650, 500));
    EXPECT_EQ(gameConfigMakeup::getSubPanelPosition("SubCloseButtonPosition"), eng::Vec2(0, 7));
    EXPECT_EQ(gameConfigMakeup::getSubPanelPosition("NotInThePanel"), kAbsent);

    // Each row asks for the category Label<i>, and the remark beside it gives the texts in the
    // file. Row 0 has "12.9" for the total, giving 12, and "abc" for the visible count, giving 0.
    // An index with no entry, -1 included, answers 0, 0, false and the absent position.
    struct Category {
        int i;
        int total, visible;
        bool null;
        eng::Vec2 position;
    } categories[] = {
        {0, 12, 0, true, {100, 200}},       // "12.9", "abc", "1"
        {1, 9, 3, true, kAbsentCategory},   // <integer>, <real> 3.7, "yes"
        {2, -4, 1, true, kAbsentCategory},  // "-4", <true/>, <true/>; Position not a point
        {3, 0, 0, false, kAbsentCategory},  // a dictionary as count, ""
        {4, 0, 0, false, kAbsentCategory},  // "0"
        {5, 0, 0, false, kAbsentCategory},  // no Label5
        {-1, 0, 0, false, kAbsentCategory},
    };
    for (const Category& c : categories) {
        SCOPED_TRACE(c.i);
        EXPECT_EQ(gameConfigMakeup::getTotalObjectOfSubPanel(c.i), c.total);
        EXPECT_EQ(gameConfigMakeup::getAtATimeVisibleObjectOfSubPanel(c.i), c.visible);
        EXPECT_EQ(gameConfigMakeup::isNullAvailabel(c.i), c.null);
        EXPECT_EQ(gameConfigMakeup::getBigImagePositionOfSubPanel(c.i), c.position);
    }
}

TEST_F(Readers, DressUpFileAnswersByTheReadingRules) {
    gameConfigDressup2::Initialize();
    EXPECT_EQ(gameConfigDressup2::getTotalObjectOfMainPanel(), 7);
    EXPECT_EQ(gameConfigDressup2::getCharacterObjectPosition("LeftEyeBackPosition"), eng::Vec2(340, 650));
    EXPECT_EQ(gameConfigDressup2::getCharacterObjectPosition("LipsPosition"), eng::Vec2(385, 560));
    EXPECT_EQ(gameConfigDressup2::getCharacterObjectPosition("BlushPosition"), kAbsent);
    EXPECT_EQ(gameConfigDressup2::getSubPanelPosition("SubNextButtonPosition"), eng::Vec2(700, 260));
    // The same name is a real point in the make-up file, so each reader answers from its own file.
    EXPECT_EQ(gameConfigDressup2::getSubPanelPosition("SubPanelPosition"), kAbsent);

    EXPECT_EQ(gameConfigDressup2::getTotalObjectOfSubPanel(0), 8);
    EXPECT_EQ(gameConfigDressup2::getAtATimeVisibleObjectOfSubPanel(0), 3);
    // Categories 0 and 1 are opposites: 0 has a button position and no big image position, 1 the
    // reverse. A getter that read the other one's key would fail on both.
    EXPECT_EQ(gameConfigDressup2::getButtonPositionOfSubPanel(0), eng::Vec2(60, 800));
    EXPECT_EQ(gameConfigDressup2::getBigImagePositionOfSubPanel(0), kAbsentCategory);
    EXPECT_EQ(gameConfigDressup2::getBigImagePositionOfSubPanel(1), eng::Vec2(384, 450));
    EXPECT_EQ(gameConfigDressup2::getButtonPositionOfSubPanel(1), kAbsentCategory);
    EXPECT_EQ(gameConfigDressup2::getButtonPositionOfSubPanel(9), kAbsentCategory);

    EXPECT_FALSE(gameConfigDressup2::isNullAvailabel(0));  // "false"
    EXPECT_FALSE(gameConfigDressup2::isNullAvailabel(1));  // <false/>
    EXPECT_FALSE(gameConfigDressup2::isNullAvailabel(2));  // key missing
    EXPECT_TRUE(gameConfigDressup2::isNullAvailabel(3));   // "FALSE" is other text
}

TEST(ReaderFailure, MissingFileLogsAndEveryQueryAnswersAbsent) {
    // A good file first, so the failure must also drop what was loaded before.
    eng::assets::setRoots({readersDir()});
    gameConfigMakeup::Initialize();
    gameConfigDressup2::Initialize();
    // Without proof that real values were loaded, the zeros and absent points expected at the end
    // would show nothing.
    ASSERT_EQ(gameConfigMakeup::getTotalObjectOfMainPanel(), 7);
    ASSERT_EQ(gameConfigDressup2::getTotalObjectOfMainPanel(), 7);

    // Replaces the fixture root with an empty folder, so neither configuration file can be found
    // from here on.
    TempRoot empty;
    struct File {
        const char* source;
        void (*init)();
    } files[] = {{"gameConfigMakeup.cpp", &gameConfigMakeup::Initialize},
                 {"gameConfigDressup2.cpp", &gameConfigDressup2::Initialize}};
    for (const File& f : files) {
        SCOPED_TRACE(f.source);
        // One capture per reader, so the count of exactly one message applies to that reader
        // alone.
        eng::LogCapture log;
        f.init();
        ASSERT_EQ(log.count("dictionary must be not nill"), 1u);
        // The message also has to say where it arose: the reader's source file, the function
        // Initialize and a line.
        for (const eng::LogLine& l : log.lines())
            if (l.text.find("dictionary must be not nill") != std::string::npos) {
                EXPECT_NE(l.text.find(f.source), std::string::npos) << l.text;
                EXPECT_NE(l.text.find("Initialize"), std::string::npos) << l.text;
                EXPECT_NE(l.text.find("line"), std::string::npos) << l.text;
            }
    }
    EXPECT_EQ(gameConfigMakeup::getTotalObjectOfMainPanel(), 0);
    EXPECT_EQ(gameConfigMakeup::getAtATimeVisibleObjectOfMainPanel(), 0);
    EXPECT_EQ(gameConfigMakeup::getMainPanelPosition(gameConfigMakeup::kMainPanelPositionKey), kAbsent);
    EXPECT_EQ(gameConfigMakeup::getCharacterObjectPosition("LeftEyeBallPosition"), kAbsent);
    EXPECT_EQ(gameConfigMakeup::getSubPanelPosition("SubPanelPosition"), kAbsent);
    EXPECT_EQ(gameConfigMakeup::getTotalObjectOfSubPanel(0), 0);
    EXPECT_EQ(gameConfigMakeup::getAtATimeVisibleObjectOfSubPanel(0), 0);
    EXPECT_EQ(gameConfigMakeup::getBigImagePositionOfSubPanel(0), kAbsentCategory);
    // Category 0 was true in the good file, so false here shows that the old data is gone.
    EXPECT_FALSE(gameConfigMakeup::isNullAvailabel(0));
    EXPECT_EQ(gameConfigDressup2::getTotalObjectOfMainPanel(), 0);
    EXPECT_EQ(gameConfigDressup2::getCharacterObjectPosition("LeftEyeBackPosition"), kAbsent);
    EXPECT_EQ(gameConfigDressup2::getButtonPositionOfSubPanel(0), kAbsentCategory);
    EXPECT_EQ(gameConfigDressup2::getTotalObjectOfSubPanel(0), 0);
    // Category 3 is asked because the good file makes it true. Categories 0 to 2 were false
    // already and would pass even with stale data.
    EXPECT_FALSE(gameConfigDressup2::isNullAvailabel(3));
}

TEST(ReaderFailure, TornFileIsRefusedLikeAMissingOne) {
    TempRoot root;
    // The text ends inside open dictionaries. Nothing of the part before the break is kept, so the
    // panel total is 0.
    root.write("DressUpConfig.plist", "<plist><dict><key>MainPanel</key><dict>");
    eng::LogCapture log;
    gameConfigDressup2::Initialize();
    EXPECT_TRUE(log.contains("dictionary must be not nill"));
    EXPECT_EQ(gameConfigDressup2::getTotalObjectOfMainPanel(), 0);
    EXPECT_EQ(gameConfigDressup2::getCharacterObjectPosition("LipsPosition"), kAbsent);
}

TEST(ReaderReload, SecondInitializeSeesTheNewContents) {
    TempRoot root;
    // The escape \x10 ends before the P, which is no hex digit, so the key is the 17 letters of
    // MainPanelPosition plus one byte after "Main": the 18 characters of kMainPanelPositionKey.
    root.write("MakeUpConfig.plist",
               plist("<key>MainLabel</key><dict><key>TotalObject</key><string>7</string>" +
                     point("Main\x10PanelPosition", 384, 100) + "</dict>"));
    gameConfigMakeup::Initialize();
    EXPECT_EQ(gameConfigMakeup::getTotalObjectOfMainPanel(), 7);
    EXPECT_EQ(gameConfigMakeup::getMainPanelPosition(gameConfigMakeup::kMainPanelPositionKey), eng::Vec2(384, 100));

    // The strip key written without its control byte is another key.
    root.write("MakeUpConfig.plist",
               plist("<key>MainLabel</key><dict><key>TotalObject</key><string>3</string>" +
                     point("MainPanelPosition", 384, 100) + "</dict>"));
    EXPECT_EQ(gameConfigMakeup::getTotalObjectOfMainPanel(), 7);  // not re-read until Initialize
    gameConfigMakeup::Initialize();
    EXPECT_EQ(gameConfigMakeup::getTotalObjectOfMainPanel(), 3);
    // The first file's point under this key must not survive the reload, although the new file
    // holds the same coordinates under the plain name.
    EXPECT_EQ(gameConfigMakeup::getMainPanelPosition(gameConfigMakeup::kMainPanelPositionKey), kAbsent);
    EXPECT_EQ(gameConfigMakeup::getMainPanelPosition("MainPanelPosition"), eng::Vec2(384, 100));
}

// Typed leaves read as their text in both readers, including leaves whose text does not
// parse as their element: the file loads and the rules apply to the text.
TEST(ReaderTypedLeaves, BothReadersReadTheTextAsWritten) {
    // Number and flag are judged separately from the same text. "0.0" and "00" are 0 as numbers
    // but true as flags, since only "0" itself is false. "1e3" gives 1, because reading stops at
    // the e, and "-7.5" gives -7.
    const struct {
        const char* leaf;
        int number;
        bool flag;
    } cases[] = {
        {"<real>__maxRadius__</real>", 0, true},
        {"<integer>__count__</integer>", 0, true},
        {"<integer>12.9</integer>", 12, true},
        {"<real>12.9</real>", 12, true},
        {"<real>1e3</real>", 1, true},
        {"<real>0.0</real>", 0, true},
        {"<integer>00</integer>", 0, true},
        {"<integer>0</integer>", 0, false},
        {"<real>-7.5</real>", -7, true},
    };
    // One folder serves all cases, as each write replaces the file of the round before.
    TempRoot root;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.leaf);
        // The same leaf stands under all three category keys, so one case tests both counts and
        // the flag.
        const std::string label = std::string("<key>Labels</key><dict><key>Label0</key><dict><key>TotalObject</key>") +
                                  c.leaf + "<key>AtATimeVisible</key>" + c.leaf + "<key>isNullAvailabel</key>" + c.leaf +
                                  "</dict></dict>";
        const std::string main = std::string("<key>TotalObject</key>") + c.leaf;
        // The two files share their inner layout and differ in the outer keys: MainLabel and
        // SubLabel for make-up, MainPanel and SubPanel for dress-up.
        root.write("MakeUpConfig.plist", plist("<key>MainLabel</key><dict>" + main + "</dict><key>SubLabel</key><dict>" +
                                               label + "</dict>"));
        root.write("DressUpConfig.plist", plist("<key>MainPanel</key><dict>" + main + "</dict><key>SubPanel</key><dict>" +
                                                label + "</dict>"));
        eng::LogCapture log;
        gameConfigMakeup::Initialize();
        gameConfigDressup2::Initialize();
        // The message after << is built only when the check fails, so front() is never called on
        // an empty list.
        EXPECT_TRUE(log.lines().empty()) << log.lines().front().text;
        EXPECT_EQ(gameConfigMakeup::getTotalObjectOfMainPanel(), c.number);
        EXPECT_EQ(gameConfigMakeup::getTotalObjectOfSubPanel(0), c.number);
        EXPECT_EQ(gameConfigMakeup::getAtATimeVisibleObjectOfSubPanel(0), c.number);
        EXPECT_EQ(gameConfigMakeup::isNullAvailabel(0), c.flag);
        EXPECT_EQ(gameConfigDressup2::getTotalObjectOfMainPanel(), c.number);
        EXPECT_EQ(gameConfigDressup2::getTotalObjectOfSubPanel(0), c.number);
        EXPECT_EQ(gameConfigDressup2::getAtATimeVisibleObjectOfSubPanel(0), c.number);
        EXPECT_EQ(gameConfigDressup2::isNullAvailabel(0), c.flag);
    }
}
