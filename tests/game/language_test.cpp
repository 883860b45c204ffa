// Language ids and localised text, and the language chooser: which element a lookup takes
// for a device language and a stored pick, what a broken "MultiLanguage.plist" gives, the
// chooser's set-up, a pick (stored, told to the host, the title restarted in the new
// language from either screen) and the close button, which acts on touch end only.
#include <dlfcn.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <string>
#include <vector>

#include "AppDelegate.h"
#include "LanguageSelection.h"
#include "Level_Screen.h"
#include "Main_Screen.h"
#include "NoxMultiLanguageString.h"
#include "engine/label.h"
#include "menus_fixtures.h"

namespace menus_testing {
namespace {

// A deterministic kill point for a forked child: SIGKILL at its first settings write,
// just before or just after the rename that puts the new file in place (the moment a
// write becomes what the next start reads). Unarmed, every rename just happens.
struct KillPoint {
    // Only the child forked in TornPick sets this. The fork gave it its own copy of memory, so the
    // parent's copy stays false and its renames go through.
    bool armed = false;
    // False kills before the rename, so the old settings file is what remains on disk. True lets
    // the rename finish first, so the new file is in place.
    bool afterTheWrite = false;
};
KillPoint g_killPoint;

bool isSettingsFile(const char* path) {
    // A null path becomes an empty string, which fails the size check below and counts as not
    // being the settings file.
    const std::string p = path ? path : "";
    const std::string name = "/settings.txt";
    // The size test has to come first: without it a path shorter than the 13 characters of the
    // name would make the unsigned subtraction wrap. The leading slash in the name keeps a file
    // such as "mysettings.txt" from matching.
    return p.size() >= name.size() && p.compare(p.size() - name.size(), name.size(), name) == 0;
}

// Head and tail wrap a bare dictionary body, so a case need only spell out its keys and values,
// and a broken body gives a broken file.
const char* kPlistHead =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n<dict>\n";
const char* kPlistTail = "</dict>\n</plist>\n";

class Language : public MenuTest {
protected:
    // Puts `files` (name, content) in a folder searched before every other root; with
    // `alone` that folder is the only root.
    void override(const std::vector<std::pair<std::string, std::string>>& files, bool alone = false) {
        // The folder is the same on every call within a test, so a second call with the same file
        // name replaces the first content, which the re-read test relies on.
        const std::string dir = harness->dataDir() + "/override";
        std::filesystem::create_directories(dir);
        // The stream is a temporary that closes at the end of the statement, so the text is on
        // disk before the roots change and anything can look for it.
        for (const auto& [name, text] : files) std::ofstream(dir + "/" + name) << text;
        if (alone)
            eng::assets::setRoots({dir});
        else
            useRoots({dir});
    }
    // A pick is two settings, a flag that one was made and the id itself. The id is not checked
    // here, so cases can store one that is out of range.
    void storePick(int id) {
        harness->settings().setBool("IsLocalAppLanguage", true);
        harness->settings().setInt("MyMultiLanguageID", id);
    }
};

// --- lookups ---------------------------------------------------------------------------------------

struct LookupCase {
    const char* name;
    const char* device;
    int storedPick;         // -1: never picked
    const char* key;
    // Only the dictionary body, placed between kPlistHead and kPlistTail; an unclosed element here
    // makes the whole file malformed.
    const char* plist;      // the file's dictionary body; nullptr: the fixture file
    // Leaves an empty folder as the sole root, so the fixture's own plist cannot be found either.
    bool noFileAtAll;
    const char* expected;
    // Checked even when the text comes back empty: the language is decided whether or not the file
    // then has a text for it.
    int expectedId;
    const char* logs;       // a log line that must appear, or nullptr for none from the lookup
};

void PrintTo(const LookupCase& c, std::ostream* os) { *os << c.name; }

class Lookup : public Language, public ::testing::WithParamInterface<LookupCase> {};

// Everything a lookup depends on (device code, stored pick, file) is put in place first, then one
// call is made and its text, the resulting LanguageID and the log are compared with the case.
TEST_P(Lookup, TakesTheElementOfTheLanguageOrGivesNothing) {
    const LookupCase c = GetParam();
    deviceCode = c.device;
    if (c.storedPick != -1) storePick(c.storedPick);
    if (c.plist) override({{"MultiLanguage.plist", std::string(kPlistHead) + c.plist + kPlistTail}});
    if (c.noFileAtAll) override({}, true);
    // A marker that no case expects, so a lookup that left the old id standing would fail the
    // check below.
    LanguageID = 7;
    // Cleared after the set-up, so that the lines checked below come from the lookup alone.
    harness->log().clear();
    EXPECT_EQ(NoxMultiLanguageString(c.key), c.expected);
    EXPECT_EQ(LanguageID, c.expectedId) << "every lookup decides the language again";
    if (c.logs)
        EXPECT_TRUE(harness->log().contains(c.logs)) << c.logs;
    else
        EXPECT_TRUE(harness->log().lines().empty());
}

// Three texts make 0 to 2 the valid indexes: "ar" (2) gets the last one, "c", while "bs" (6) and
// "pt" (38) fall past the end.
const char* kShort = "<key>Tovi</key><array><string>a</string><string>b</string><string>c</string></array>";
// Fourteen elements, of which only the last, index 13, is an integer. "en" maps to 13 and so hits
// exactly that one, with the array itself long enough.
const char* kNotString =
    "<key>Tovi</key><array><string>0</string><string>1</string><string>2</string><string>3</string>"
    "<string>4</string><string>5</string><string>6</string><string>7</string><string>8</string>"
    "<string>9</string><string>10</string><string>11</string><string>12</string><integer>13</integer>"
    "</array>";
// The key is present but holds a string, which must give the same result and log line as a missing
// key.
const char* kNotArray = "<key>Tovi</key><string>Tovi</string>";

// The table covers both ends of the id range, 0 and 54, and the first id beyond it, 55. A pick out
// of range gives 13, the same id as an unlisted device code. The negative pick is -5 because -1 in
// this table means that no pick is stored.
INSTANTIATE_TEST_SUITE_P(
    Cases, Lookup,
    ::testing::Values(
        LookupCase{"Portuguese", "pt", -1, "Tovi", nullptr, false, "Tovi 38", 38, nullptr},
        LookupCase{"Unlisted", "xx", -1, "Marebel", nullptr, false, "Marebel 13", 13, nullptr},
        LookupCase{"Croatian", "hr", -1, "Tovi", nullptr, false, "Tovi 22", 22, nullptr},
        LookupCase{"Latvian", "lv", -1, "Tovi", nullptr, false, "Tovi 31", 31, nullptr},
        LookupCase{"Thai", "th", -1, "Frond Nook", nullptr, false, "Frond Nook 49", 49, nullptr},
        LookupCase{"FirstId", "ad", -1, "Tovi", nullptr, false, "Tovi 0", 0, nullptr},
        LookupCase{"LastId", "zh", -1, "Tovi", nullptr, false, "Tovi 54", 54, nullptr},
        LookupCase{"PickWinsOverTheDevice", "de", 19, "Tovi", nullptr, false, "Tovi 19", 19, nullptr},
        LookupCase{"PickTooLarge", "de", 55, "Tovi", nullptr, false, "Tovi 13", 13, "is not a language (0 to 54)"},
        LookupCase{"PickNegative", "de", -5, "Tovi", nullptr, false, "Tovi 13", 13, "is not a language (0 to 54)"},
        LookupCase{"MissingKey", "pt", -1, "Nope", nullptr, false, "", 38, "no text array under \"Nope\""},
        LookupCase{"ShortArray", "pt", -1, "Tovi", kShort, false, "", 38, "\"Tovi\" has 3 texts, none for language 38"},
        LookupCase{"LastOfAShortArray", "bs", -1, "Tovi", kShort, false, "", 6, "has 3 texts, none for language 6"},
        LookupCase{"InAShortArray", "ar", -1, "Tovi", kShort, false, "c", 2, nullptr},
        LookupCase{"NotAString", "en", -1, "Tovi", kNotString, false, "", 13, "text 13 of \"Tovi\" is not a string"},
        LookupCase{"NotAnArray", "en", -1, "Tovi", kNotArray, false, "", 13, "no text array under \"Tovi\""},
        LookupCase{"Malformed", "en", -1, "Tovi", "<key>Tovi</key><array>", false, "", 13, "no dictionary"},
        LookupCase{"NoFile", "en", -1, "Tovi", nullptr, true, "", 13, "no dictionary"}),
    [](const auto& i) { return std::string(i.param.name); });

// Both files sit at the same path and "ar" reads index 2 of each, so "c" followed by "z" shows
// that nothing is kept from the first read.
TEST_F(Language, TheFileIsReadAgainOnEveryLookup) {
    deviceCode = "ar";
    override({{"MultiLanguage.plist", std::string(kPlistHead) + kShort + kPlistTail}});
    EXPECT_EQ(NoxMultiLanguageString("Tovi"), "c");
    override({{"MultiLanguage.plist",
               std::string(kPlistHead) + "<key>Tovi</key><array><string>x</string><string>y</string>"
                                         "<string>z</string></array>" + kPlistTail}});
    EXPECT_EQ(NoxMultiLanguageString("Tovi"), "z");
}

// --- the chooser -----------------------------------------------------------------------------------

class Chooser : public Language {
protected:
    // A chooser in a plain scene, popped in.
    LanguageSelection* openAlone() {
        eng::Scene* scene = eng::Scene::create();
        // The callback stands in for the screen underneath, which would take its touch back when
        // the chooser closes; here it only counts the calls.
        LanguageSelection* c = LanguageSelection::create([this] { ++belowSetTouch; });
        scene->addChild(c);
        harness->run(scene);
        // 36 frames are the 0.6 seconds of the pop-in, so the chooser is at full scale before a
        // test measures or taps it.
        harness->frames(36);
        return c;
    }
    static eng::Node* cellOf(LanguageSelection* c, int id) {
        // Rows are found by tag, the base plus the language id, so a test does not depend on their
        // order in the container.
        return c->scrollView()->container()->childByTag(LanguageSelection::kCellTagBase + id);
    }
    // Scrolls the list so that row `id` is in the view (in its middle when the list can
    // go that far) and taps it; the tap's frame ends with the scene change asked for.
    void pick(LanguageSelection* c, int id) {
        // The furthest the list scrolls: 55 rows of 80 are 4400 high, less the 524 of the view
        // leaves 3876.
        const float end = 55 * 80 - 524;
        // The 222 is half of 524 - 80, which centres a row. Row 19 needs 1520 - 222 = 1298 and
        // lands in the middle; row 54 would need 4098, is held at 3876 and ends up at the bottom
        // of the view.
        c->scrollView()->setContentOffset({0, std::clamp(80.0f * static_cast<float>(id) - 222, 0.0f, end)});
        harness->frames(1);
        const eng::Vec2 at = centreOf(cellOf(c, id));
        // The view is 524 high around y 512, so it spans 250 to 774, and the 40 is half a row: the
        // whole row must be visible. A failed assertion leaves only this helper, without a tap,
        // and the calling test goes on.
        ASSERT_GE(at.y, 250 + 40);
        ASSERT_LE(at.y, 774 - 40);
        harness->tap(at);
    }
    // How often the chooser made by openAlone() called back; one close must add exactly one.
    int belowSetTouch = 0;
};

TEST_F(Chooser, SetUpBuildsThePopupAndFiftyFiveRows) {
    // Drops the host calls made before the chooser exists, so that the comparison below sees only
    // those its opening causes.
    host.clear();
    LanguageSelection* c = openAlone();
    EXPECT_TRUE(isMultiLanguagePopupOpen);
    EXPECT_EQ(calls(), (std::vector<std::string>{"mainScreenFalse", "hideMore"}));
    EXPECT_TRUE(c->isTouchEnabled());

    eng::Sprite* bg = c->background();
    EXPECT_EQ(bg->textureName(), "Complete_PopupBg.png");
    EXPECT_EQ(bg->position(), eng::Vec2(384, 512));
    EXPECT_EQ(bg->tag(), 1000);
    ASSERT_EQ(bg->childCount(), 1u);
    eng::Node* box = bg->children()[0];
    EXPECT_EQ(static_cast<eng::Sprite*>(box)->textureName(), "PopUp_Box.png");
    EXPECT_EQ(box->position(), eng::Vec2(350, 450)) << "the background's own centre";
    EXPECT_EQ(box->rotation(), 90);

    eng::Sprite* close = c->closeButton();
    EXPECT_EQ(close->textureName(), "PopUp_Close.png");
    EXPECT_EQ(close->position(), eng::Vec2(700, 800));
    EXPECT_EQ(close->tag(), 1001);
    EXPECT_EQ(close->localZOrder(), 25);

    VEScrollView* list = c->scrollView();
    EXPECT_EQ(list->position(), eng::Vec2(384, 512));
    EXPECT_EQ(list->viewSize(), eng::Size(600, 524));
    EXPECT_EQ(list->scrollType(), VEScrollView::kScrollVertical);
    EXPECT_EQ(list->localZOrder(), 20);
    EXPECT_EQ(list->parent(), c);
    ASSERT_EQ(list->getAllCells().size(), 55u);
    // 55 rows of 80 give 4400, the height that pick() bases its scroll limit on.
    EXPECT_EQ(list->scrollContentSize().height, 55 * 80);

    // The first row, one in between and the last are enough to show a wrong step or an off-by-one
    // in the numbering.
    for (int id : {0, 19, 54}) {
        eng::Node* cell = cellOf(c, id);
        ASSERT_NE(cell, nullptr) << id;
        EXPECT_EQ(static_cast<eng::Sprite*>(cell)->textureName(), "RoundBox.png");
        EXPECT_EQ(cell->color(), (eng::Color3B{27, 181, 247}));
        // Row 0 sits 222 above the view's centre, which puts its top edge at the view's top (222 +
        // 40 = 262, half of 524). Later rows go down by 80 for each id, so row 19 is at -1298.
        EXPECT_EQ(cell->position(), eng::Vec2(0, 222 - 80.0f * static_cast<float>(id)));
        ASSERT_EQ(cell->childCount(), 3u);
        auto* flag = static_cast<eng::Sprite*>(cell->children()[0]);
        // The pictures are numbered from 1 and the ids from 0: id 0 takes FlagNo_1.png and id 54
        // takes FlagNo_55.png.
        EXPECT_EQ(flag->textureName(), "FlagNo_" + std::to_string(id + 1) + ".png");
        // The x positions are fractions of 560: about 74.7 for the flag, 147.4 for the code and
        // 311.1 for the name, so they run from left to right.
        EXPECT_FLOAT_EQ(flag->position().x, 560 / 7.5f);
        EXPECT_EQ(flag->position().y, 40);
        EXPECT_FLOAT_EQ(flag->scaleX(), 0.7f);
        // Child order matters here and in the tests below: 0 is the flag, 1 the code, 2 the name.
        // The dynamic casts turn a child of another type into a failed assertion instead of a bad
        // read.
        auto* code = dynamic_cast<eng::Label*>(cell->children()[1]);
        auto* name = dynamic_cast<eng::Label*>(cell->children()[2]);
        ASSERT_TRUE(code && name);
        EXPECT_EQ(code->fontName(), "Arial Bold");
        EXPECT_EQ(name->fontName(), "Arial");
        EXPECT_EQ(code->fontSize(), 30);
        EXPECT_EQ(name->fontSize(), 30);
        EXPECT_EQ(code->color(), eng::Color3B::black());
        EXPECT_EQ(name->color(), eng::Color3B::black());
        EXPECT_FLOAT_EQ(code->position().x, 560 / 3.8f);
        EXPECT_FLOAT_EQ(name->position().x, 560 / 1.8f);
    }
    EXPECT_EQ(static_cast<eng::Label*>(cellOf(c, 19)->children()[1])->string(), "FR");
    EXPECT_EQ(static_cast<eng::Label*>(cellOf(c, 19)->children()[2])->string(), "Français");
    EXPECT_EQ(static_cast<eng::Label*>(cellOf(c, 49)->children()[2])->string(), "ไทย");
}

// Three points fix the animation: scale 0 before any frame, 1.1 after 24 frames (0.4 seconds),
// where it overshoots, and exactly 1 after 12 more.
TEST_F(Chooser, PopsInFromScaleZeroInSixTenthsOfASecond) {
    eng::Scene* scene = eng::Scene::create();
    LanguageSelection* c = LanguageSelection::create();
    scene->addChild(c);
    harness->run(scene);
    EXPECT_EQ(c->scaleX(), 0);
    harness->frames(24);
    EXPECT_FLOAT_EQ(c->scaleX(), 1.1f);
    harness->frames(12);
    EXPECT_EQ(c->scaleX(), 1.0f);
}

TEST_F(Chooser, ShortOrMissingNameListsGiveEmptyTextsNotAFault) {
    // "Name" has two entries and "LanguageCode" is absent altogether, so one file covers both
    // faults: row 1 still gets "B", row 2 gets an empty name and row 0 an empty code. All 55 rows
    // must be built regardless.
    override({{"LanguageName.plist",
               std::string(kPlistHead) + "<key>Name</key><array><string>A</string><string>B</string></array>" +
                   kPlistTail}});
    LanguageSelection* c = openAlone();
    ASSERT_EQ(c->scrollView()->getAllCells().size(), 55u);
    EXPECT_EQ(static_cast<eng::Label*>(cellOf(c, 1)->children()[2])->string(), "B");
    EXPECT_EQ(static_cast<eng::Label*>(cellOf(c, 2)->children()[2])->string(), "");
    EXPECT_EQ(static_cast<eng::Label*>(cellOf(c, 0)->children()[1])->string(), "");
    EXPECT_TRUE(harness->log().contains("LanguageName.plist: no \"Name\" entry for language 54"));
    EXPECT_TRUE(harness->log().contains("LanguageName.plist: no \"LanguageCode\" entry for language 0"));
}

struct CloseCase {
    const char* name;
    // Where the finger lands and where it lifts; the cases vary them separately to show that only
    // the second decides.
    eng::Vec2 down, up;
    bool closes;
};

void PrintTo(const CloseCase& c, std::ostream* os) { *os << c.name; }

class CloseButton : public Chooser, public ::testing::WithParamInterface<CloseCase> {};

TEST_P(CloseButton, ActsWhereTheTouchEnds) {
    const CloseCase c = GetParam();
    LanguageSelection* chooser = openAlone();
    const eng::RefPtr<LanguageSelection> keep(chooser);  // the scene lets it go when it closes
    // Read before the touches, because a chooser that closes has no parent afterwards.
    eng::Node* parent = chooser->parent();
    // Opening has already made host calls of its own, which would otherwise show up in the
    // comparison with "showMore".
    host.clear();
    harness->down(c.down);
    harness->up(c.up);
    EXPECT_EQ(chooser->parent() == nullptr, c.closes);
    EXPECT_EQ(isMultiLanguagePopupOpen, !c.closes);
    EXPECT_EQ(belowSetTouch, c.closes ? 1 : 0);
    EXPECT_EQ(effectCount("Other button.mp3"), c.closes ? 1u : 0u);
    if (c.closes) {
        EXPECT_FALSE(chooser->isTouchEnabled());
        EXPECT_FALSE(chooser->scrollView()->isTouchEnabled());
        EXPECT_EQ(calls(), std::vector<std::string>{"showMore"}) << "not over the title screen";
    } else {
        EXPECT_EQ(chooser->parent(), parent);
    }
    EXPECT_EQ(LanguageID, 13) << "the language is unchanged";
    // Closing must not count as a choice: with the flag absent, later lookups go on following the
    // device.
    EXPECT_FALSE(harness->settings().contains("IsLocalAppLanguage"));
}

// The touch that ends on the button lifts at (710, 810), off its centre, so the hit area is shown
// to be more than a single point.
INSTANTIATE_TEST_SUITE_P(Touches, CloseButton,
                         ::testing::Values(CloseCase{"OnTheButton", {700, 800}, {700, 800}, true},
                                           CloseCase{"EndsElsewhere", {700, 800}, {400, 900}, false},
                                           CloseCase{"EndsOnTheButton", {400, 900}, {710, 810}, true},
                                           CloseCase{"Elsewhere", {400, 900}, {400, 900}, false}),
                         [](const auto& i) { return std::string(i.param.name); });

TEST_F(Chooser, ClosingOverTheTitleGivesItsTouchBackAndShowsThePromotion) {
    harness->run(Main_Screen::scene());
    // Lets the title finish its entrance before the tap that opens the chooser; the 36 frames
    // after that tap cover the pop-in.
    harness->frames(208);
    Main_Screen* title = screen<Main_Screen>();
    harness->tap({126, 976});
    harness->frames(36);
    ASSERT_TRUE(title->isChooserOpen());
    host.clear();
    harness->tap({700, 800});
    EXPECT_FALSE(title->isChooserOpen());
    EXPECT_EQ(calls(), (std::vector<std::string>{"showMore", "mainScreenTrue"}));
    EXPECT_TRUE(title->isTouchEnabled());
    EXPECT_FALSE(isMultiLanguagePopupOpen);
    // A real tap on the title's play button follows the flag check, showing that touches reach the
    // title again and are not still held by the closed chooser.
    harness->tap({570, 154});
    EXPECT_EQ(effectCount("play button.mp3"), 1u);
}

TEST_F(Chooser, ClosingOverTheSelectionGivesItsTouchAndBackKeyBack) {
    harness->run(Level_Screen::scene());
    harness->frames(121);
    Level_Screen* selection = screen<Level_Screen>();
    harness->tap({126, 976});
    // Switched off by hand so that the last check can fail: had the back key been on already, the
    // test could not tell whether closing restores it.
    selection->setKeypadEnabled(false);  // as a pressed tile leaves it
    harness->frames(36);
    ASSERT_TRUE(selection->isChooserOpen());
    host.clear();
    harness->tap({700, 800});
    EXPECT_FALSE(selection->isChooserOpen());
    // Unlike over the title, no "mainScreenTrue" follows, since the screen underneath is the
    // selection.
    EXPECT_EQ(calls(), std::vector<std::string>{"showMore"});
    EXPECT_TRUE(selection->isTouchEnabled());
    EXPECT_TRUE(selection->isKeypadEnabled());
}

struct PickCase {
    const char* name;
    // Both screens open the chooser with a tap at the same spot; this chooses which one runs first
    // and how long its entrance takes.
    bool fromSelection;
    int id;
    const char* titlePicture;  // nullptr: the label title
};

void PrintTo(const PickCase& c, std::ostream* os) { *os << c.name; }

class Pick : public Chooser, public ::testing::WithParamInterface<PickCase> {};

// The checks come in two groups. Right after the tap the old chooser is still there and can be
// inspected; one frame later the scene has changed and the new title is examined.
TEST_P(Pick, StoresTheLanguageAndRestartsTheTitleInItAtOnce) {
    const PickCase c = GetParam();
    deviceCode = "de";
    // A starting id that none of the cases picks, so the final LanguageID must come from the pick.
    LanguageID = 10;
    if (c.fromSelection) {
        harness->run(Level_Screen::scene());
        harness->frames(121);
    } else {
        harness->run(Main_Screen::scene());
        harness->frames(208);
    }
    harness->tap({126, 976});
    harness->frames(36);
    LanguageSelection* chooser =
        c.fromSelection ? screen<Level_Screen>()->languageChooser() : screen<Main_Screen>()->languageChooser();
    ASSERT_NE(chooser, nullptr);
    host.clear();
    harness->audio().clear();

    pick(chooser, c.id);
    EXPECT_EQ(harness->audio().effectsPlayed(), std::vector<std::string>{"Other button.mp3"});
    // The chooser must be deaf at once, in the same frame as the tap, so that a second touch
    // cannot make another pick before the scene changes.
    EXPECT_FALSE(chooser->isTouchEnabled());
    EXPECT_FALSE(chooser->scrollView()->isTouchEnabled());
    EXPECT_FALSE(isMultiLanguagePopupOpen);
    ASSERT_FALSE(calls().empty());
    // The host must hear of the new language before any other call that the pick leads to.
    EXPECT_EQ(calls().front(), "call_multilang(" + std::to_string(c.id) + ")");
    // Reading back from the file rather than from memory proves that the pick would survive the
    // program ending right here.
    harness->reopenSettings();  // what was flushed
    EXPECT_TRUE(harness->settings().getBool("IsLocalAppLanguage", false));
    EXPECT_EQ(harness->settings().getInt("MyMultiLanguageID", -1), c.id);

    harness->frames(1);
    Main_Screen* title = screen<Main_Screen>();
    ASSERT_NE(title, nullptr) << "the title screen, whichever screen opened the chooser";
    // Only the two addresses are compared; the old chooser went with its scene and must not be
    // read after the frame above.
    EXPECT_NE(title->languageChooser(), chooser) << "a new title screen";
    EXPECT_EQ(dynamic_cast<eng::TransitionFade*>(eng::Director::instance().runningScene()), nullptr)
        << "without a transition";
    EXPECT_EQ(LanguageID, c.id);
    if (c.titlePicture) {
        ASSERT_NE(title->pictureTitle(), nullptr);
        EXPECT_EQ(title->pictureTitle()->textureName(), c.titlePicture);
    } else {
        ASSERT_NE(title->titleLabel(0), nullptr);
        // The device says "de", so a label numbered with the picked id shows that the stored pick
        // outranks it from the first drawing on.
        EXPECT_EQ(title->titleLabel(0)->string(), "Tovi " + std::to_string(c.id)) << "over the German device";
    }
}

// Row 54 also exercises the held scroll position in pick(), and Croatian is the case whose title
// is built from labels instead of a picture.
INSTANTIATE_TEST_SUITE_P(Rows, Pick,
                         ::testing::Values(PickCase{"FrenchFromTheTitle", false, 19, "French.png"},
                                           PickCase{"FrenchFromTheSelection", true, 19, "French.png"},
                                           PickCase{"CroatianFromTheTitle", false, 22, nullptr},
                                           PickCase{"LastRowFromTheSelection", true, 54, "Chinese(SImplified).png"}),
                         [](const auto& i) { return std::string(i.param.name); });

// --- a pick killed while it is stored ---------------------------------------------------------------

struct TornCase {
    const char* name;
    // Copied into KillPoint::afterTheWrite in the child, so it decides which side of the first
    // settings rename the process dies on.
    bool afterTheFirstWrite;
    int restartId;  // the device's 38 or the picked 22
};

void PrintTo(const TornCase& c, std::ostream* os) { *os << c.name; }

class TornPick : public Chooser, public ::testing::WithParamInterface<TornCase> {};

// A forked child makes the pick and is killed at its first settings write; the parent then starts
// the game afresh on whatever the disk holds. Expecting 22 after a single write means that write
// must already carry both the flag and the id: a file with only one of them would be half a pick.
TEST_P(TornPick, TheRestartShowsTheDeviceLanguageOrThePickAndNoOther) {
    const TornCase c = GetParam();
    deviceCode = "pt";
    harness->run(Main_Screen::scene());
    harness->frames(208);
    harness->tap({126, 976});
    harness->frames(36);
    LanguageSelection* chooser = screen<Main_Screen>()->languageChooser();
    ASSERT_NE(chooser, nullptr);

    // The child inherits the running game with its chooser open, so it can go straight to the tap,
    // while the parent's own game makes no pick.
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        // Armed just before the pick, so that no earlier settings write can set it off.
        g_killPoint = {true, c.afterTheFirstWrite};
        pick(chooser, 22);
        ::_exit(3);  // the pick stored nothing: the kill point was not reached
    }
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    // SIGKILL cannot be caught, so dying of it shows the kill point was reached. The child's exit
    // code 3, or an ordinary crash, fails here before the disk is looked at.
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "the child ended with status " << status;

    // A new process on the same device reads what reached the disk.
    harness->restart();  // a new process
    // The restart happens inside the same test process, where globals such as LanguageID would
    // otherwise keep their values from the first run.
    resetGameGlobals();
    // Emptied before the launch so that front() below is the first call of the new start.
    host.clear();
    harness->launch(AppDelegate::factory());
    EXPECT_EQ(LanguageID, c.restartId);
    ASSERT_FALSE(calls().empty());
    EXPECT_EQ(calls().front(), "call_multilang(" + std::to_string(c.restartId) + ")");
    ASSERT_TRUE(harness->until([this] { return running<Main_Screen>() != nullptr; }, 1.6));
    Main_Screen* title = running<Main_Screen>();
    ASSERT_NE(title->titleLabel(0), nullptr);
    EXPECT_EQ(title->titleLabel(0)->string(), "Tovi " + std::to_string(c.restartId));
}

// No pick is stored at the outset, so dying before the write leaves the device's "pt", id 38;
// dying after it must give the picked 22.
INSTANTIATE_TEST_SUITE_P(KillPoints, TornPick,
                         ::testing::Values(TornCase{"BeforeTheFirstWrite", false, 38},
                                           TornCase{"AfterTheFirstWrite", true, 22}),
                         [](const auto& i) { return std::string(i.param.name); });

}  // namespace
}  // namespace menus_testing

// The settings writes of this program pass through here (see KillPoint).
extern "C" int rename(const char* from, const char* to) noexcept {
    using Rename = int (*)(const char*, const char*);
    // RTLD_NEXT finds the next definition after this one, normally the C library's; a plain call
    // to rename would come straight back here. Being static, it is looked up once.
    static const auto real = reinterpret_cast<Rename>(::dlsym(RTLD_NEXT, "rename"));
    menus_testing::KillPoint& k = menus_testing::g_killPoint;
    // Only the target name is tested, since the settings become current when a file arrives under
    // that name, whatever the temporary file was called.
    const bool killHere = k.armed && menus_testing::isSettingsFile(to);
    if (killHere && !k.afterTheWrite) ::raise(SIGKILL);
    const int r = real(from, to);
    // Reached with killHere true only in the "after" case, as the earlier raise does not return.
    // The rename has been carried out by now, but the caller does not get to see its result.
    if (killHere) ::raise(SIGKILL);
    return r;
}
