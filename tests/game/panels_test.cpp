// The paged panels of the makeup and dress-up scenes: the fitting arithmetic (the two
// worked examples and its edge cases), the item panel built from real picture sizes,
// paging through the arrows with dimming and the 0.5 s lock, the close button, the
// vocal once per visit, the bounds of the tables, and the makeup category strip.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>

#include "CategoryStrip.h"
#include "ItemPanels.h"
#include "PanelFitting.h"
#include "dress_fixture.h"
#include "gameConfigDressup2.h"
#include "gameConfigMakeup.h"
#include "engine/layer.h"
#include "engine/menu.h"
#include "harness.h"

using dress_fixture::centreOf;
using salon::testing::Harness;
using salon::testing::HarnessOptions;

// --- the arithmetic ---------------------------------------------------------------------

TEST(PanelFitting, WorkedExampleOfTheItemPanel) {
    // 600 / 150 gives canAdjust 4, above the page size of 3, so 3 show. The raw gap is 600 / (3 +
    // 1) = 150, and the padding spreads what three pictures leave over four spaces: (600 - 3 *
    // 150) / 4 = 37.5.
    const PanelFit f = PanelFitting::fit(10, 3, 150, 600, PanelAxis::ItemColumn);
    EXPECT_EQ(f.visible, 3);
    EXPECT_EQ(f.canAdjust, 4);
    EXPECT_FALSE(f.arrowsHidden);
    EXPECT_FLOAT_EQ(f.rawGap, 150);
    EXPECT_FLOAT_EQ(f.padding, 37.5f);
    // The first centre lies one padding plus half a picture in: 37.5 + 75 = 112.5. Each next one
    // is 150 + 37.5 = 187.5 further, and the offsets start over at every page, so items 0, 3, 6
    // and 9 share a place.
    EXPECT_FLOAT_EQ(f.start, 112.5f);
    const float expected[] = {112.5f, 300, 487.5f, 112.5f, 300, 487.5f, 112.5f, 300, 487.5f, 112.5f};
    for (int j = 0; j < 10; ++j) EXPECT_FLOAT_EQ(f.offset(j), expected[j]) << j;
    // Ten items by three need a fourth page that holds one item.
    EXPECT_EQ(f.pages(10), 4);
}

TEST(PanelFitting, WorkedExampleOfTheCategoryStrip) {
    // The strip takes its padding from the gap and not from the label width: the gap is 768 / (5 +
    // 1) = 128 and the padding (768 - 5 * 128) / 6 = 21.333. The start is then 21.333 + 50 =
    // 71.333 and the step 100 + 21.333 = 121.333.
    const PanelFit f = PanelFitting::fit(7, 5, 100, 768, PanelAxis::CategoryStrip);
    EXPECT_EQ(f.canAdjust, 7);
    EXPECT_EQ(f.visible, 5);
    EXPECT_FALSE(f.arrowsHidden);
    EXPECT_FLOAT_EQ(f.gap, 128);
    EXPECT_NEAR(f.padding, 21.333f, 1e-3);
    EXPECT_NEAR(f.start, 71.333f, 1e-3);
    const float expected[] = {71.333f, 192.667f, 314.0f, 435.333f, 556.667f, 71.333f, 192.667f};
    for (int j = 0; j < 7; ++j) EXPECT_NEAR(f.offset(j), expected[j], 1e-3) << j;
    EXPECT_EQ(f.pages(7), 2);
}

// In each row the arrows are hidden exactly when N is no greater than visible. With 6 items, page
// size 6 and room for 600 / 150 = 4, two items are left over and the arrows stay. Zero or negative
// sizes give 0 visible, which hides the arrows only when there are no entries either.
TEST(PanelFitting, EdgeCases) {
    struct Case {
        const char* what;
        int N, a;
        float o, L;
        PanelAxis axis;
        int visible;
        bool arrowsHidden;
    } cases[] = {
        {"all fit", 3, 4, 150, 600, PanelAxis::ItemColumn, 3, true},
        {"exactly one page", 3, 3, 150, 600, PanelAxis::ItemColumn, 3, true},
        {"panel holds fewer than a", 6, 6, 150, 600, PanelAxis::ItemColumn, 4, false},
        {"no entries", 0, 3, 150, 600, PanelAxis::ItemColumn, 0, true},
        {"no entry picture", 5, 3, 0, 600, PanelAxis::ItemColumn, 0, false},
        {"no panel picture", 5, 3, 150, 0, PanelAxis::ItemColumn, 0, false},
        {"page size 0", 5, 0, 150, 600, PanelAxis::ItemColumn, 0, false},
        {"negative page size", 5, -2, 150, 600, PanelAxis::ItemColumn, 0, false},
        {"negative count", -3, 3, 150, 600, PanelAxis::ItemColumn, 0, true},
        {"strip, label wider than the gap", 4, 4, 200, 768, PanelAxis::CategoryStrip, 3, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const PanelFit f = PanelFitting::fit(c.N, c.a, c.o, c.L, c.axis);
        EXPECT_EQ(f.visible, c.visible);
        EXPECT_EQ(f.arrowsHidden, c.arrowsHidden);
        // A zero picture, panel or page size must not reach a division: an infinite or NaN offset
        // would end up in node positions.
        EXPECT_TRUE(std::isfinite(f.padding) && std::isfinite(f.start) && std::isfinite(f.gap));
        if (c.visible == 0) {
            // With nothing visible the page count is 0 instead of a division by zero. The count is
            // raised to 0 first because one row passes -3.
            EXPECT_EQ(f.pages(std::max(c.N, 0)), 0);
        }
    }
    // A strip whose labels are wider than L / (n + 1) spaces them by their width.
    const PanelFit wide = PanelFitting::fit(4, 4, 200, 768, PanelAxis::CategoryStrip);
    // 768 / 200 leaves room for 3 labels, and 768 / (3 + 1) = 192 is narrower than a label, so the
    // gap becomes 200. The padding is then (768 - 600) / 4 = 42.
    EXPECT_FLOAT_EQ(wide.gap, 200);
    EXPECT_FLOAT_EQ(wide.padding, (768 - 3 * 200) / 4.0f);
}

// --- the panels on a layer ----------------------------------------------------------------

namespace {

// A layer that carries the panel machinery the way a scene does: the makeup style on the
// layer itself with the strip, or the dress-up style on a child "character" layer.
class PanelHost final : public eng::Layer {
public:
    static PanelHost* create(bool dressUp) { return eng::create<PanelHost>(dressUp); }
    bool init(bool dressUp) {
        if (!eng::Layer::init()) return false;
        // The holder is the node that receives the panel background: the layer itself for makeup,
        // the character layer for dress-up.
        eng::Node* holder = this;
        ItemPanelStyle style;
        PanelReader reader{&gameConfigMakeup::getSubPanelPosition, &gameConfigMakeup::getTotalObjectOfSubPanel,
                           &gameConfigMakeup::getAtATimeVisibleObjectOfSubPanel};
        style.vocal = "MV_Vocal_%d.mp3";
        style.thumbnail = "MV_ThumbImage_%d_Iteam_%d.png";
        if (dressUp) {
            character = eng::Layer::create();
            addChild(character);
            holder = character;
            // The numbers are, in order, the thumbnails' x shift from the panel's middle, then the
            // z-orders of the background, the arrows and the close button. The dress-up test below
            // checks them as 40, 20, 500 and 30.
            style = {true, "DV_Vocal_%d.mp3", "DV_ThumbImage_%d_Iteam_%d.png", 40, 20, 500, 30};
            reader = {&gameConfigDressup2::getSubPanelPosition, &gameConfigDressup2::getTotalObjectOfSubPanel,
                      &gameConfigDressup2::getAtATimeVisibleObjectOfSubPanel};
        }
        // The panels must exist before the strip, whose constructor takes a reference to them.
        panels = std::make_unique<ItemPanels>(this, holder, style, reader,
                                              [this](eng::ImageButton* t) { thumbTaps.push_back(t->tag()); });
        strip = std::make_unique<CategoryStrip>(this, *panels,
                                                [this](eng::ImageButton* l) { labelTaps.push_back(l->tag()); });
        return true;
    }
    // Declared before the strip so that it is destroyed after it; the strip refers to this object.
    std::unique_ptr<ItemPanels> panels;
    std::unique_ptr<CategoryStrip> strip;
    eng::Layer* character = nullptr;
    std::vector<int> thumbTaps, labelTaps;

protected:
    PanelHost() = default;
    ENG_CREATE_FRIEND;
};

class Panels : public ::testing::Test {
protected:
    // Called by each test instead of SetUp because the test picks the style. It must come first,
    // since p() dereferences host.
    void start(bool dressUp = false) {
        h = std::make_unique<Harness>(HarnessOptions{768, 1024, 1, false, false});
        dress_fixture::useAssets("panels");
        gameConfigMakeup::Initialize();
        gameConfigDressup2::Initialize();
        host = PanelHost::create(dressUp);
        eng::Scene* scene = eng::Scene::create();
        scene->addChild(host);
        h->run(scene);
        h->frames(1);
    }
    ItemPanels& p() { return *host->panels; }
    // Taps the centre of a node, as a finger would.
    void tap(const eng::Node* n) { h->tap(centreOf(n)); }
    // Counts the tap sounds, which tells an accepted press from an ignored one.
    size_t taps() { return h->audio().effectCount("MV_Tap_Button.mp3"); }

    std::unique_ptr<Harness> h;
    PanelHost* host = nullptr;
};

}  // namespace

TEST_F(Panels, ItemColumnIsLaidOutByThePictureSizes) {
    start();
    p().CreateSubPanel(0);  // 10 items, 3 per page; panel 600 high, thumbnails 150
    // Longer than the drop-in, so the positions below are the resting ones.
    h->seconds(1.1);
    ASSERT_TRUE(p().isOpen());
    EXPECT_EQ(p().background()->position(), eng::Vec2(650, 600));
    EXPECT_EQ(p().itemCount(), 10);
    EXPECT_EQ(p().pageSize(), 3);
    EXPECT_EQ(p().thumbnailCount(), 10);
    const float x = dress_fixture::kPanelW / 2 + 30;
    // The column is filled from the top while y grows upward, so these are 600 minus the fitted
    // offsets: item 0 sits at 600 - 112.5 = 487.5.
    const float ys[] = {487.5f, 300, 112.5f};
    for (int j = 0; j < 10; ++j) {
        SCOPED_TRACE(j);
        EXPECT_EQ(p().thumbnail(j)->tag(), 2001 + j);
        EXPECT_EQ(p().thumbnailMenu(j)->parent(), p().background());
        EXPECT_EQ(p().thumbnailMenu(j)->position(), eng::Vec2(x, ys[j % 3]));
        // Items of different pages share the same three places, so position alone doesn't tell
        // which are on show; scale and opacity do.
        EXPECT_EQ(p().thumbnail(j)->scale(), j < 3 ? 1.0f : 0.0f);
        EXPECT_EQ(p().thumbnailMenu(j)->opacity(), j < 3 ? 255 : 0);
    }
    EXPECT_EQ(p().prevMenu()->opacity(), 50);
    EXPECT_EQ(p().nextMenu()->opacity(), 255);
    EXPECT_EQ(p().prevMenu()->position(), eng::Vec2(650, 930));  // dropped in from 1024 above
    EXPECT_EQ(p().nextMenu()->position(), eng::Vec2(650, 270));
    EXPECT_EQ(p().closeMenu()->position(), eng::Vec2(740, 930));
    // This text and the next differ only in the spaces before the colon: the one with two spaces
    // carries what the panel could hold, 600 / 150 = 4, and the other the page size in use, 3.
    EXPECT_TRUE(h->log().contains("SubPanel_TotalItemCanAdjust  : 4"));
    EXPECT_TRUE(h->log().contains("SubPanel_TotalItemCanAdjust : 3"));
    EXPECT_TRUE(h->log().contains("Subpadding : 37.500000"));
    EXPECT_TRUE(h->log().contains("whichSubPanel : 0"));
    // A thumbnail on show answers a tap; one of a later page (scale 0) does not.
    tap(p().thumbnail(1));
    tap(p().thumbnail(4));  // same place on page 1, at scale 0: thumbnail 1 takes it
    EXPECT_EQ(host->thumbTaps, (std::vector<int>{2002, 2002}));
}

TEST_F(Panels, TenItemsByThreePageWithDimmedArrowsAndTheLock) {
    start();
    p().CreateSubPanel(0);
    h->seconds(1.1);
    // The previous arrow starts dimmed: a press at page 0 does nothing.
    tap(p().prevButton());
    EXPECT_EQ(p().page(), 0);
    EXPECT_EQ(taps(), 0u);
    EXPECT_TRUE(p().panelsReady());

    tap(p().nextButton());
    EXPECT_EQ(p().page(), 1);
    EXPECT_EQ(p().prevMenu()->opacity(), 255);
    EXPECT_FALSE(p().panelsReady());
    // Presses within 0.5 s are ignored, at once and just before the lock opens.
    tap(p().nextButton());
    // 0.4 s is still inside the lock. This refused press must not restart it either, or the panel
    // would not be ready three frames later.
    h->seconds(0.4);
    tap(p().nextButton());
    EXPECT_EQ(p().page(), 1);
    // One sound for three presses: the two refused ones are silent.
    EXPECT_EQ(taps(), 1u);
    EXPECT_FALSE(p().panelsReady());
    h->frames(3);
    EXPECT_TRUE(p().panelsReady());
    // Page 1 came in, page 0 went out.
    for (int j = 0; j < 6; ++j) {
        SCOPED_TRACE(j);
        // Page 1 holds items 3 to 5. The menus of page 0 are disabled as well as scaled to 0, so
        // they cannot take touches meant for the items in the same places.
        const bool shown = j >= 3;
        EXPECT_FLOAT_EQ(p().thumbnail(j)->scale(), shown ? 1.0f : 0.0f);
        EXPECT_EQ(p().thumbnailMenu(j)->opacity(), shown ? 255 : 0);
        EXPECT_EQ(p().thumbnailMenu(j)->isEnabled(), shown);
    }

    tap(p().nextButton());
    // Waits out the lock; without this the next press would be ignored and the page count below
    // would be off.
    h->seconds(0.5);
    EXPECT_EQ(p().page(), 2);
    // On page 2 there are 10 - 6 = 4 items left, more than a page, so the next arrow stays lit.
    EXPECT_EQ(p().nextMenu()->opacity(), 255);
    tap(p().nextButton());
    h->seconds(0.5);
    EXPECT_EQ(p().page(), 3);  // 10 - 9 <= 3: the last page
    EXPECT_EQ(p().nextMenu()->opacity(), 50);
    EXPECT_FLOAT_EQ(p().thumbnail(9)->scale(), 1.0f);
    // Item 8 belongs to page 2; the last page shows item 9 alone.
    EXPECT_FLOAT_EQ(p().thumbnail(8)->scale(), 0.0f);
    const size_t before = taps();
    tap(p().nextButton());  // dimmed
    h->seconds(0.5);
    EXPECT_EQ(p().page(), 3);
    EXPECT_EQ(taps(), before);

    tap(p().prevButton());
    h->seconds(0.5);
    EXPECT_EQ(p().page(), 2);
    EXPECT_EQ(p().nextMenu()->opacity(), 255);
    EXPECT_TRUE(h->log().contains("SubNext :3"));
    EXPECT_TRUE(h->log().contains("SubPrev :2"));
}

TEST_F(Panels, ArrowsLeaveWhenEverythingFitsAndEmptyOrOversizedCategoriesStaySafe) {
    start();
    p().CreateSubPanel(1);  // 3 items, 4 per page
    h->frames(1);
    // Unneeded arrows are parked far off the screen rather than removed, so their pointers stay
    // valid while the panel is open.
    EXPECT_EQ(p().prevButton()->position(), eng::Vec2(10000, 10000));
    EXPECT_EQ(p().nextButton()->position(), eng::Vec2(10000, 10000));
    // The table asks for 4 per page, but the page size is cut to the 3 items there are.
    EXPECT_EQ(p().pageSize(), 3);

    // Opened without closing the previous panel, which each new one replaces.
    p().CreateSubPanel(2);  // no items
    h->frames(1);
    ASSERT_TRUE(p().isOpen());
    EXPECT_NE(p().background(), nullptr);
    EXPECT_NE(p().closeButton(), nullptr);
    EXPECT_EQ(p().thumbnailCount(), 0);
    EXPECT_EQ(p().prevButton()->position(), eng::Vec2(10000, 10000));
    EXPECT_EQ(p().nextButton()->position(), eng::Vec2(10000, 10000));

    p().CreateSubPanel(3);  // 150 listed: the table holds 100
    h->frames(1);
    EXPECT_EQ(p().itemCount(), ItemPanels::kMaxItems);
    EXPECT_EQ(p().thumbnailCount(), ItemPanels::kMaxItems);
    // Tags start at 2001, so index 99 is 2100. The index after it is out of range and gives null.
    EXPECT_EQ(p().thumbnail(99)->tag(), 2100);
    EXPECT_EQ(p().thumbnail(100), nullptr);
    EXPECT_TRUE(h->log().contains("category 3 lists 150 items; items past 100 are ignored"));

    p().CreateSubPanel(4);  // 4 items, page size 0: nothing on show, paging goes nowhere
    h->seconds(1.1);
    EXPECT_EQ(p().pageSize(), 0);
    for (int j = 0; j < 4; ++j) EXPECT_EQ(p().thumbnail(j)->scale(), 0.0f);
    // The arrows are not hidden here, as 4 items exceed 0 visible, so the press itself must leave
    // the page at 0.
    tap(p().nextButton());
    EXPECT_EQ(p().page(), 0);

    // Only one panel lives at a time.
    EXPECT_EQ(h->sprites("MV_SubPanel.png").size(), 1u);

    // A fresh capture, so that only messages of the refused call can match.
    eng::LogCapture log;
    p().CreateSubPanel(ItemPanels::kMaxCategories);
    EXPECT_TRUE(log.contains("outside the table"));
    // kMaxCategories is one past the last valid index; the refused call leaves category 4 current.
    EXPECT_EQ(p().currentCategory(), 4);
}

TEST_F(Panels, CloseRemovesThePanelButNotDuringTheLock) {
    start();
    p().CreateSubPanel(0);
    h->seconds(1.1);
    tap(p().nextButton());
    tap(p().closeButton());  // within the 0.5 s lock
    EXPECT_TRUE(p().isOpen());
    h->seconds(0.5);
    tap(p().closeButton());
    EXPECT_FALSE(p().isOpen());
    EXPECT_EQ(p().background(), nullptr);
    EXPECT_EQ(p().prevMenu(), nullptr);
    EXPECT_EQ(p().nextMenu(), nullptr);
    EXPECT_EQ(p().closeMenu(), nullptr);
    EXPECT_TRUE(h->sprites("MV_SubPanel.png").empty());
    EXPECT_TRUE(h->sprites("SubPanelClose.png").empty());
    EXPECT_TRUE(h->sprites("MV_SubPanel_NextButton.png").empty());
    // Closing does not reset the category last opened.
    EXPECT_EQ(p().currentCategory(), 0);
    // A second close with nothing open changes nothing.
    p().SubPanelCloseAction();
    EXPECT_FALSE(p().isOpen());
}

TEST_F(Panels, VocalOncePerVisitThenTheStandIn) {
    start();
    p().CreateSubPanel(0);
    // Kept to show that playing a vocal yields a nonzero id, which is what a later opening needs
    // to stop it.
    const unsigned first = p().vocalId();
    p().CreateSubPanel(1);
    p().CreateSubPanel(0);
    EXPECT_EQ(h->audio().effectsPlayed(),
              (std::vector<std::string>{"MV_Vocal_1.mp3", "MV_Vocal_2.mp3", "aaaa.mp3"}));
    // Each opening stops the vocal of the one before.
    int stops = 0;
    for (const auto& c : h->audio().calls())
        if (c.op == "stopEffect") {
            ++stops;
            EXPECT_NE(c.value, 0.0f);
        }
    // Three openings make two stops: the first has no earlier vocal to stop, and an id of 0 is
    // never passed.
    EXPECT_EQ(stops, 2);
    EXPECT_NE(first, 0u);
    EXPECT_TRUE(p().vocalPlayed(0));
    EXPECT_FALSE(p().vocalPlayed(2));
}

TEST_F(Panels, DressUpStyleSlidesInAndPopsItsButtons) {
    start(true);
    p().CreateSubPanel(0);
    h->frames(1);
    ASSERT_EQ(p().background()->parent(), host->character);
    EXPECT_EQ(p().background()->localZOrder(), 20);
    EXPECT_EQ(p().prevMenu()->localZOrder(), 500);
    EXPECT_EQ(p().closeMenu()->localZOrder(), 30);
    // After one frame the slide has begun but not ended, so x is still to the right of its resting
    // 620.
    EXPECT_GT(p().background()->position().x, 620);  // on its way from 200 to the right
    EXPECT_EQ(p().nextButton()->scale(), 0.0f);      // waits before popping in
    EXPECT_EQ(p().closeButton()->scale(), 0.0f);
    h->seconds(1.0);
    EXPECT_EQ(p().background()->position(), eng::Vec2(620, 600));
    EXPECT_EQ(p().prevMenu()->position(), eng::Vec2(620, 930));
    EXPECT_EQ(p().nextMenu()->position(), eng::Vec2(620, 270));
    EXPECT_FLOAT_EQ(p().nextButton()->scale(), 1.0f);
    EXPECT_FLOAT_EQ(p().closeButton()->scale(), 1.0f);
    EXPECT_EQ(p().thumbnailMenu(0)->position(), eng::Vec2(dress_fixture::kPanelW / 2 + 40, 487.5f));
    EXPECT_TRUE(h->log().contains("SubPanel_GapBetweenTwoItem After Padding : 112.500000"));
    EXPECT_EQ(h->audio().effectsPlayed().front(), "DV_Vocal_1.mp3");

    // The close button removes the panel from the character layer.
    tap(p().closeButton());
    EXPECT_FALSE(p().isOpen());
    EXPECT_TRUE(h->sprites("MV_SubPanel.png").empty());
}

TEST_F(Panels, CategoryStripFollowsTheWorkedExampleAndPages) {
    start();
    host->strip->CreateMainPanel(7, 5);  // strip 768 wide, labels 100 wide
    CategoryStrip& s = *host->strip;
    // Building the strip leaves the paging lock open, though no item panel has been created yet.
    EXPECT_TRUE(p().panelsReady());
    EXPECT_EQ(s.background()->position(), eng::Vec2(384, 110));
    EXPECT_EQ(s.pageSize(), 5);
    const float xs[] = {71.333f, 192.667f, 314.0f, 435.333f, 556.667f, 71.333f, 192.667f};
    for (int j = 0; j < 7; ++j) {
        SCOPED_TRACE(j);
        EXPECT_EQ(s.label(j)->tag(), 1001 + j);
        // The strip is as wide as the screen and centred at 384, so its left edge is x = 0 and the
        // fitted offsets serve directly as layer positions, without the flip of the item column.
        EXPECT_NEAR(s.labelMenu(j)->position().x, xs[j], 1e-3);
        EXPECT_FLOAT_EQ(s.labelMenu(j)->position().y, 170);  // strip y + 60
        EXPECT_FLOAT_EQ(s.label(j)->scale(), j < 5 ? 1.0f : 0.0f);
        EXPECT_EQ(s.labelMenu(j)->opacity(), j < 5 ? 255 : 0);
    }
    EXPECT_EQ(s.prevMenu()->opacity(), 50);
    EXPECT_TRUE(h->log().contains("Fixed_Items_No 123123 : 5"));
    EXPECT_TRUE(h->log().contains("TotalItemCanAdjust  : 7"));

    tap(s.label(2));
    EXPECT_EQ(host->labelTaps, std::vector<int>{1003});

    tap(s.nextButton());
    EXPECT_EQ(s.page(), 1);
    EXPECT_EQ(s.nextMenu()->opacity(), 50);  // 7 - 5 <= 5
    // The strip and the item panel share the lock.
    p().CreateSubPanel(0);
    h->seconds(1.0);
    ASSERT_TRUE(p().panelsReady());
    // The strip's press is accepted and closes the shared lock, so the panel's press right after
    // it is refused: the strip returns to page 0 and the item panel stays on its own page 0.
    tap(s.prevButton());
    tap(p().nextButton());
    EXPECT_EQ(p().page(), 0);
    EXPECT_EQ(s.page(), 0);
    h->seconds(0.6);
    for (int j = 0; j < 7; ++j) {
        SCOPED_TRACE(j);
        // Once the page change has run its course, labels off the page are invisible too, not only
        // transparent.
        EXPECT_EQ(s.labelMenu(j)->isVisible(), j < 5);
    }
}

TEST_F(Panels, StripBuildsAtMostTwentyLabels) {
    start();
    host->strip->CreateMainPanel(25, 5);
    EXPECT_EQ(host->strip->labelCount(), ItemPanels::kMaxCategories);
    // Valid label indices end at 19; the index past them gives null.
    EXPECT_EQ(host->strip->label(20), nullptr);
    EXPECT_TRUE(h->log().contains("25 categories listed; categories past 20 are ignored"));
}
