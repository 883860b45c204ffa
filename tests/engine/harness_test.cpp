// The harness drives input through the view-pixel path at any frame size.
#include <gtest/gtest.h>

#include "engine/actions.h"
#include "engine/menu.h"
#include "harness.h"

using salon::testing::Harness;
using salon::testing::HarnessOptions;

namespace {

// Records where touches end, in order. The constructor is private, so instances come from
// eng::create.
class Counter final : public eng::Layer {
public:
    bool init() override {
        if (!Layer::init()) return false;
        setTouchEnabled(true);
        return true;
    }
    // Takes the first touch of each batch only, which is enough for single-finger input.
    void onTouchesEnded(const std::vector<eng::Touch>& t) override { ends.push_back(t[0].location); }
    std::vector<eng::Vec2> ends;

private:
    ENG_CREATE_FRIEND;
    Counter() = default;
};

}  // namespace

TEST(Harness, TapsAndDragsArriveInDesignCoordinatesAtAnyFrameSize) {
    // At 375 x 500 one pixel covers about twice the distance it does at 768 x 1024 (768 / 375 =
    // 2.05), so rounding to pixels needs the 1.5 tolerance below.
    for (auto [w, h] : {std::pair{768, 1024}, std::pair{1080, 1920}, std::pair{375, 500}}) {
        Harness harness(HarnessOptions{w, h});
        auto* layer = eng::create<Counter>();
        eng::Scene* scene = eng::Scene::create();
        scene->addChild(layer);
        harness.run(scene);
        harness.frames(1);
        harness.tap({570, 154});
        harness.drag({100, 100}, {300, 700}, 0.25);
        // The tap and the drag each end once, the tap first. The assert guards the indexing that
        // follows.
        ASSERT_EQ(layer->ends.size(), 2u);
        EXPECT_NEAR(layer->ends[0].x, 570, 1.5);
        EXPECT_NEAR(layer->ends[0].y, 154, 1.5);
        EXPECT_NEAR(layer->ends[1].x, 300, 1.5);
        EXPECT_NEAR(layer->ends[1].y, 700, 1.5);
    }
}

TEST(Harness, SecondsStepWholeFramesAndActionsFinishOnTime) {
    Harness harness;
    eng::Scene* scene = eng::Scene::create();
    eng::Node* n = eng::Node::create();
    scene->addChild(n);
    harness.run(scene);
    harness.frames(1);
    n->runAction(eng::MoveTo::create(0.5f, {100, 0}));  // between frames: steps from the next one
    harness.seconds(0.5 - 1.0 / 60);                    // 29 frames
    EXPECT_LT(n->position().x, 100);
    harness.frames(1);
    // Half a second is 30 frames of 1/60. The last must land exactly on the target, hence no
    // tolerance.
    EXPECT_EQ(n->position().x, 100);
}
