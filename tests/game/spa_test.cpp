// The face spa, played through the harness on the null renderer: the scene's set-up and
// its tall-phone layout, picking and returning tools, painting through the snapshot,
// washing, towels, cucumbers, the plucker and scissors, the timed rubs, paging, praise,
// the blink and the Back key. Points touched come from the scene's nodes (SpaPlayer).
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "GameGlobals.h"
#include "HostBridge.h"
#include "ParticleSetup.h"
#include "SettingPanel.h"
#include "Spaview.h"
#include "engine/actions.h"
#include "engine/assets.h"
#include "engine/particles.h"
#include "harness.h"
#include "spa_player.h"

using salon::testing::Harness;
using salon::testing::HarnessOptions;
using salon::testing::SpaPlayer;

namespace eng {
// GoogleTest finds this printer by argument-dependent lookup, so it has to stand in the namespace
// of Vec2. With it a failed position check shows both points as readable coordinates.
inline void PrintTo(const Vec2& v, std::ostream* os) { *os << "(" << v.x << ", " << v.y << ")"; }
}  // namespace eng

namespace {

// A running spa scene with a recording host; the profile flags are set before set-up.
class SpaTest : public ::testing::Test {
protected:
    void SetUp() override { start(); }
    // The order matters: the player was built on the harness and the scene, so it goes first. The
    // bridge goes after the harness, so the recording host is still in place while the scene is
    // torn down. The globals are reset last, which keeps one test's flags out of the next.
    void TearDown() override {
        player.reset();
        h.reset();
        bridge.reset();
        resetGameGlobals();
    }

    // May run twice in one test: SetUp() runs the plain form and the tall-phone test then calls it
    // again, so whatever an earlier run left is dropped first. It returns void because the ASSERT
    // macros leave the function with a plain return.
    void start(bool tallPhone = false) {
        player.reset();
        h.reset();
        resetGameGlobals();
        // The screen size and phone flags go in after the global reset, which would wipe them, and
        // before the scene is made, whose layout depends on them. With I5_Height at 44 the lowered
        // nodes sit 44 units further down.
        My_ScreenSize = eng::Size(768, 1024);
        if (tallPhone) {
            isIphone5 = true;
            I5_Height = 44;
        }
        h = std::make_unique<Harness>(HarnessOptions{});
        ASSERT_TRUE(eng::assets::exists("MV_Character.png"))
            << "the asset pack is not made (build/tools/assetgen/assetgen, see scripts/lib.sh)";
        // Emptied on its own line because a plain assignment would build the new bridge before
        // destroying the old one, and the two lifetimes would overlap.
        bridge.reset();
        bridge = std::make_unique<ScopedHostBridge>(host);
        h->run(Spaview::scene());
        h->frames(1);
        spa = h->find<Spaview>();
        ASSERT_NE(spa, nullptr);
        player = std::make_unique<SpaPlayer>(*h, spa);
    }

    const Spaview::Parts& parts() const { return spa->parts(); }
    const Spaview::State& st() const { return spa->state(); }
    // The index is one of the Spaview::kStep constants. The access is unchecked, so a value
    // outside the list is undefined behaviour.
    bool step(int i) const { return st().stepDone[static_cast<size_t>(i)]; }
    int stepsDone() const { return static_cast<int>(std::count(st().stepDone.begin(), st().stepDone.end(), true)); }

    // Particle systems the burst helper made, of one z-order (step or phase complete).
    std::vector<eng::ParticleSystem*> bursts(int z = ParticleSetup::kStepZ) const {
        std::vector<eng::ParticleSystem*> out;
        for (eng::Node* n : parts().bursts->children())
            if (auto* ps = dynamic_cast<eng::ParticleSystem*>(n); ps && n->localZOrder() == z) out.push_back(ps);
        return out;
    }
    // Counts plays since the harness was made or since the last audio().clear().
    size_t heard(const std::string& file) const { return h->audio().effectCount(file); }

    // The finger goes down on the shown page's tool and wipes the mask clean over the
    // face zone (85 frames from full opacity, and the frame that notices it).
    void washMaskOff(int page) { player->shower(SpaPlayer::showerTool(page), 86); }

    // Declared before the bridge that is built on it: members are destroyed in reverse order, so
    // the host outlives the bridge even without TearDown().
    RecordingHostBridge host;
    std::unique_ptr<ScopedHostBridge> bridge;
    std::unique_ptr<Harness> h;
    std::unique_ptr<SpaPlayer> player;
    // Not owned. It points into the scene run by the harness, so start() has to look it up again
    // after each new harness.
    Spaview* spa = nullptr;
};

// --- set-up ---------------------------------------------------------------------------------

TEST_F(SpaTest, SetUpBuildsPageZeroWithTheFaceCleanAndTheBackKeyOff) {
    EXPECT_EQ(spa->tag(), Spaview::kOwnerTag);
    EXPECT_EQ(spa->parent(), h->scene());
    EXPECT_EQ(parts().page[0]->scale(), 1.0f);
    // Every page exists from the start. Paging shows one by scale 1 and hides the others by scale
    // 0, and the arrows are hidden the same way.
    for (int i = 1; i < Spaview::kPages; ++i) EXPECT_EQ(parts().page[i]->scale(), 0.0f) << i;
    EXPECT_EQ(parts().prevButton->scale(), 0.0f);
    EXPECT_EQ(parts().nextButton->scale(), 1.0f);
    // The stretched background and the tray's centre below the screen edge.
    EXPECT_FLOAT_EQ(parts().background->scaleY(), 2.3f);
    EXPECT_FLOAT_EQ(parts().tray->position().y, -44.0f);
    // Towels cannot be picked before the face is wet.
    for (int t : {2, 5, 8, 12, 17}) EXPECT_EQ(parts().icon[t]->opacity(), 150) << t;
    for (int t : {1, 3, 4, 14, 20}) EXPECT_EQ(parts().icon[t]->opacity(), 255) << t;
    EXPECT_EQ(parts().snapshot->tag(), Spaview::kSnapshotIdle);
    // The snapshot covers the whole screen size set in start(), 768 by 1024.
    EXPECT_EQ(parts().snapshot->pixelWidth(), 768);
    EXPECT_EQ(parts().snapshot->pixelHeight(), 1024);
    for (eng::Sprite* r : parts().rubPoint) EXPECT_EQ(r->tag(), Spaview::kTagUntouched);
    for (eng::Sprite* d : parts().drop) {
        EXPECT_EQ(d->tag(), Spaview::kTagUntouched);
        EXPECT_EQ(d->opacity(), 0);
    }
    // A mask rests at z-order -1 and is raised to 150 when its painting tool is picked.
    for (eng::Sprite* m : parts().mask) EXPECT_EQ(m->localZOrder(), -1);
    EXPECT_EQ(parts().pimple[3]->position(), eng::Vec2(247, 532));
    // The global flag and the scene's own keypad switch are separate, so both are checked.
    EXPECT_FALSE(isKeyBackAvailabel);
    EXPECT_FALSE(spa->isKeypadEnabled());
    const auto calls = host.names();
    EXPECT_NE(std::find(calls.begin(), calls.end(), "sendScreen(tovimarebelfrondnook_Spaview)"), calls.end());
}

// The choices are dirtied after the fixture's scene was built, so only the second view made below
// can clear them. create() alone has to do it, since that view is not put on show.
TEST_F(SpaTest, SetUpClearsTheChosenMakeupAndClothes) {
    Default_Character_Item[4] = 3;
    Default_DressUp_Item[19] = 7;
    eng::RefPtr<Spaview> again(Spaview::create());
    ASSERT_TRUE(again);
    EXPECT_EQ(Default_Character_Item[4], 0);
    EXPECT_EQ(Default_DressUp_Item[19], 0);
}

TEST_F(SpaTest, TallPhoneUsesThePhoneBackgroundAndLowersTheTrayRowButNotTheFace) {
    // Replaces the plain scene that SetUp() built. Pointers taken from the first scene would be
    // dangling after this.
    start(/*tallPhone=*/true);
    EXPECT_EQ(parts().background->textureName(), "spa_Bg_I_Phone_5.png");
    EXPECT_EQ(parts().background->scaleY(), 1.0f);
    // The sums are the normal height less I5_Height: 10 - 44 = -34 for the soap and -20 - 44 = -64
    // for the page-3 towel, while the page-0 towel stays at -20.
    EXPECT_FLOAT_EQ(parts().icon[1]->position().y, 10.0f - 44);  // soap: lowered
    EXPECT_FLOAT_EQ(parts().icon[2]->position().y, -20.0f);       // page-0 towel: not
    EXPECT_FLOAT_EQ(parts().icon[12]->position().y, -20.0f - 44);
    EXPECT_FLOAT_EQ(parts().nextMenu->position().y, 110.0f - 44);
    EXPECT_EQ(parts().character->position(), eng::Vec2(383, 515));
}

// --- picking and returning -------------------------------------------------------------------

TEST_F(SpaTest, TouchOutsideEveryIconMovesNothingButShowsTheToolbarAgain) {
    h->down({384, 900});
    EXPECT_EQ(st().selectedTool, 0);
    h->move({384, 850});
    EXPECT_TRUE(parts().nextMenu->isVisible());  // no tool held: nothing hides
    h->up({384, 850});
    // (10000, 10000) is the parking place of tool pictures that are not in use, far off the
    // screen. Many tests below check it to see that a tool has gone home.
    EXPECT_EQ(parts().soapPuff->position(), eng::Vec2(10000, 10000));
    EXPECT_EQ(parts().icon[1]->scale(), 1.0f);
}

TEST_F(SpaTest, AHeldToolHidesTheArrowsWhichComeBackHalfASecondAfterTheReturn) {
    player->pick(3);
    EXPECT_EQ(st().selectedTool, 3);
    EXPECT_EQ(parts().icon[3]->scale(), 0.0f);
    EXPECT_EQ(heard("Tap button.mp3"), 1u);
    EXPECT_TRUE(parts().closedEyes->isVisible());
    EXPECT_FALSE(parts().eyelashes->isVisible());
    // The arrows are checked after a move with the tool in hand, the same gesture that leaves them
    // visible when nothing is held.
    h->move({300, 300});
    EXPECT_FALSE(parts().nextMenu->isVisible());
    EXPECT_FALSE(parts().prevMenu->isVisible());
    h->up({300, 300});
    EXPECT_EQ(st().selectedTool, 0);
    EXPECT_FALSE(parts().closedEyes->isVisible());
    // The checks at 0.4 s and 0.6 s lie on either side of the half second after which icon and
    // arrows return.
    h->seconds(0.4);
    EXPECT_FALSE(parts().nextMenu->isVisible());
    EXPECT_EQ(parts().icon[3]->scale(), 0.0f);  // invisible for 0.5 s after the return
    h->seconds(0.2);
    EXPECT_TRUE(parts().nextMenu->isVisible());
    EXPECT_EQ(parts().icon[3]->scale(), 1.0f);
    EXPECT_EQ(parts().showerHead->position(), eng::Vec2(10000, 10000));  // flew home, then parked
}

TEST_F(SpaTest, ShowerTargetSitsLowAtThePickAndHighDuringMoves) {
    // Read before the pick, because the pick shrinks the icon to scale 0.
    const eng::Vec2 at = player->iconPoint(3);
    player->pick(3);
    EXPECT_EQ(parts().showerTarget->position(), at + eng::Vec2(-166, -45));
    h->move({500, 300});
    // Moves use other offsets than the pick: from the finger at (500, 300) the target is shifted
    // by (-160, 250) and the spray by (-43, 350).
    EXPECT_EQ(parts().showerTarget->position(), eng::Vec2(340, 550));
    EXPECT_EQ(parts().spray->position(), eng::Vec2(457, 650));
}

TEST_F(SpaTest, PageZeroTowelSitsUnderTheFingerAtThePickAndAboveItWhileMoving) {
    player->shower(3, 2);  // wets the face: the towel icon lights up after 1 s
    h->seconds(1.1);
    ASSERT_EQ(parts().icon[2]->opacity(), 255);
    const eng::Vec2 at = player->iconPoint(2);
    player->pick(2);
    EXPECT_EQ(parts().towel->position(), at);
    h->move({200, 200});
    // The moving towel hangs 100 units above the finger, so 200 becomes 300. Tests that aim the
    // towel at a drop subtract the same 100.
    EXPECT_EQ(parts().towel->position(), eng::Vec2(200, 300));
}

TEST_F(SpaTest, DimTowelIconRefusesThePick) {
    player->pick(2);
    EXPECT_EQ(st().selectedTool, 0);
    EXPECT_EQ(parts().icon[2]->scale(), 1.0f);
    // The tap sound belongs to a successful pick, so silence shows that the touch was refused and
    // not picked and dropped again.
    EXPECT_EQ(heard("Tap button.mp3"), 0u);
}

// --- painting ---------------------------------------------------------------------------------

TEST_F(SpaTest, PickingAPaintingToolTakesASnapshotAndBringsItsMaskUp) {
    const eng::Vec2 at = player->iconPoint(1);
    player->pick(1);
    EXPECT_EQ(parts().snapshot->tag(), Spaview::kSnapshotOnShow);
    EXPECT_EQ(parts().mask[0]->localZOrder(), 150);
    // The soap's brush works 100 units above the finger, and the stroke starts from the brush, not
    // from the touch.
    EXPECT_EQ(st().brushFrom, at + eng::Vec2(0, 100));
}

TEST_F(SpaTest, StrokeStampsOneDotPerUnitAndAShortMoveStampsNothing) {
    player->pick(1);
    const eng::Vec2 from = st().brushFrom;
    // The finger target is worked back from the brush: the wanted brush point less the brush
    // offset of 100. The stroke is then straight up and 60 units long.
    h->move(from + eng::Vec2(0, 60) - eng::Vec2(0, 100));  // brush 60 units up
    EXPECT_EQ(st().brushFrom, from + eng::Vec2(0, 60));
    // The dot lies on the last unit of the stroke, turned to a whole-degree angle.
    const eng::Vec2 dot = parts().eraserDot->position();
    EXPECT_NEAR(dot.x, from.x, 1e-3);
    // The stamps lie at distances 0 to 59 from the start, so a stroke of 60 leaves its last dot at
    // 59.
    EXPECT_NEAR(dot.y, from.y + 59, 1e-3);
    const float angle = parts().eraserDot->rotation();
    EXPECT_EQ(angle, static_cast<float>(static_cast<int>(angle)));
    EXPECT_LT(angle, 360.0f);
    // At most one unit: no stamp, brush from stays.
    h->move(st().touchPoint + eng::Vec2(0.6f, 0.6f));
    EXPECT_EQ(st().brushFrom, from + eng::Vec2(0, 60));
    EXPECT_EQ(parts().eraserDot->position(), dot);
}

TEST_F(SpaTest, RubPointsCountOnceUnderTheLastDot) {
    player->pick(1);
    const eng::Vec2 off = SpaPlayer::brushOffset(1);
    const eng::Vec2 p0 = parts().rubPoint[0]->position();
    // Subtracting the brush offset puts the brush, not the finger, on the rub point.
    h->move(p0 - off);
    EXPECT_EQ(parts().rubPoint[0]->tag(), Spaview::kTagDone);
    const int count = st().rubCount;
    // At least one and not exactly one, because neighbouring rub points may lie under the same
    // dot.
    EXPECT_GE(count, 1);
    // Going 3 units away and back stamps over the point again. Its done tag keeps it from being
    // counted a second time.
    h->move(p0 - off + eng::Vec2(0, 3));
    h->move(p0 - off);
    EXPECT_EQ(st().rubCount, count);
}

// Completing the painting ends the hold by itself, without the finger being lifted, and sets the
// rub count back to 0 for the next mask.
TEST_F(SpaTest, FortyOneRubPointsShowTheWholeMaskAndReturnTheSoap) {
    player->paint(1);
    EXPECT_EQ(st().selectedTool, 0);
    EXPECT_EQ(st().rubCount, 0);
    EXPECT_EQ(parts().snapshot->tag(), Spaview::kSnapshotIdle);
    EXPECT_EQ(parts().dirt[0]->tag(), Spaview::kDirtPainted);
    EXPECT_EQ(parts().icon[1]->opacity(), 150);  // the soap cannot be picked again
    EXPECT_EQ(st().maskApplied, 1);
    // The towel stays locked after painting, since the face has not been wetted yet.
    EXPECT_EQ(parts().icon[2]->opacity(), 150);
    EXPECT_EQ(bursts().size(), 1u);
    // The burst for painting stands at y 581 and the one for washing at 579, so the position tells
    // the two apart.
    EXPECT_EQ(bursts()[0]->position(), eng::Vec2(379, 581));
    h->seconds(0.6);
    EXPECT_EQ(parts().icon[1]->scale(), 1.0f);
    // The icon is back at full scale but still dim, so this pick has to fail on opacity and not on
    // a hidden icon.
    player->pick(1);
    EXPECT_EQ(st().selectedTool, 0);
}

TEST_F(SpaTest, ResetWithASnapshotOnShowKeepsThePaintingGoing) {
    // Painting stops short of all the points, so the finger is lifted with the mask half done and
    // the snapshot still on show.
    player->paint(1, 10);
    player->settle();
    const int count = st().rubCount;
    ASSERT_GT(count, 0);
    ASSERT_EQ(parts().snapshot->tag(), Spaview::kSnapshotOnShow);
    player->pick(1);  // reset() finds the snapshot on show and changes nothing
    EXPECT_EQ(st().selectedTool, 1);
    EXPECT_EQ(st().rubCount, count);
    EXPECT_EQ(parts().rubPoint[0]->tag(), Spaview::kTagDone);
    EXPECT_EQ(parts().snapshot->tag(), Spaview::kSnapshotOnShow);
}

// --- washing and towels ---------------------------------------------------------------------

TEST_F(SpaTest, EightyFiveFramesOfShoweringWashAPaintedMaskAndItsDirtAway) {
    player->paint(1);
    player->settle();
    ASSERT_EQ(parts().dirt[0]->tag(), Spaview::kDirtPainted);
    const size_t before = bursts().size();
    player->pick(3);
    const eng::Rect zone = parts().faceZone->boundingBox();
    player->moveTo(SpaPlayer::showerFingerFor({zone.midX(), zone.midY()}));  // showering frame 1
    // With the frame of the move this makes 84 showering frames: 255 - 84 * 3 = 3. The dirt fades
    // in step with the mask.
    h->frames(83);
    EXPECT_EQ(parts().mask[0]->opacity(), 3);
    EXPECT_EQ(parts().dirt[0]->opacity(), 3);
    h->frames(1);  // frame 85
    EXPECT_EQ(parts().mask[0]->opacity(), 0);
    EXPECT_FALSE(step(Spaview::kStepSoapWashed));
    h->frames(1);  // the frame that finds it washed off
    EXPECT_TRUE(step(Spaview::kStepSoapWashed));
    EXPECT_TRUE(st().burstGiven[0]);
    EXPECT_EQ(st().selectedTool, 0);
    EXPECT_EQ(parts().dirt[0]->scale(), 0.0f);  // gone for good
    EXPECT_EQ(parts().mask[0]->localZOrder(), -1);
    // Hidden again by z-order, the mask gets its full opacity back so that it can be painted anew.
    EXPECT_EQ(parts().mask[0]->opacity(), 255);
    // The step is set at once but its burst joins the scene a frame later, so tests run one frame
    // before they count bursts.
    h->frames(1);
    ASSERT_EQ(bursts().size(), before + 1);
    EXPECT_EQ(bursts().back()->position(), eng::Vec2(379, 579));
    // The drops are tagged as shown straight away, while their fade-in and the unlocking of the
    // towel take a second more.
    for (eng::Sprite* d : parts().drop) EXPECT_EQ(d->tag(), Spaview::kTagDone);
    EXPECT_EQ(parts().icon[2]->opacity(), 150);
    h->seconds(1.0);
    EXPECT_EQ(parts().icon[2]->opacity(), 255);
    for (eng::Sprite* d : parts().drop) EXPECT_EQ(d->opacity(), 255);
}

TEST_F(SpaTest, AMaskPaintedOverFewerThanFortyOnePointsWashesOffWithoutAStep) {
    player->paint(1, 4);
    player->settle();
    ASSERT_GT(st().rubCount, 0);
    ASSERT_LT(st().rubCount, Spaview::kRubPoints);
    // The mask counts as applied although the painting is incomplete. What is missing for the step
    // is the full set of rub points, not this flag.
    ASSERT_EQ(st().maskApplied, 1);
    washMaskOff(0);
    // Gives a late burst the frame it would need to appear, so that the empty list below means
    // something.
    h->frames(1);
    EXPECT_EQ(stepsDone(), 0);
    EXPECT_TRUE(bursts().empty());
    EXPECT_FALSE(st().burstGiven[0]);
    EXPECT_EQ(parts().dirt[0]->scale(), 1.0f);  // the dirt keeps its look
    EXPECT_EQ(parts().dirt[0]->opacity(), 255);
    EXPECT_EQ(parts().snapshot->tag(), Spaview::kSnapshotIdle);
    EXPECT_EQ(st().dropsShown, 0);  // clear() after the wash; the drops are shown all the same
    for (eng::Sprite* d : parts().drop) EXPECT_EQ(d->tag(), Spaview::kTagDone);
}

TEST_F(SpaTest, ShoweringAnUnpaintedFaceOnlyWetsItAndTheTowelEarnsNothing) {
    player->shower(3, 2);
    // A couple of frames under the shower are enough to wet the face. No mask has to be washed off
    // for that.
    EXPECT_EQ(st().dropsShown, 1);
    for (eng::Sprite* d : parts().drop) EXPECT_EQ(d->tag(), Spaview::kTagDone);
    h->seconds(1.0);
    ASSERT_EQ(parts().icon[2]->opacity(), 255);
    player->dryDrops(2);
    EXPECT_EQ(st().selectedTool, 0);
    // The count went back to 0 when the last drop was wiped, ready for the next wetting, and the
    // towel locked itself again.
    EXPECT_EQ(st().wipedDrops, 0);
    EXPECT_EQ(st().dropsShown, 0);
    EXPECT_EQ(parts().icon[2]->opacity(), 150);
    for (eng::Sprite* d : parts().drop) EXPECT_EQ(d->tag(), Spaview::kTagUntouched);
    // Without a washed mask before it, drying the face sets no step.
    EXPECT_EQ(stepsDone(), 0);
    h->frames(1);
    EXPECT_TRUE(bursts().empty());
}

TEST_F(SpaTest, TowelCountsEachShownDropOnce) {
    player->shower(3, 2);
    h->seconds(1.0);
    player->pick(2);
    eng::Sprite* d0 = parts().drop[0];
    // Aims the towel at the drop: the finger goes 100 units below it.
    const eng::Vec2 over = d0->position() - eng::Vec2(0, 100);
    h->move(over);
    const int wiped = st().wipedDrops;
    // Other drops may lie under the towel too, so the exact number is left open and only compared
    // with itself below.
    EXPECT_GE(wiped, 1);
    // Wiping sets the tag back to untouched, which takes the drop out of the count until the next
    // wetting shows it again.
    EXPECT_EQ(d0->tag(), Spaview::kTagUntouched);
    h->move(over + eng::Vec2(2, 0));
    h->move(over);
    EXPECT_EQ(st().wipedDrops, wiped);
    // Drops are left, so the towel stays in the hand. It goes home by itself once the last one is
    // wiped.
    EXPECT_EQ(st().selectedTool, 2);
}

TEST_F(SpaTest, TheFirstTowelAfterTheSoapWashEarnsItsStepAndBurst) {
    player->paint(1);
    player->settle();
    washMaskOff(0);
    h->seconds(1.1);
    const size_t before = bursts().size();
    player->dryDrops(2);
    // This drying earns the step, unlike the one after a plain wetting, because the soap mask was
    // washed off before it.
    EXPECT_TRUE(step(Spaview::kStepTowelPage0));
    EXPECT_TRUE(st().burstGiven[1]);
    // Still tied to the soap round until here: the finished towel sets it back to 0.
    EXPECT_EQ(st().maskApplied, 0);
    h->frames(1);
    ASSERT_EQ(bursts().size(), before + 1);
    EXPECT_EQ(bursts().back()->position(), eng::Vec2(379, 581));
}

// --- cucumbers ------------------------------------------------------------------------------

TEST_F(SpaTest, ACucumberTakesTheEyeItIsLaidOnAndEachEyeHoldsOne) {
    player->goToPage(3);
    // Copies, taken before the first cucumber is laid. Laying one overwrites the rectangle in the
    // state, and the second attempt on the left eye needs the old place.
    const eng::Rect left = st().leftEyeRect, right = st().rightEyeRect;
    player->layCucumber(1, left);  // the right icon's cucumber on the left eye
    // The flags and the step go by the cucumber's own index, not by the eye. Only the tag says
    // which eye it lies on.
    EXPECT_TRUE(st().cucumberOnEye[1]);
    EXPECT_TRUE(st().cucumberPlaced[1]);
    EXPECT_EQ(parts().cucumber[1]->tag(), Spaview::kCucumberOnLeftEye);
    EXPECT_EQ(parts().cucumber[1]->position(), eng::Vec2(left.midX(), left.midY()));
    // A taken eye is closed by moving its rectangle far off the screen, where no drop can hit it.
    // The right eye uses another far value, checked below.
    EXPECT_EQ(st().leftEyeRect, eng::Rect(55555, 55555, 1, 1));
    EXPECT_TRUE(step(Spaview::kStepRightCucumber));
    EXPECT_EQ(heard("EYE MASK.mp3"), 1u);
    EXPECT_TRUE(parts().closedEyes->isVisible());  // the cucumber keeps them shut
    h->frames(1);
    ASSERT_FALSE(bursts().empty());
    EXPECT_EQ(bursts().back()->position(), eng::Vec2(left.midX(), left.midY()));
    player->settle();

    player->layCucumber(0, left);  // taken: cucumber 0 goes back to its icon
    EXPECT_FALSE(st().cucumberOnEye[0]);
    EXPECT_FALSE(step(Spaview::kStepLeftCucumber));
    player->settle();
    EXPECT_EQ(parts().cucumber[0]->position(), eng::Vec2(10000, 10000));
    player->layCucumber(0, right);
    EXPECT_TRUE(st().cucumberOnEye[0]);
    EXPECT_EQ(parts().cucumber[0]->tag(), Spaview::kCucumberOnRightEye);
    EXPECT_EQ(st().rightEyeRect, eng::Rect(100000000, 100000000, 1, 1));
    EXPECT_TRUE(step(Spaview::kStepLeftCucumber));
}

class CucumberWash : public SpaTest {
protected:
    // The page-3 shower over the eye zone; returns the bursts that showed.
    size_t showerOverTheEyes() {
        const size_t before = bursts().size();
        player->pick(13);
        const eng::Rect eyes(223, 568, 330, 150);
        player->moveTo(SpaPlayer::showerFingerFor({eyes.midX(), eyes.midY()}));
        h->frames(1);
        return bursts().size() - before;
    }
};

TEST_F(CucumberWash, BothPlacedCucumbersWashedOffGiveOneBurstAtTheFace) {
    player->goToPage(3);
    player->layCucumber(0, st().leftEyeRect);
    player->settle();
    player->layCucumber(1, st().rightEyeRect);
    player->settle();
    // Laying the cucumbers has already played the eye mask sound, so the log is emptied to count
    // the wash alone.
    h->audio().clear();
    EXPECT_EQ(showerOverTheEyes(), 1u);
    EXPECT_EQ(bursts().back()->position(), eng::Vec2(379, 579));
    EXPECT_EQ(heard("particle 1.mp3"), 1u);
    // Two plays for two cucumbers coming off, against a single burst for both.
    EXPECT_EQ(heard("EYE MASK.mp3"), 2u);
    EXPECT_TRUE(step(Spaview::kStepCucumbersWashed));
    EXPECT_FALSE(st().cucumberOnEye[0]);
    EXPECT_FALSE(st().cucumberOnEye[1]);
    // Both eye rectangles are back in their usual places, so new cucumbers can be laid.
    EXPECT_EQ(st().leftEyeRect, eng::Rect(225, 590, 125, 100));
    EXPECT_EQ(st().rightEyeRect, eng::Rect(420, 590, 125, 100));
    EXPECT_EQ(parts().cucumber[0]->tag(), Spaview::kCucumberOffEyes);
    EXPECT_EQ(st().dropsShown, 1);  // the wash wets the face too
    h->seconds(0.6);
    EXPECT_EQ(parts().cucumber[1]->position(), eng::Vec2(10000, 10000));
    EXPECT_EQ(parts().icon[11]->scale(), 1.0f);
}

TEST_F(CucumberWash, ShowerPickedWithOneCucumberPlacedClearsTheFlagsAndGivesNoBurst) {
    player->goToPage(3);
    player->layCucumber(0, st().leftEyeRect);
    player->settle();
    EXPECT_EQ(showerOverTheEyes(), 0u);
    // A lone cucumber is still washed off and the step still counts. Only the burst needs both to
    // have been placed.
    EXPECT_FALSE(st().cucumberPlaced[0]);
    EXPECT_TRUE(step(Spaview::kStepCucumbersWashed));
    EXPECT_FALSE(st().cucumberOnEye[0]);
}

TEST_F(CucumberWash, PageThreeTowelBurstsOnlyWhenBothCucumbersWereLaid) {
    player->goToPage(3);
    player->layCucumber(0, st().leftEyeRect);
    player->settle();
    player->layCucumber(1, st().rightEyeRect);
    player->settle();
    showerOverTheEyes();
    h->up(st().touchPoint);
    // Longer than the second the towel icon takes to unlock after the wetting.
    h->seconds(1.1);
    ASSERT_EQ(parts().icon[12]->opacity(), 255);
    const size_t before = bursts().size();
    player->dryDrops(12);
    EXPECT_TRUE(step(Spaview::kStepTowelPage3));
    h->frames(1);
    ASSERT_EQ(bursts().size(), before + 1);
    EXPECT_EQ(bursts().back()->position(), eng::Vec2(373, 594));
}

// --- plucker and scissors -------------------------------------------------------------------

TEST_F(SpaTest, PluckerPopsEveryPimpleOnceKeepingItsParticles) {
    player->goToPage(4);
    player->pick(14);
    for (eng::Sprite* m : parts().pimpleMark) EXPECT_TRUE(m->isVisible());
    EXPECT_FALSE(parts().closedEyes->isVisible());  // the plucker leaves the eyes open
    // The first pick only served to look at the marks. The plucker goes home here because
    // pluckAll() plays its own round from the icon.
    h->up(st().touchPoint);
    player->settle();
    player->pluckAll();
    EXPECT_TRUE(step(Spaview::kStepPimples));
    EXPECT_EQ(st().selectedTool, 0);
    EXPECT_EQ(parts().pimplePops.size(), 8u);
    EXPECT_EQ(heard("pimple remove.mp3"), 8u);
    for (eng::Sprite* p : parts().pimple) {
        EXPECT_EQ(p->tag(), Spaview::kTagDone);
        EXPECT_EQ(p->scale(), 0.0f);
    }
    for (eng::Sprite* m : parts().pimpleMark) {
        EXPECT_FALSE(m->isVisible());
        EXPECT_EQ(m->position(), eng::Vec2(10000, 10000));
    }
    // Time for the particles to run out. They finish but stay attached to the scene.
    h->seconds(2.0);
    for (eng::ParticleSystem* pop : parts().pimplePops) {
        EXPECT_EQ(pop->parent(), spa);  // kept until the scene ends
        EXPECT_TRUE(pop->isFinished());
    }
}

TEST_F(SpaTest, ScissorsSnipFourHairsWithTheirSnipPicture) {
    player->goToPage(4);
    player->pick(15);
    EXPECT_TRUE(parts().browMark[0]->isVisible());
    EXPECT_TRUE(parts().browMark[1]->isVisible());
    eng::Sprite* hair = parts().leftBrowHair[0];
    // The scissors cut at an offset of (211, -45) from the finger, so the finger goes 211 to the
    // left of the hair and 45 above it.
    h->move(hair->position() - eng::Vec2(211, -45));
    EXPECT_EQ(hair->tag(), Spaview::kTagDone);
    h->frames(1);  // actions begun in a frame first act in the next one
    EXPECT_EQ(parts().scissors->textureName(), "panal_seasior2.png");
    EXPECT_FALSE(parts().browMark[0]->isVisible());
    h->seconds(0.2);
    EXPECT_EQ(parts().scissors->textureName(), "panal_seasior1.png");
    h->up(st().touchPoint);
    player->settle();
    player->snipAll();
    EXPECT_TRUE(step(Spaview::kStepEyebrows));
    // Four in all, counting the hair cut by hand above, so snipAll() adds three and does not cut
    // the first one again.
    EXPECT_EQ(heard("eyebrow hair pick.mp3"), 4u);
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(parts().leftBrowHair[i]->tag(), Spaview::kTagDone);
        EXPECT_EQ(parts().rightBrowHair[i]->tag(), Spaview::kTagDone);
    }
    // The first hair has flown up by 200 and down by 1000.
    h->seconds(1.5);
    // The hair starts at 685: 685 + 200 - 1000 = -115, after one full turn.
    EXPECT_NEAR(hair->position().y, 685 - 800, 1e-2);
    EXPECT_NEAR(hair->rotation(), 360, 1e-2);
}

// --- timed rubs -------------------------------------------------------------------------------

struct RubCase {
    const char* name;
    // The tool number, the page that holds its icon, the mask whose centre is rubbed and the kStep
    // constant it earns.
    int tool, page, mask, step;
};
// Stands beside RubCase so that GoogleTest finds it. Otherwise a failure would show the parameter
// as raw bytes.
void PrintTo(const RubCase& c, std::ostream* os) { *os << c.name; }

class TimedRub : public SpaTest, public ::testing::WithParamInterface<RubCase> {};

TEST_P(TimedRub, FinishesOnExactlyThe201stQualifyingMove) {
    const RubCase c = GetParam();
    player->goToPage(c.page);
    // The finger stays down, because lifting it would throw the 150 counted moves away.
    player->rub(c.tool, c.mask, 150, /*liftAfter=*/false);
    h->move({20, 900});  // outside the rub area: not counted
    h->move({20, 890});
    // 150 + 50 = 200 counted moves, the two outside left out. The finger swings 3 units to either
    // side so that it really travels on each move.
    for (int i = 0; i < 50; ++i) h->move(player->maskCentre(c.mask) + eng::Vec2(i % 2 ? 3.0f : -3.0f, 0));
    EXPECT_FALSE(step(c.step));
    EXPECT_EQ(st().selectedTool, c.tool);
    const size_t before = bursts().size();
    h->move(player->maskCentre(c.mask));
    EXPECT_TRUE(step(c.step));
    EXPECT_EQ(st().selectedTool, 0);
    h->frames(1);
    ASSERT_EQ(bursts().size(), before + 1);
    EXPECT_EQ(bursts().back()->position(), eng::Vec2(379, 579));
}

// Two rubs of 200 make 400 moves without a step, since the second starts from 0. One more move is
// its 201st.
TEST_P(TimedRub, LiftingTheFingerStartsTheCountAgain) {
    const RubCase c = GetParam();
    player->goToPage(c.page);
    player->rub(c.tool, c.mask, 200);
    EXPECT_FALSE(step(c.step));
    player->settle();
    player->rub(c.tool, c.mask, 200, /*liftAfter=*/false);
    EXPECT_FALSE(step(c.step));
    h->move(player->maskCentre(c.mask));
    EXPECT_TRUE(step(c.step));
}

INSTANTIATE_TEST_SUITE_P(Tools, TimedRub,
                         ::testing::Values(RubCase{"steamer", 16, 5, 2, Spaview::kStepSteam},
                                           RubCase{"creamTube", 18, 6, 0, Spaview::kStepCream},
                                           RubCase{"glowApplier", 19, 6, 0, Spaview::kStepGlow},
                                           RubCase{"powderApplier", 20, 7, 0, Spaview::kStepPowder}),
                         [](const ::testing::TestParamInfo<RubCase>& i) { return std::string(i.param.name); });

TEST_F(SpaTest, ASecondSteamInOneWettingBurstsAndEndsTheHoldButEarnsNothing) {
    player->goToPage(5);
    // Praise asked for in the first 4.5 s is dropped, so the wait is needed for the sound checked
    // below.
    h->seconds(4.5);  // praise possible
    player->rub(16, 2, 201);
    ASSERT_TRUE(step(Spaview::kStepSteam));
    EXPECT_EQ(st().dropsShown, 1);
    for (eng::Sprite* d : parts().drop) EXPECT_EQ(d->tag(), Spaview::kTagDone);
    h->seconds(0.2);
    EXPECT_EQ(heard("I LOVE THE STEAM .mp3"), 1u);
    h->seconds(1.1);
    EXPECT_EQ(parts().icon[17]->opacity(), 255);  // the page-5 towel can be picked
    h->seconds(1.0);  // the praise re-armed
    const size_t before = bursts().size();
    player->rub(16, 2, 201, /*liftAfter=*/false);
    EXPECT_EQ(st().selectedTool, 0);  // the hold ended
    // Longer than the 0.2 s praise delay, so the unchanged count shows that no second praise was
    // asked for or was dropped.
    h->seconds(0.3);
    EXPECT_EQ(bursts().size(), before + 1);
    EXPECT_EQ(heard("I LOVE THE STEAM .mp3"), 1u);
}

// --- paging -------------------------------------------------------------------------------------

TEST_F(SpaTest, PagingClearsThePaintingAndTheCucumbersButKeepsTheSteps) {
    player->paint(1, 4);
    player->settle();
    ASSERT_EQ(parts().mask[0]->localZOrder(), 150);
    player->next();
    EXPECT_EQ(st().currentPage, 1);
    EXPECT_EQ(parts().snapshot->tag(), Spaview::kSnapshotIdle);
    EXPECT_EQ(parts().mask[0]->localZOrder(), -1);
    EXPECT_EQ(st().rubCount, 0);
    EXPECT_EQ(st().maskApplied, 0);
    EXPECT_EQ(parts().page[0]->scale(), 0.0f);
    EXPECT_EQ(parts().page[1]->scale(), 1.0f);
    EXPECT_EQ(parts().prevButton->scale(), 1.0f);

    player->goToPage(3);
    player->layCucumber(0, st().leftEyeRect);
    player->settle();
    player->layCucumber(1, st().rightEyeRect);
    player->settle();
    ASSERT_TRUE(step(Spaview::kStepLeftCucumber));
    player->next();
    // No settling beforehand: paging puts the cucumbers home at once, without the flight that a
    // washed-off one makes.
    for (int k = 0; k < 2; ++k) {
        EXPECT_FALSE(st().cucumberOnEye[k]);
        EXPECT_EQ(parts().cucumber[k]->position(), eng::Vec2(10000, 10000));
        EXPECT_EQ(parts().cucumber[k]->tag(), Spaview::kCucumberOffEyes);
        EXPECT_EQ(parts().icon[10 + k]->scale(), 1.0f);
    }
    EXPECT_EQ(st().leftEyeRect, eng::Rect(225, 590, 125, 100));
    EXPECT_FALSE(parts().closedEyes->isVisible());
    EXPECT_TRUE(step(Spaview::kStepLeftCucumber));
    EXPECT_TRUE(step(Spaview::kStepRightCucumber));
}

TEST_F(SpaTest, TheNextArrowHidesOnTheLastPageAndComesBackWithPrev) {
    player->goToPage(7);
    EXPECT_EQ(parts().nextButton->scale(), 0.0f);
    // The arrow is at scale 0 here, so the touch finds nothing to press and the page number stays
    // within its range.
    player->next();  // unseen: nothing happens
    EXPECT_EQ(st().currentPage, 7);
    player->prev();
    EXPECT_EQ(st().currentPage, 6);
    EXPECT_EQ(parts().nextButton->scale(), 1.0f);
    player->goToPage(0);
    EXPECT_EQ(parts().prevButton->scale(), 0.0f);
    player->prev();
    EXPECT_EQ(st().currentPage, 0);
}

TEST_F(SpaTest, OnlyTheShownPagesIconsPick) {
    // Page 4 is scaled to 0, which keeps its icons out of reach although they exist.
    player->pick(14);  // the plucker's icon is on page 4
    EXPECT_EQ(st().selectedTool, 0);
}

// --- praise, blink -------------------------------------------------------------------------------

TEST_F(SpaTest, PraiseBeforeFourAndAHalfSecondsIsDropped) {
    player->pick(1);
    // Waits past the 0.2 s praise delay, so the silence means dropped and not merely late.
    h->seconds(0.5);
    EXPECT_EQ(heard("AA SOAP .mp3"), 0u);
}

TEST_F(SpaTest, PraiseRequestedTwiceWithinItsRearmDelayIsHeardOnce) {
    h->seconds(4.5);
    player->pick(1);  // praise 1 after 0.2 s (re-arms after 1.49 s)
    h->seconds(0.3);
    EXPECT_EQ(heard("AA SOAP .mp3"), 1u);
    h->up(st().touchPoint);
    player->pick(3);  // praise 2, 0.35 s into the first one: dropped
    h->seconds(0.3);
    EXPECT_EQ(heard("HMM COOL SHOWER.mp3"), 0u);
    h->up(st().touchPoint);
    // About 2.1 s have passed since the first praise was asked for, beyond its 1.49 s re-arm
    // delay, so the next one is heard.
    h->seconds(1.5);
    player->pick(3);
    h->seconds(0.3);
    EXPECT_EQ(heard("HMM COOL SHOWER.mp3"), 1u);
}

TEST_F(SpaTest, EyesBlinkEveryFourSecondsExceptWhileAToolKeepsThemShut) {
    // The checks fall at about 3.95, 4.05 and 4.25 s, just before, during and after the blink at 4
    // s.
    h->seconds(3.95);
    EXPECT_FALSE(parts().closedEyes->isVisible());
    h->seconds(0.1);
    EXPECT_TRUE(parts().closedEyes->isVisible());
    EXPECT_FALSE(parts().eyelashes->isVisible());
    h->seconds(0.2);
    EXPECT_FALSE(parts().closedEyes->isVisible());
    EXPECT_TRUE(parts().eyelashes->isVisible());
    player->pick(3);
    EXPECT_FALSE(spa->isScheduled("eyeBlink"));
    // Longer than one blink interval: a blink still running would have opened the eyes again by
    // its end.
    h->seconds(4.5);
    EXPECT_TRUE(parts().closedEyes->isVisible());
    h->up(st().touchPoint);
    EXPECT_TRUE(spa->isScheduled("eyeBlink"));
    EXPECT_FALSE(parts().closedEyes->isVisible());
}

TEST_F(SpaTest, ClosingTheEyesDuringABlinkKeepsThemShut) {
    h->seconds(4.05);  // a blink under way
    ASSERT_TRUE(parts().closedEyes->isVisible());
    // The pick arrives between the closing and the opening half of a blink. The pending opening
    // must not undo the eyes closed for the tool.
    player->pick(3);
    h->seconds(0.3);  // past the blink's end
    EXPECT_TRUE(parts().closedEyes->isVisible());
    EXPECT_FALSE(parts().eyelashes->isVisible());
}

}  // namespace
