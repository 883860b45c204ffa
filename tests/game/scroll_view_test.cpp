// The scrolling list on its own: layout, coasting, taps against drags, spring-back, the
// resistance past an end, the bar, touches outside the view, the touch switch and the
// clipping of its draw traversal. A list of 600 x 524 sits at (384, 512) of an unscaled
// layer, as the language chooser places it; its cells are plain nodes of known sizes.
#include <cmath>
#include <ostream>
#include <string>
#include <vector>

#include "engine/texture.h"
#include "menus_fixtures.h"
#include "recording_renderer.h"

namespace menus_testing {
namespace {

// The list's origin is the middle of its view, so in the list's own coordinates the view runs from
// -300 to 300 across and from -262 to 262 up. The 262 in the layout expectations below is that top
// edge.
constexpr eng::Vec2 kCentre{384, 512};
constexpr eng::Size kView{600, 524};

// Builds a running scene around one list and records what its click handler receives. The tests
// then drive touches and frames through the harness and read the list's offset, speed and bar
// back.
class ScrollView : public MenuTest {
protected:
    // A scene with a layer holding one list of `type` with cells of the given sizes.
    VEScrollView* makeList(int type, const std::vector<eng::Size>& cells, eng::Size view = kView) {
        // The owner is both the list's parent and its click target, so a tap that reports any
        // other node as target shows up in the tests.
        owner = eng::Layer::create();
        list = VEScrollView::create();
        list->setPosition(kCentre);
        list->setViewSize(view);
        list->setScrollType(type);
        list->setClickTarget(owner);
        // Both vectors grow by one for each call, so the same index in targets and tapped belongs
        // to the same tap.
        list->setClickHandler([this](eng::Node* target, eng::Node* cell) {
            targets.push_back(target);
            tapped.push_back(cell);
        });
        // The size has to be set before addCell, because adding a cell lays the list out at once;
        // AnInvalidTypeSaysSoAndStopsItsUpdate sees that layout's messages straight after the
        // call.
        for (eng::Size s : cells) {
            eng::Node* cell = eng::Node::create();
            cell->setContentSize(s);
            list->addCell(cell);
        }
        owner->addChild(list);
        eng::Scene* scene = eng::Scene::create();
        scene->addChild(owner);
        harness->run(scene);
        // Drops whatever building the scene logged, so the counts in the tests start from zero.
        harness->log().clear();
        return list;
    }
    // The usual column of 55 cells of 80 is 4400 high in a view of 524, which gives a scroll range
    // of 4400 - 524 = 3876.
    VEScrollView* makeColumn(int count, float cellHeight) {
        return makeList(VEScrollView::kScrollVertical, std::vector<eng::Size>(count, eng::Size(560, cellHeight)));
    }
    // The offset is 0 with the first cell at the top edge and grows as the content moves up. A
    // negative value means the content is pulled down past its top end.
    float offsetY() const { return list->getContentOffset().y; }
    eng::Node* cell(size_t i) const { return list->getAllCells().at(i); }

    // Plain pointers into the running scene, not owned here. A second makeList overwrites them, so
    // from then on they mean the new list and its owner.
    eng::Layer* owner = nullptr;
    VEScrollView* list = nullptr;
    std::vector<eng::Node*> targets, tapped;
};

// --- layout --------------------------------------------------------------------------------------

TEST_F(ScrollView, VerticalCellsStackDownFromTheTopEdge) {
    // The cells differ in height so that a wrong running sum shows, and the last one is narrower
    // to show that cells are centred across the view whatever their width.
    makeList(VEScrollView::kScrollVertical, {{560, 80}, {560, 100}, {300, 50}});
    EXPECT_EQ(cell(0)->position(), eng::Vec2(0, 222));  // 262 - 40
    EXPECT_EQ(cell(1)->position(), eng::Vec2(0, 132));  // 262 - 80 - 50
    EXPECT_EQ(cell(2)->position(), eng::Vec2(0, 57));   // 262 - 180 - 25
    EXPECT_EQ(cell(2)->anchorPoint(), eng::Vec2(0.5f, 0.5f));
    // The extent across the scroll direction is the view's own 600, not the widest cell; along it
    // the heights add up to 80 + 100 + 50 = 230.
    EXPECT_EQ(list->scrollContentSize(), eng::Size(600, 230));
    EXPECT_EQ(list->contentSize(), kView) << "the view is the layer's content size";
}

TEST_F(ScrollView, HorizontalCellsRunRightFromTheLeftEdge) {
    // The view is 500 wide here, so its left edge is at -250: the first centre is -250 + 50 = -200
    // and the second is -250 + 100 + 75 = -75.
    makeList(VEScrollView::kScrollHorizontal, {{100, 50}, {150, 60}}, {500, 200});
    EXPECT_EQ(cell(0)->position(), eng::Vec2(-200, 0));
    EXPECT_EQ(cell(1)->position(), eng::Vec2(-75, 0));
    EXPECT_EQ(list->scrollContentSize(), eng::Size(250, 200));
}

TEST_F(ScrollView, ContentExtentKeepsTheIntegerPart) {
    // The three heights add up to 100.5. Only the content size drops the half; the cells keep
    // their fractions, so the third centre is at 178.25.
    makeList(VEScrollView::kScrollVertical, {{10, 33.5f}, {10, 33.5f}, {10, 33.5f}});
    EXPECT_EQ(list->scrollContentSize(), eng::Size(600, 100));  // |int(-100.5)|
    EXPECT_FLOAT_EQ(cell(2)->position().y, 262 - 67 - 16.75f);
}

TEST_F(ScrollView, AddingRemovingAndOffsetRelayOut) {
    makeColumn(3, 80);
    list->removeCell(cell(0));
    ASSERT_EQ(list->getAllCells().size(), 2u);
    EXPECT_EQ(cell(0)->position().y, 222) << "the second cell moved up";
    EXPECT_EQ(list->scrollContentSize().height, 160);
    list->setContentOffset({0, 40});
    EXPECT_EQ(list->getContentOffset(), eng::Vec2(0, 40));
    list->removeAllCells();
    EXPECT_TRUE(list->getAllCells().empty());
    EXPECT_EQ(list->scrollContentSize().height, 160) << "removing every cell does not lay out again";
    // With the offset at 40 the second cell covered world y 654 to 734, so this point would have
    // hit it. The lookup works on the cell list, not on the content size that was left at 160.
    EXPECT_EQ(list->touchCheck({384, 700}), nullptr);
}

TEST_F(ScrollView, AnInvalidTypeSaysSoAndStopsItsUpdate) {
    // The list starts without cells, so the messages counted below come from the single addCell
    // that follows.
    makeList(3, {});
    eng::Node* c = eng::Node::create();
    c->setContentSize({10, 10});
    list->addCell(c);
    EXPECT_EQ(harness->log().count("wrong scroll type"), 2u) << "the cell, then the content size";
    harness->log().clear();
    harness->frames(5);
    EXPECT_EQ(harness->log().count("wrong scroll type"), 1u) << "the update says it once and stops";
    EXPECT_FALSE(list->easing(100));
    harness->log().clear();
    // A touch on such a list still goes through its handlers, but it logs the message again and
    // makes no bar.
    harness->tap(kCentre);
    EXPECT_EQ(list->scrollBar(), nullptr);
    EXPECT_GE(harness->log().count("wrong scroll type"), 1u);
}

// --- coasting ----------------------------------------------------------------------------------

struct CoastCase {
    const char* name;
    // The downward case starts at 1000 because from 0 the drag would pull past the top end, where
    // resistance would spoil the one-to-one follow.
    float startOffset;  // content offset before the drag
    float step;         // finger movement per frame (last one is the release speed)
    int direction;
};

// Takes the helpers of ScrollView and the parameter interface together, the pattern used for the
// other parameterized suites here.
class Coasting : public ScrollView, public ::testing::WithParamInterface<CoastCase> {};

// The speed drops by 1 before each move, so a release at 12 moves 11, 10 and so on down to 1, and
// 11 + 10 + ... + 1 = 66.
TEST_P(Coasting, SpeedTwelveCoastsSixtySixUnitsOverElevenFrames) {
    const CoastCase c = GetParam();
    makeColumn(55, 80);
    list->setContentOffset({0, c.startOffset});
    const eng::Vec2 from{384, 500};
    harness->down(from);
    // Six moves of 12 carry the content 72 units. That is from 0 to 72 or from 1000 to 928, and
    // both stay inside the scroll range during the coast as well.
    for (int i = 1; i <= 6; ++i) harness->move(from + eng::Vec2(0, c.step * static_cast<float>(i)));
    const float atRelease = offsetY();
    EXPECT_FLOAT_EQ(atRelease, c.startOffset + 6 * c.step) << "the content followed the finger";
    harness->up(from + eng::Vec2(0, c.step * 6));
    EXPECT_EQ(list->direction(), c.direction);

    // The release runs a frame of its own, so its step is measured from atRelease before the loop
    // starts.
    std::vector<float> steps{offsetY() - atRelease};  // the release frame moves too
    for (int i = 0; i < 12; ++i) {
        const float before = offsetY();
        harness->frames(1);
        steps.push_back(offsetY() - before);
    }
    std::vector<float> expected;
    for (int s = 11; s >= 1; --s) expected.push_back(static_cast<float>(c.direction * s));
    // One release step and twelve loop frames make thirteen entries: eleven moving ones and two
    // zeros, which show that the list has come to rest.
    expected.insert(expected.end(), 2, 0.0f);
    EXPECT_EQ(steps, expected);
    EXPECT_FLOAT_EQ(offsetY() - atRelease, 66.0f * static_cast<float>(c.direction));
    EXPECT_EQ(list->speed(), 0);
}

INSTANTIATE_TEST_SUITE_P(Directions, Coasting,
                         ::testing::Values(CoastCase{"Up", 0, 12, 1}, CoastCase{"Down", 1000, -12, -1}),
                         [](const auto& i) { return std::string(i.param.name); });

// --- taps and drags ------------------------------------------------------------------------------

struct TapCase {
    // Signed and vertical, so the cases can test the limit in both directions.
    float moveBy;  // distance between the touch's start and end
    bool taps;
};

// GoogleTest finds this overload by its name and uses it to describe the parameter in its
// messages.
void PrintTo(const TapCase& c, std::ostream* os) { *os << "moved " << c.moveBy; }

class TapOrDrag : public ScrollView, public ::testing::WithParamInterface<TapCase> {};

TEST_P(TapOrDrag, OnlyATouchThatMovesLessThanTenUnitsTaps) {
    const TapCase c = GetParam();
    makeColumn(55, 80);
    const eng::Vec2 start{384, 574};  // cell 2 (world 534 to 614)
    harness->down(start);
    // The distance is covered in two halves. In the case of 10 neither move is longer than 5, so
    // it is the whole distance that rules out the tap, not the size of one step.
    harness->move(start + eng::Vec2(0, c.moveBy / 2));
    harness->move(start + eng::Vec2(0, c.moveBy));
    harness->up(start + eng::Vec2(0, c.moveBy));
    if (c.taps) {
        ASSERT_EQ(tapped.size(), 1u);
        EXPECT_EQ(tapped[0], cell(2)) << "the cell under the finger, although the content moved";
        EXPECT_EQ(targets[0], owner);
    } else {
        EXPECT_TRUE(tapped.empty());
    }
}

// The limit is strict and the same in both directions: 9.9 still taps and 10 does not.
INSTANTIATE_TEST_SUITE_P(Distances, TapOrDrag,
                         ::testing::Values(TapCase{0, true}, TapCase{6, true}, TapCase{9.9f, true},
                                           TapCase{-9.9f, true}, TapCase{10, false}, TapCase{-10, false},
                                           TapCase{40, false}));

TEST_F(ScrollView, ATapWithoutAClickTargetCallsNothing) {
    // Five cells of 80 fill world y 374 to 774, so 734 is the centre of the first cell and 100
    // lies below them all.
    makeColumn(5, 80);
    list->setClickTarget(nullptr);
    harness->tap({384, 734});
    EXPECT_TRUE(tapped.empty());
    EXPECT_EQ(list->touchCheck({384, 734}), cell(0)) << "the cell is still found";
    EXPECT_EQ(list->touchCheck({384, 100}), nullptr) << "no cell there";
}

TEST_F(ScrollView, TouchesThatBeginOutsideTheViewNeitherDragNorTap) {
    makeColumn(55, 80);
    // The view spans x 84..684 and y 250..774.
    for (eng::Vec2 p : {eng::Vec2(384, 800), eng::Vec2(384, 240), eng::Vec2(60, 512), eng::Vec2(700, 512)}) {
        // The four points lie just beyond the top, bottom, left and right edges in turn, so each
        // edge of the view is tested alone.
        harness->down(p);
        EXPECT_FALSE(list->isDragging()) << p.x << "," << p.y;
        // The finger then enters the view and travels 188 units inside it. Where the touch began
        // decides, so entering later does not pick the list up.
        harness->move({384, 512});
        harness->move({384, 700});
        harness->up({384, 700});
        EXPECT_EQ(offsetY(), 0) << p.x << "," << p.y;
    }
    harness->tap({384, 775});
    EXPECT_TRUE(tapped.empty());
    EXPECT_EQ(list->scrollBar(), nullptr) << "no touch began inside";
}

// --- ends --------------------------------------------------------------------------------------------

TEST_F(ScrollView, PulledPastTheTopItSpringsBackByAFifthPerFrame) {
    makeColumn(55, 80);
    harness->down({384, 500});
    // Five moves of 10 downwards from offset 0. The first one counts in full and the later ones
    // count less and less, which ends at about -46.
    for (int i = 1; i <= 5; ++i) harness->move({384, 500 - 10.0f * static_cast<float>(i)});
    const float pulled = offsetY();
    ASSERT_LT(pulled, -30);
    ASSERT_GT(pulled, -50) << "resisted: less than the 50 units the finger moved";
    harness->up({384, 450});
    EXPECT_FLOAT_EQ(offsetY(), pulled + (0 - pulled) * 0.2f) << "the release frame already eases";
    float last = offsetY();
    int frames = 0;
    // Going a fifth of the remaining way per frame would only creep towards 0, so reaching it
    // exactly needs a final snap. The limit of 100 keeps the loop finite if that snap does not
    // come.
    while (offsetY() != 0 && frames < 100) {
        harness->frames(1);
        ++frames;
        EXPECT_LE(offsetY(), 0) << "never overshoots";
        EXPECT_GE(offsetY(), last);
        last = offsetY();
    }
    EXPECT_EQ(offsetY(), 0) << "snapped exactly";
    EXPECT_LT(frames, 30);
    EXPECT_EQ(list->speed(), 0);
}

TEST_F(ScrollView, PushedPastTheBottomItSpringsBackToTheLastCell) {
    makeColumn(55, 80);
    // At 4400 - 524 = 3876 the lower edge of the last cell meets the lower edge of the view.
    const float end = 55 * 80 - 524;
    list->setContentOffset({0, end});
    harness->drag({384, 400}, {384, 460}, 0.1);
    EXPECT_GT(offsetY(), end);
    harness->frames(60);
    EXPECT_EQ(offsetY(), end);
}

struct PullCase {
    float firstPull;   // first move, from offset 0 (no resistance yet)
    // The test applies this move twice in a row, and expectedY is the offset after the second one.
    float nextPull;    // a further move
    float expectedY;   // offset after the further move
};

void PrintTo(const PullCase& c, std::ostream* os) { *os << "pulled " << c.firstPull << " then " << c.nextPull; }

class PullResistance : public ScrollView, public ::testing::WithParamInterface<PullCase> {};

TEST_P(PullResistance, GrowsWithThePullAndStopsTheContentFromHalfTheView) {
    const PullCase c = GetParam();
    makeColumn(55, 80);
    harness->down({384, 700});
    // The factor comes from the overscroll before the move. That is 0 here, so the first pull
    // lands in full, even one of 400.
    harness->move({384, 700 - c.firstPull});
    ASSERT_EQ(offsetY(), -c.firstPull);
    harness->move({384, 700 - c.firstPull - c.nextPull});
    harness->move({384, 700 - c.firstPull - 2 * c.nextPull});
    // In the first case the second factor is taken from an overscroll of 106, the whole part of
    // 106.18. Using the fraction would change the result by about 0.007, which this tolerance
    // would catch.
    EXPECT_NEAR(offsetY(), c.expectedY, 1e-3);
}

// k = 1 - 2 * overscroll / 524: 100 -> 0.61832; 262 -> 0; 300 -> below 0, held at 0.
INSTANTIATE_TEST_SUITE_P(Pulls, PullResistance,
                         ::testing::Values(PullCase{100, 10, -100 - 10 * 0.618321f - 10 * (1 - 2 * 106.0f / 524)},
                                           PullCase{262, 20, -262}, PullCase{300, 20, -300},
                                           PullCase{400, 50, -400}));

TEST_F(ScrollView, ContentShorterThanTheViewMovesWithoutABarAndSpringsBack) {
    // The content is 124 units shorter than the view, so the list has no range to scroll and rests
    // with its first cell at the top.
    makeColumn(5, 80);  // 400 of 524
    harness->down({384, 600});
    EXPECT_EQ(list->scrollBar(), nullptr) << "ratio >= 1: no bar";
    harness->move({384, 640});
    // In a tall column the first move from 0 is followed in full; here even the first one is held
    // back.
    EXPECT_GT(offsetY(), 0) << "still moves (with resistance)";
    EXPECT_LT(offsetY(), 40);
    harness->up({384, 640});
    harness->frames(60);
    EXPECT_EQ(offsetY(), 0);
    EXPECT_EQ(list->scrollBar(), nullptr);
}

// --- the bar -------------------------------------------------------------------------------------------

struct BarCase {
    int cells;
    float cellHeight;
    // The view's height times the ratio, cut to a whole number and raised to 30 if shorter. For 8
    // cells it is 524 * 524 / 640 = 429.03, so 429.
    float barLength;
    // For a bar raised to 30 the ratio is reduced to match: 10476 units of scroll times 0.04709 is
    // about 493, and a bar of 30 has 524 - 30 = 494 to travel.
    float ratio;
};

void PrintTo(const BarCase& c, std::ostream* os) { *os << c.cells << " cells of " << c.cellHeight; }

class ScrollBar : public ScrollView, public ::testing::WithParamInterface<BarCase> {};

TEST_P(ScrollBar, IsSizedByTheRatioAndAtLeastThirtyLong) {
    const BarCase c = GetParam();
    makeColumn(c.cells, c.cellHeight);
    EXPECT_EQ(list->scrollContentSize().height, static_cast<float>(c.cells) * c.cellHeight);
    // A touch that begins inside the view brings up the bar. It is not released here, so the fade
    // does not start and the opacity stays at 255.
    harness->down({384, 512});
    eng::NineSlice* bar = list->scrollBar();
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->textureName(), "scrollbar_vertical.png");
    EXPECT_EQ(bar->parent(), list);
    EXPECT_EQ(bar->localZOrder(), 2);
    EXPECT_EQ(bar->contentSize(), eng::Size(12, c.barLength));
    EXPECT_EQ(list->barSize(), eng::Size(12, c.barLength));
    EXPECT_NEAR(list->barRatio(), c.ratio, 1e-6);
    EXPECT_EQ(bar->anchorPoint(), eng::Vec2(0.5f, 1));
    EXPECT_EQ(bar->opacity(), 255);
    // The bar gets its place in the list's frame update, so one frame has to run before the
    // position is read.
    harness->frames(1);
    // 294 is the right edge at 300 less half the bar's width of 12.
    EXPECT_EQ(bar->position(), eng::Vec2(294, 262)) << "at the right edge, hanging from the top";
}

// 524 / 4400 = 0.119091, 62.4 long; 524 / 11000 = 0.047636, 24.96 long -> 30, and the
// ratio loses (30 - 24) / 11000.
INSTANTIATE_TEST_SUITE_P(Lengths, ScrollBar,
                         ::testing::Values(BarCase{55, 80, 62, 524.0f / 4400}, BarCase{55, 200, 30, 524.0f / 11000 - 6.0f / 11000},
                                           BarCase{8, 80, 429, 524.0f / 640}));

TEST_F(ScrollView, TheBarFollowsTheContentToTheBottomAndFadesAfterRelease) {
    makeColumn(55, 80);
    const float end = 55 * 80 - 524;
    list->setContentOffset({0, end});
    harness->down({384, 512});
    // The finger rests without moving; this frame places the bar for the offset set above and
    // picks its anchor.
    harness->frames(1);
    eng::NineSlice* bar = list->scrollBar();
    ASSERT_NE(bar, nullptr);
    EXPECT_FALSE(VEScrollView::barAnchorFlag()) << "past half: the bar stands on its lower end";
    EXPECT_EQ(bar->anchorPoint(), eng::Vec2(0.5f, 0));
    const float bottom = bar->position().y;
    EXPECT_NEAR(bottom, -262, 1.0) << "the bar's lower end at the view's lower edge";
    EXPECT_EQ(bar->scaleY(), 1);

    harness->move({384, 562});  // push past the end: the bar shrinks
    harness->frames(1);
    EXPECT_LT(bar->scaleY(), 1);
    // The shrinking is linear in the overscroll: at 50 units past the end the scale would be 1 -
    // 50 / 524 = 0.905.
    EXPECT_NEAR(bar->scaleY(), 1 - (offsetY() - end) / 524, 1e-5);

    harness->up({384, 562});
    // The release ran one frame already, so this is frame 30 of the 60 that the fade takes, where
    // the opacity should be near its middle of 127.
    harness->frames(29);
    EXPECT_GT(bar->opacity(), 100);
    EXPECT_LT(bar->opacity(), 160);
    harness->frames(31);
    EXPECT_EQ(bar->opacity(), 0) << "faded out 1 s after the release";
    harness->down({384, 512});
    EXPECT_EQ(bar->opacity(), 255) << "shown again by the next touch";
    EXPECT_EQ(bar, list->scrollBar()) << "made once";
}

TEST_F(ScrollView, TheBarAnchorFlagIsSharedByEveryList) {
    makeColumn(55, 80);
    // 3000 is past the middle of the scroll range, 1938, which turns the flag to false.
    list->setContentOffset({0, 3000});
    harness->down({384, 512});
    harness->frames(1);
    ASSERT_FALSE(VEScrollView::barAnchorFlag());
    harness->up({384, 512});
    makeColumn(55, 80);  // a new list starts with the flag as the last one left it
    EXPECT_FALSE(VEScrollView::barAnchorFlag());
    // The flag is not reset when a list is made. It changes once the new list, at offset 0, has a
    // bar and runs a frame.
    harness->down({384, 512});
    harness->frames(1);
    EXPECT_TRUE(VEScrollView::barAnchorFlag()) << "back above half";
    EXPECT_EQ(list->scrollBar()->anchorPoint(), eng::Vec2(0.5f, 1));
}

// --- the touch switch ----------------------------------------------------------------------------------

TEST_F(ScrollView, TheTouchSwitchFreezesMotionAndInput) {
    makeColumn(55, 80);
    EXPECT_TRUE(list->isScrollEnabled());
    EXPECT_TRUE(list->isTouchEnabled());
    harness->drag({384, 500}, {384, 560}, 0.1);  // 10 per frame: coasting
    list->setTouchEnabled(false);
    // Taken after the switch, while the list still has speed left from the drag; the same value
    // must hold through ten frames and through a whole second drag.
    const float frozen = offsetY();
    harness->frames(10);
    EXPECT_EQ(offsetY(), frozen);
    EXPECT_FALSE(list->isScrollEnabled());
    harness->drag({384, 500}, {384, 600}, 0.1);
    EXPECT_EQ(offsetY(), frozen) << "no touch reaches it";
    // Switching off pauses the coast rather than ending it, so the offset grows again without a
    // new touch.
    list->setTouchEnabled(true);
    harness->frames(10);
    EXPECT_GT(offsetY(), frozen) << "the speed it had resumes";
}

// --- drawing -------------------------------------------------------------------------------------------

using ScissorRecorder = salon::testing::RecordingRenderer;

TEST_F(ScrollView, ItsDrawTraversalIsClippedToTheView) {
    makeColumn(55, 80);
    ScissorRecorder recorder;
    eng::Director& d = eng::Director::instance();
    // Both the texture cache and the director have to use the recorder for the draw. Both are set
    // back below, before the recorder goes out of scope, since they are given only its address.
    eng::TextureCache::instance().setRenderer(&recorder);  // textures are made on it
    d.setRenderer(&recorder);
    d.drawScene();
    // The owner's shift must move the clip rectangle with it: x goes from 84 to 94 and y from 250
    // to 270, and the size stays.
    owner->setPosition(10, 20);  // the corner goes through the parent
    d.drawScene();
    eng::TextureCache::instance().setRenderer(&harness->renderer());  // textures are made on it
    d.setRenderer(&harness->renderer());
    // One traversal leaves two entries: the view's rectangle, with its corner at 384 - 300 = 84
    // and 512 - 262 = 250, and then the one that ends the clipping.
    EXPECT_EQ(recorder.scissors, (std::vector<std::vector<int>>{
                                     {84, 250, 600, 524}, {0, 0, -1, -1}, {94, 270, 600, 524}, {0, 0, -1, -1}}));
}

}  // namespace
}  // namespace menus_testing
