// The dress-up scene, played through taps: set-up with the makeup carried over and the
// 3 s entry, the flying pictures and their landing, the quick second tap, category 6's
// rule, the removing item, the choice shared with makeup entry 6, the eyes, Done pulsing
// and the end of the activity, Share with its own capture (and a failed write), Level,
// the Back key, configuration gaps and bounds, and a whole visit ending in Share.
// Null renderer, recording audio and host, generated pictures and the fixtures of
// tests/fixtures/dress/scenes.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "DressupView.h"
#include "GameGlobals.h"
#include "HostBridge.h"
#include "MakeUpView.h"
#include "SettingPanel.h"
#include "dress_fixture.h"
#include "dress_player.h"
#include "engine/assets.h"
#include "engine/image.h"
#include "engine/particles.h"
#include "harness.h"

using dress_fixture::centreOf;
using dress_fixture::numbered;
using salon::testing::Harness;
using salon::testing::HarnessOptions;

namespace {

constexpr size_t kToolComplete = 13;  // capacity of the fixture's sparkle definition

// Reads the whole PNG back from the writable folder and returns the size that pngSize finds in its
// bytes. If the file is missing, the stream fails to open and the string stays empty, so pngSize
// is handed zero bytes instead of this helper throwing.
std::optional<std::pair<int, int>> savedPictureSize() {
    std::ifstream in(eng::assets::writablePath("Image_Save.png"), std::ios::binary);
    // The extra parentheses around the first iterator are needed: without them the line would
    // declare a function named png instead of building a string.
    const std::string png((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return eng::image::pngSize(png.data(), png.size());
}

// Drives one DressupView at a time. A test seeds the global item tables if it needs to, calls
// start() to build the scene, playing() to wait out the entry, then openCategory() and
// chooseItem() to dress the figure. The helpers act through taps at a node's current centre, so
// layout, enabled state and scene locks all take part in the result.
class Dressup : public ::testing::Test {
protected:
    // Clears only the globals and builds no scene, so that a test can write Default_Character_Item
    // or ScalePixels before start() and have the scene find them.
    void SetUp() override { resetGameGlobals(); }

    // Builds a fresh scene and can be called again within a test. It leaves the global item tables
    // alone, which is how a second visit sees the choices of the first. The ASSERT at the end
    // returns from this helper only; the calling test goes on.
    void start(const std::string& fixture = "scenes") {
        bridge.reset();
        h.reset();  // the old engine goes first: its teardown detaches audio and renderer
        h = std::make_unique<Harness>(HarnessOptions{768, 1024, 99, false, false});
        // The asset roots must be set after the harness exists and before the scene is created,
        // because the scene looks up its pictures and configuration while it is being built.
        dress_fixture::useAssets(fixture);
        // Drops the calls recorded on an earlier visit, so names().front() belongs to the scene
        // started below.
        host.clear();
        bridge = std::make_unique<ScopedHostBridge>(host);
        h->run(DressupView::scene());
        h->frames(1);
        view = h->find<DressupView>();
        ASSERT_NE(view, nullptr);
    }
    // Past the entry: buttons in place, category 0's panel in and popped.
    void playing() { h->seconds(4.2); }

    void tap(const eng::Node* n) { h->tap(centreOf(n)); }
    void openCategory(int c) {
        tap(view->categoryButton(c));
        h->seconds(1.0);
    }
    // Pages the open panel to item k (1-based) and taps its thumbnail; `land` waits for
    // the flying picture.
    void chooseItem(int k, bool land = true) {
        // Items count from 1 but thumbnails from 0: item 2 is thumbnail(1). If the page cannot be
        // reached, the ASSERT leaves this helper before the tap, and the test then fails on its
        // own checks.
        ASSERT_TRUE(salon::testing::pageTo(*h, view->panels(), k));
        tap(view->panels().thumbnail(k - 1));
        if (land) h->seconds(0.6);
    }
    // Finds flying pictures by tag, 3001 plus the category, so category 1 uses 3002. Landed
    // pictures keep their tag and their parent, so the result counts those made so far, not just
    // those still moving; check isVisible() or the running actions to tell them apart.
    std::vector<eng::Node*> flying(int c) {
        std::vector<eng::Node*> out;
        for (eng::Node* n : view->characterLayer()->children())
            if (n->tag() == 3001 + c) out.push_back(n);
        return out;
    }
    // Recognises the sparkle by its particle capacity, so the capacity in the fixture's definition
    // and kToolComplete must change together. Children that are not particle systems give a null
    // cast and are skipped.
    size_t sparkles() {
        size_t n = 0;
        for (eng::Node* node : view->children())
            if (auto* p = dynamic_cast<eng::ParticleSystem*>(node); p && p->capacity() == kToolComplete) ++n;
        return n;
    }
    std::string picture(int c) { return view->categoryPicture(c)->textureName(); }

    // Members are destroyed in reverse order: the bridge goes first, then the recorder it was
    // given, and the engine last. Keep `bridge` declared after `host`, or it would outlive the
    // object it refers to.
    std::unique_ptr<Harness> h;
    RecordingHostBridge host;
    std::unique_ptr<ScopedHostBridge> bridge;
    // Borrowed from the running scene and set by start(). It must not be used after the harness is
    // reset until start() has run again.
    DressupView* view = nullptr;
};

}  // namespace

TEST_F(Dressup, SetUpCarriesTheMakeupOverAndEntersAfterThreeSeconds) {
    // Each value differs enough to show which entry feeds which picture: entry 0 (3) gives
    // DV_Hair_3, entry 1 (2) the eyeballs, entry 2 (4) DV_Lip_4, and entry 6 (6) ends up in
    // dress-up category 0.
    const int makeup[7] = {3, 2, 4, 1, 5, 2, 6};
    for (int i = 0; i < 7; ++i) Default_Character_Item[i] = makeup[i];
    // File names count categories from 1, so entry 3 with item 2 must come out as
    // DV_BigImage_4_Iteam_2.png.
    Default_DressUp_Item[3] = 2;
    start();
    EXPECT_EQ(view->tag(), DressupView::kOwnerTag);
    EXPECT_EQ(host.names().front(), "sendScreen(tovimarebelfrondnook_Dressupview)");
    EXPECT_FLOAT_EQ(view->characterLayer()->scaleY(), 0.85f);
    EXPECT_EQ(view->leftEyeBall()->textureName(), "DV_EyeBall_2.png");
    EXPECT_EQ(view->rightEyeBall()->textureName(), "DV_EyeBall_2.png");
    EXPECT_EQ(view->leftHome(), eng::Vec2(350, 650));
    EXPECT_EQ(view->makeupPicture(0)->textureName(), "DV_Hair_3.png");
    EXPECT_EQ(view->makeupPicture(0)->position(), eng::Vec2(388, 799));
    EXPECT_EQ(view->makeupPicture(0)->localZOrder(), 10);
    EXPECT_EQ(view->makeupPicture(2)->textureName(), "DV_Lip_4.png");
    EXPECT_EQ(view->makeupPicture(3)->textureName(), "DV_EyeBlush_1.png");
    EXPECT_EQ(view->makeupPicture(4)->textureName(), "DV_EyeShadow_5.png");
    EXPECT_EQ(view->makeupPicture(5)->textureName(), "DV_EyeLash_2.png");
    EXPECT_EQ(view->makeupPicture(5)->position(), eng::Vec2(384, 675));

    // Category 0 is makeup entry 6.
    EXPECT_EQ(picture(0), "DV_BigImage_1_Iteam_6.png");
    EXPECT_EQ(Default_DressUp_Item[0], 6);
    EXPECT_EQ(picture(3), "DV_BigImage_4_Iteam_2.png");
    const int z[7] = {11, 9, 9, 0, 9, 11, 9};
    for (int c = 0; c < 7; ++c) EXPECT_EQ(view->categoryPicture(c)->localZOrder(), z[c]) << c;

    // Waiting: buttons 150 to the left, Done dimmed and off, Share and Level off-screen.
    for (int c = 0; c < 7; ++c)
        EXPECT_EQ(view->categoryMenu(c)->position(), eng::Vec2(70 - 150, 200 + 100 * c)) << c;
    EXPECT_FALSE(view->doneButton()->isEnabled());
    EXPECT_EQ(view->doneMenu()->opacity(), 150);
    EXPECT_EQ(view->doneMenu()->position(), eng::Vec2(665, 973));
    EXPECT_EQ(view->shareMenu()->position(), eng::Vec2(-185, 974));
    EXPECT_EQ(view->levelMenu()->position(), eng::Vec2(-100, 974));
    EXPECT_GT(view->levelButton()->runningActionCount(), 0u);
    ASSERT_NE(view->completionBurst(), nullptr);
    EXPECT_FALSE(view->completionBurst()->isVisible());
    ASSERT_NE(view->settingPanel(), nullptr);
    EXPECT_EQ(view->settingPanel()->button(SettingPanel::kNext)->scale(), 0.0f);
    EXPECT_EQ(view->panels().currentCategory(), -1);
    EXPECT_FALSE(view->panels().isOpen());

    // Sent while the entry is still pending; the flag staying false and the scene carrying on to
    // its entry below show that the key did nothing.
    h->back();  // ignored before the entry
    EXPECT_FALSE(isKeyBackAvailabel);
    h->seconds(1.5);
    EXPECT_EQ(h->audio().effectCount("IT'S TIME TO GET READY FOR THE PARTY.mp3"), 1u);
    // The two waits of 1.5 s, on top of the frame already run by start(), carry the clock just
    // past the 3 s entry.
    h->seconds(1.5);
    EXPECT_TRUE(isKeyBackAvailabel);
    EXPECT_TRUE(view->doneButton()->isEnabled());
    EXPECT_EQ(view->doneMenu()->opacity(), 255);
    EXPECT_TRUE(view->panels().isOpen());
    EXPECT_EQ(view->panels().currentCategory(), 0);
    EXPECT_EQ(h->audio().effectCount("DV_Vocal_1.mp3"), 1u);
    // The open category's button takes the picture numbered ten times its own: button 1 becomes 10
    // here, and category 2 shows 30 in the next test.
    EXPECT_EQ(view->categoryButton(0)->textureName(), "Dressup_Button10.png");
    h->seconds(1.0);
    for (int c = 0; c < 7; ++c) EXPECT_EQ(view->categoryMenu(c)->position(), eng::Vec2(70, 200 + 100 * c)) << c;
}

TEST_F(Dressup, TheOpenCategorysButtonOnlyBounces) {
    start();
    playing();
    openCategory(2);
    EXPECT_EQ(view->categoryButton(2)->textureName(), "Dressup_Button30.png");
    EXPECT_EQ(view->categoryButton(0)->textureName(), "Dressup_Button1.png");
    // Kept to compare by address: an unchanged pointer means the tap did not replace the panel
    // with a new one.
    eng::Sprite* panel = view->panels().background();
    h->audio().clear();
    tap(view->categoryButton(2));
    EXPECT_EQ(view->panels().background(), panel);
    // Comparing the whole list, not a count, also proves that the category's spoken phrase is not
    // played again.
    EXPECT_EQ(h->audio().effectsPlayed(), std::vector<std::string>{"MV_Tap_Button.mp3"});
    EXPECT_GT(view->categoryButton(2)->runningActionCount(), 0u);
}

TEST_F(Dressup, ThumbnailSendsAPictureFlyingThatLands) {
    start();
    playing();
    openCategory(1);
    // Item 2 is on the first page, so the centre taken here is still right after chooseItem has
    // done its paging.
    eng::ImageButton* thumb = view->panels().thumbnail(1);
    const eng::Vec2 thumbAt = centreOf(thumb);
    chooseItem(2, false);
    ASSERT_EQ(flying(1).size(), 1u);
    eng::Node* fly = flying(1).front();
    EXPECT_EQ(fly->localZOrder(), 500);
    EXPECT_EQ(Default_DressUp_Item[1], 2);
    // It starts at the thumbnail, half size, and heads for the category's picture.
    h->frames(1);
    // The flying picture is 80 x 80, so (40, 40) is its own centre. Converting that point to world
    // space makes the distance independent of the picture's scale and anchor.
    EXPECT_LT(fly->convertToWorldSpace({40, 40}).distance(thumbAt), 40);
    EXPECT_LT(fly->scaleX(), 0.6f);
    // The choice is stored at the tap, but the category's picture changes only on landing: the
    // table already says 2 while item 0 is still drawn.
    EXPECT_EQ(picture(1), "DV_BigImage_2_Iteam_0.png");
    EXPECT_EQ(h->audio().effectCount("MV_MainPanel_Sound2.mp3"), 0u);
    h->seconds(0.5);
    EXPECT_FALSE(fly->isVisible());
    EXPECT_EQ(fly->position(), view->categoryPicture(1)->position());
    EXPECT_EQ(fly->parent(), view->characterLayer());  // landed pictures stay, hidden
    EXPECT_EQ(picture(1), "DV_BigImage_2_Iteam_2.png");
    EXPECT_TRUE(view->categoryPicture(1)->isVisible());
    EXPECT_EQ(h->audio().effectCount("MV_MainPanel_Sound2.mp3"), 1u);
    EXPECT_TRUE(view->applied(1));
    EXPECT_EQ(sparkles(), 1u);
    EXPECT_TRUE(h->log().contains("W_thumb : 2"));
    EXPECT_TRUE(h->log().contains("W_panel : 2"));
}

TEST_F(Dressup, QuickSecondTapStopsTheFlightAndClearsTheChoice) {
    start();
    playing();
    openCategory(3);
    chooseItem(2, false);
    // Five frames are about 0.08 s, well inside the flight, so the second tap meets a picture that
    // is still moving.
    h->frames(5);
    chooseItem(2, false);
    // Still one picture: the second tap stops the first flight and starts none of its own.
    ASSERT_EQ(flying(3).size(), 1u);
    eng::Node* fly = flying(3).front();
    EXPECT_FALSE(fly->isVisible());
    EXPECT_EQ(fly->runningActionCount(), 0u);
    EXPECT_EQ(picture(3), "DV_BigImage_4_Iteam_0.png");
    EXPECT_EQ(Default_DressUp_Item[3], 0);
    // Longer than a whole flight, so a landing that had survived the second tap would have played
    // its sound and marked the category applied by now.
    h->seconds(1.0);
    EXPECT_EQ(h->audio().effectCount("MV_MainPanel_Sound4.mp3"), 0u);
    EXPECT_FALSE(view->applied(3));
}

TEST_F(Dressup, Category6HidesUnderCategory2Items346) {
    start();
    playing();
    eng::Sprite* six = view->categoryPicture(6);
    openCategory(2);
    struct Step {
        int item;
        bool sixShown;
    } steps[] = {{3, false}, {5, true}, {4, false}, {2, true}, {6, false}};
    for (const Step& s : steps) {
        SCOPED_TRACE(s.item);
        chooseItem(s.item);
        EXPECT_EQ(six->isVisible(), s.sixShown);
    }
    // Item 6 is already worn and landed, so tapping it again is a removal: the entry goes from 6
    // to 0.
    chooseItem(6);  // taken off: category 6 shows again
    EXPECT_EQ(Default_DressUp_Item[2], 0);
    EXPECT_TRUE(six->isVisible());
}

TEST_F(Dressup, RemovingItemShowsItemOneAndCounts) {
    start();
    playing();
    openCategory(4);  // "isNullAvailabel" 1
    chooseItem(3);
    ASSERT_EQ(Default_DressUp_Item[4], 3);
    chooseItem(1, false);
    EXPECT_EQ(Default_DressUp_Item[4], 3);  // kept
    EXPECT_TRUE(view->categoryPicture(4)->isVisible());
    EXPECT_EQ(picture(4), "DV_BigImage_5_Iteam_1.png");
    // One sound from item 3's landing and one from the removing item. The second is counted
    // without waiting for a flight, so this item takes effect at the tap.
    EXPECT_EQ(h->audio().effectCount("MV_MainPanel_Sound5.mp3"), 2u);
    EXPECT_TRUE(view->applied(4));
    // Item 3's landed, hidden picture and the one made by the removing item's tap.
    EXPECT_EQ(flying(4).size(), 2u);
}

TEST_F(Dressup, Category0IsTheMakeupSeventhCategory) {
    Default_Character_Item[6] = 4;
    start();
    EXPECT_EQ(picture(0), "DV_BigImage_1_Iteam_4.png");
    playing();
    // No openCategory() is needed, since the entry has already opened category 0. Tapping its
    // button would only make it bounce.
    chooseItem(5);
    EXPECT_EQ(Default_Character_Item[6], 5);
    EXPECT_EQ(Default_DressUp_Item[0], 5);

    // Next visit of the makeup scene draws it as its category 6.
    bridge.reset();
    h.reset();
    h = std::make_unique<Harness>(HarnessOptions{768, 1024, 1, false, false});
    dress_fixture::useAssets("scenes");
    h->run(MakeUpView::scene());
    h->frames(1);
    MakeUpView* makeup = h->find<MakeUpView>();
    ASSERT_NE(makeup, nullptr);
    EXPECT_EQ(makeup->categoryPicture(6)->textureName(), "MV_BigImage_7_Iteam_5.png");

    // And taking it off in the dress-up scene clears it for the makeup scene.
    start();
    playing();
    // Item 5 is still the stored choice from the first visit, so this one tap takes it off, and
    // both tables must drop to 0 together.
    chooseItem(5);
    EXPECT_EQ(Default_Character_Item[6], 0);
    EXPECT_EQ(Default_DressUp_Item[0], 0);
    EXPECT_EQ(picture(0), "DV_BigImage_1_Iteam_0.png");
}

TEST_F(Dressup, EyesUseTheDressUpFormula) {
    start();
    playing();
    h->down({0, 0});
    // The eye moves by 0.009 of the finger's distance from (384, 562). A touch at (0, 0) gives
    // -384 x 0.009 = -3.456 across and -562 x 0.009 = -5.058 down; a touch at (384, 562) itself
    // gives no offset, as checked next.
    EXPECT_NEAR(view->leftEyeBall()->position().x, 350 - 3.456f, 1e-3);
    EXPECT_NEAR(view->leftEyeBall()->position().y, 650 - 5.058f, 1e-3);
    EXPECT_NEAR(view->rightEyeBall()->position().x, 418 - 3.456f, 1e-3);
    h->move({384, 562});
    EXPECT_EQ(view->leftEyeBall()->position(), view->leftHome());
    EXPECT_EQ(view->rightEyeBall()->position(), view->rightHome());
    h->up({384, 562});
    // Random glances of 2 every 12 s.
    h->seconds(12.6);
    // The glance may go to either side, so only its distance from home is compared.
    EXPECT_FLOAT_EQ(std::abs(view->leftEyeBall()->position().x - view->leftHome().x), 2.0f);
}

TEST_F(Dressup, DonePulsesWheneverAllSevenLandedAndDoneIsIdle) {
    start();
    playing();
    const int items[7] = {2, 1, 2, 3, 2, 1, 3};
    for (int c = 0; c < 7; ++c) {
        SCOPED_TRACE(c);
        if (c > 0) openCategory(c);
        chooseItem(items[c]);
        // Done must stay still through the first six landings and start only with the seventh,
        // when c is 6.
        EXPECT_EQ(view->doneButton()->runningActionCount() > 0, c == 6);
    }
    // Another landing while Done pulses adds no second pulse.
    chooseItem(1);
    EXPECT_EQ(view->doneButton()->runningActionCount(), 1u);
    // Done: the stage clears.
    const size_t sound6 = h->audio().effectCount("MV_MainPanel_Sound6.mp3");  // category 5's landing
    tap(view->doneButton());
    EXPECT_FALSE(view->doneMenu()->isEnabled());
    EXPECT_FALSE(view->categoryMenu(0)->isEnabled());
    EXPECT_TRUE(view->completionBurst()->isVisible());
    EXPECT_EQ(h->audio().effectCount("MV_MainPanel_Sound6.mp3"), sound6 + 1);
    h->seconds(1.0);
    EXPECT_EQ(view->doneButton()->scale(), 0.0f);
    EXPECT_EQ(view->doneButton()->runningActionCount(), 0u);
    EXPECT_EQ(view->shareMenu()->position(), eng::Vec2(65, 974));
    EXPECT_EQ(view->levelMenu()->position(), eng::Vec2(150, 974));
    EXPECT_EQ(view->categoryMenu(6)->position(), eng::Vec2(70 - 150, 800));
    EXPECT_FLOAT_EQ(view->panels().background()->rotation(), 20);
    EXPECT_EQ(view->panels().closeButton()->scale(), 0.0f);
    EXPECT_FLOAT_EQ(view->settingPanel()->position().y, 275 + 250);
    // One second after Done the controls are still locked; they come back with the capture step at
    // 1.5 s, which the next wait passes at 1.6 s.
    EXPECT_FALSE(view->shareMenu()->isEnabled());
    h->seconds(0.6);  // ClickPhoto at 1.5 s
    EXPECT_FALSE(view->completionBurst()->isVisible());
    EXPECT_TRUE(view->shareMenu()->isEnabled());
    EXPECT_TRUE(view->categoryMenu(0)->isEnabled());
    EXPECT_TRUE(view->panels().thumbnailMenu(0)->isEnabled());

    // One more item makes Done pulse (and so reappear) again.
    chooseItem(2);
    // Done had been shrunk to scale 0, so the running action alone would not prove it is visible;
    // the scale is checked a quarter of a second later.
    EXPECT_GT(view->doneButton()->runningActionCount(), 0u);
    h->seconds(0.25);
    EXPECT_GT(view->doneButton()->scale(), 0.5f);
}

TEST_F(Dressup, ShareCapturesOnceASecondAndLeavesTheLayerAsItWas) {
    ScalePixels = 90;  // a banner's value: the squeeze is the running scene's, not the layer's
    start();
    playing();
    tap(view->doneButton());
    h->seconds(1.6);
    // Removes the calls made during set-up and play, so the list below holds just what Share sends
    // to the host.
    host.clear();
    const eng::Vec2 anchor = view->anchorPoint();
    tap(view->shareButton());
    EXPECT_EQ(host.names(), std::vector<std::string>{"SaveImageAndroidJNI(Image_Save.png)"});
    EXPECT_TRUE(h->log().contains("Image Captured Successfully"));
    const auto size = savedPictureSize();
    ASSERT_TRUE(size);
    EXPECT_EQ(*size, std::make_pair(768, 1024));
    EXPECT_EQ(view->anchorPoint(), anchor);
    EXPECT_EQ(view->scaleY(), 1.0f);
    EXPECT_TRUE(view->shareButton()->isVisible());
    EXPECT_TRUE(view->levelButton()->isVisible());
    EXPECT_FALSE(isKeyBackAvailabel);

    // Within the second the Back-key lock holds: a second Share does nothing.
    h->seconds(0.5);
    tap(view->shareButton());
    EXPECT_EQ(host.calls().size(), 1u);
    h->seconds(0.6);
    EXPECT_TRUE(isKeyBackAvailabel);
    // Whatever scale and anchor the layer has, it keeps them.
    ScalePixels = -90;
    view->setAnchorPoint({0.5f, 0.0f});
    view->setScaleY(0.7f);
    // The button has moved with the layer's new scale and anchor. tap() works out its centre
    // afresh, so the press still lands on it.
    tap(view->shareButton());
    EXPECT_EQ(host.calls().size(), 2u);
    EXPECT_EQ(view->anchorPoint(), eng::Vec2(0.5f, 0.0f));
    EXPECT_EQ(view->scaleY(), 0.7f);
}

TEST_F(Dressup, FailedWriteLogsAndOpensNoShareSheet) {
    start();
    playing();
    tap(view->doneButton());
    h->seconds(1.6);
    // A writable "directory" that is a file: the picture cannot be written.
    const std::string blocker = h->dataDir() + "/blocker";
    std::ofstream(blocker) << "x";
    // No folder can exist beneath a regular file, so the write fails whatever rights the test
    // process has.
    eng::assets::setWritableDir(blocker + "/sub");
    host.clear();
    tap(view->shareButton());
    EXPECT_TRUE(host.calls().empty());
    EXPECT_FALSE(h->log().contains("Image Captured Successfully"));
    EXPECT_TRUE(h->log().contains("the share picture was not written"));
    EXPECT_TRUE(view->shareButton()->isVisible());
    // Nothing above returns early, so this line is reached even when a check fails. An ASSERT
    // added before it would skip it and leave the engine pointed at the unusable path.
    eng::assets::setWritableDir(h->dataDir());
}

TEST_F(Dressup, LevelAndBackKeyLeave) {
    start();
    playing();
    tap(view->doneButton());
    h->seconds(1.6);
    h->audio().clear();
    tap(view->levelButton());
    EXPECT_EQ(h->audio().effectCount("MV_Tap_Button.mp3"), 1u);
    EXPECT_FALSE(view->levelMenu()->isEnabled());
    // Either outcome counts as leaving: a different scene is now running, or the log says that the
    // selection screen is not built.
    const bool left = h->scene() != view->parent() || h->log().contains("activity selection screen is not built");
    EXPECT_TRUE(left);

    start();
    playing();
    // Confirms that the callback is scheduled to begin with; otherwise finding it unscheduled
    // after the Back key would prove nothing.
    ASSERT_TRUE(view->isScheduled("random_EyeAction"));
    h->audio().clear();
    h->back();
    EXPECT_FALSE(isKeyBackAvailabel);
    EXPECT_FALSE(view->isKeypadEnabled());
    EXPECT_FALSE(view->isScheduled("random_EyeAction"));  // every callback cancelled
    EXPECT_FALSE(view->categoryMenu(0)->isEnabled());
    EXPECT_FALSE(view->doneMenu()->isEnabled());
    EXPECT_EQ(h->audio().calls().front().op, "stopAllEffects");
}

TEST_F(Dressup, ToolbarShareHidesTheSceneControlsAroundItsCapture) {
    start();
    playing();
    SettingPanel* panel = view->settingPanel();
    tap(panel->button(SettingPanel::kSettings));
    h->seconds(1.1);
    host.clear();
    tap(panel->button(SettingPanel::kShare));
    EXPECT_EQ(host.names(), std::vector<std::string>{"SaveImageAndroidJNI(Image_Save.png)"});
    // Shown again after the capture.
    EXPECT_TRUE(view->categoryMenu(0)->isVisible());
    EXPECT_TRUE(view->doneMenu()->isVisible());
    EXPECT_TRUE(view->panels().background()->isVisible());
    // The capture has already restored the controls when the tap returns, so hiding is checked by
    // calling HideAll() and ShowAll() directly.
    view->HideAll();
    EXPECT_FALSE(view->categoryMenu(3)->isVisible());
    EXPECT_FALSE(view->panels().nextMenu()->isVisible());
    EXPECT_FALSE(view->doneMenu()->isVisible());
    view->ShowAll();
    EXPECT_TRUE(view->categoryMenu(3)->isVisible());
}

TEST_F(Dressup, MissingConfigurationBuildsAnEmptyScene) {
    // The generated pictures are still in the asset roots; only the configuration is absent.
    // Set-up, entry and Done must therefore work with zero categories.
    start("no-such-case");  // a fixture folder that does not exist
    EXPECT_TRUE(h->log().contains("dictionary must be not nill"));
    EXPECT_EQ(view->categoryCount(), 0);
    h->seconds(4.2);
    EXPECT_TRUE(view->panels().isOpen());  // category 0's panel, empty
    EXPECT_EQ(view->panels().thumbnailCount(), 0);
    tap(view->doneButton());
    EXPECT_FALSE(view->doneMenu()->isEnabled());
}

TEST_F(Dressup, MoreCategoriesThanTheTablesAreCut) {
    // An absolute path, which useAssets() takes as it is instead of looking under the fixtures
    // folder. The fixed name is harmless on a rerun, because both configuration files are
    // overwritten.
    const std::string dir = std::filesystem::temp_directory_path() / "salon-dress-oversized";
    std::filesystem::create_directories(dir);
    dress_fixture::writeOversizedConfigs(dir, 25, 3);
    start(dir);
    EXPECT_EQ(view->categoryCount(), ItemPanels::kMaxCategories);
    EXPECT_TRUE(h->log().contains("25 categories listed; categories past 20 are ignored"));
    playing();
    // Categories past 7 have no pictures in the fixture: press them directly.
    view->MainPanelAction(view->categoryButton(19));
    EXPECT_EQ(view->panels().currentCategory(), 19);
    view->subLabelAction(view->panels().thumbnail(1));
    h->seconds(0.6);
    EXPECT_EQ(Default_DressUp_Item[19], 2);
    EXPECT_EQ(view->categoryButton(20), nullptr);
    std::filesystem::remove_all(dir);
}

TEST_F(Dressup, WholeVisitDressesTheGirlAndShares) {
    start();
    playing();
    const int items[7] = {6, 4, 7, 3, 4, 3, 2};  // the last page of most categories
    for (int c = 0; c < 7; ++c) {
        SCOPED_TRACE(c);
        if (c > 0) openCategory(c);
        chooseItem(items[c]);
        EXPECT_EQ(Default_DressUp_Item[c], items[c]);
        // The picture's number is the category plus one: category 2 with item 7 must show
        // DV_BigImage_3_Iteam_7.png.
        EXPECT_EQ(picture(c), numbered("DV_BigImage_%d_Iteam_%d.png", c + 1, items[c]));
    }
    // Category 0's choice is mirrored into the makeup table, even when six more categories are
    // dressed after it.
    EXPECT_EQ(Default_Character_Item[6], 6);
    EXPECT_GT(view->doneButton()->runningActionCount(), 0u);
    tap(view->doneButton());
    h->seconds(1.6);
    host.clear();
    tap(view->shareButton());
    EXPECT_EQ(host.names(), std::vector<std::string>{"SaveImageAndroidJNI(Image_Save.png)"});
    EXPECT_EQ(savedPictureSize(), std::make_optional(std::make_pair(768, 1024)));
}
