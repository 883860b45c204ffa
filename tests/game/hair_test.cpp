// The hair activity played headless: the style selection (arrows, page turns, the tile,
// the back button and the Back key) and the styling scene (the stroke table, the comb
// drag, the per-frame stroke check, the rewards, the end of each style). Pictures with
// known sizes, small particle definitions and every sound name are provided by the test
// so the geometry is fixed whatever the asset pack holds; the end-to-end play also runs
// on the asset pack's own pictures where the pack has them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "GameGlobals.h"
#include "HairLevelScreen.h"
#include "HairSpaView.h"
#include "HostBridge.h"
#include "Level_Screen.h"
#include "SettingPanel.h"
#include "engine/assets.h"
#include "engine/image.h"
#include "engine/menu.h"
#include "engine/particles.h"
#include "fades.h"
#include "hair_player.h"
#include "harness.h"

using salon::testing::Harness;
using salon::testing::HarnessOptions;

namespace eng {
void PrintTo(const Vec2& v, std::ostream* os) { *os << "(" << v.x << ", " << v.y << ")"; }
}  // namespace eng

namespace {

namespace fs = std::filesystem;

// --- pictures and particle definitions of known sizes -------------------------------------

struct Picture {
    std::string name;
    int w, h;
};

std::vector<Picture> fixturePictures() {
    std::vector<Picture> out = {
        {"HL_BG.png", 16, 16},          {"HL_BG_I5.png", 16, 16},
        {"HL_Level1.png", 581, 679},    {"HL_Level2.png", 581, 679},
        {"HL_Level3.png", 581, 679},    {"HL_Back.png", 90, 90},
        {"HL_Next.png", 90, 90},        {"HL_Prev.png", 90, 90},
        {"HS_BackGround.png", 16, 16},  {"HS_BackGround_I5.png", 16, 16},
        {"HS_Character.png", 16, 16},   {"Arrow_1.png", 60, 200},
        {"Arrow.png", 60, 200},         {"TouchHiddenPoint.png", 10, 10},
        {"BigComb.png", 70, 180},       {"Comb_HIdden.png", 20, 20},
        {"Indication_Hand.png", 40, 40},
    };
    const int frames[] = {13, 12, 6};
    for (int style = 1; style <= 3; ++style)
        for (int f = 1; f <= frames[style - 1]; ++f) {
            char name[64];
            std::snprintf(name, sizeof name, "HS_HairStyle_%d_Anim_%d.png", style, f);
            out.push_back({name, 16, 16});
        }
    return out;
}

const char* kTinyParticles = R"(<?xml version="1.0" encoding="UTF-8"?>
<plist version="1.0"><dict>
<key>maxParticles</key><integer>8</integer>
<key>duration</key><real>0.2</real>
<key>particleLifespan</key><real>0.3</real>
<key>speed</key><real>30</real>
<key>startParticleSize</key><real>6</real>
<key>startColorAlpha</key><real>1</real>
</dict></plist>
)";

// Writes the fixture assets into `dir` and puts that folder first (or last, behind the
// asset pack and the hand-written assets) in the asset roots.
void installFixtureAssets(const std::string& dir, bool first) {
    fs::create_directories(dir);
    for (const Picture& p : fixturePictures()) {
        eng::Image img;
        img.width = p.w;
        img.height = p.h;
        img.rgba.assign(static_cast<size_t>(p.w) * p.h * 4, 200);
        ASSERT_TRUE(eng::image::savePng(img, dir + "/" + p.name)) << p.name;
    }
    for (const char* name : {"design_complete.plist", "PhaseCompleteParticle.plist", "Play_btn_particale.plist"}) {
        std::ofstream(dir + "/" + name) << kTinyParticles;
    }
    std::vector<std::string> roots = {salon::testing::assetPackDir(), salon::testing::assetSourceDir()};
    if (first)
        roots.insert(roots.begin(), dir);
    else
        roots.push_back(dir);
    eng::assets::setRoots(roots);
    eng::ParticleSystem::clearCache();
}

eng::Vec2 mid(const eng::Rect& r) { return {r.midX(), r.midY()}; }

size_t countPrefix(const std::vector<std::string>& played, const std::string& prefix) {
    return static_cast<size_t>(std::count_if(played.begin(), played.end(),
                                              [&](const std::string& s) { return s.rfind(prefix, 0) == 0; }));
}

// --- the fixture --------------------------------------------------------------------------

class HairFixture : public ::testing::Test {
protected:
    void SetUp() override { start(true); }
    void start(bool fixtureFirst) {
        resetGameGlobals();
        My_ScreenSize = eng::Size(768, 1024);
        HarnessOptions o;
        o.checkAudioFiles = false;  // every sound "exists": handles are real
        h = std::make_unique<Harness>(o);
        bridge = std::make_unique<ScopedHostBridge>(host);
        installFixtureAssets(h->dataDir() + "/fixture-assets", fixtureFirst);
    }
    void TearDown() override {
        bridge.reset();
        h.reset();
        eng::ParticleSystem::clearCache();
        resetGameGlobals();
    }

    HairLevelScreen* selection() const { return h->find<HairLevelScreen>(); }
    HairSpaView* view() const { return h->find<HairSpaView>(); }
    std::vector<std::string> played() const { return h->audio().effectsPlayed(); }

    // A point of a node's box that a finger can press (the box centre, in world space).
    static eng::Vec2 pressPoint(eng::Node* n) { return n->parent()->convertToWorldSpace(mid(n->boundingBox())); }

    // The player's moves (see hair_player.h).
    eng::Vec2 combGrip() const { return player().combGrip(); }
    eng::Vec2 finger(int i) const { return player().finger(i); }
    eng::Vec2 beside(int i) const { return player().beside(i); }
    void comb() { player().stroke(); }
    salon::testing::HairPlayer player() const { return salon::testing::HairPlayer(*h); }

    // Waits out the touch lock of a finished stroke.
    void waitForTouch() { ASSERT_TRUE(player().waitForTouch()); }

    // Opens the styling scene on `style` and waits out its 1.5 s start.
    void openStyling(int style) {
        whichHairStyle = style;
        h->run(HairSpaView::scene());
        h->seconds(1.6);
    }

    RecordingHostBridge host;
    std::unique_ptr<Harness> h;
    std::unique_ptr<ScopedHostBridge> bridge;
};

using HairSelection = HairFixture;
using HairStyling = HairFixture;

// --- the style selection ------------------------------------------------------------------

TEST_F(HairSelection, ArrowsShowOnlyWhereThereIsAStyleToTurnTo) {
    struct Case {
        int style;
        bool next, prev;
    };
    for (const Case c : {Case{1, true, false}, Case{2, true, true}, Case{3, false, true}}) {
        SCOPED_TRACE(c.style);
        whichHairStyle = c.style;
        h->run(HairLevelScreen::scene());
        h->frames(1);
        HairLevelScreen* s = selection();
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(s->tag(), HairLevelScreen::kTag);
        EXPECT_EQ(s->nextArrow()->scale(), c.next ? 1.0f : 0.0f);
        EXPECT_EQ(s->prevArrow()->scale(), c.prev ? 1.0f : 0.0f);
        char tile[32];
        std::snprintf(tile, sizeof tile, "HL_Level%d.png", c.style);
        EXPECT_EQ(s->tile()->textureName(), tile);
        EXPECT_EQ(s->tile()->position(), eng::Vec2(120, 203));
    }
}

TEST_F(HairSelection, LayoutOfTheScreen) {
    h->run(HairLevelScreen::scene());
    h->frames(1);
    HairLevelScreen* s = selection();
    EXPECT_EQ(s->background()->position(), eng::Vec2(384, 512));
    EXPECT_EQ(s->backButton()->position(), eng::Vec2(59, 1017));
    EXPECT_EQ(s->nextArrow()->position(), eng::Vec2(712, 552));
    EXPECT_EQ(s->prevArrow()->position(), eng::Vec2(59, 552));
    for (eng::Sprite* b : {s->backButton(), s->nextArrow(), s->prevArrow()})
        EXPECT_EQ(b->anchorPoint(), eng::Vec2(0.52f, 0.9f));
    EXPECT_EQ(s->tile()->anchorPoint(), eng::Vec2(0.04f, 0.04f));
    EXPECT_EQ(host.names(), std::vector<std::string>{"sendScreen(tovimarebelfrondnook_Hairdesign_levelselection)"});
}

TEST_F(HairSelection, TallProfileRaisesTheLayerAndTheBackButton) {
    isIphone5 = true;
    I5_Height = 44;
    h->run(HairLevelScreen::scene());
    h->frames(1);
    HairLevelScreen* s = selection();
    EXPECT_EQ(s->position().y, 44);
    EXPECT_EQ(s->background()->textureName(), "HL_BG_I5.png");
    EXPECT_EQ(s->background()->position(), eng::Vec2(160, 240));
    EXPECT_EQ(s->backButton()->position(), eng::Vec2(59, 1017 + 44));
}

TEST_F(HairSelection, PageForwardLocksTouchesFor2Point3SecondsAndKeepsTheOldTileOffScreen) {
    h->run(HairLevelScreen::scene());
    h->frames(1);
    HairLevelScreen* s = selection();
    eng::Sprite* oldTile = s->tile();
    h->tap(pressPoint(s->nextArrow()));
    EXPECT_EQ(whichHairStyle, 2);
    EXPECT_EQ(h->audio().effectCount("Other button.mp3"), 1u);
    EXPECT_FALSE(s->isTouchEnabled());
    EXPECT_NE(s->tile(), oldTile);
    EXPECT_EQ(s->tile()->textureName(), "HL_Level2.png");
    EXPECT_FLOAT_EQ(s->prevArrow()->scale(), 1.0f);  // visibility refreshed at once

    // The tap took 2 frames; the turn's actions start stepping on the frame after it.
    h->seconds(2.3 - 5.0 / 60);
    h->tap(pressPoint(s->nextArrow()));  // ignored while the page turns
    EXPECT_EQ(whichHairStyle, 2);
    EXPECT_FALSE(s->isTouchEnabled());
    h->frames(2);
    EXPECT_TRUE(s->isTouchEnabled());

    EXPECT_EQ(oldTile->parent(), s);
    EXPECT_EQ(oldTile->position(), eng::Vec2(0, -600));
    EXPECT_EQ(s->tile()->position(), eng::Vec2(120, 203));
    EXPECT_FLOAT_EQ(s->tile()->rotation(), 0);
}

TEST_F(HairSelection, PageBackLocksTouchesFor1Point2Seconds) {
    whichHairStyle = 2;
    h->run(HairLevelScreen::scene());
    h->frames(1);
    HairLevelScreen* s = selection();
    eng::Sprite* oldTile = s->tile();
    h->tap(pressPoint(s->prevArrow()));
    EXPECT_EQ(whichHairStyle, 1);
    EXPECT_EQ(s->tile()->textureName(), "HL_Level1.png");
    EXPECT_EQ(s->prevArrow()->scale(), 0.0f);  // first style: no previous arrow
    h->seconds(1.2 - 3.0 / 60);
    EXPECT_FALSE(s->isTouchEnabled());
    h->frames(2);
    EXPECT_TRUE(s->isTouchEnabled());
    EXPECT_EQ(oldTile->position(), eng::Vec2(120, 1200));
    EXPECT_EQ(s->tile()->position(), eng::Vec2(120, 203));
    EXPECT_NEAR(s->tile()->rotation(), 0, 1e-3);
}

TEST_F(HairSelection, TheHiddenArrowAtAnEndCannotBeTapped) {
    whichHairStyle = 3;
    h->run(HairLevelScreen::scene());
    h->frames(1);
    HairLevelScreen* s = selection();
    h->tap({712, 552 - 20});  // where the next arrow would be
    EXPECT_EQ(whichHairStyle, 3);
    EXPECT_TRUE(s->isTouchEnabled());
    EXPECT_EQ(h->audio().effectCount("Other button.mp3"), 0u);
}

TEST_F(HairSelection, BackKeyWaitsOneAndAHalfSecondsThenLeaves) {
    h->run(HairLevelScreen::scene());
    h->seconds(1.4);
    h->back();
    HairLevelScreen* s = selection();
    EXPECT_TRUE(s->isTouchEnabled());
    EXPECT_EQ(h->audio().calls().size(), 0u);
    EXPECT_EQ(host.names().size(), 1u);  // the screen view only

    h->seconds(0.2);
    EXPECT_EQ(host.names().back(), "showMore");
    h->audio().clear();
    host.clear();
    h->back();
    EXPECT_FALSE(s->isKeypadEnabled());
    EXPECT_FALSE(s->isTouchEnabled());
    ASSERT_FALSE(h->audio().calls().empty());
    EXPECT_EQ(h->audio().calls().front().op, "stopAllEffects");
    h->frames(1);  // the change starts on the next frame
    EXPECT_TRUE(salon::testing::fadingInto<Level_Screen>(1.5f));
    // The promotion button stays on this road.
    for (const std::string& call : host.names()) EXPECT_NE(call, "hideMore");
}

TEST_F(HairSelection, BackButtonSpinsAwayThenLeaves) {
    h->run(HairLevelScreen::scene());
    h->seconds(1.6);
    HairLevelScreen* s = selection();
    h->tap(pressPoint(s->backButton()));
    EXPECT_FALSE(s->isTouchEnabled());
    EXPECT_FALSE(s->isKeypadEnabled());
    EXPECT_EQ(host.names().back(), "hideMore");
    EXPECT_EQ(h->audio().effectCount("Other button.mp3"), 1u);
    h->seconds(2.5);
    EXPECT_EQ(s->backButton()->scale(), 0.0f);
    EXPECT_NEAR(std::fmod(s->backButton()->rotation(), 360.0f), 0, 1e-3);
    h->frames(1);
    EXPECT_TRUE(salon::testing::fadingInto<Level_Screen>(1.5f));
}

TEST_F(HairSelection, TileOpensTheStylingSceneOfTheStyleOnShow) {
    h->run(HairLevelScreen::scene());
    h->frames(1);
    HairLevelScreen* s = selection();
    h->tap(pressPoint(s->nextArrow()));
    h->seconds(2.4);
    h->tap(pressPoint(s->tile()));
    EXPECT_FALSE(s->isTouchEnabled());
    EXPECT_FALSE(s->isKeypadEnabled());
    const auto calls = h->audio().calls();
    ASSERT_GE(calls.size(), 2u);
    EXPECT_EQ(calls[calls.size() - 2].op, "stopAllEffects");
    EXPECT_EQ(calls.back().file, "particle.mp3");
    eng::ParticleSystem* burst = h->find<eng::ParticleSystem>();
    ASSERT_NE(burst, nullptr);
    EXPECT_EQ(burst->position(), eng::Vec2(120 + 290.5f, 203 + 339.5f));
    EXPECT_EQ(burst->localZOrder(), 500);

    // 1.2 s of squash, then the 1.5 s fade: the styling scene comes in at its start.
    h->seconds(1.2);
    ASSERT_TRUE(h->until([&] { return view() != nullptr; }, 0.2));
    EXPECT_TRUE(salon::testing::fadingInto<HairSpaView>(1.5f));
    EXPECT_EQ(view()->hair()->textureName(), "HS_HairStyle_2_Anim_1.png");
    EXPECT_EQ(host.names().back(), "sendScreen(tovimarebelfrondnook_Hairspaview)");
    EXPECT_EQ(host.names()[host.names().size() - 2], "hideMore");
}

TEST_F(HairSelection, LeavingAndComingBackShowsTheLastStyle) {
    h->run(HairLevelScreen::scene());
    h->frames(1);
    h->tap(pressPoint(selection()->nextArrow()));
    h->seconds(2.4);
    h->tap(pressPoint(selection()->nextArrow()));  // style 3
    h->seconds(2.4);
    h->tap(pressPoint(selection()->tile()));
    ASSERT_TRUE(h->until([&] { return view() != nullptr; }, 3.0));
    h->seconds(1.5 + 1.6);  // the fade, then the Back key of the styling scene
    h->back();
    h->frames(1);  // the change starts on the next frame
    EXPECT_TRUE(salon::testing::fadingInto<HairLevelScreen>(1.0f));
    ASSERT_NE(selection(), nullptr);
    EXPECT_EQ(selection()->tile()->textureName(), "HL_Level3.png");
    EXPECT_EQ(selection()->nextArrow()->scale(), 0.0f);
    EXPECT_EQ(selection()->prevArrow()->scale(), 1.0f);
}

// --- the stroke table ---------------------------------------------------------------------

TEST_F(HairStyling, StrokeTablesEndWithTheMarkerAndKeepWhatLiesBehindIt) {
    struct Case {
        int style, strokes, changes;
    };
    h->run(HairSpaView::scene());  // style 1 fills 16 entries
    h->frames(1);
    HairSpaView* v = view();
    const HairObjectEntry style1Entry10 = HairObject[10];
    for (const Case c : {Case{1, 16, 12}, Case{2, 16, 11}, Case{3, 9, 5}}) {
        SCOPED_TRACE(c.style);
        whichHairStyle = c.style;
        v->initialitionHairValue();
        EXPECT_EQ(HairObject[c.strokes].position, eng::Vec2(10000, 10000));
        int changes = 0;
        for (int k = 0; k < c.strokes; ++k) {
            EXPECT_LT(HairObject[k].position.x, 10000);
            changes += HairObject[k].changesHair ? 1 : 0;
        }
        EXPECT_EQ(changes, c.changes);
        EXPECT_FALSE(HairObject[0].changesHair || HairObject[1].changesHair);
        EXPECT_TRUE(HairObject[2].changesHair);
        EXPECT_EQ(HairObject[0].position, eng::Vec2(247, 512));
    }
    // Style 3 wrote 10 entries: entry 10 still holds what style 2 left there.
    EXPECT_EQ(HairObject[10].position, eng::Vec2(233, 554));
    EXPECT_NE(HairObject[10].position, style1Entry10.position);
}

// --- set-up -------------------------------------------------------------------------------

TEST_F(HairStyling, SetUpPlacesTheArrowCombAndCheckPointsOnTheFirstStroke) {
    whichHairStyle = 2;
    h->run(HairSpaView::scene());
    h->frames(1);
    HairSpaView* v = view();
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(v->tag(), HairSpaView::kTag);
    EXPECT_EQ(v->hair()->position(), eng::Vec2(436, 524));
    EXPECT_EQ(v->arrow()->position(), eng::Vec2(247, 512));
    EXPECT_EQ(v->comb()->position(), v->guideWorld(0));
    EXPECT_EQ(v->comb()->anchorPoint(), eng::Vec2(0.5f, -0.2f));
    EXPECT_EQ(v->comb()->localZOrder(), 10);
    for (int i = 0; i < HairSpaView::kGuides; ++i) {
        EXPECT_EQ(v->checkPoint(i)->position(), v->guideWorld(i));
        EXPECT_FALSE(v->checkPoint(i)->isVisible());
        EXPECT_FALSE(v->guidePoint(i)->isVisible());
    }
    EXPECT_EQ(v->guidePoint(0)->position(), eng::Vec2(30, 200 / 1.1f));
    EXPECT_EQ(v->guidePoint(2)->position(), eng::Vec2(30, 10));
    EXPECT_FALSE(v->combHitArea()->isVisible());
    EXPECT_EQ(v->panel()->parent(), v);
    EXPECT_EQ(v->panel()->localZOrder(), 5000);
    EXPECT_EQ(v->panel()->position(), eng::Vec2(-140, 270));
    EXPECT_EQ(v->panel()->button(SettingPanel::kPrevious)->scale(), 0.0f);  // no activity before this one
    EXPECT_EQ(v->panel()->button(SettingPanel::kNext)->scale(), 1.0f);
    EXPECT_EQ(v->arrowFill()->parent(), v->arrow());
    EXPECT_EQ(v->arrowFill()->position(), eng::Vec2(30, 100));
    h->seconds(1.0);  // the fill runs 0 -> 100 % in 2 s
    EXPECT_NEAR(v->arrowFill()->percentage(), 50, 2);
    // The hand starts 50 above the top guide, slides to the bottom one in 2 s, vanishes
    // and starts again.
    EXPECT_EQ(v->hand()->anchorPoint(), eng::Vec2(0.85f, 0.9f));
    float lowest = 1e9f;
    int frames = 61;  // since set-up
    ASSERT_TRUE(h->until([&] {
        if (v->hand()->scale() > 0) lowest = std::min(lowest, v->hand()->position().y);
        return v->hand()->scale() == 0 || (++frames, false);
    }, 1.2));
    EXPECT_NEAR(frames / 60.0, 2.0, 2.0 / 60);
    EXPECT_NEAR(lowest, v->guideWorld(2).y, 2.0f);  // one frame short: it vanishes on arrival
    h->seconds(0.2);
    EXPECT_NEAR(v->hand()->position().y, v->guideWorld(0).y + 50, 40.0f);
}

TEST_F(HairStyling, TallProfileLayout) {
    isIphone5 = true;
    I5_Height = 44;
    h->run(HairSpaView::scene());
    h->frames(1);
    HairSpaView* v = view();
    EXPECT_EQ(v->background()->textureName(), "HS_BackGround_I5.png");
    EXPECT_EQ(v->background()->position(), eng::Vec2(160, 284));
    EXPECT_EQ(v->background()->scale(), 1.0f);
    EXPECT_EQ(v->panel()->position(), eng::Vec2(-140, 270 + 88));
}

TEST_F(HairStyling, ToolbarMenuLeadsBackToTheStyleSelection) {
    whichHairStyle = 2;
    openStyling(2);
    HairSpaView* v = view();
    SettingPanel* panel = v->panel();
    h->tap(pressPoint(panel->button(SettingPanel::kSettings)));
    h->seconds(1.1);  // the row unfolds; the panel takes taps again after 1 s
    h->tap(pressPoint(panel->button(SettingPanel::kMenu)));
    ASSERT_TRUE(h->until([&] { return selection() != nullptr; }, 1.0));
    EXPECT_EQ(selection()->tile()->textureName(), "HL_Level2.png");
}

// --- the comb -------------------------------------------------------------------------------

TEST_F(HairStyling, TakingTheCombHidesThePanelAndTheHandUntilItIsLetGo) {
    openStyling(1);
    HairSpaView* v = view();
    const eng::Vec2 grip = combGrip();
    h->down(grip);
    EXPECT_TRUE(v->isCombHeld());
    EXPECT_FALSE(v->panel()->isVisible());
    EXPECT_EQ(v->hand()->scale(), 0.0f);
    EXPECT_EQ(h->audio().effectCount("HS_Tap_Button.mp3"), 1u);
    h->seconds(0.3);
    EXPECT_NEAR(v->comb()->scaleX(), 1.1f, 1e-4);
    h->seconds(0.2);
    EXPECT_NEAR(v->comb()->scaleX(), 1.0f, 1e-4);
    h->move(grip + eng::Vec2(30, 0));
    h->up(grip + eng::Vec2(30, 0));
    EXPECT_FALSE(v->isCombHeld());
    EXPECT_TRUE(v->panel()->isVisible());

    // A touch beside the comb takes nothing.
    h->down({700, 100});
    EXPECT_FALSE(v->isCombHeld());
    EXPECT_TRUE(v->panel()->isVisible());
    h->up({700, 100});
}

TEST_F(HairStyling, CombWalksInWholeStepsAndMovesShorterThanOneLeaveIt) {
    openStyling(1);
    HairSpaView* v = view();
    const eng::Vec2 grip = combGrip();
    h->down(grip);
    const eng::Vec2 start = v->comb()->position();

    // Thirty moves of 0.9: the finger travels 27 units, the comb not at all.
    eng::Vec2 finger = start;
    for (int i = 0; i < 30; ++i) {
        finger += eng::Vec2(0.9f, 0);
        h->move(finger);
        EXPECT_EQ(v->comb()->position(), start);
    }
    // One move of 10.5: the comb walks unit steps 0..9 from the last finger point (not
    // from where the comb lies) and stays on step 9, short of the finger.
    const eng::Vec2 from = finger;
    const eng::Vec2 to = from + eng::Vec2(0, -10.5f);
    h->move(to);
    EXPECT_NEAR(v->comb()->position().x, from.x, 1e-3);
    EXPECT_NEAR(v->comb()->position().y, from.y - 9.0f, 1e-3);
    EXPECT_NEAR(v->combHitArea()->position().y, v->comb()->position().y + 60, 1e-3);
    EXPECT_NEAR(v->combHitArea()->position().x, v->comb()->position().x, 1e-3);
    const eng::Vec2 combAt = v->comb()->position();
    h->up(to);
    EXPECT_EQ(v->comb()->position(), combAt);  // stays where it was let go
    h->seconds(0.5);
    EXPECT_EQ(v->comb()->position(), combAt);
}

TEST_F(HairStyling, CombSoundRestartsAtMostOncePer047Seconds) {
    openStyling(1);
    HairSpaView* v = view();
    const eng::Vec2 grip = combGrip();
    h->down(grip);
    h->audio().clear();
    std::vector<int> playFrames;
    for (int f = 0; f < 100; ++f) {
        const size_t before = h->audio().effectCount("HS_CombMove.mp3");
        h->move(grip + eng::Vec2(f % 2 ? 5.0f : -5.0f, 0));  // keep moving, off the arrow
        if (h->audio().effectCount("HS_CombMove.mp3") > before) playFrames.push_back(f);
    }
    ASSERT_EQ(playFrames.size(), 4u);
    for (size_t i = 1; i < playFrames.size(); ++i) {
        const double gap = (playFrames[i] - playFrames[i - 1]) / 60.0;
        EXPECT_GE(gap, 0.47);
        EXPECT_LT(gap, 0.47 + 2.0 / 60);
    }
    // Each start stops the comb sound started before it (handles count up from 1).
    const auto& calls = h->audio().calls();
    std::vector<float> stopped;
    for (size_t i = 1; i < calls.size(); ++i)
        if (calls[i].op == "playEffect" && calls[i].file == "HS_CombMove.mp3") {
            ASSERT_EQ(calls[i - 1].op, "stopEffect");
            stopped.push_back(calls[i - 1].value);
        }
    ASSERT_EQ(stopped.size(), 4u);
    for (size_t i = 2; i < stopped.size(); ++i) EXPECT_GT(stopped[i], stopped[i - 1]);
    EXPECT_GT(stopped[1], 0.0f);
    EXPECT_TRUE(v->isCombHeld());
}

// --- the stroke check -----------------------------------------------------------------------

TEST_F(HairStyling, AStrokeFromBottomToTopCompletesNothing) {
    openStyling(1);
    HairSpaView* v = view();
    // Round the side of the arrow to its bottom, then up along it to the top.
    h->dragPath({combGrip(), beside(0), beside(2), finger(2), finger(1), finger(0)}, 8);
    EXPECT_EQ(v->stepIndex(), 0);
    EXPECT_EQ(v->frameNumber(), 1);
    EXPECT_TRUE(v->reached(0));  // only the top counted, on the way out
    EXPECT_FALSE(v->reached(1));
    EXPECT_FALSE(v->reached(2));

    // Top reached first, then down the arrow in the same drag: the stroke completes.
    h->dragPath({combGrip(), beside(0), beside(2), finger(2), finger(1), finger(0), finger(1), finger(2)}, 8);
    EXPECT_EQ(v->stepIndex(), 1);
}

TEST_F(HairStyling, SlidingOffTheArrowStartsTheStrokeAgain) {
    openStyling(1);
    HairSpaView* v = view();
    h->down(combGrip());
    for (const eng::Vec2 p : {finger(0), finger(1)}) h->move(p);
    EXPECT_TRUE(v->reached(0));
    EXPECT_TRUE(v->reached(1));
    EXPECT_EQ(v->checkPoint(1)->scale(), 0.0f);
    h->move(beside(1));
    EXPECT_FALSE(v->reached(0));
    EXPECT_FALSE(v->reached(1));
    for (int i = 0; i < HairSpaView::kGuides; ++i) EXPECT_EQ(v->checkPoint(i)->scale(), 1.0f);
    // Back on at the middle and down to the bottom: not a stroke.
    for (const eng::Vec2 p : {finger(1), finger(2)}) h->move(p);
    h->up(finger(2));
    EXPECT_EQ(v->stepIndex(), 0);
    // From the top again it is.
    comb();
    EXPECT_EQ(v->stepIndex(), 1);
}

TEST_F(HairStyling, HoldingTheCombStillOnTheArrowCompletesNothing) {
    openStyling(1);
    HairSpaView* v = view();
    h->down(combGrip());
    h->move(finger(1));
    h->seconds(2.0);
    EXPECT_EQ(v->stepIndex(), 0);
    EXPECT_FALSE(v->reached(0));
}

TEST_F(HairStyling, FinishedStrokeDropsTheCombAndLocksTouchesFor03Seconds) {
    openStyling(1);
    HairSpaView* v = view();
    // Drag by hand to see the frame of completion.
    const std::vector<eng::Vec2> path = {combGrip(), finger(0), finger(1), finger(2)};
    h->down(path[0]);
    bool done = false;
    eng::Vec2 last = path[0];
    for (size_t s = 1; s < path.size() && !done; ++s)
        for (int i = 1; i <= 8 && !done; ++i) {
            last = path[s - 1] + (path[s] - path[s - 1]) * (i / 8.0f);
            h->move(last);
            done = v->stepIndex() == 1;
        }
    ASSERT_TRUE(done);
    EXPECT_FALSE(v->isCombHeld());
    EXPECT_TRUE(v->panel()->isVisible());
    EXPECT_EQ(v->arrow()->position(), eng::Vec2(384, 512));
    EXPECT_EQ(v->comb()->position(), v->guideWorld(0));
    const eng::Vec2 combAt = v->comb()->position();
    EXPECT_EQ(v->hand()->position(), v->guideWorld(0));
    for (int i = 0; i < HairSpaView::kGuides; ++i) {
        EXPECT_EQ(v->checkPoint(i)->position(), v->guideWorld(i));
        EXPECT_EQ(v->checkPoint(i)->scale(), 1.0f);
        EXPECT_FALSE(v->reached(i));
    }
    // The finger goes on moving: the comb is no longer held.
    h->move(last + eng::Vec2(0, -20));
    EXPECT_EQ(v->comb()->position(), combAt);
    h->up(last + eng::Vec2(0, -20));
    // Touches are off for 0.3 s from the completion (3 frames have passed).
    h->seconds(0.3 - 4.0 / 60);
    EXPECT_FALSE(v->isTouchEnabled());
    h->frames(2);
    EXPECT_TRUE(v->isTouchEnabled());
}

TEST_F(HairStyling, TheFirstTwoStrokesOfEveryStyleChangeNoPicture) {
    for (int style = 1; style <= 3; ++style) {
        SCOPED_TRACE(style);
        h->audio().clear();
        openStyling(style);
        HairSpaView* v = view();
        char first[64], second[64];
        std::snprintf(first, sizeof first, "HS_HairStyle_%d_Anim_1.png", style);
        std::snprintf(second, sizeof second, "HS_HairStyle_%d_Anim_2.png", style);
        for (int stroke = 0; stroke < 2; ++stroke) {
            comb();
            waitForTouch();
            EXPECT_EQ(v->stepIndex(), stroke + 1);
            EXPECT_EQ(v->frameNumber(), 1);
            EXPECT_EQ(v->hair()->textureName(), first);
        }
        EXPECT_EQ(h->audio().effectCount("HS_ChangeHair.mp3"), 0u);
        EXPECT_EQ(countPrefix(played(), "HS_Appr"), 0u);
        EXPECT_EQ(h->find<eng::ParticleSystem>(), nullptr);

        const eng::Vec2 arrowAt = v->arrow()->position();
        comb();
        EXPECT_EQ(v->frameNumber(), 2);
        EXPECT_EQ(h->audio().effectCount("HS_ChangeHair.mp3"), 1u);
        EXPECT_EQ(countPrefix(played(), "HS_Appr"), 1u);
        eng::ParticleSystem* sparkle = h->find<eng::ParticleSystem>();
        ASSERT_NE(sparkle, nullptr);
        EXPECT_EQ(sparkle->position(), arrowAt);
        EXPECT_EQ(sparkle->localZOrder(), 500);
        h->seconds(0.2);  // the new picture shows after 0.1 s
        EXPECT_EQ(v->hair()->textureName(), second);
    }
}

// --- whole styles, played as a player would -------------------------------------------------

struct StyleCase {
    int style;
    int strokes;
    int lastFrame;
    bool fixtureFirst;  // the test's own pictures, or the pack's where it has them
};

std::ostream& operator<<(std::ostream& os, const StyleCase& c) {
    return os << "style" << c.style << (c.fixtureFirst ? "_fixture" : "_pack");
}

class HairStylePlay : public HairFixture, public ::testing::WithParamInterface<StyleCase> {
protected:
    void SetUp() override { start(GetParam().fixtureFirst); }
};

TEST_P(HairStylePlay, EveryStrokeCombedToTheEnd) {
    const StyleCase c = GetParam();
    openStyling(c.style);
    HairSpaView* v = view();
    ASSERT_NE(v, nullptr);
    ASSERT_GT(v->arrow()->contentSize().height, 0) << "no arrow picture";
    for (int stroke = 0; stroke < c.strokes; ++stroke) {
        SCOPED_TRACE(stroke);
        const int frameBefore = v->frameNumber();
        const bool changes = HairObject[stroke].changesHair;
        comb();
        ASSERT_EQ(v->stepIndex(), stroke + 1) << "the stroke did not complete";
        EXPECT_EQ(v->frameNumber(), frameBefore + (changes ? 1 : 0));
        waitForTouch();
        // No stroke completes by itself while the comb lies still.
        h->seconds(0.2);
        ASSERT_EQ(v->stepIndex(), stroke + 1);
    }
    h->seconds(0.2);
    EXPECT_EQ(v->frameNumber(), c.lastFrame);
    char last[64];
    std::snprintf(last, sizeof last, "HS_HairStyle_%d_Anim_%d.png", c.style, c.lastFrame);
    EXPECT_EQ(v->hair()->textureName(), last);

    // The end: a closing phrase, the panel sound, the completion burst, the next button
    // pulsing; the arrow, the comb and the hand are parked far away.
    EXPECT_EQ(countPrefix(played(), "HS_EndVocal"), 1u);
    EXPECT_EQ(h->audio().effectCount("MV_MainPanel_Sound6.mp3"), 1u);
    EXPECT_EQ(v->arrow()->position(), eng::Vec2(10000, 10000));
    EXPECT_GT(v->comb()->position().x, 5000);
    EXPECT_GT(v->hand()->position().x, 5000);
    bool burst = false;
    for (eng::Node* n : v->children())
        if (auto* p = dynamic_cast<eng::ParticleSystem*>(n))
            burst = burst || (p->position() == eng::Vec2(384, 512) && p->localZOrder() == 0);
    EXPECT_TRUE(burst);
    // The toolbar's next button pulses: 0.9 and back to 1 (mean scale) every 0.4 s.
    eng::ImageButton* next = v->panel()->button(SettingPanel::kNext);
    ASSERT_NE(next, nullptr);
    float lo = 10, hi = 0;
    for (int f = 0; f < 48; ++f) {
        h->frames(1);
        lo = std::min(lo, next->scaleX());
        hi = std::max(hi, next->scaleX());
    }
    EXPECT_NEAR(lo, 0.9f, 0.01f);
    EXPECT_NEAR(hi, 1.0f, 0.01f);

    // Nothing more to comb.
    h->tap({384, 512});
    h->seconds(1.0);
    EXPECT_EQ(v->stepIndex(), c.strokes);
    EXPECT_EQ(countPrefix(played(), "HS_EndVocal"), 1u);
}

INSTANTIATE_TEST_SUITE_P(Styles, HairStylePlay,
                         ::testing::Values(StyleCase{1, 16, 13, true}, StyleCase{2, 16, 12, true},
                                           StyleCase{3, 9, 6, true}, StyleCase{1, 16, 13, false},
                                           StyleCase{2, 16, 12, false}, StyleCase{3, 9, 6, false}),
                         [](const auto& info) {
                             return std::string("style") + std::to_string(info.param.style) +
                                    (info.param.fixtureFirst ? "_fixture" : "_pack");
                         });

}  // namespace
