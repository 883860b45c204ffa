// The application shell: launch through the host entry points (screen profiles, design
// size, language, per-launch state and settings, analytics, the splash), background and
// foreground, a re-created surface, the host bridge, the host's callbacks and the
// banner-room squeeze. Headless: null renderer, recording audio, recording host bridge.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "AndroidJNI.h"
#include "AppDelegate.h"
#include "GameGlobals.h"
#include "GoogleAnalytics.h"
#include "HostBridge.h"
#include "SplashScreen.h"
#include "demoClass.h"
#include "engine/application.h"
#include "engine/assets.h"
#include "engine/layer.h"
#include "harness.h"

using salon::testing::Harness;
using salon::testing::HarnessOptions;

namespace {

// A layer that keeps the last touch it saw.
class TouchProbe final : public eng::Layer {
public:
    static TouchProbe* create() { return eng::create<TouchProbe>(); }
    // Initializes the base layer first and passes its failure on; touches are enabled only on a
    // layer that is ready.
    bool init() override {
        if (!eng::Layer::init()) return false;
        setTouchEnabled(true);
        return true;
    }
    // Appends the first touch of a began event and ignores further ones in the same event, so
    // began.size() counts the events that arrived.
    void onTouchesBegan(const std::vector<eng::Touch>& t) override { began.push_back(t.at(0).location); }
    std::vector<eng::Vec2> began;

protected:
    // The constructor is protected so that a probe is made through create(), which also runs
    // init(); the macro below gives the engine's create access to it.
    TouchProbe() = default;
    ENG_CREATE_FRIEND;
};

eng::Scene* sceneWith(eng::Node* layer) {
    eng::Scene* s = eng::Scene::create();
    s->addChild(layer);
    return s;
}

int g_nextSceneCalls = 0;
eng::Scene* g_nextScene = nullptr;
eng::Scene* testNextScene() {
    ++g_nextSceneCalls;
    g_nextScene = eng::Scene::create();
    return g_nextScene;
}

// A headless engine, a recording host and a settable device language; launch() goes
// through the same entry point a host calls.
class Shell : public ::testing::Test {
protected:
    // Puts the globals, the splash's road, the harness and the recording bridge in a known state,
    // but does not launch. A test can therefore still change settings or the device language
    // before the game reads them.
    void SetUp() override {
        resetGameGlobals();
        // The real road is kept aside and replaced by null, so a splash that times out in a test
        // does not lead into the game's own scenes. TearDown puts it back, since the pointer
        // outlives the fixture.
        defaultNextScene = SplashScreen::nextScene;
        SplashScreen::nextScene = nullptr;
        g_nextSceneCalls = 0;
        g_nextScene = nullptr;
        harness = std::make_unique<Harness>(HarnessOptions{});
        bridge = std::make_unique<ScopedHostBridge>(host);
        eng::HostDesc more;
        // The code is read when the game asks for it, not here, so a test can still assign
        // deviceCode between SetUp and launch().
        more.language = [this] { return deviceCode; };
        harness->host().give(std::move(more));
    }
    void TearDown() override {
        // The game is shut down while the bridge and the harness still exist, so whatever it calls
        // on its way out finds them.
        harness->host().shutdown();
        // A test's hook may hold references to that test's local variables, so it must not outlive
        // the test.
        eng::Application::setMessageBoxHook({});
        bridge.reset();
        harness.reset();
        SplashScreen::nextScene = defaultNextScene;
        resetGameGlobals();
    }

    // The host's surface: the first launches the game, a later one is a lost context's.
    void launch(int w = 768, int h = 1024) {
        // The harness supplies the application factory only on the first call. Later calls go
        // straight to the host as a new surface and must not launch the game again.
        if (harness->host().isLaunched())
            harness->host().surfaceCreated(w, h);
        else
            harness->launch(AppDelegate::factory(), w, h);
    }
    eng::Settings& store() { return harness->settings(); }
    eng::Scene* running() { return eng::Director::instance().runningScene(); }
    // Looks for the splash among the direct children of the running scene. Null means that no
    // scene runs or that another one has taken over, which is how the tests see the handover.
    SplashScreen* splash() {
        eng::Scene* s = running();
        if (!s) return nullptr;
        for (eng::Node* c : s->children())
            if (auto* l = dynamic_cast<SplashScreen*>(c)) return l;
        return nullptr;
    }

    std::unique_ptr<Harness> harness;
    // Declared before the bridge that refers to it, so even without TearDown the bridge would be
    // destroyed first.
    RecordingHostBridge host;
    std::unique_ptr<ScopedHostBridge> bridge;
    std::string deviceCode = "en";
    eng::Scene* (*defaultNextScene)() = nullptr;
};

// --- screen profile ---------------------------------------------------------------------------

struct ProfileCase {
    int w, h;
    // The larger iPhone sizes set both flags, so isIphone6 comes with isIphone5 in these cases.
    bool iphone5, iphone6;
    // 44 for the tall portrait sizes and 0 for all others, including the same sizes turned to
    // landscape.
    int i5Height;
};

void PrintTo(const ProfileCase& c, std::ostream* os) { *os << c.w << "x" << c.h; }

class ScreenProfile : public Shell, public ::testing::WithParamInterface<ProfileCase> {};

TEST_P(ScreenProfile, LaunchClassifiesTheFrameAndFixesTheDesignSize) {
    const ProfileCase c = GetParam();
    launch(c.w, c.h);
    EXPECT_EQ(isIphone5, c.iphone5);
    EXPECT_EQ(isIphone6, c.iphone6);
    EXPECT_EQ(I5_Height, c.i5Height);
    // The design size does not depend on the frame. The factors below are computed from it and not
    // from the surface, so they are 1 for all the frames.
    EXPECT_EQ(My_ScreenSize, eng::Size(768, 1024));
    EXPECT_EQ(eng::Director::instance().designSize(), eng::Size(768, 1024));
    EXPECT_EQ(eng::Director::instance().frameSize(), eng::Size(static_cast<float>(c.w), static_cast<float>(c.h)));
    EXPECT_FLOAT_EQ(designFactorX(), 1.0f);
    EXPECT_FLOAT_EQ(designFactorY(), 1.0f);
    EXPECT_FLOAT_EQ(designFactorMean(), 1.0f);
}

// A size has to match exactly: 750 x 1334 sets both flags and the height, while 751 x 1334 sets
// nothing.
INSTANTIATE_TEST_SUITE_P(Frames, ScreenProfile,
                         ::testing::Values(
                             // tall portrait profiles
                             ProfileCase{320, 568, true, false, 44}, ProfileCase{640, 1136, true, false, 44},
                             ProfileCase{750, 1334, true, true, 44}, ProfileCase{1242, 2208, true, true, 44},
                             // the same turned: no I5_Height
                             ProfileCase{568, 320, true, false, 0}, ProfileCase{1136, 640, true, false, 0},
                             ProfileCase{1334, 750, true, true, 0}, ProfileCase{2208, 1242, true, true, 0},
                             // sizes that set nothing
                             ProfileCase{1536, 2048, false, false, 0}, ProfileCase{1080, 1920, false, false, 0},
                             ProfileCase{768, 1024, false, false, 0}, ProfileCase{2048, 1536, false, false, 0},
                             ProfileCase{751, 1334, false, false, 0}, ProfileCase{1334, 1334, false, false, 0}));

TEST(ScreenProfileFlags, AreOnlyEverSet) {
    resetGameGlobals();
    // This first size sets everything. The landscape size after it stands for a height of 0 on a
    // fresh start and the last one sets nothing, yet both flags and the 44 must survive.
    AppDelegate::applyScreenProfile(750, 1334);
    AppDelegate::applyScreenProfile(1136, 640);
    AppDelegate::applyScreenProfile(1536, 2048);
    EXPECT_TRUE(isIphone5);
    EXPECT_TRUE(isIphone6);
    EXPECT_EQ(I5_Height, 44);
    // The profile lives in globals that outlast the test, so it is cleared for the tests that
    // follow.
    resetGameGlobals();
}

// The cases fit one rule: a side is divided by 1024 if it is at least as long as the other and by
// 768 if it is shorter. So 1024 x 768 gives 1 and 1, 384 x 1024 gives 0.5 and 1, and a square of
// 768 gives 0.75 twice.
TEST(DesignFactors, FollowTheCurrentScreenSize) {
    struct Case {
        eng::Size size;
        float fx, fy;
    } cases[] = {{{768, 1024}, 1, 1}, {{1536, 2048}, 2, 2}, {{1024, 768}, 1, 1}, {{2048, 1536}, 2, 2},
                 {{768, 768}, 0.75f, 0.75f}, {{384, 1024}, 0.5f, 1}};
    for (const Case& c : cases) {
        My_ScreenSize = c.size;
        EXPECT_FLOAT_EQ(designFactorX(), c.fx) << c.size.width << "x" << c.size.height;
        EXPECT_FLOAT_EQ(designFactorY(), c.fy) << c.size.width << "x" << c.size.height;
        // The mean is the plain average of the two factors; for 384 x 1024 it is (0.5 + 1) / 2 =
        // 0.75.
        EXPECT_FLOAT_EQ(designFactorMean(), (c.fx + c.fy) / 2);
    }
    resetGameGlobals();
}

// --- language -------------------------------------------------------------------------------------

struct LanguageCase {
    const char* name;
    // Three states in one number: a negative value leaves the key out of the store, 0 stores false
    // and 1 stores true.
    int isLocal;  // -1: never stored
    int storedId;  // used when isLocal >= 0 and storedIdSet
    // Kept apart from storedId because 0 is a valid language id and cannot also mean that none was
    // stored.
    bool storedIdSet;
    const char* device;
    int expected;
    bool logsOutOfRange;
};

void PrintTo(const LanguageCase& c, std::ostream* os) { *os << c.name; }

class LaunchLanguage : public Shell, public ::testing::WithParamInterface<LanguageCase> {};

TEST_P(LaunchLanguage, ChoosesAndTellsTheHost) {
    const LanguageCase c = GetParam();
    // Both settings have to be in the store before launch(), which is when the choice is made.
    if (c.isLocal >= 0) store().setBool("IsLocalAppLanguage", c.isLocal == 1);
    if (c.storedIdSet) store().setInt("MyMultiLanguageID", c.storedId);
    deviceCode = c.device;
    launch();
    EXPECT_EQ(LanguageID, c.expected);
    // Guards the front() below. The language must also be the first thing the host hears, before
    // the analytics and button calls.
    ASSERT_FALSE(host.names().empty());
    EXPECT_EQ(host.names().front(), "call_multilang(" + std::to_string(c.expected) + ")");
    // Compared with the expected flag rather than just required, so the valid cases also prove
    // that the message is absent.
    EXPECT_EQ(harness->log().contains("is not a language (0 to 54)"), c.logsOutOfRange);
}

// A stored id counts only together with the pick flag: with the flag false, id 5 is ignored and
// the device's "pt" gives 38. An id outside 0 to 54 falls back to English, 13, and not to the
// device's "de", which would be 10.
INSTANTIATE_TEST_SUITE_P(
    Cases, LaunchLanguage,
    ::testing::Values(LanguageCase{"DeviceFrench", -1, 0, false, "fr", 19, false},
                      LanguageCase{"StoredPickWinsOverDevice", 1, 19, true, "de", 19, false},
                      // A pick torn before its id was stored: the device language.
                      LanguageCase{"StoredPickWithoutId", 1, 0, false, "de", 10, false},
                      LanguageCase{"StoredIdWithoutPick", 0, 5, true, "pt", 38, false},
                      LanguageCase{"StoredIdTooLarge", 1, 55, true, "de", 13, true},
                      LanguageCase{"StoredIdNegative", 1, -1, true, "de", 13, true},
                      LanguageCase{"StoredLastId", 1, 54, true, "de", 54, false}),
    [](const ::testing::TestParamInfo<LanguageCase>& i) { return std::string(i.param.name); });

// What the device reports, through the language provider, to the id the launch uses.
// Android reports Hebrew, Indonesian and Norwegian by their legacy or regional codes.
struct DeviceCodeCase {
    const char* name;
    const char* code;
    int id;
};

void PrintTo(const DeviceCodeCase& c, std::ostream* os) { *os << c.name; }

class DeviceCode : public Shell, public ::testing::WithParamInterface<DeviceCodeCase> {};

// Checks one code on three paths: the id the launch settled on, the delegate's own lookup and the
// id the application reports. They must agree.
TEST_P(DeviceCode, GivesTheLaunchItsLanguage) {
    const DeviceCodeCase c = GetParam();
    deviceCode = c.code;
    launch();
    EXPECT_EQ(LanguageID, c.id);
    EXPECT_EQ(AppDelegate::deviceLanguageId(), c.id);
    EXPECT_EQ(eng::Application::instance()->deviceLanguage(), c.id);
}

// The lookup is exact about case, length and blanks. Apart from the few aliases for Hebrew,
// Indonesian and Norwegian, nothing is normalized, so "FR", "heb", "nb_NO" and " hr" all end at
// 13.
INSTANTIATE_TEST_SUITE_P(
    Codes, DeviceCode,
    ::testing::Values(
        // legacy and regional codes of listed languages
        DeviceCodeCase{"HebrewLegacy", "iw", 20}, DeviceCodeCase{"IndonesianLegacy", "in", 24},
        DeviceCodeCase{"NorwegianBokmal", "nb", 35}, DeviceCodeCase{"NorwegianNynorsk", "nn", 35},
        // the listed codes themselves
        DeviceCodeCase{"Hebrew", "he", 20}, DeviceCodeCase{"Indonesian", "id", 24},
        DeviceCodeCase{"Norwegian", "no", 35}, DeviceCodeCase{"Portuguese", "pt", 38},
        DeviceCodeCase{"English", "en", 13}, DeviceCodeCase{"Croatian", "hr", 22},
        DeviceCodeCase{"Latvian", "lv", 31}, DeviceCodeCase{"Thai", "th", 49},
        DeviceCodeCase{"FirstId", "ad", 0}, DeviceCodeCase{"LastId", "zh", 54},
        // not listed: English
        DeviceCodeCase{"YiddishLegacy", "ji", 13}, DeviceCodeCase{"Yiddish", "yi", 13},
        DeviceCodeCase{"Unlisted", "xx", 13}, DeviceCodeCase{"Unknown", "", 13},
        DeviceCodeCase{"UpperCase", "FR", 13}, DeviceCodeCase{"UpperCaseAlias", "IW", 13},
        DeviceCodeCase{"ThreeLetters", "heb", 13}, DeviceCodeCase{"WithRegion", "nb_NO", 13},
        DeviceCodeCase{"Blank", " hr", 13}),
    [](const ::testing::TestParamInfo<DeviceCodeCase>& i) { return std::string(i.param.name); });

TEST(LanguageCodes, EveryIdsCodeLeadsBackToIt) {
    // The code of each id is a distinct two-letter lower-case code that the device lookup
    // takes back to the same id; outside 0..54 there is none.
    std::set<std::string> seen;
    for (int id = 0; id < AppDelegate::kLanguageCount; ++id) {
        // Null would be read by the checks below, so a missing code stops the test here.
        const char* code = AppDelegate::languageCode(id);
        ASSERT_NE(code, nullptr) << id;
        // The length is tested first, so neither character is read from a shorter string. The
        // casts matter because islower is undefined for negative values, which a plain char can
        // have.
        EXPECT_TRUE(std::strlen(code) == 2 && std::islower(static_cast<unsigned char>(code[0])) &&
                    std::islower(static_cast<unsigned char>(code[1])))
            << id << " \"" << code << "\"";
        // insert reports false for a code that is already in the set, so two ids sharing one code
        // are caught at the second.
        EXPECT_TRUE(seen.insert(code).second) << code << " twice";
        EXPECT_EQ(AppDelegate::languageIdForCode(code), id) << code;
    }
    // -1 and the count itself are the nearest values outside the range on either side.
    EXPECT_EQ(AppDelegate::languageCode(-1), nullptr);
    EXPECT_EQ(AppDelegate::languageCode(AppDelegate::kLanguageCount), nullptr);
}

TEST(LocaleNames, GiveTheirLanguagePart) {
    // The language part ends at "_", "-", "." or "@" and comes back in lower case, so "DE_de"
    // gives "de". "C" and "POSIX" name no language, and a name with a stray character such as
    // "1fr" or "fr!x" gives nothing rather than a part of it.
    const std::pair<const char*, const char*> cases[] = {
        {"fr_FR.UTF-8", "fr"}, {"pt@euro", "pt"}, {"de", "de"}, {"en-US", "en"}, {"sr_RS@latin", "sr"},
        {"C", ""},           {"C.UTF-8", ""},   {"POSIX", ""}, {"", ""},        {"1fr", ""},
        {"fr!x", ""},        {"_FR", ""},       {"DE_de", "de"}};
    for (const auto& [locale, code] : cases) EXPECT_EQ(eng::languageCodeFromLocale(locale), code) << locale;
}

TEST(LocaleNames, EnvironmentPrecedence) {
    // Listed in the order in which they are consulted.
    const char* vars[] = {"LC_ALL", "LC_MESSAGES", "LANG"};
    std::string saved[3];
    bool had[3];
    for (int i = 0; i < 3; ++i) {
        const char* v = std::getenv(vars[i]);
        // Unset and empty are different states, so whether a variable existed is kept next to its
        // value. The value is copied because the pointer from getenv need not survive the setenv
        // calls below.
        had[i] = v != nullptr;
        if (v) saved[i] = v;
    }
    ::setenv("LC_ALL", "", 1);  // set but empty: not used
    ::setenv("LC_MESSAGES", "pt_BR.UTF-8", 1);
    ::setenv("LANG", "fr_FR.UTF-8", 1);
    EXPECT_EQ(eng::languageCodeFromEnvironment(), "pt");
    ::setenv("LC_ALL", "de_DE", 1);
    // With all three variables set, LC_ALL wins.
    EXPECT_EQ(eng::languageCodeFromEnvironment(), "de");
    ::unsetenv("LC_ALL");
    ::unsetenv("LC_MESSAGES");
    // With the two stronger variables gone, LANG is the last one to be asked.
    EXPECT_EQ(eng::languageCodeFromEnvironment(), "fr");
    ::unsetenv("LANG");
    EXPECT_EQ(eng::languageCodeFromEnvironment(), "");
    // Puts the process environment back for later tests. The checks above do not leave the
    // function when they fail, so this loop is reached either way.
    for (int i = 0; i < 3; ++i) {
        if (had[i])
            ::setenv(vars[i], saved[i].c_str(), 1);
        else
            ::unsetenv(vars[i]);
    }
}

// --- launch ---------------------------------------------------------------------------------------

TEST_F(Shell, LaunchWritesItsSettingsClearsTheTablesAndRunsTheSplash) {
    // These are the opposite of what the launch should write, so values that merely stayed in the
    // store cannot pass for a rewrite.
    store().setFloat("Scale_Ratio", 0.5f);
    store().setBool("Ad_Gravity_Bottom", false);
    store().flush();
    // The 3 keeps even the entry at index 0 different from zero, so clearing is visible in the
    // whole of both tables.
    for (int i = 0; i < kItemCategories; ++i) Default_Character_Item[i] = Default_DressUp_Item[i] = i + 3;
    eng::Director::instance().setFrameInterval(0.5f);

    launch(750, 1334);

    EXPECT_TRUE(harness->host().isLaunched());
    for (int i = 0; i < kItemCategories; ++i) {
        EXPECT_EQ(Default_Character_Item[i], 0);
        EXPECT_EQ(Default_DressUp_Item[i], 0);
    }
    // Opening the store again drops what was only in memory, so the checks below see what the
    // launch really saved. Their fallbacks, -1 and false, differ from the expected values, so a
    // missing key fails too.
    harness->reopenSettings();  // what was flushed
    EXPECT_FLOAT_EQ(harness->settings().getFloat("Scale_Ratio", -1), 1.0f);
    EXPECT_TRUE(harness->settings().getBool("Ad_Gravity_Bottom", false));
    EXPECT_FLOAT_EQ(eng::Director::instance().frameInterval(), 1.0f / 60);
    EXPECT_NE(splash(), nullptr);
    EXPECT_NE(std::string(AppDelegate::analyticsTrackingId()), "");
    // The complete list in order: the language, then the analytics id, then hiding the button. Any
    // further host call would fail this as well; 13 is the id for the fixture's default "en".
    EXPECT_EQ(host.names(), (std::vector<std::string>{
                                "call_multilang(13)",
                                "setTrackerWithTrackingId(" + std::string(AppDelegate::analyticsTrackingId()) + ")",
                                "hideMore",
                            }));
}

TEST_F(Shell, NothingRunsBeforeTheFirstSurface) {
    eng::Host& h = harness->host();
    // Frames, pause, resume, a touch and the back key may all arrive before a surface exists. None
    // of them may create the application, advance the frame count, or reach the audio or the host.
    h.frame(1.0f / 60);
    h.pause();
    h.resume();
    h.input(eng::InputEvent::touch(eng::InputEvent::Kind::TouchBegan, 1, {10, 10}));
    h.input(eng::InputEvent::back());
    EXPECT_FALSE(h.isLaunched());
    EXPECT_EQ(eng::Application::instance(), nullptr);
    EXPECT_EQ(eng::Director::instance().frameCount(), 0u);
    EXPECT_TRUE(harness->audio().calls().empty());
    EXPECT_TRUE(host.calls().empty());
}

TEST_F(Shell, ASurfaceWithoutAnApplicationLaunchesNothing) {
    // Calls the host directly instead of the fixture's launch(), which would supply the
    // application factory that has to be absent here.
    harness->host().surfaceCreated(768, 1024);
    EXPECT_FALSE(harness->host().isLaunched());
    EXPECT_TRUE(harness->log().contains("the host description has no application"));
    EXPECT_TRUE(host.calls().empty());
}

TEST_F(Shell, ASecondSurfaceRestoresGraphicsWithoutLaunchingAgain) {
    std::vector<std::string> order;
    launch(640, 1136);
    harness->frames(10);
    eng::Scene* first = running();
    // The counts are taken after the first launch has settled, so any growth later must come from
    // the second surface.
    const size_t calls = host.calls().size();
    const size_t textures = harness->renderer().textureCount();
    // With no textures at all, the comparison in the observer would hold without proving anything.
    ASSERT_GT(textures, 0u);
    // Only its address is used, as the key under which the observer is added and later removed.
    const int observerOwner = 0;
    // The game hears it once every texture is on the new context again.
    eng::Director::instance().addObserver("event_come_to_foreground", &observerOwner, [&] {
        // The texture count is compared at the moment the event fires, so an event sent before the
        // textures are back would read as missing.
        order.push_back("event_come_to_foreground, textures " +
                        std::string(harness->renderer().textureCount() == textures ? "restored" : "missing"));
    });

    // The game is already launched, so the helper takes its surfaceCreated branch this time.
    launch(640, 1136);
    harness->frames(2);

    EXPECT_EQ(order, (std::vector<std::string>{"event_come_to_foreground, textures restored"}));
    EXPECT_EQ(running(), first) << "the splash is not shown again";
    EXPECT_EQ(host.calls().size(), calls) << "no second launch";
    EXPECT_EQ(eng::Director::instance().frameSize(), eng::Size(640, 1136));
    // The observer holds references to local variables, so it has to go before they do.
    eng::Director::instance().removeObservers(&observerOwner);
}

TEST_F(Shell, TouchesOfTheSurfaceReachTheDesignSpace) {
    launch(750, 1334);
    TouchProbe* probe = TouchProbe::create();
    // A replacement takes effect in a frame, so one has to run before the probe can receive a
    // touch.
    eng::Director::instance().replaceScene(sceneWith(probe));
    harness->frames(1);
    // The middle of the surface, in its pixels.
    harness->host().input(eng::InputEvent::touch(eng::InputEvent::Kind::TouchBegan, 1, {375, 667}));
    harness->host().frame(1.0f / 60);
    ASSERT_EQ(probe->began.size(), 1u);
    // Each axis is scaled by itself: 375 of 750 pixels is 384 of 768, and 667 of 1334 is 512 of
    // 1024.
    EXPECT_NEAR(probe->began[0].x, 384, 0.01);
    EXPECT_NEAR(probe->began[0].y, 512, 0.01);
}

// --- background and foreground -------------------------------------------------------------

struct VolumeCase {
    // The switches as the game stores them; the volumes are what the audio should be told when the
    // game returns.
    int music, effects;
    float musicVolume, effectsVolume;
};

void PrintTo(const VolumeCase& c, std::ostream* os) { *os << "music " << c.music << ", effects " << c.effects; }

class Foreground : public Shell, public ::testing::WithParamInterface<VolumeCase> {};

TEST_P(Foreground, ResumesTheMusicAtTheSwitchedVolumes) {
    const VolumeCase c = GetParam();
    launch();
    harness->frames(1);
    eng::RecordingAudio& audio = harness->audio();
    // Forgets the sounds and volumes of the launch, so the next call recorded is the one that
    // pause makes.
    audio.clear();

    harness->host().pause();
    EXPECT_FALSE(eng::Director::instance().isAnimating());
    ASSERT_EQ(audio.calls().size(), 1u);
    EXPECT_EQ(audio.calls()[0].op, "pauseMusic");
    const uint64_t frames = eng::Director::instance().frameCount();
    harness->frames(5);
    EXPECT_EQ(eng::Director::instance().frameCount(), frames) << "no frame runs in the background";

    // The switches are changed while the game is paused, so the volumes can only be right if
    // resume reads them at that moment.
    music = c.music;
    effects = c.effects;
    audio.clear();
    harness->host().resume();
    EXPECT_TRUE(eng::Director::instance().isAnimating());
    // Exactly three calls in a fixed order: the music resumes first, then its volume is set, then
    // that of the effects.
    ASSERT_EQ(audio.calls().size(), 3u);
    EXPECT_EQ(audio.calls()[0].op, "resumeMusic");
    EXPECT_EQ(audio.calls()[1].op, "musicVolume");
    EXPECT_EQ(audio.calls()[1].value, c.musicVolume);
    EXPECT_EQ(audio.calls()[2].op, "effectsVolume");
    EXPECT_EQ(audio.calls()[2].value, c.effectsVolume);
}

INSTANTIATE_TEST_SUITE_P(Switches, Foreground,
                         ::testing::Values(VolumeCase{1, 1, 1.0f, 1.0f}, VolumeCase{0, 1, 0.0f, 1.0f},
                                           VolumeCase{1, 0, 1.0f, 0.0f}, VolumeCase{0, 0, 0.0f, 0.0f},
                                           VolumeCase{2, 2, 0.0f, 0.0f}));  // on means exactly 1

// --- splash -------------------------------------------------------------------------------------------

TEST_F(Shell, SplashShowsItsPictureForOneAndAHalfSeconds) {
    // Has to be set before the handover and after SetUp, which left the road empty.
    SplashScreen::nextScene = &testNextScene;
    launch();
    SplashScreen* s = splash();
    ASSERT_NE(s, nullptr);
    ASSERT_NE(s->splashPicture(), nullptr);
    EXPECT_EQ(s->splashPicture()->position(), eng::Vec2(384, 512));
    EXPECT_EQ(s->splashPicture()->scaleX(), 1.0f);
    EXPECT_EQ(s->splashPicture()->scaleY(), 1.0f);
    EXPECT_EQ(s->splashPicture()->localZOrder(), 0);
    EXPECT_EQ(s->splashPicture()->parent(), s);
    EXPECT_TRUE(s->isTouchEnabled());
    EXPECT_FALSE(s->isKeypadEnabled());

    harness->frames(10);
    harness->tap({384, 512});  // taps change nothing
    // The splash does not listen to the keypad, so the back key must not cut it short.
    harness->back();
    // The 13 stands for the 10 frames above and the 3 that the tap and the back key use. The total
    // is 84 frames, or 1.4 s at 60 frames a second.
    harness->frames(84 - 13);
    EXPECT_EQ(g_nextSceneCalls, 0) << "1.4 s: still the splash";
    EXPECT_NE(splash(), nullptr);

    harness->frames(20);  // past 1.5 s, and the frame the replacement takes effect in
    EXPECT_EQ(g_nextSceneCalls, 1);
    EXPECT_EQ(running(), g_nextScene);
    // Two more seconds, longer than the whole splash, so a timer that repeated would have called
    // the function again.
    harness->frames(120);
    EXPECT_EQ(g_nextSceneCalls, 1) << "the splash hands over once";
}

TEST_F(Shell, SplashHandsOverToTheTitleScreenRoad) {
    // SetUp took the game's own road out; this puts it back for one test.
    SplashScreen::nextScene = defaultNextScene;
    launch();
    eng::Scene* first = running();
    harness->seconds(2);
    // Until the title screen exists its road gives no scene and says so.
    EXPECT_TRUE(running() != first || harness->log().contains("route: the title screen is not built"));
}

TEST_F(Shell, SplashWithoutANextSceneStaysAndSaysSo) {
    // The road is still null from SetUp. The wait goes half a second past the end of the splash,
    // and the message must still appear only once.
    launch();
    eng::Scene* first = running();
    harness->seconds(2);
    EXPECT_EQ(running(), first);
    EXPECT_EQ(harness->log().count("SplashScreen: no next scene"), 1u);
}

// --- the host bridge ---------------------------------------------------------------------------------

TEST_F(Shell, EveryHostOperationIsOneHostCall) {
    // Operations are kept as plain function pointers, which the lambdas can become because they
    // capture nothing. An empty list means that the operation must not reach the host at all.
    struct Case {
        void (*op)();
        std::vector<std::string> calls;
    } cases[] = {
        {[] { demoClass::My_LanguageCodeIs(7); }, {"call_multilang(7)"}},
        {[] { demoClass::My_LanguageCodeIs(54); }, {"call_multilang(54)"}},
        {[] { demoClass::NOXPromotion_ShowMoreButton(); }, {"showMore"}},
        {[] { demoClass::NOXPromotion_HideMoreButton(); }, {"hideMore"}},
        {[] { demoClass::NOXPromotion_ShowHomeScreenPopup(true); }, {"mainScreenTrue"}},
        {[] { demoClass::NOXPromotion_ShowHomeScreenPopup(false); }, {"mainScreenFalse"}},
        {[] { demoClass::ShowFullScreenAd(); }, {"showInterstitialAd"}},
        {[] { demoClass::Open_Share_Sheet(); }, {"SaveImageAndroidJNI(Image_Save.png)"}},
        {[] { demoClass::Initialize_AdmobBanner(); }, {}},
        {[] { demoClass::LoadNOXPromotion(); }, {}},
        {[] { GoogleAnalytics::setTrackerWithTrackingId("T-1"); }, {"setTrackerWithTrackingId(T-1)"}},
        {[] { GoogleAnalytics::sendScreen("tovimarebelfrondnook_MainScreen"); },
         {"sendScreen(tovimarebelfrondnook_MainScreen)"}},
    };
    for (const Case& c : cases) {
        // Cleared for each case, so the comparison sees only that operation's calls, with their
        // arguments.
        host.clear();
        c.op();
        EXPECT_EQ(host.names(), c.calls);
    }
    EXPECT_TRUE(harness->log().lines().empty()) << "a host that has every method logs nothing";
}

TEST_F(Shell, MissingHostMethodsAreSkippedAndOnlyAnalyticsSaysSo) {
    for (HostMethod m : {HostMethod::call_multilang, HostMethod::showMore, HostMethod::SaveImageAndroidJNI,
                         HostMethod::setTrackerWithTrackingId, HostMethod::sendScreen})
        host.setMissing(m);
    // These three are skipped without a word; the log is checked before the analytics calls, so a
    // line from either group cannot be taken for the other's.
    demoClass::My_LanguageCodeIs(3);
    demoClass::NOXPromotion_ShowMoreButton();
    demoClass::Open_Share_Sheet();
    EXPECT_TRUE(harness->log().lines().empty()) << "skipped silently";

    GoogleAnalytics::setTrackerWithTrackingId("T-1");
    GoogleAnalytics::sendScreen("x");
    const auto& lines = harness->log().lines();
    // Stops the test unless there are exactly two lines, because the checks below index both.
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].level, eng::LogLevel::Debug);
    EXPECT_EQ(lines[0].tag, "GoogleAnalyticsJni");
    EXPECT_EQ(lines[0].text, "Failed to find static method of setTrackerWithTrackingId");
    EXPECT_EQ(lines[1].level, eng::LogLevel::Debug);
    EXPECT_EQ(lines[1].tag, "GoogleAnalyticsJni");
    EXPECT_EQ(lines[1].text, "Failed to find static method of sendScreen");
    EXPECT_TRUE(host.calls().empty());
}

TEST_F(Shell, DesktopHostWritesOneLinePerCall) {
    DesktopHostBridge desktop;
    // Takes the place of the fixture's recording bridge until the end of the test. It is declared
    // after the desktop bridge, so it is undone while that object still exists.
    ScopedHostBridge use(desktop);
    GoogleAnalytics::sendScreen("tovimarebelfrondnook_MainScreen");
    demoClass::NOXPromotion_ShowMoreButton();
    demoClass::Open_Share_Sheet();
    demoClass::My_LanguageCodeIs(19);
    std::vector<std::string> texts;
    for (const auto& l : harness->log().lines()) texts.push_back(l.text);
    EXPECT_EQ(texts, (std::vector<std::string>{
                         "host: sendScreen tovimarebelfrondnook_MainScreen",
                         "host: showMore",
                         "host: SaveImageAndroidJNI " + eng::assets::writablePath("Image_Save.png"),
                         "host: call_multilang 19",
                     }));
    // The recorder must stay empty, which shows that the calls went to the desktop bridge alone.
    EXPECT_TRUE(host.calls().empty());
}

// --- host callbacks ----------------------------------------------------------------------------------

TEST_F(Shell, RewardedVideoCallbacksStoreAvailabilityBehindAMessageBox) {
    std::vector<std::string> boxes;
    // Joins title and text with a bar so that one string holds a whole box; both callbacks use the
    // same words for the two parts.
    eng::Application::setMessageBoxHook(
        [&](const std::string& title, const std::string& text) { boxes.push_back(title + "|" + text); });
    AndroidJNI::isAdColonyAdAvailable();
    // Opening the store again shows that the callback saved the value itself and did not leave it
    // in memory.
    harness->reopenSettings();
    EXPECT_TRUE(harness->settings().getBool("isAdColonyAdAvailable", false));
    AndroidJNI::AdColonyVideoShown();
    harness->reopenSettings();
    // After the video the key is kept with the value false rather than removed. The fallback of
    // true below would otherwise hide which of the two happened.
    EXPECT_TRUE(harness->settings().contains("isAdColonyAdAvailable"));
    EXPECT_FALSE(harness->settings().getBool("isAdColonyAdAvailable", true));
    EXPECT_EQ(boxes, (std::vector<std::string>{"AdColony ad Available|AdColony ad Available",
                                               "AdColony Video Compelte|AdColony Video Compelte"}));
}

TEST_F(Shell, MessageBoxWithoutAHostIsALogLine) {
    // No hook is installed here, so the box's text must end up in the log instead of being lost.
    AndroidJNI::isAdColonyAdAvailable();
    EXPECT_TRUE(harness->log().contains("AdColony ad Available"));
}

TEST_F(Shell, ShareCallbackLogsSharingDone) {
    AndroidJNI::saveShareCallback();
    ASSERT_EQ(harness->log().lines().size(), 1u);
    EXPECT_EQ(harness->log().lines()[0].text, "Sharing Done");
}

// --- banner room --------------------------------------------------------------------------------------

class Banner : public Shell {
protected:
    // Launches the game and runs a frame so that a scene is there to be squeezed. The log is
    // cleared last, which lets the tests count the callback's lines alone.
    void SetUp() override {
        Shell::SetUp();
        launch();
        harness->frames(1);
        harness->log().clear();
    }
    eng::Scene* scene() { return running(); }
    // Marks the stored ratio, to see whether a callback rewrote it.
    void markRatio() {
        // 0.25 is not a ratio that any test here asks for, so finding it again means that the
        // callback left the store alone.
        store().setFloat("Scale_Ratio", 0.25f);
        store().flush();
    }
    float flushedRatio() {
        // Reads from a freshly opened store, so a ratio that was set but not flushed does not
        // count. A missing key gives -1.
        harness->reopenSettings();
        return harness->settings().getFloat("Scale_Ratio", -1);
    }
};

TEST_F(Banner, FullRoomAtScaleOneChangesNothing) {
    markRatio();
    AndroidJNI::ScaleMyView("99");
    // ScalePixels is one more than the number in the text, so "99" means 100 per cent, a scale of
    // 1.
    EXPECT_EQ(ScalePixels, 100.0f);
    EXPECT_TRUE(harness->log().contains("Scale : 1.000000"));
    EXPECT_TRUE(harness->log().contains("99 View Scale"));
    EXPECT_EQ(scene()->runningActionCount(), 0u);
    EXPECT_EQ(flushedRatio(), 0.25f) << "not rewritten";
}

TEST_F(Banner, BottomBannerSqueezesTowardsTheTopOnceForTheSameRoom) {
    AndroidJNI::ScaleMyView("89");
    EXPECT_EQ(ScalePixels, 90.0f);
    const auto& lines = harness->log().lines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].text, "Scale : 0.900000");
    EXPECT_EQ(lines[1].text, "89 View Scale");
    // A banner at the bottom needs room there, so the scene shrinks towards its top edge and the
    // anchor moves to the top.
    EXPECT_EQ(scene()->anchorPoint(), eng::Vec2(0.5f, 1.0f));
    // The squeeze is animated, so the scale has not changed yet, while the ratio in the store is
    // already the final one.
    EXPECT_EQ(scene()->scaleY(), 1.0f);
    EXPECT_EQ(flushedRatio(), 0.9f);

    // 15 frames are 0.25 s, half of the animation, so the scale must lie strictly between start
    // and target.
    harness->frames(15);
    EXPECT_GT(scene()->scaleY(), 0.9f);
    EXPECT_LT(scene()->scaleY(), 1.0f);
    harness->frames(15);
    EXPECT_EQ(scene()->scaleY(), 0.9f) << "exactly the target after 0.5 s";
    EXPECT_EQ(scene()->scaleX(), 1.0f);
    // The top edge stays where it was; the bottom rises by a tenth of the playfield.
    EXPECT_NEAR(scene()->convertToWorldSpace({384, 1024}).y, 1024, 1e-3);
    // Nine tenths of 1024 remain below the fixed top edge, so the bottom edge comes to 1024 -
    // 921.6 = 102.4.
    EXPECT_NEAR(scene()->convertToWorldSpace({384, 0}).y, 102.4, 1e-3);

    markRatio();
    harness->log().clear();
    // The same room again: the callback still logs the scale, but it starts no action and does not
    // store the ratio.
    AndroidJNI::ScaleMyView("89");
    EXPECT_TRUE(harness->log().contains("Scale : 0.900000"));
    EXPECT_EQ(scene()->runningActionCount(), 0u) << "the same room: nothing further";
    EXPECT_EQ(scene()->scaleY(), 0.9f);
    EXPECT_EQ(flushedRatio(), 0.25f);
}

TEST_F(Banner, ANewRoomJumpsToScaleOneAndScalesAgain) {
    AndroidJNI::ScaleMyView("89");
    harness->frames(30);
    ASSERT_EQ(scene()->scaleY(), 0.9f);

    AndroidJNI::ScaleMyView("79");
    // The new squeeze starts from the full size and not from the 0.9 reached before.
    EXPECT_EQ(scene()->scaleY(), 1.0f) << "jumps to 1 at once";
    EXPECT_EQ(flushedRatio(), 0.8f);
    harness->frames(15);
    // Halfway from 1 to 0.8 is 0.9; starting from the old scale would give about 0.85 here.
    EXPECT_NEAR(scene()->scaleY(), 0.9f, 0.01f);
    harness->frames(15);
    EXPECT_EQ(scene()->scaleY(), 0.8f);
    EXPECT_EQ(scene()->anchorPoint(), eng::Vec2(0.5f, 1.0f));
    EXPECT_NEAR(scene()->convertToWorldSpace({384, 1024}).y, 1024, 1e-3);
}

TEST_F(Banner, TopBannerSqueezesTowardsTheBottomInDoublePrecision) {
    // The launch wrote true for this setting, so it has to be changed after SetUp and before the
    // callback.
    store().setBool("Ad_Gravity_Bottom", false);
    store().flush();
    AndroidJNI::ScaleMyView("-90");
    // Negative room is used with the banner at the top. "-90" becomes -89, and the scale is 0.89 +
    // 0.01 = 0.90.
    EXPECT_EQ(ScalePixels, -89.0f);
    EXPECT_TRUE(harness->log().contains("Scale : 0.900000"));
    // The mirror image of the bottom banner: the bottom edge stays and the top comes down to 1024
    // * 0.9 = 921.6.
    EXPECT_EQ(scene()->anchorPoint(), eng::Vec2(0.5f, 0.0f));
    harness->frames(30);
    EXPECT_EQ(scene()->scaleY(), 0.9f);
    EXPECT_NEAR(scene()->convertToWorldSpace({384, 0}).y, 0, 1e-3);
    EXPECT_NEAR(scene()->convertToWorldSpace({384, 1024}).y, 921.6, 1e-3);

    // 0.01 + 0.90 in double is 0.91 exactly as a float; a float division would give the
    // float below it.
    AndroidJNI::ScaleMyView("-91");
    harness->frames(30);
    EXPECT_EQ(scene()->scaleY(), 0.91f);
    EXPECT_EQ(flushedRatio(), 0.91f);
}

TEST_F(Banner, ANewSceneStartsUnscaled) {
    AndroidJNI::ScaleMyView("89");
    harness->frames(30);
    eng::Scene* next = eng::Scene::create();
    // The squeeze belongs to the scene object, so a scene that replaces it starts at 1, while the
    // global ScalePixels keeps its 90.
    eng::Director::instance().replaceScene(next);
    harness->frames(2);
    ASSERT_EQ(scene(), next);
    EXPECT_EQ(next->scaleY(), 1.0f);
    EXPECT_EQ(ScalePixels, 90.0f) << "kept for the captures";
}

TEST_F(Banner, TextThatIsNotADecimalIntegerChangesNothing) {
    markRatio();
    // Covers nothing at all, a sign alone, text or blanks around the number, other notations, and
    // overflow, including the values one past each end of the int range.
    for (const char* bad : {"", "-", "+", "89abc", " 89", "89 ", "1e3", "0x10", "8.9", "99999999999", "2147483648",
                            "-2147483649", "\x01\x02"}) {
        // Without this the message for an earlier text would satisfy the check for a later one.
        harness->log().clear();
        AndroidJNI::ScaleMyView(bad);
        // Still the value from the launch: a rejected text must not touch the global, not even
        // with the digits it could read, as in "89abc".
        EXPECT_EQ(ScalePixels, 100.0f) << bad;
        EXPECT_FALSE(harness->log().contains("View Scale")) << bad;
        EXPECT_FALSE(harness->log().contains("Scale : ")) << bad;
        EXPECT_TRUE(harness->log().contains("not a decimal integer")) << bad;
    }
    EXPECT_EQ(scene()->runningActionCount(), 0u);
    EXPECT_EQ(scene()->scaleY(), 1.0f);
    EXPECT_EQ(flushedRatio(), 0.25f);
}

TEST(DecimalText, ParsesSignedIntegersInRange) {
    // A plus sign and leading zeros are accepted, and both ends of the int range still fit. The
    // lowest value is written as a subtraction because 2147483648 by itself is not an int.
    const std::pair<const char*, int> good[] = {{"0", 0},   {"89", 89},       {"+5", 5},
                                                {"-90", -90}, {"007", 7},     {"2147483647", 2147483647},
                                                {"-2147483648", -2147483647 - 1}};
    for (const auto& [text, value] : good) {
        // None of the cases expects this value, so a parser that reports success without writing
        // its result is caught.
        int v = 12345;
        EXPECT_TRUE(AndroidJNI::parseDecimal(text, v)) << text;
        EXPECT_EQ(v, value) << text;
    }
}

TEST_F(Shell, SqueezeWithoutARunningSceneOnlyLogs) {
    // The game is not launched here, so there is no scene to squeeze. The room is set directly
    // because the text callback is not part of this test.
    ScalePixels = 50;
    demoClass::ScaleMyView_Global();
    EXPECT_TRUE(harness->log().contains("no running scene"));
    // The function gives up before storing anything, so the key does not exist at all.
    EXPECT_FALSE(store().contains("Scale_Ratio"));
}

// --- the in-memory store the Director falls back to ---------------------------------------------

TEST(MemorySettings, FlushSucceedsAndWritesNothing) {
    // There is no harness in this test, so it captures the log itself, starting before the store
    // is made.
    eng::LogCapture log;
    eng::Settings memory("");
    memory.setFloat("Scale_Ratio", 0.5f);
    // A store that lives only in memory reports success, so callers can flush without asking which
    // kind they have.
    EXPECT_TRUE(memory.flush());
    EXPECT_EQ(memory.getFloat("Scale_Ratio", -1), 0.5f);
    // Reloading replaces the values in memory by what was saved. Nothing was, so the value set
    // above is gone.
    memory.reload();
    EXPECT_FALSE(memory.contains("Scale_Ratio")) << "nothing was written to read back";
    EXPECT_TRUE(log.lines().empty());
}

}  // namespace
