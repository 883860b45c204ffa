// The makeup scene, played through taps: set-up and the 1.5 s wait, choosing and taking
// off items, the removing item, the eye colour, completion once per visit, the praise
// drawn from the 48-bit generator, the eyes, the Back key, the choices kept across
// visits, and a whole visit ending with the toolbar's share. Null renderer, recording
// audio and host, generated pictures and the fixture configuration of
// tests/fixtures/dress/scenes.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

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
using salon::testing::Harness;
using salon::testing::HarnessOptions;

namespace {

// The particle definitions of the fixture, told apart by their capacity.
constexpr size_t kPhaseComplete = 12;
constexpr size_t kToolComplete = 13;

const char* const kPraise[10] = {
    "MV GOOD 1 .mp3",           "MV FANTASTIC .mp3",       "MV GREAT CHOICE .mp3",
    nullptr,                    "MV GREAT JOB .mp3",       "MV I JUST LOVED IT .mp3",
    "MV THAT'S BEAUTIFUL .mp3", "MV IT'S BEAUTIFUL .mp3",  "MV THIS LOOKS EXCELLENT .mp3",
    "MV WOW THIS 1 LOOKS BEAUTIFUL .mp3",
};

class Makeup : public ::testing::Test {
protected:
    static constexpr uint32_t kSeed = 4242;

    void SetUp() override {
        resetGameGlobals();
        start();
    }
    // A new visit of the scene (the shared state stays).
    void start(const std::string& fixture = "scenes") {
        bridge.reset();
        h.reset();  // the old engine goes first: its teardown detaches audio and renderer
        h = std::make_unique<Harness>(HarnessOptions{768, 1024, kSeed, false, false});
        dress_fixture::useAssets(fixture);
        host.clear();
        bridge = std::make_unique<ScopedHostBridge>(host);
        h->run(MakeUpView::scene());
        h->frames(1);
        view = h->find<MakeUpView>();
        ASSERT_NE(view, nullptr);
    }
    void playing() { h->seconds(1.6); }  // past touch_On and the first panel's drop

    void tap(const eng::Node* n) { h->tap(centreOf(n)); }

    // Pages the strip to the label of category c and taps it; waits for the panel.
    void openCategory(int c) { ASSERT_TRUE(salon::testing::openCategory(*h, view->strip(), c)); }
    // Pages the open panel to item k (1-based) and taps its thumbnail.
    void chooseItem(int k) {
        ASSERT_TRUE(salon::testing::pageTo(*h, view->panels(), k));
        tap(view->panels().thumbnail(k - 1));
        h->frames(2);
    }
    size_t bursts(size_t capacity) {
        size_t n = 0;
        for (eng::Node* node : h->nodes())
            if (auto* p = dynamic_cast<eng::ParticleSystem*>(node); p && p->capacity() == capacity) ++n;
        return n;
    }
    std::string picture(int c) { return view->categoryPicture(c)->textureName(); }

    std::unique_ptr<Harness> h;
    RecordingHostBridge host;
    std::unique_ptr<ScopedHostBridge> bridge;
    MakeUpView* view = nullptr;
};

}  // namespace

TEST_F(Makeup, SetUpBuildsTheGirlStripAndFirstPanelThenWaits) {
    EXPECT_EQ(view->tag(), MakeUpView::kOwnerTag);
    EXPECT_EQ(host.names().front(), "sendScreen(tovimarebelfrondnook_Makeupview)");
    EXPECT_FLOAT_EQ(view->characterLayer()->scaleY(), 0.85f);
    ASSERT_EQ(view->categoryCount(), 7);
    for (int c = 0; c < 7; ++c) {
        SCOPED_TRACE(c);
        eng::Sprite* pic = view->categoryPicture(c);
        EXPECT_EQ(pic->tag(), 8000 + c);
        EXPECT_EQ(pic->parent(), view->characterLayer());
        EXPECT_EQ(pic->localZOrder(), c == 0 || c == 6 ? 3 : 2);
        EXPECT_EQ(pic->textureName(), dress_fixture::numbered("MV_BigImage_%d_Iteam_%d.png", c + 1, 0));
    }
    EXPECT_EQ(view->categoryPicture(1)->scale(), 0.0f);  // the eye colour is worn by the eyeballs
    EXPECT_EQ(view->leftEyeBall()->textureName(), "MV_BigImage_2_Iteam_0.png");
    EXPECT_EQ(view->leftHome(), eng::Vec2(345, 640));
    EXPECT_EQ(view->rightHome(), eng::Vec2(425, 640));
    ASSERT_NE(view->settingPanel(), nullptr);
    EXPECT_EQ(view->settingPanel()->parent(), view);
    EXPECT_EQ(view->settingPanel()->position(), eng::Vec2(-140, 275));
    EXPECT_EQ(view->settingPanel()->button(SettingPanel::kNext)->position(), eng::Vec2(730, 700));

    // Category 0's panel is open, its label pulses, and its vocal was cut and will play
    // on a later opening.
    EXPECT_TRUE(view->panels().isOpen());
    EXPECT_EQ(view->panels().currentCategory(), 0);
    EXPECT_GT(view->strip().label(0)->runningActionCount(), 0u);
    EXPECT_FALSE(view->panels().vocalPlayed(0));
    bool stopped = false;
    for (const auto& c : h->audio().calls())
        if (c.op == "stopEffect" && c.value == static_cast<float>(view->panels().vocalId())) stopped = true;
    EXPECT_TRUE(stopped);

    // The Back key is off for 1.5 s.
    EXPECT_FALSE(isKeyBackAvailabel);
    h->back();
    EXPECT_EQ(h->audio().effectCount("I WISH TO DO A NICE MAKE UP TODAY.mp3"), 0u);
    h->seconds(1.5);
    EXPECT_TRUE(isKeyBackAvailabel);
    EXPECT_TRUE(view->isTouchEnabled());
    EXPECT_EQ(h->audio().effectCount("I WISH TO DO A NICE MAKE UP TODAY.mp3"), 1u);
    EXPECT_EQ(h->scene(), view->parent());
}

TEST_F(Makeup, SameItemTwiceRestoresTheDefaultPicture) {
    playing();
    openCategory(3);
    chooseItem(3);
    EXPECT_EQ(Default_Character_Item[3], 3);
    EXPECT_EQ(picture(3), "MV_BigImage_4_Iteam_3.png");
    EXPECT_TRUE(view->applied(3));
    EXPECT_EQ(h->audio().effectCount("MV_MainPanel_Sound3.mp3"), 1u);
    EXPECT_EQ(bursts(kToolComplete), 1u);

    h->seconds(0.3);
    chooseItem(3);
    EXPECT_EQ(Default_Character_Item[3], 0);
    EXPECT_EQ(picture(3), "MV_BigImage_4_Iteam_0.png");
    EXPECT_TRUE(view->applied(3));  // stays set
    EXPECT_EQ(h->audio().effectCount("MV_MainPanel_Sound3.mp3"), 1u);
    EXPECT_EQ(bursts(kToolComplete), 1u);  // no sparkle for taking it off
}

TEST_F(Makeup, RemovingItemHidesThePictureAndDoesNotCount) {
    playing();
    openCategory(4);  // "isNullAvailabel" 1
    chooseItem(1);
    EXPECT_FALSE(view->categoryPicture(4)->isVisible());
    EXPECT_EQ(Default_Character_Item[4], 1);
    EXPECT_FALSE(view->applied(4));
    EXPECT_EQ(h->audio().effectCount("MV_MainPanel_Sound4.mp3"), 0u);
    h->seconds(0.3);
    chooseItem(1);  // the same item again: the default picture comes back
    EXPECT_TRUE(view->categoryPicture(4)->isVisible());
    EXPECT_EQ(picture(4), "MV_BigImage_5_Iteam_0.png");
    EXPECT_EQ(Default_Character_Item[4], 0);
    chooseItem(2);
    EXPECT_TRUE(view->applied(4));
}

TEST_F(Makeup, EyeColourReskinsBothEyeballs) {
    playing();
    openCategory(1);
    chooseItem(2);
    EXPECT_EQ(view->leftEyeBall()->textureName(), "MV_BigImage_2_Iteam_2.png");
    EXPECT_EQ(view->rightEyeBall()->textureName(), "MV_BigImage_2_Iteam_2.png");
    EXPECT_EQ(view->categoryPicture(1)->scale(), 0.0f);
    h->seconds(0.3);
    chooseItem(2);
    EXPECT_EQ(view->leftEyeBall()->textureName(), "MV_BigImage_2_Iteam_0.png");
}

TEST_F(Makeup, CompletionOncePerVisitAndTheNextButtonPulses) {
    playing();
    const int items[7] = {5, 2, 4, 1, 3, 2, 8};  // category 0 item 5 and 6 item 8 need paging
    for (int c = 0; c < 7; ++c) {
        SCOPED_TRACE(c);
        if (c > 0) openCategory(c);
        chooseItem(items[c]);
        EXPECT_EQ(Default_Character_Item[c], items[c]);
        EXPECT_EQ(view->completionGiven(), c == 6);
    }
    EXPECT_EQ(h->audio().effectCount("MV_MainPanel_Sound6.mp3"), 2u);  // category 6's sound + completion
    EXPECT_EQ(bursts(kPhaseComplete), 1u);
    eng::ImageButton* next = view->settingPanel()->button(SettingPanel::kNext);
    EXPECT_GT(next->runningActionCount(), 0u);

    openCategory(2);
    chooseItem(1);
    EXPECT_EQ(bursts(kPhaseComplete), 1u);
    EXPECT_EQ(h->audio().effectCount("MV_MainPanel_Sound6.mp3"), 2u);
    EXPECT_EQ(h->audio().effectCount("MV_MainPanel_Sound2.mp3"), 2u);

    // The next visit shows the choices and counts afresh.
    start();
    EXPECT_FALSE(view->completionGiven());
    for (int c = 0; c < 7; ++c) EXPECT_FALSE(view->applied(c));
    EXPECT_EQ(picture(0), "MV_BigImage_1_Iteam_5.png");
    EXPECT_EQ(picture(2), "MV_BigImage_3_Iteam_1.png");
    EXPECT_EQ(picture(6), "MV_BigImage_7_Iteam_8.png");
    EXPECT_EQ(view->leftEyeBall()->textureName(), "MV_BigImage_2_Iteam_2.png");
    EXPECT_EQ(view->settingPanel()->button(SettingPanel::kNext)->runningActionCount(), 0u);
    // Each visit plays the vocals once again.
    playing();
    openCategory(1);
    EXPECT_EQ(h->audio().effectCount("MV_Vocal_2.mp3"), 1u);
}

TEST_F(Makeup, PraiseIsDrawnFromTheSeeded48BitGenerator) {
    playing();
    ::srand48(kSeed);
    std::vector<std::string> expected;
    h->audio().clear();
    const int picks[][2] = {{0, 1}, {0, 2}, {0, 3}, {2, 1}, {2, 2}, {2, 3}, {3, 2}, {3, 3}, {5, 1}, {5, 3}};
    size_t stopAlls = 0;
    for (const auto& pick : picks) {
        if (pick[0] != view->panels().currentCategory()) openCategory(pick[0]);
        h->audio().clear();
        chooseItem(pick[1]);
        const long r = ::lrand48() % 20;
        std::vector<std::string> praise;
        for (const std::string& f : h->audio().effectsPlayed())
            if (f.rfind("MV ", 0) == 0) praise.push_back(f);
        if (r < 10 && kPraise[r])
            EXPECT_EQ(praise, std::vector<std::string>{kPraise[r]}) << "r mod 20 = " << r;
        else
            EXPECT_TRUE(praise.empty()) << "r mod 20 = " << r;
        // Every praise cuts the other sounds first.
        ASSERT_FALSE(h->audio().calls().empty());
        for (const auto& c : h->audio().calls()) stopAlls += c.op == "stopAllEffects";
    }
    EXPECT_EQ(stopAlls, std::size(picks));
}

TEST_F(Makeup, EyesFollowTheFingerUnclampedAndGoHome) {
    playing();
    h->down({0, 0});
    EXPECT_NEAR(view->leftEyeBall()->position().x, 345 - 7.68f, 1e-3);
    EXPECT_NEAR(view->leftEyeBall()->position().y, 640 - 10.24f, 1e-3);
    EXPECT_NEAR(view->rightEyeBall()->position().x, 425 - 7.68f, 1e-3);
    EXPECT_NEAR(view->rightEyeBall()->position().y, 640 - 10.24f, 1e-3);
    h->move({384, 512});
    EXPECT_EQ(view->leftEyeBall()->position(), view->leftHome());
    h->move({768, 1024});
    EXPECT_NEAR(view->rightEyeBall()->position().x, 425 + 7.68f, 1e-3);
    h->up({768, 1024});
    h->seconds(0.5);
    EXPECT_EQ(view->leftEyeBall()->position(), view->leftHome());
    EXPECT_EQ(view->rightEyeBall()->position(), view->rightHome());
    // 12 s after the touch ended the eyes glance 5 to one side.
    h->seconds(12.4);
    const float dx = view->leftEyeBall()->position().x - view->leftHome().x;
    EXPECT_FLOAT_EQ(std::abs(dx), 5.0f);
    EXPECT_FLOAT_EQ(view->rightEyeBall()->position().x - view->rightHome().x, dx);
    h->seconds(3.6);
    EXPECT_EQ(view->leftEyeBall()->position(), view->leftHome());
}

TEST_F(Makeup, BackKeyLeavesWithEverythingSwitchedOff) {
    playing();
    h->audio().clear();
    h->back();
    EXPECT_FALSE(isKeyBackAvailabel);
    EXPECT_FALSE(view->isKeypadEnabled());
    EXPECT_FALSE(view->isTouchEnabled());
    EXPECT_FALSE(view->strip().labelMenu(0)->isEnabled());
    EXPECT_FALSE(view->panels().thumbnailMenu(0)->isEnabled());
    EXPECT_FALSE(view->panels().closeMenu()->isEnabled());
    ASSERT_FALSE(h->audio().calls().empty());
    EXPECT_EQ(h->audio().calls().front().op, "stopAllEffects");
}

TEST_F(Makeup, LabelOfTheLastOpenedCategoryDoesNotReopen) {
    playing();
    openCategory(2);
    tap(view->panels().closeButton());
    EXPECT_FALSE(view->panels().isOpen());
    tap(view->strip().label(2));
    EXPECT_FALSE(view->panels().isOpen());
    EXPECT_TRUE(h->log().contains("WhichLastItemSelected : 2"));
    openCategory(3);
    EXPECT_TRUE(view->panels().isOpen());
    EXPECT_EQ(view->lastOpenedCategory(), 3);
    openCategory(2);
    EXPECT_EQ(view->panels().currentCategory(), 2);
    EXPECT_EQ(h->audio().effectCount("aaaa.mp3"), 1u);  // category 2's second opening
}

TEST_F(Makeup, WholeVisitEndsWithTheToolbarShare) {
    playing();
    const int items[7] = {10, 6, 5, 4, 4, 3, 7};
    for (int c = 0; c < 7; ++c) {
        if (c > 0) openCategory(c);
        chooseItem(items[c]);
    }
    ASSERT_TRUE(view->completionGiven());
    SettingPanel* panel = view->settingPanel();
    tap(panel->button(SettingPanel::kSettings));
    h->seconds(1.1);  // the row has unfolded and the panel takes taps again
    host.clear();
    tap(panel->button(SettingPanel::kShare));
    EXPECT_EQ(host.names(), std::vector<std::string>{"SaveImageAndroidJNI(Image_Save.png)"});
    std::ifstream in(eng::assets::writablePath("Image_Save.png"), std::ios::binary);
    const std::string png((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const auto size = eng::image::pngSize(png.data(), png.size());
    ASSERT_TRUE(size);
    EXPECT_EQ(size->first, 768);
    EXPECT_EQ(size->second, 1024);
}

TEST_F(Makeup, MoreCategoriesThanTheTablesAreCutAndAMissingFileBuildsEmpty) {
    const std::string dir = std::filesystem::temp_directory_path() / "salon-makeup-oversized";
    std::filesystem::create_directories(dir);
    dress_fixture::writeOversizedConfigs(dir, 25, 150);
    start(dir);
    EXPECT_EQ(view->categoryCount(), ItemPanels::kMaxCategories);
    EXPECT_EQ(view->strip().labelCount(), ItemPanels::kMaxCategories);
    EXPECT_EQ(view->panels().thumbnailCount(), ItemPanels::kMaxItems);
    EXPECT_TRUE(h->log().contains("25 categories listed; categories past 20 are ignored"));
    playing();
    // Categories past 7 have no pictures in the fixture: press them directly.
    view->mainLabelAction(view->strip().label(19));
    EXPECT_EQ(view->panels().currentCategory(), 19);
    view->subLabelAction(view->panels().thumbnail(99));
    EXPECT_EQ(Default_Character_Item[19], 100);
    EXPECT_EQ(view->strip().label(20), nullptr);
    std::filesystem::remove_all(dir);

    start("no-such-case");
    EXPECT_TRUE(h->log().contains("dictionary must be not nill"));
    EXPECT_EQ(view->categoryCount(), 0);
    EXPECT_EQ(view->strip().labelCount(), 0);
    playing();
    EXPECT_TRUE(isKeyBackAvailabel);
}
