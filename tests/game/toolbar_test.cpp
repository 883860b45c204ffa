// The activity toolbar on the null renderer: set-up layout, the unfolding row and its 1 s
// lock, the sound and voice switches, the roads by owner tag (menu, previous, next), the
// pulse, and the share's input timing. The owners are small test layers carrying the
// activity tags; the roads are observed through SettingPanel::openRoad. The button
// pictures are written into a temporary asset root so that the buttons have sizes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "GameGlobals.h"
#include "HostBridge.h"
#include "SettingPanel.h"
#include "engine/actions.h"
#include "engine/assets.h"
#include "engine/image.h"
#include "fades.h"
#include "harness.h"

using salon::testing::Harness;
using salon::testing::HarnessOptions;
using Tag = SettingPanel::Tag;

namespace {

namespace fs = std::filesystem;

// Picture sizes of the fixture buttons: the row spacing follows the widths.
struct Picture {
    const char* name;
    int w, h;
};
const Picture kPictures[] = {
    {"Setting_setting.png", 80, 80},     {"Setting_menu.png", 100, 90},       {"MainScreen_sound-on.png", 100, 90},
    {"MainScreen_sound-off.png", 100, 90}, {"MainScreen_vocal-on.png", 100, 90}, {"MainScreen_vocal-off.png", 100, 90},
    {"Setting_share.png", 100, 90},      {"Setting_pre.png", 70, 70},         {"Setting_next.png", 70, 70},
};

void writePicture(const std::string& dir, const Picture& p) {
    eng::Image img;
    img.width = p.w;
    img.height = p.h;
    img.rgba.assign(size_t(p.w) * size_t(p.h) * 4, 255);
    ASSERT_TRUE(eng::image::savePng(img, dir + "/" + p.name));
}

// An activity layer with a tag, a per-frame update and a repeating callback, so that a
// test can see both stopped.
class Owner final : public eng::Layer {
public:
    static Owner* create(int tag) { return eng::create<Owner>(tag); }
    bool init(int tag) {
        if (!eng::Layer::init()) return false;
        setTag(tag);
        scheduleUpdate();
        schedule("tick", 0.1f, [this] { ++ticks; });
        return true;
    }
    void update(float) override { ++updates; }
    int updates = 0, ticks = 0;

protected:
    Owner() = default;
    ENG_CREATE_FRIEND;
};

std::vector<PanelRoad> g_roads;
eng::Scene* g_roadScene = nullptr;
eng::Scene* recordRoad(PanelRoad road) {
    g_roads.push_back(road);
    g_roadScene = eng::Scene::create();
    return g_roadScene;
}

class Toolbar : public ::testing::Test {
protected:
    void SetUp() override {
        resetGameGlobals();
        My_ScreenSize = {768, 1024};
        g_roads.clear();
        g_roadScene = nullptr;
        SettingPanel::openRoad = recordRoad;
        bridge = std::make_unique<ScopedHostBridge>(host);
        restart();
    }
    // A fresh engine with the fixture pictures as the only asset root.
    void restart() {
        harness.reset();
        harness = std::make_unique<Harness>(HarnessOptions{768, 1024, 1, false, false});
        pictures = harness->dataDir() + "/pictures";
        fs::create_directories(pictures);
        for (const Picture& p : kPictures) writePicture(pictures, p);
        eng::assets::setRoots({pictures});
        host.clear();
    }
    void TearDown() override {
        bridge.reset();
        harness.reset();
        SettingPanel::openRoad = savedRoad;
        resetGameGlobals();
    }

    // A scene with an owner of `tag` holding the panel where the face spa puts it.
    void build(int tag) {
        if (harness->director().runningScene()) restart();
        eng::Scene* scene = eng::Scene::create();
        owner = Owner::create(tag);
        scene->addChild(owner);
        panel = SettingPanel::create();
        ASSERT_TRUE(panel);
        panel->setPosition(-140, 230);
        panel->setScaleY(1.2f);
        owner->addChild(panel, 1000);
        harness->run(scene);
        harness->frames(1);
    }

    eng::ImageButton* b(Tag t) const { return panel->button(t); }
    eng::Vec2 where(Tag t) const { return panel->convertToWorldSpace(b(t)->position()); }
    void tap(Tag t) { harness->tap(where(t)); }
    // Opens the row and waits out the lock.
    void openRow() {
        tap(Tag::kSettings);
        harness->seconds(1.0);
        ASSERT_TRUE(panel->isOpen());
        ASSERT_NEAR(b(Tag::kMenu)->scale(), 1.0f, 1e-5);
    }
    size_t taps() { return harness->audio().effectCount("Other button.mp3"); }

    eng::Scene* (*savedRoad)(PanelRoad) = SettingPanel::openRoad;
    std::unique_ptr<Harness> harness;
    std::string pictures;
    RecordingHostBridge host;
    std::unique_ptr<ScopedHostBridge> bridge;
    Owner* owner = nullptr;
    SettingPanel* panel = nullptr;
};

TEST_F(Toolbar, SetUpPlacesTheButtonsAndFoldsTheRowAway) {
    build(owner_tag::FaceSpa);
    struct Want {
        Tag tag;
        eng::Vec2 at;
        float scale;
        bool enabled;
    };
    // The row is spaced by the pictures' width (100) from the settings button at x 200.
    const Want wants[] = {
        {Tag::kSettings, {200, 700}, 1, true}, {Tag::kMenu, {301, 700}, 0, false},
        {Tag::kSound, {401, 700}, 0, false},   {Tag::kVocal, {501, 700}, 0, false},
        {Tag::kShare, {601, 700}, 0, false},   {Tag::kPrevious, {290, 700}, 1, true},
        {Tag::kNext, {850, 700}, 1, true},
    };
    for (const Want& w : wants) {
        SCOPED_TRACE(w.tag);
        ASSERT_TRUE(b(w.tag));
        EXPECT_EQ(b(w.tag)->tag(), w.tag);
        EXPECT_NEAR(b(w.tag)->position().x, w.at.x, 1e-3);
        EXPECT_NEAR(b(w.tag)->position().y, w.at.y, 1e-3);
        EXPECT_FLOAT_EQ(b(w.tag)->scaleX(), w.scale);
        EXPECT_FLOAT_EQ(b(w.tag)->scaleY(), w.scale);
        EXPECT_EQ(b(w.tag)->isEnabled(), w.enabled);
    }
    EXPECT_FALSE(panel->isOpen());
    EXPECT_FALSE(panel->isTouchEnabled());
    EXPECT_FALSE(panel->isKeypadEnabled());
    // Added next first, settings last: settings is drawn and hit on top.
    std::vector<int> order;
    for (eng::Node* n : panel->buttonMenu()->children()) order.push_back(n->tag());
    EXPECT_EQ(order, (std::vector<int>{8894, 8893, 8892, 8891, 8890, 8889, 8888}));
}

TEST_F(Toolbar, RowSpacingOnEachScreenProfile) {
    // At a design size of 1536 x 2048 every factor is 2: the plain rule spaces by fx·w·k + 1,
    // the tall-phone rule by (k·w + 1)·fm, which differ by the scaled 1.
    struct Case {
        bool i5, i6;
        float x1, x4;
    };
    const Case cases[] = {{false, false, 601, 1201}, {true, false, 602, 1202}, {false, true, 602, 1202}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.i5 * 2 + c.i6);
        My_ScreenSize = {1536, 2048};
        isIphone5 = c.i5;
        isIphone6 = c.i6;
        eng::RefPtr<SettingPanel> p(SettingPanel::create());
        ASSERT_TRUE(p);
        EXPECT_NEAR(p->button(Tag::kSettings)->position().x, 400, 1e-3);
        EXPECT_NEAR(p->button(Tag::kMenu)->position().x, c.x1, 1e-3);
        EXPECT_NEAR(p->button(Tag::kShare)->position().x, c.x4, 1e-3);
        EXPECT_NEAR(p->button(Tag::kShare)->position().y, 1400, 1e-3);
        EXPECT_FLOAT_EQ(p->button(Tag::kNext)->scale(), 2);
    }
}

TEST_F(Toolbar, SettingsUnfoldsAndFoldsTheRowAndIgnoresASecondTapWithinASecond) {
    build(owner_tag::Makeup);
    tap(Tag::kSettings);
    EXPECT_TRUE(panel->isOpen());
    EXPECT_FALSE(panel->buttonMenu()->isEnabled());
    tap(Tag::kSettings);  // within the lock: the menu takes no touch
    harness->seconds(0.5);
    tap(Tag::kSettings);
    EXPECT_TRUE(panel->isOpen());
    EXPECT_EQ(taps(), 1u);
    for (Tag t : {Tag::kMenu, Tag::kSound, Tag::kVocal, Tag::kShare}) {
        EXPECT_NEAR(b(t)->scale(), 1.0f, 1e-5) << t;
        EXPECT_NEAR(b(t)->rotation(), 720.0f, 1e-3) << t;
        EXPECT_FALSE(b(t)->isEnabled()) << t;  // still locked
    }
    EXPECT_NEAR(b(Tag::kPrevious)->position().x, 645, 1e-3);
    harness->seconds(0.5);
    EXPECT_TRUE(panel->buttonMenu()->isEnabled());
    for (Tag t : {Tag::kMenu, Tag::kSound, Tag::kVocal, Tag::kShare, Tag::kPrevious, Tag::kNext})
        EXPECT_TRUE(b(t)->isEnabled()) << t;

    tap(Tag::kSettings);
    EXPECT_FALSE(panel->isOpen());
    EXPECT_EQ(taps(), 2u);
    harness->seconds(0.6);
    for (Tag t : {Tag::kMenu, Tag::kSound, Tag::kVocal, Tag::kShare}) {
        EXPECT_FLOAT_EQ(b(t)->scale(), 0) << t;
        EXPECT_NEAR(b(t)->rotation(), 720.0f, 1e-3) << t;  // turned from 0 again
    }
    EXPECT_NEAR(b(Tag::kPrevious)->position().x, 290, 1e-3);
    // A button at scale 0 takes no tap even after the lock.
    harness->seconds(0.5);
    tap(Tag::kSound);
    EXPECT_EQ(music, 1);
    EXPECT_EQ(taps(), 2u);
}

TEST_F(Toolbar, EveryTapSquashesTheButtonAndEndsAtTheMeanScale) {
    build(owner_tag::Makeup);
    openRow();
    tap(Tag::kVocal);
    float maxX = 0, minY = 10;
    for (int i = 0; i < 40; ++i) {
        maxX = std::max(maxX, b(Tag::kVocal)->scaleX());
        minY = std::min(minY, b(Tag::kVocal)->scaleY());
        harness->frames(1);
    }
    EXPECT_NEAR(maxX, 1.2f, 0.01f);
    EXPECT_NEAR(minY, 0.9f, 0.01f);
    EXPECT_FLOAT_EQ(b(Tag::kVocal)->scaleX(), 1);
    EXPECT_FLOAT_EQ(b(Tag::kVocal)->scaleY(), 1);
}

struct SwitchCase {
    Tag tag;
    int* global;
    const char* on;
    const char* off;
    bool music;  // which volume the switch drives
};
const SwitchCase kSwitches[] = {
    {Tag::kSound, &music, "MainScreen_sound-on.png", "MainScreen_sound-off.png", true},
    {Tag::kVocal, &effects, "MainScreen_vocal-on.png", "MainScreen_vocal-off.png", false},
};

TEST_F(Toolbar, SwitchesShowTheStartStateAndToggleVolumeAndPictures) {
    for (const SwitchCase& c : kSwitches) {
        for (int start : {1, 0}) {
            SCOPED_TRACE(std::string(c.on) + (start ? " from on" : " from off"));
            resetGameGlobals();
            My_ScreenSize = {768, 1024};
            *c.global = start;
            build(owner_tag::Makeup);
            EXPECT_EQ(b(c.tag)->textureName(), start ? c.on : c.off);
            openRow();
            auto volume = [&] {
                return c.music ? harness->audio().musicVolume() : harness->audio().effectsVolume();
            };
            tap(c.tag);
            EXPECT_EQ(*c.global, 1 - start);
            EXPECT_FLOAT_EQ(volume(), float(1 - start));
            EXPECT_EQ(b(c.tag)->textureName(), start ? c.off : c.on);
            harness->frames(2);
            // The pressed picture was replaced too: pressing shows the new state.
            harness->down(where(c.tag));
            EXPECT_EQ(b(c.tag)->textureName(), start ? c.off : c.on);
            harness->up(where(c.tag));
            EXPECT_EQ(*c.global, start);
            EXPECT_FLOAT_EQ(volume(), float(start));
            EXPECT_EQ(b(c.tag)->textureName(), start ? c.on : c.off);
            EXPECT_EQ(taps(), 3u);  // settings and two switches
        }
    }
}

TEST_F(Toolbar, MenuGoesBackAfterAPauseByTheOwnersTag) {
    struct Case {
        int tag;
        PanelRoad road;
    };
    const Case cases[] = {{owner_tag::HairStyling, PanelRoad::HairStyleSelection},
                          {owner_tag::FaceSpa, PanelRoad::ActivitySelection},
                          {owner_tag::Makeup, PanelRoad::ActivitySelection},
                          {owner_tag::DressUp, PanelRoad::ActivitySelection}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tag);
        g_roads.clear();
        build(c.tag);
        openRow();
        isKeyBackAvailabel = true;
        harness->audio().clear();
        tap(Tag::kMenu);
        EXPECT_FALSE(isKeyBackAvailabel);
        EXPECT_FALSE(panel->buttonMenu()->isEnabled());
        for (Tag t : {Tag::kSettings, Tag::kMenu, Tag::kSound, Tag::kVocal, Tag::kShare})
            EXPECT_FALSE(b(t)->isEnabled()) << t;
        harness->seconds(0.7);
        EXPECT_TRUE(g_roads.empty());
        harness->seconds(0.15);
        ASSERT_EQ(g_roads, (std::vector<PanelRoad>{c.road}));
        EXPECT_EQ(harness->audio().calls().back().op, "stopAllEffects");
        EXPECT_EQ(harness->scene(), g_roadScene);
        harness->frames(1);
        EXPECT_TRUE(salon::testing::fadingInto(1.5f, g_roadScene));
        harness->seconds(2);
    }
}

TEST_F(Toolbar, PreviousAndNextChainTheActivities) {
    struct Case {
        int tag;
        Tag button;
        bool hasRoad;
        PanelRoad road;
    };
    const Case cases[] = {
        {owner_tag::HairStyling, Tag::kNext, true, PanelRoad::FaceSpa},
        {owner_tag::FaceSpa, Tag::kPrevious, true, PanelRoad::HairStyling},
        {owner_tag::FaceSpa, Tag::kNext, true, PanelRoad::Makeup},
        {owner_tag::Makeup, Tag::kPrevious, true, PanelRoad::FaceSpa},
        {owner_tag::Makeup, Tag::kNext, true, PanelRoad::DressUp},
        {owner_tag::DressUp, Tag::kPrevious, true, PanelRoad::Makeup},
        // No road: the hair scene has no previous activity, the dress-up scene no next,
        // and a layer with another tag has neither.
        {owner_tag::HairStyling, Tag::kPrevious, false, {}},
        {owner_tag::DressUp, Tag::kNext, false, {}},
        {50001, Tag::kNext, false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.tag) + (c.button == Tag::kNext ? " next" : " previous"));
        g_roads.clear();
        build(c.tag);
        isKeyBackAvailabel = true;
        harness->audio().clear();
        const int updatesBefore = owner->updates;
        tap(c.button);
        if (!c.hasRoad) {
            EXPECT_TRUE(g_roads.empty());
            EXPECT_TRUE(isKeyBackAvailabel);
            EXPECT_TRUE(panel->buttonMenu()->isEnabled());
            EXPECT_GT(owner->updates, updatesBefore + 1);  // the owner runs on
            continue;
        }
        ASSERT_EQ(g_roads, (std::vector<PanelRoad>{c.road}));
        EXPECT_FALSE(isKeyBackAvailabel);
        EXPECT_FALSE(panel->buttonMenu()->isEnabled());
        const auto& calls = harness->audio().calls();
        ASSERT_GE(calls.size(), 2u);
        EXPECT_EQ(calls[0].op, "stopAllEffects");
        EXPECT_EQ(calls[1].file, "Other button.mp3");
        EXPECT_FALSE(owner->isScheduled("tick"));
        const int updates = owner->updates, ticks = owner->ticks;
        harness->frames(20);  // the old scene is still shown during the first half of the fade
        EXPECT_EQ(owner->updates, updates);
        EXPECT_EQ(owner->ticks, ticks);
        // From the hair scene the six buttons are disabled as well.
        EXPECT_EQ(b(Tag::kNext)->isEnabled(), c.tag != owner_tag::HairStyling);
        harness->seconds(2);
    }
}

TEST_F(Toolbar, DisabledPreviousAndNextVanishAndTakeNoTap) {
    build(owner_tag::Makeup);
    panel->DisablePre();
    panel->DisableNext();
    EXPECT_FLOAT_EQ(b(Tag::kPrevious)->scale(), 0);
    EXPECT_FLOAT_EQ(b(Tag::kNext)->scale(), 0);
    for (Tag t : {Tag::kPrevious, Tag::kNext}) {
        harness->tap(where(t));
        EXPECT_TRUE(g_roads.empty()) << t;
    }
    EXPECT_EQ(taps(), 0u);
    // The finale's pulse leaves a disabled next button out of sight.
    panel->NextScalingEffect();
    harness->seconds(0.3);
    EXPECT_FLOAT_EQ(b(Tag::kNext)->scale(), 0);
}

TEST_F(Toolbar, NextPulsesForeverAndMovesForTheMakeupScene) {
    build(owner_tag::Makeup);
    panel->NextScalingEffect();
    harness->seconds(3);  // many pulses later it still pulses between 0.9 and 1
    float lo = 10, hi = 0;
    for (int i = 0; i < 24; ++i) {
        harness->frames(1);
        lo = std::min(lo, b(Tag::kNext)->scale());
        hi = std::max(hi, b(Tag::kNext)->scale());
    }
    EXPECT_NEAR(lo, 0.9f, 1e-3);
    EXPECT_NEAR(hi, 1.0f, 1e-3);

    struct Case {
        bool i5, i6;
        float x;
    };
    for (const Case& c : {Case{false, false, 730}, Case{true, false, 850}, Case{false, true, 850}}) {
        isIphone5 = c.i5;
        isIphone6 = c.i6;
        panel->setNextButton();
        EXPECT_NEAR(b(Tag::kNext)->position().x, c.x, 1e-3);
        EXPECT_NEAR(b(Tag::kNext)->position().y, 700, 1e-3);
    }
}

TEST_F(Toolbar, HiddenPanelTakesNoTapAndShowingItEnablesEveryButton) {
    build(owner_tag::Makeup);
    panel->HideSettingPanel();
    for (eng::Node* n : panel->buttonMenu()->children()) {
        EXPECT_FALSE(n->isVisible());
        EXPECT_FALSE(static_cast<eng::ImageButton*>(n)->isEnabled());
    }
    tap(Tag::kSettings);
    tap(Tag::kNext);
    EXPECT_FALSE(panel->isOpen());
    EXPECT_TRUE(g_roads.empty());
    panel->ShowSettingPanel();
    for (eng::Node* n : panel->buttonMenu()->children()) {
        EXPECT_TRUE(n->isVisible());
        EXPECT_TRUE(static_cast<eng::ImageButton*>(n)->isEnabled());
    }
    tap(Tag::kSettings);
    EXPECT_TRUE(panel->isOpen());
}

TEST_F(Toolbar, ShareLocksTheMenuForHalfASecondAndTheBackKeyForOne) {
    build(owner_tag::Makeup);
    openRow();
    isKeyBackAvailabel = true;
    tap(Tag::kShare);
    EXPECT_TRUE(fs::exists(harness->dataDir() + "/Image_Save.png"));
    EXPECT_EQ(host.names(), (std::vector<std::string>{"SaveImageAndroidJNI(Image_Save.png)"}));
    EXPECT_FALSE(isKeyBackAvailabel);
    EXPECT_FALSE(panel->buttonMenu()->isEnabled());
    harness->seconds(0.3);
    tap(Tag::kSound);  // still locked
    EXPECT_EQ(music, 1);
    harness->seconds(0.2);
    EXPECT_TRUE(panel->buttonMenu()->isEnabled());
    EXPECT_FALSE(isKeyBackAvailabel);
    tap(Tag::kSound);
    EXPECT_EQ(music, 0);
    harness->seconds(0.5);
    EXPECT_TRUE(isKeyBackAvailabel);
    EXPECT_EQ(host.calls().size(), 1u);
}

TEST_F(Toolbar, LeavingSoonAfterAShareKeepsTheBackKeyOff) {
    build(owner_tag::Makeup);
    openRow();
    isKeyBackAvailabel = true;
    tap(Tag::kShare);
    harness->seconds(0.6);
    tap(Tag::kNext);
    ASSERT_EQ(g_roads, (std::vector<PanelRoad>{PanelRoad::DressUp}));
    // The fade keeps the old scene (and the panel's timers) running for 0.75 s: the
    // share's pending Back-key switch must not turn the next scene's Back key on.
    harness->seconds(1.0);
    EXPECT_FALSE(isKeyBackAvailabel);
}

TEST_F(Toolbar, ShareThatCannotWriteOffersNothing) {
    build(owner_tag::Makeup);
    openRow();
    const std::string blocker = harness->dataDir() + "/not-a-folder";
    { std::FILE* f = std::fopen(blocker.c_str(), "w"); ASSERT_TRUE(f); std::fclose(f); }
    eng::assets::setWritableDir(blocker);
    isKeyBackAvailabel = true;
    tap(Tag::kShare);
    EXPECT_TRUE(host.calls().empty());
    EXPECT_TRUE(harness->log().contains("could not be written"));
    // The input timing is the same as after a share.
    EXPECT_FALSE(isKeyBackAvailabel);
    harness->seconds(1.0);
    EXPECT_TRUE(isKeyBackAvailabel);
    EXPECT_TRUE(panel->buttonMenu()->isEnabled());
}

}  // namespace
