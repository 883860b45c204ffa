// One whole visit as a player plays it, through the host's entry points and real taps on
// the real asset pack, headless with GL: launch, splash, title, Play, the language
// chooser, each activity completed through its own controls, the share from the toolbar
// and from the dress-up Done screen, the toolbar's roads between the activities in both
// directions, and the Back key from every screen. It fails on any asset a screen asks for
// and cannot find, on any warning that is not the game's own, and on host calls out of
// the expected order.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

#include "AppDelegate.h"
#include "CategoryStrip.h"
#include "DressupView.h"
#include "GameGlobals.h"
#include "HairLevelScreen.h"
#include "HairSpaView.h"
#include "HostBridge.h"
#include "ItemPanels.h"
#include "LanguageSelection.h"
#include "Level_Screen.h"
#include "MakeUpView.h"
#include "Main_Screen.h"
#include "SceneRoutes.h"
#include "SettingPanel.h"
#include "SplashScreen.h"
#include "Spaview.h"
#include "engine/application.h"
#include "engine/assets.h"
#include "engine/image.h"
#include "engine/particles.h"
#include "dress_player.h"
#include "hair_player.h"
#include "harness.h"
#include "spa_player.h"

using salon::testing::centreOf;
using salon::testing::Harness;
using salon::testing::HarnessOptions;

namespace {

class Visit : public ::testing::Test {
protected:
    void SetUp() override {
        resetGameGlobals();
        SplashScreen::nextScene = &routes::titleScreen;
        h = std::make_unique<Harness>(HarnessOptions{768, 1024, 2024, true});
        eng::ParticleSystem::clearCache();
        bridge = std::make_unique<ScopedHostBridge>(host);
        eng::Application::setLanguageCodeProvider([] { return std::string("en"); });
    }
    void TearDown() override {
        h->host().shutdown();
        eng::Application::setLanguageCodeProvider({});
        bridge.reset();
        h.reset();
        eng::ParticleSystem::clearCache();
        resetGameGlobals();
    }

    // The first layer of type T of the scene on show, once no transition runs.
    template <class T>
    T* running() const {
        if (h->director().inTransition()) return nullptr;
        eng::Scene* s = h->director().runningScene();
        if (!s) return nullptr;
        for (eng::Node* c : s->children())
            if (auto* t = dynamic_cast<T*>(c)) return t;
        return nullptr;
    }
    template <class T>
    T* until(double maxSeconds) {
        h->until([this] { return running<T>() != nullptr; }, maxSeconds);
        return running<T>();
    }
    void tap(const eng::Node* n) {
        ASSERT_NE(n, nullptr);
        h->tap(centreOf(n));
    }
    // Host calls made since `mark` (a count of calls).
    std::vector<std::string> since(size_t mark) const {
        const std::vector<std::string> all = host.names();
        return std::vector<std::string>(all.begin() + static_cast<long>(std::min(mark, all.size())), all.end());
    }
    std::vector<std::string> screens() const {
        std::vector<std::string> out;
        for (const std::string& n : host.names())
            if (n.rfind("sendScreen(", 0) == 0) out.push_back(n.substr(11, n.size() - 12));
        return out;
    }

    // --- the activities, played through their controls -------------------------------------
    void playHair() {
        salon::testing::HairPlayer player(*h);
        HairSpaView* v = player.view();
        ASSERT_NE(v, nullptr);
        for (int stroke = 0; stroke < 20 && v->arrow()->position() != eng::Vec2(10000, 10000); ++stroke) {
            player.stroke();
            player.waitForTouch();
        }
        EXPECT_EQ(v->arrow()->position(), eng::Vec2(10000, 10000)) << "the style did not finish";
        h->seconds(1);
    }
    // The toolbar's settings row unfolds; its buttons take taps after the 1 s lock.
    void unfold(SettingPanel* panel) {
        tap(panel->button(SettingPanel::kSettings));
        h->seconds(1.1);
    }
    bool savedSharePicture() const {
        std::ifstream in(eng::assets::writablePath("Image_Save.png"), std::ios::binary);
        const std::string png((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        auto size = eng::image::pngSize(png.data(), png.size());
        return size && size->first == 768 && size->second == 1024;
    }

    std::unique_ptr<Harness> h;
    RecordingHostBridge host;
    std::unique_ptr<ScopedHostBridge> bridge;
};

}  // namespace

TEST_F(Visit, AWholeVisitThroughEveryScreen) {
    ASSERT_TRUE(h->hasGl());
    h->launch(AppDelegate::factory());

    // Splash, title, Play.
    ASSERT_NE(until<Main_Screen>(2.0), nullptr);
    h->seconds(3.5);
    h->tap({570, 154});
    Level_Screen* selection = until<Level_Screen>(4.0);
    ASSERT_NE(selection, nullptr);
    h->seconds(2.1);

    // The language chooser opens and the Back key closes it again.
    h->tap({126, static_cast<float>(976 + I5_Height)});
    h->seconds(1.0);
    ASSERT_NE(selection->languageChooser(), nullptr);
    h->back();
    h->seconds(0.5);
    EXPECT_TRUE(!selection->languageChooser() || !selection->languageChooser()->parent()) << "still on screen";
    EXPECT_FALSE(isMultiLanguagePopupOpen);
    h->seconds(1.6);

    // Tile 1: the hair-style selection, its tile, the styling played to the end.
    h->tap({238, 600});
    HairLevelScreen* styles = until<HairLevelScreen>(4.5);
    ASSERT_NE(styles, nullptr);
    h->seconds(2.4);
    tap(styles->tile());
    ASSERT_NE(until<HairSpaView>(4.0), nullptr);
    h->seconds(1.6);
    playHair();

    // Toolbar next: the face spa, the whole treatment.
    tap(running<HairSpaView>()->panel()->button(SettingPanel::kNext));
    Spaview* spa = until<Spaview>(4.0);
    ASSERT_NE(spa, nullptr);
    h->seconds(1.6);
    salon::testing::SpaPlayer(*h, spa).playWholeTreatment();
    h->up(spa->state().touchPoint);
    h->seconds(4.5);

    // Toolbar next: makeup, every category, then the toolbar's share.
    tap(spa->parts().settings->button(SettingPanel::kNext));
    MakeUpView* makeup = until<MakeUpView>(4.0);
    ASSERT_NE(makeup, nullptr);
    h->seconds(1.7);
    ASSERT_TRUE(salon::testing::applyAllMakeup(*h, makeup, 2));
    EXPECT_TRUE(makeup->completionGiven());
    unfold(makeup->settingPanel());
    size_t mark = host.names().size();
    tap(makeup->settingPanel()->button(SettingPanel::kShare));
    EXPECT_EQ(since(mark), std::vector<std::string>{"SaveImageAndroidJNI(Image_Save.png)"});
    EXPECT_TRUE(savedSharePicture());
    h->seconds(1.2);

    // Toolbar next: dress-up, every category, Done, its own Share, Level.
    tap(makeup->settingPanel()->button(SettingPanel::kNext));
    DressupView* dress = until<DressupView>(4.0);
    ASSERT_NE(dress, nullptr);
    h->seconds(4.2);
    ASSERT_TRUE(salon::testing::dressAll(*h, dress, 2));
    tap(dress->doneButton());
    h->seconds(3.0);
    mark = host.names().size();
    tap(dress->shareButton());
    h->seconds(0.5);
    EXPECT_EQ(since(mark), std::vector<std::string>{"SaveImageAndroidJNI(Image_Save.png)"});
    EXPECT_TRUE(savedSharePicture());
    h->seconds(1.2);
    tap(dress->levelButton());
    selection = until<Level_Screen>(3.0);
    ASSERT_NE(selection, nullptr);
    h->seconds(2.1);

    // The roads back: makeup → (previous) spa → (previous) hair styling → (menu) the
    // hair-style selection → (Back) the activity selection.
    h->tap({251, 230});
    makeup = until<MakeUpView>(4.5);
    ASSERT_NE(makeup, nullptr);
    h->seconds(1.7);
    tap(makeup->settingPanel()->button(SettingPanel::kPrevious));
    spa = until<Spaview>(4.0);
    ASSERT_NE(spa, nullptr);
    h->seconds(1.7);
    tap(spa->parts().settings->button(SettingPanel::kPrevious));
    HairSpaView* hair = until<HairSpaView>(4.0);
    ASSERT_NE(hair, nullptr);
    h->seconds(1.7);
    unfold(hair->panel());
    tap(hair->panel()->button(SettingPanel::kMenu));
    styles = until<HairLevelScreen>(4.0);
    ASSERT_NE(styles, nullptr);
    h->seconds(1.7);
    h->back();
    ASSERT_NE(until<Level_Screen>(3.0), nullptr);

    // The Back key from every activity: dress-up, hair styling, spa, makeup.
    auto backFrom = [&](eng::Vec2 tile, double ready, auto* witness) {
        h->seconds(2.1);
        h->tap(tile);
        using T = std::remove_pointer_t<decltype(witness)>;
        ASSERT_NE(until<T>(4.5), nullptr);
        h->seconds(ready);
        h->back();
        ASSERT_NE(until<Level_Screen>(3.0), nullptr) << "the Back key did not leave";
    };
    backFrom({523, 230}, 3.1, static_cast<DressupView*>(nullptr));
    backFrom({528, 592}, 1.6, static_cast<Spaview*>(nullptr));
    backFrom({251, 230}, 1.6, static_cast<MakeUpView*>(nullptr));
    h->seconds(2.1);
    h->tap({238, 600});
    styles = until<HairLevelScreen>(4.5);
    ASSERT_NE(styles, nullptr);
    h->seconds(2.4);
    tap(styles->tile());
    ASSERT_NE(until<HairSpaView>(4.0), nullptr);
    h->seconds(1.6);
    h->back();
    ASSERT_NE(until<HairLevelScreen>(3.0), nullptr);
    h->seconds(1.6);
    h->back();
    ASSERT_NE(until<Level_Screen>(3.0), nullptr);

    // The selection's Back key: the title; the title's Back key: the host.
    h->seconds(2.1);
    h->back();
    ASSERT_NE(until<Main_Screen>(3.0), nullptr);
    h->seconds(1.0);
    mark = host.names().size();
    h->back();
    EXPECT_EQ(since(mark), std::vector<std::string>{"getInstance"});

    // Every host call of the visit, in order.
    using Calls = std::vector<std::string>;
    auto screen = [](const char* name) { return "sendScreen(tovimarebelfrondnook_" + std::string(name) + ")"; };
    const Calls selectionUp = {screen("LevelSelection"), "showMore", "showInterstitialAd"};
    const Calls stylesUp = {screen("Hairdesign_levelselection"), "showMore"};
    const std::string share = "SaveImageAndroidJNI(Image_Save.png)";
    const std::vector<Calls> road = {
        {"call_multilang(13)", "setTrackerWithTrackingId(salon-dev-tracker)"},  // launch
        {"hideMore"},                                                          // splash
        {screen("MainScreen"), "mainScreenTrue", "showMore"},                  // title, first time
        {"mainScreenFalse", "hideMore", "hideMore", "mainScreenFalse"},        // Play, then its tap
        selectionUp,
        {"hideMore", "mainScreenFalse", "hideMore", "showMore"},  // language chooser, closed by Back
        {"hideMore"}, stylesUp,                                   // tile 1
        {"hideMore", screen("Hairspaview")},                      // a style
        {screen("Spaview")}, {screen("Makeupview"), share}, {screen("Dressupview"), share},
        selectionUp,                                              // dress-up's Level
        {"hideMore", screen("Makeupview")}, {screen("Spaview")}, {screen("Hairspaview")}, stylesUp,
        selectionUp,                                              // Back from the styles
        {"hideMore", screen("Dressupview")}, selectionUp,         // Back from each activity
        {"hideMore", screen("Spaview")}, selectionUp,
        {"hideMore", screen("Makeupview")}, selectionUp,
        {"hideMore"}, stylesUp, {"hideMore", screen("Hairspaview")}, stylesUp, selectionUp,
        {"hideMore", screen("MainScreen"), "mainScreenTrue", "showMore"},  // Back to the title
        {"getInstance"},                                                   // Back to the host
    };
    Calls expected;
    for (const Calls& part : road) expected.insert(expected.end(), part.begin(), part.end());
    const Calls got = host.names();
    if (got != expected) {
        size_t i = 0;
        while (i < got.size() && i < expected.size() && got[i] == expected[i]) ++i;
        ADD_FAILURE() << "host call " << i << ": got " << (i < got.size() ? got[i] : "(none)") << ", expected "
                      << (i < expected.size() ? expected[i] : "(none)") << " (" << got.size() << " calls, "
                      << expected.size() << " expected)";
    }

    // Every screen was seen, in this order, by analytics.
    const std::vector<std::string> seen = screens();
    for (const char* name : {"tovimarebelfrondnook_MainScreen", "tovimarebelfrondnook_LevelSelection",
                             "tovimarebelfrondnook_Hairdesign_levelselection", "tovimarebelfrondnook_Hairspaview",
                             "tovimarebelfrondnook_Spaview"})
        EXPECT_NE(std::find(seen.begin(), seen.end(), name), seen.end()) << name;

    // Nothing the screens asked for was missing, and no warning came from anywhere but
    // the game itself.
    EXPECT_TRUE(eng::assets::missing().empty()) << eng::assets::missing().front();
    for (const eng::LogLine& l : h->log().lines()) {
        if (l.level >= eng::LogLevel::Warning) {
            EXPECT_EQ(l.tag, "game") << l.tag << ": " << l.text;
        }
    }
}
