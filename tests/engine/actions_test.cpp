// Actions driven by the Director at fixed 1/60 s frames: frame-exact timing of tweens and
// composites, exact end values under easings, the short way of rotate-to, jumps, instant
// actions and callbacks in sequences, repeats that neither unroll nor drift, stopping,
// ownership of the target, and sprite-frame animation.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/actions.h"
#include "engine/layer.h"
#include "engine/nine_slice.h"
#include "engine/assets.h"
#include "engine/director.h"
#include "engine/image.h"
#include "engine/layer.h"
#include "engine/log.h"
#include "engine/renderer.h"
#include "engine/sprite.h"
#include "engine/texture.h"

using namespace eng;

namespace {

constexpr float kDt = 1.0f / 60;

// Each test gets a freshly reset Director running an empty scene on a null renderer. Tests start
// actions on nodes of that scene and step frame by frame, so every expectation can be given as a
// frame number.
class Actions : public ::testing::Test {
protected:
    // The Director is reset first so nothing from an earlier test is still running, and both
    // singletons get the renderer before a scene is created that may hold textures.
    void SetUp() override {
        Director& d = Director::instance();
        d.reset();
        eng::TextureCache::instance().setRenderer(renderer_.get());  // textures are made on it
        d.setRenderer(renderer_.get());
        scene_ = Scene::create();
        d.runWithScene(scene_);
        // This settling frame goes straight to the Director and not through step(), so frame_ is
        // still 0 when the test starts its first action.
        d.step(kDt);
    }
    // The reset comes first, while renderer_ still exists. The two singletons hold raw pointers to
    // it, so they must be cleared before the fixture destroys it.
    void TearDown() override {
        Director::instance().reset();
        eng::TextureCache::instance().setRenderer(nullptr);  // textures are made on it
        Director::instance().setRenderer(nullptr);
    }

    Node* addNode(Vec2 at = {0, 0}) {
        Node* n = Node::create();
        n->setPosition(at);
        scene_->addChild(n);
        return n;
    }
    // Frames stepped since the action under test was started.
    void steps(int n) {
        // This adds to frame_ rather than setting it. A test that starts a second action later
        // must zero frame_ or remember its value if it wants a count from that action's start.
        for (int i = 0; i < n; ++i) step();
    }
    void step() {
        Director::instance().step(kDt);
        // The count goes up after the Director has stepped, so a callback fired inside the step
        // still sees the previous number. That is why callbacks below record frame_ + 1.
        ++frame_;
    }
    // Steps until `n` has no running action; returns the frame it ended on (0 = never).
    int runToEnd(Node* n, int limit = 100000) {
        // The limit is compared with the running frame_, not with steps made in this call, and the
        // result is that same absolute count. At least one step is made before the node is
        // checked, so a zero-length action ends on frame 1.
        while (frame_ < limit) {
            step();
            if (n->runningActionCount() == 0) return frame_;
        }
        return 0;
    }

    // The fixture owns the renderer; the Director and the texture cache only borrow it between
    // SetUp and TearDown.
    std::unique_ptr<Renderer> renderer_ = createNullRenderer();
    Scene* scene_ = nullptr;
    int frame_ = 0;
};

// ---- timing ------------------------------------------------------------------------------

TEST_F(Actions, AnActionEndsOnTheFirstFrameThatReachesItsDuration) {
    struct Case {
        float seconds;
        int frame;  // smallest n with n / 60 >= seconds
    };
    const Case cases[] = {{0.1f, 6},  {0.2f, 12}, {0.3f, 18}, {0.47f, 29}, {0.5f, 30},
                          {0.7f, 42}, {1.0f, 60}, {1.5f, 90}, {2.0f, 120}, {7.0f, 420}};
    for (const Case& c : cases) {
        // Zeroed for each case so that runToEnd returns the frames of this action alone. For 0.47
        // s that is 28.2 frames, so the first frame to reach it is 29.
        frame_ = 0;
        Node* n = addNode();
        n->runAction(DelayTime::create(c.seconds));
        EXPECT_EQ(runToEnd(n), c.frame) << c.seconds << " s";
    }
}

TEST_F(Actions, TweensReachTheirExactEndOnTheirLastFrame) {
    struct Case {
        const char* what;
        // A factory, not a ready action, so each action is made right before the node that runs
        // it.
        std::function<ActionInterval*()> make;
        // The checks compare floats with ==, since a tween must land on its target value itself
        // and not on an interpolation that comes close.
        std::function<bool(Node*)> atEnd;
    };
    const std::vector<Case> cases = {
        {"move to", [] { return MoveTo::create(0.5f, {626.3f, 466.7f}); },
         [](Node* n) { return n->position() == Vec2(626.3f, 466.7f); }},
        {"move by", [] { return MoveBy::create(0.5f, {0.1f, -600}); },
         [](Node* n) { return n->position() == Vec2(10 + 0.1f, 20 - 600.0f); }},
        {"scale to", [] { return ScaleTo::create(0.5f, 0.85f, 1.05f); },
         [](Node* n) { return n->scaleX() == 0.85f && n->scaleY() == 1.05f; }},
        {"scale by", [] { return ScaleBy::create(0.5f, 3, 0.5f); },
         [](Node* n) { return n->scaleX() == 3.0f && n->scaleY() == 0.5f; }},
        {"rotate to", [] { return RotateTo::create(0.5f, 135); },
         [](Node* n) { return n->rotation() == 135.0f; }},
        {"rotate by", [] { return RotateBy::create(0.5f, 1440); },
         [](Node* n) { return n->rotation() == 1440.0f; }},
        {"fade to", [] { return FadeTo::create(0.5f, 50); }, [](Node* n) { return n->opacity() == 50; }},
        {"fade out", [] { return FadeOut::create(0.5f); }, [](Node* n) { return n->opacity() == 0; }},
        {"jump by", [] { return JumpBy::create(0.5f, {30, 0}, 25, 2); },
         [](Node* n) { return n->position() == Vec2(40, 20); }},
        {"jump to", [] { return JumpTo::create(0.5f, {-7.3f, 91.1f}, 25, 1); },
         [](Node* n) { return n->position() == Vec2(-7.3f, 91.1f); }},
    };
    for (const Case& c : cases) {
        // Every case starts from (10, 20), which the relative cases build on: a jump by (30, 0)
        // must end at (40, 20), and the move by (0.1, -600) is expected as the same float sum.
        Node* n = addNode({10, 20});
        n->runAction(c.make());
        // 0.5 s is 30 frames, so after 29 the action must still run and must not show its end
        // value yet.
        steps(29);
        EXPECT_EQ(n->runningActionCount(), 1u) << c.what << " ended early";
        EXPECT_FALSE(c.atEnd(n)) << c.what << " at its end one frame early";
        step();
        EXPECT_EQ(n->runningActionCount(), 0u) << c.what << " still running on frame 30";
        EXPECT_TRUE(c.atEnd(n)) << c.what;
        // The extra frames show that a finished action no longer writes to its node.
        steps(5);
        EXPECT_TRUE(c.atEnd(n)) << c.what << " moved after its end";
    }
}

TEST_F(Actions, FadeInGoesFromTheCurrentOpacityTo255) {
    Node* n = addNode();
    n->setOpacity(0);
    n->runAction(FadeIn::create(1));
    steps(30);
    // Halfway from 0 to 255 is 127.5; the tolerance of 1 accepts rounding either way.
    EXPECT_NEAR(n->opacity(), 128, 1);
    steps(30);
    EXPECT_EQ(n->opacity(), 255);
}

// ---- sequences and spawns -------------------------------------------------------------------

TEST_F(Actions, SequenceCarriesLeftoverTimeIntoTheNextPart) {
    Node* n = addNode({0, 0});
    n->runAction(Sequence::create({MoveTo::create(0.5f, {100, 0}), MoveTo::create(0.5f, {100, 50})}));
    steps(30);
    EXPECT_EQ(n->position().x, 100);
    // Thirty float steps may add up to slightly more than 0.5 s, and that sliver already belongs
    // to the second move, hence a tolerance instead of an exact 0.
    EXPECT_NEAR(n->position().y, 0, 1e-4) << "the second move has just begun";
    steps(29);
    EXPECT_LT(n->position().y, 50);
    step();
    EXPECT_EQ(n->position(), Vec2(100, 50));
    EXPECT_EQ(n->runningActionCount(), 0u);

    // Three waits of 0.21 s end at 0.63 s (frame 38); had each part rounded up to a
    // whole frame on its own they would end on frame 39.
    frame_ = 0;
    Node* m = addNode();
    m->runAction(Sequence::create({DelayTime::create(0.21f), DelayTime::create(0.21f), DelayTime::create(0.21f)}));
    EXPECT_EQ(runToEnd(m), 38);
}

TEST_F(Actions, InstantPartsHappenAtTheirPointInTimeIncludingStartAndEnd) {
    Node* n = addNode();
    std::vector<std::pair<char, int>> fired;
    // The mark letter is captured by value because it is a parameter that is gone when the
    // callback fires; the list is captured by reference and has to outlive the sequence's run.
    auto mark = [&](char c) { return CallFunc::create([&fired, c, this] { fired.push_back({c, frame_ + 1}); }); };
    n->runAction(Sequence::create({mark('a'), DelayTime::create(0.21f), mark('b'), Hide::create(), DelayTime::create(0.21f),
                                   mark('c'), Show::create(), DelayTime::create(0.21f), mark('d')}));
    step();
    EXPECT_EQ(fired.size(), 1u) << "the leading call runs on the first frame";
    // This brings the count to frame 13, where 0.21 s has passed. Hide sits at the same point in
    // time as mark b, so it must take effect in that very frame.
    steps(12);
    EXPECT_FALSE(n->isVisible());
    EXPECT_EQ(runToEnd(n), 38) << "the trailing call ends the sequence on the frame of its time";
    EXPECT_TRUE(n->isVisible());
    // 0.21 s = 12.6 frames: b on frame 13, c on 26, d on 38; each call exactly once.
    const std::vector<std::pair<char, int>> want = {{'a', 1}, {'b', 13}, {'c', 26}, {'d', 38}};
    EXPECT_EQ(fired, want);
}

TEST_F(Actions, ZeroLengthPartsAndAllInstantSequencesRunOnTheFirstFrame) {
    Node* n = addNode({5, 5});
    // The first two parts take no time, so the whole of the first frame is left for the third,
    // which must read its start scale after the first has set it to 0.
    n->runAction(Sequence::create({ScaleTo::create(0, 0), Place::create({7, 8}), ScaleTo::create(0.5f, 1)}));
    step();
    EXPECT_EQ(n->position(), Vec2(7, 8));
    // One frame out of 30 on the way from 0 to 1 gives 1/30.
    EXPECT_NEAR(n->scale(), 1.0f / 30, 1e-5) << "the 0.5 s part starts from 0 in the same frame";
    EXPECT_EQ(runToEnd(n), 30);
    EXPECT_EQ(n->scale(), 1.0f);

    Node* m = addNode();
    int calls = 0;
    m->runAction(Sequence::create({CallFunc::create([&] { ++calls; }), Hide::create(), CallFunc::create([&] { ++calls; })}));
    step();
    EXPECT_EQ(calls, 2);
    EXPECT_FALSE(m->isVisible());
    // With no duration to wait for, the sequence must be gone after the same step that ran all its
    // parts.
    EXPECT_EQ(m->runningActionCount(), 0u);

    Node* e = addNode();
    // An empty sequence is valid: it ends on its first step instead of staying on the node
    // forever.
    e->runAction(Sequence::create({}));
    step();
    EXPECT_EQ(e->runningActionCount(), 0u);
}

TEST_F(Actions, SpawnRunsPartsTogetherAndEndsWithTheLongest) {
    Node* n = addNode();
    // The move is half as long as the other two, so the spawn has to go on after one part is done
    // without disturbing that part's result.
    n->runAction(Spawn::create({MoveTo::create(0.5f, {30, 40}), RotateBy::create(1, 1440), ScaleTo::create(1, 0)}));
    steps(30);
    EXPECT_EQ(n->position(), Vec2(30, 40));
    // Half of 1440 degrees; the value is a plain count of degrees and is not wrapped at 360.
    EXPECT_NEAR(n->rotation(), 720, 1e-2);
    EXPECT_EQ(n->runningActionCount(), 1u);
    steps(29);
    EXPECT_EQ(n->runningActionCount(), 1u);
    step();
    EXPECT_EQ(n->runningActionCount(), 0u);
    EXPECT_EQ(n->rotation(), 1440.0f);
    EXPECT_EQ(n->scale(), 0.0f);
    // The move ended 30 frames ago, and its end position has held while the longer parts ran on.
    EXPECT_EQ(n->position(), Vec2(30, 40));
}

TEST_F(Actions, CallFuncNGetsItsNodeAndData) {
    Node* n = addNode();
    Node* got = nullptr;
    int data = 0;
    n->runAction(Sequence::create({DelayTime::create(0.1f), CallFuncN::create([&](Node* who, int d) {
                                       got = who;
                                       data = d;
                                   }, 7)}));
    // Five frames are 0.083 s, short of the 0.1 s wait; the sixth reaches it.
    steps(5);
    EXPECT_EQ(got, nullptr);
    step();
    EXPECT_EQ(got, n);
    EXPECT_EQ(data, 7);
}

// ---- repeats -----------------------------------------------------------------------------

// Counts live objects so a test can see that a repeat makes no copies.
class CountedScale final : public ActionInterval {
public:
    // Raised and lowered by the constructor and destructor, so a repeat that cloned its inner
    // action would show up here as a larger number.
    static int live;
    CountedScale() { ++live; }
    ~CountedScale() override { --live; }
    bool init(float d, float to) {
        setSpan(d);
        to_ = to;
        return true;
    }
    // The start scale is read when the part starts, not when it is created. In a repeated pulse
    // each half thus sets off from wherever the previous half left the node.
    void startWithTarget(Node* t) override {
        ActionInterval::startWithTarget(t);
        from_ = t->scale();
    }
    // At t == 1 the target is written as it is, because from_ + (to_ - from_) * 1 may differ from
    // to_ in the last bit.
    void update(float t) override { target_->setScale(t == 1 ? to_ : from_ + (to_ - from_) * t); }

private:
    float from_ = 1, to_ = 1;
};
int CountedScale::live = 0;

TEST_F(Actions, RepeatOfHalfAMillionPulsesIsOneObjectAndLoopsExactly) {
    Node* n = addNode();
    n->setScale(1);
    // Each loop is two halves of 0.5 s, up to 1.1 and back to 1.0, so a loop lasts 1 s or 60
    // frames and the whole repeat 500000 s.
    Repeat* r = Repeat::create(Sequence::create({eng::create<CountedScale>(0.5f, 1.1f), eng::create<CountedScale>(0.5f, 1.0f)}),
                               500000);
    n->runAction(r);
    // Two objects for a million half-pulses: the repeat restarts the same parts instead of
    // building a chain of copies.
    EXPECT_EQ(CountedScale::live, 2);
    EXPECT_FLOAT_EQ(r->duration(), 500000.0f);
    // Float steps of 1/60 run a little ahead of true time (1e-9 s per frame), hence the
    // tolerance on values; the loop count is exact.
    for (int loop = 1; loop <= 300; ++loop) {
        steps(30);
        ASSERT_NEAR(n->scale(), 1.1f, 1e-4) << "loop " << loop;
        // The 30 frames just stepped reach only the top of the pulse, so the current loop is not
        // counted yet; the next 30 complete it.
        ASSERT_EQ(r->loopsDone(), static_cast<unsigned>(loop - 1));
        steps(30);
        ASSERT_NEAR(n->scale(), 1.0f, 1e-4) << "loop " << loop;
        ASSERT_EQ(r->loopsDone(), static_cast<unsigned>(loop));
    }
    EXPECT_EQ(CountedScale::live, 2);
    EXPECT_EQ(n->runningActionCount(), 1u);

    // Jump to half a pulse before the end: every loop in between is accounted for.
    // (Straight to the action manager: the Director bounds a frame's step.)
    Director::instance().actionManager().update(500000.0f - 300 - 0.5f);
    // After 300 loops, 499699.5 s more puts the repeat at 499999.5 s: 499999 loops are complete
    // and the last one is at its peak of 1.1.
    EXPECT_EQ(r->loopsDone(), 499999u);
    EXPECT_NEAR(n->scale(), 1.1f, 1e-4);
    EXPECT_EQ(n->runningActionCount(), 1u);
    // The last half second finishes loop 500000, and with it the repeat, leaving the exact end
    // scale.
    Director::instance().actionManager().update(0.5f);
    EXPECT_EQ(n->runningActionCount(), 0u);
    EXPECT_EQ(n->scale(), 1.0f);
}

TEST_F(Actions, RepeatEndsAfterItsLoopsWithTheEndState) {
    Node* n = addNode({0, 0});
    n->runAction(Repeat::create(MoveBy::create(0.21f, {10, 0}), 3));
    // 13 frames are 0.2167 s, which is 0.0067 s into the second loop, so x should be about 10.32.
    // A repeat that dropped the overflow would show 10.
    steps(13);
    EXPECT_NEAR(n->position().x, 10 + 10 * (13 * kDt - 0.21f) / 0.21f, 1e-3) << "overflow goes to loop 2";
    EXPECT_EQ(runToEnd(n), 38);
    // MoveBy starts from the node's current place on each loop, so three loops add up to 30.
    EXPECT_FLOAT_EQ(n->position().x, 30);

    Node* z = addNode();
    int calls = 0;
    // An instant uses up no time, so nothing makes the repeat wait for another frame between
    // loops.
    z->runAction(Repeat::create(CallFunc::create([&] { ++calls; }), 4));
    step();
    EXPECT_EQ(calls, 4) << "a repeat of an instant runs every loop at once";
    EXPECT_EQ(z->runningActionCount(), 0u);

    Node* none = addNode({3, 3});
    // A count of 0 means the inner action is not applied even once, and the repeat still ends
    // instead of running on.
    none->runAction(Repeat::create(MoveBy::create(1, {10, 0}), 0));
    step();
    EXPECT_EQ(none->runningActionCount(), 0u);
    EXPECT_EQ(none->position(), Vec2(3, 3));
}

TEST_F(Actions, RepeatForeverKeepsItsPhaseOverThousandsOfLoops) {
    Node* n = addNode({0, 0});
    std::vector<int> starts;
    auto* loop = RepeatForever::create(Sequence::create({CallFunc::create([&] { starts.push_back(frame_ + 1); }),
                                                         MoveTo::create(0.35f, {10, 0}), MoveTo::create(0.35f, {0, 0})}));
    n->runAction(loop);
    const int loops = 3000;
    // One loop is 0.7 s or 42 frames. The 21 extra frames stop the run at the end of the first
    // move of the next loop, where x should be 10.
    steps(42 * loops + 21);
    // One more start than completed loops, because the loop still under way has already made its
    // leading call.
    ASSERT_EQ(starts.size(), static_cast<size_t>(loops + 1));
    EXPECT_EQ(starts[0], 1);
    // A loop that ends on frame 42 k hands over to the next one in that same frame, so the next
    // leading call is recorded there and not on 42 k + 1. Even one frame lost in 3000 loops would
    // fail this.
    for (int k = 1; k <= loops; ++k) ASSERT_EQ(starts[k], 42 * k) << "loop " << k;
    EXPECT_NEAR(n->position().x, 10, 0.01) << "half a loop after a loop boundary";
    EXPECT_EQ(loop->loopsDone(), static_cast<uint64_t>(loops));

    // A period that is not a whole number of frames: loop k ends at 12.6 k frames.
    frame_ = 0;
    Node* m = addNode();
    std::vector<int> ends;
    m->runAction(RepeatForever::create(Sequence::create({DelayTime::create(0.21f), CallFunc::create([&] { ends.push_back(frame_ + 1); })})));
    // 12600 frames are 210 s, exactly 1000 loops of 0.21 s.
    steps(12600);
    ASSERT_EQ(ends.size(), 1000u);
    // Integer form of 12.6 k rounded up: k = 1 gives 135 / 10 = 13, k = 2 gives 261 / 10 = 26, and
    // k = 5 gives 639 / 10 = 63. Rounding every loop up by itself would put loop 2 on frame 26 but
    // loop 5 on 65.
    for (int k = 1; k <= 1000; ++k) ASSERT_EQ(ends[k - 1], (126 * k + 9) / 10) << "loop " << k;
}

// ---- easings -----------------------------------------------------------------------------

TEST_F(Actions, EasingsEndExactlyAndHaveTheirShape) {
    struct Case {
        const char* what;
        // Takes the inner action and returns the eased one, so the same wrapper can be tried on
        // several moves.
        std::function<ActionInterval*(ActionInterval*)> wrap;
        float minX, maxX;  // extremes of x over the run, for a move from 0 to 100
        float slack;       // how far frame sampling may miss an extreme
    };
    const std::vector<Case> cases = {
        {"back-out", [](ActionInterval* a) { return EaseBackOut::create(a); }, 0, 110, 0.5f},
        {"back-in", [](ActionInterval* a) { return EaseBackIn::create(a); }, -10, 100, 0.5f},
        {"back-in-out", [](ActionInterval* a) { return EaseBackInOut::create(a); }, -10, 110, 0.5f},
        {"bounce-out", [](ActionInterval* a) { return EaseBounceOut::create(a); }, 0, 100, 1.0f},
    };
    for (const Case& c : cases) {
        Node* n = addNode({0, 0});
        n->runAction(c.wrap(MoveTo::create(1, {100, 0})));
        // Both start at the node's starting x of 0, so an easing that never dips below the start
        // reports 0 as its minimum.
        float lo = 0, hi = 0;
        for (int i = 0; i < 59; ++i) {
            step();
            lo = std::min(lo, n->position().x);
            hi = std::max(hi, n->position().x);
        }
        // On frame 59 of 60 the curve must still be off its target; only the last frame may set it
        // exactly.
        EXPECT_NE(n->position().x, 100.0f) << c.what;
        step();
        EXPECT_EQ(n->runningActionCount(), 0u) << c.what;
        EXPECT_EQ(n->position(), Vec2(100, 0)) << c.what;
        // The last frame is stepped outside the loop, so its position has to be added to the
        // extremes; back-in reaches its maximum of 100 only here.
        lo = std::min(lo, n->position().x);
        hi = std::max(hi, n->position().x);
        EXPECT_NEAR(lo, c.minX, c.slack) << c.what;
        EXPECT_NEAR(hi, c.maxX, c.slack) << c.what;

        // An awkward target is met exactly too.
        Node* m = addNode({-100, 976});
        m->runAction(c.wrap(MoveTo::create(0.7f, {626.1f, 466.3f})));
        // frame_ already holds the 60 frames of the first move, so the end is expected 42 frames
        // (0.7 s) after this value.
        const int from = frame_;
        EXPECT_EQ(runToEnd(m), from + 42) << c.what;
        EXPECT_EQ(m->position(), Vec2(626.1f, 466.3f)) << c.what;
    }
}

TEST_F(Actions, BounceOutTouchesTheEndAndBouncesBack) {
    Node* n = addNode({0, 0});
    // A bounce-out curve first meets its end at 1/2.75 of its length, so a length of 2.75 s puts
    // that landing on frame 60.
    n->runAction(EaseBounceOut::create(MoveTo::create(2.75f, {100, 0})));  // first landing at 1 s
    steps(60);
    EXPECT_NEAR(n->position().x, 100, 0.01f);
    // 1.5 s falls inside the first rebound, so the node must have moved back away from 100.
    steps(30);
    EXPECT_LT(n->position().x, 90.0f);
}

TEST_F(Actions, ZeroLengthEasedActionAppliesItsEndAtOnce) {
    Node* n = addNode();
    n->setScale(0.9f);
    // The first part has no length, so its end must be applied without dividing by the duration.
    // Scale 0 then holds through the 0.1 s wait, and the last part ends at 0.6 s, frame 36.
    n->runAction(Sequence::create({EaseBackIn::create(ScaleTo::create(0, 0)), DelayTime::create(0.1f),
                                   EaseBackOut::create(ScaleTo::create(0.5f, 0.75f))}));
    step();
    EXPECT_EQ(n->scale(), 0.0f);
    steps(4);
    EXPECT_EQ(n->scale(), 0.0f);
    EXPECT_EQ(runToEnd(n), 36);
    EXPECT_EQ(n->scale(), 0.75f);

    Node* m = addNode();
    m->setOpacity(150);
    m->runAction(FadeIn::create(0));
    step();
    EXPECT_EQ(m->opacity(), 255);
}

// ---- rotation and jumps ------------------------------------------------------------------

TEST_F(Actions, RotateToTurnsTheShortWay) {
    struct Case {
        float from, to, half;  // rotation halfway through the turn
    };
    // The turn is the difference brought to at most 180 degrees either way. From 350 to 10 it is
    // +20, halfway 360; from 0 to 270 it is -90, halfway -45; from 720 to 10 it is +10, halfway
    // 725. The tie from 0 to 180 turns in the positive direction.
    const Case cases[] = {{350, 10, 360}, {10, 350, 0}, {0, 270, -45}, {-5, 5, 0},
                          {720, 10, 725}, {0, 180, 90}, {0, -90, -45}, {135, 0, 67.5f}};
    for (const Case& c : cases) {
        Node* n = addNode();
        n->setRotation(c.from);
        n->runAction(RotateTo::create(1, c.to));
        steps(30);
        EXPECT_NEAR(n->rotation(), c.half, 1e-3) << c.from << " -> " << c.to;
        steps(30);
        // The end is the angle as it was asked for, not an equivalent one: the turn from 350
        // passes 360 and still finishes at 10, not 370.
        EXPECT_EQ(n->rotation(), c.to) << c.from << " -> " << c.to;
    }
}

TEST_F(Actions, JumpsRiseToTheirHeightAndLandOnTheirEnd) {
    Node* n = addNode({50, 100});
    n->runAction(JumpBy::create(1, {0, 0}, 10, 3));  // a jump in place, three hops of 20 frames
    std::vector<float> ys;
    for (int i = 0; i < 60; ++i) {
        step();
        ys.push_back(n->position().y);
        EXPECT_EQ(n->position().x, 50.0f);
    }
    // ys[i] holds frame i + 1. A hop takes 20 frames, so its top is on frames 10, 30 and 50 and it
    // lands on 20, 40 and 60.
    EXPECT_NEAR(ys[9], 110, 1e-3);   // top of hop 1 (frame 10)
    EXPECT_NEAR(ys[19], 100, 1e-3);  // landing between hops
    EXPECT_NEAR(ys[29], 110, 1e-3);
    EXPECT_NEAR(ys[49], 110, 1e-3);
    EXPECT_LE(*std::max_element(ys.begin(), ys.end()), 110 + 1e-3);
    EXPECT_GE(*std::min_element(ys.begin(), ys.end()), 100 - 1e-3);
    EXPECT_EQ(n->position(), Vec2(50, 100));

    Node* m = addNode({0, 0});
    m->runAction(JumpTo::create(0.5f, {200, 50}, 20, 1));
    steps(15);
    EXPECT_NEAR(m->position().x, 100, 1e-3);
    // Halfway along, the straight path is at y = 25, and the single hop is at its top and adds its
    // full height of 20.
    EXPECT_NEAR(m->position().y, 25 + 20, 1e-3);
    steps(15);
    EXPECT_EQ(m->position(), Vec2(200, 50));
}

TEST_F(Actions, RelativeMovesStackWithOtherMotion) {
    Node* n = addNode({0, 0});
    n->runAction(JumpBy::create(0.5f, {0, 0}, 25, 1));
    steps(15);
    // The first jump is at its top of 25 here. If a jump wrote positions counted from where it
    // started, this one would land 25 too high; adding only its own change each frame lets both
    // cancel out.
    n->runAction(JumpBy::create(0.5f, {0, 0}, 10, 1));  // a second jump mid-air
    n->runAction(MoveBy::create(0.5f, {60, 0}));
    // Waits until all three actions are gone, not only the first.
    runToEnd(n);
    EXPECT_NEAR(n->position().x, 60, 1e-3);
    EXPECT_NEAR(n->position().y, 0, 1e-3) << "overlapping jumps land where they started";
}

// ---- stopping and ownership --------------------------------------------------------------

TEST_F(Actions, StoppingIsImmediate) {
    Node* n = addNode({0, 0});
    // runAction hands back the action, which serves as the handle for stopping this one and
    // leaving the rotation alone.
    Action* move = n->runAction(MoveTo::create(1, {60, 0}));
    n->runAction(RotateBy::create(1, 60));
    steps(10);
    n->stopAction(move);
    const Vec2 at = n->position();
    EXPECT_NEAR(at.x, 10, 1e-3);
    steps(10);
    EXPECT_EQ(n->position(), at);
    // 20 of 60 frames at 60 degrees per second, so stopping the move has cost the rotation
    // nothing.
    EXPECT_NEAR(n->rotation(), 20, 1e-3) << "the other action runs on";

    // A callback that stops its own node's actions: the rest of the sequence never runs,
    // not even the instant part in the same frame.
    Node* m = addNode({0, 0});
    // The callback removes the sequence while that sequence is being stepped. It must notice this
    // and not go on to Place, which is due at the same instant.
    m->runAction(Sequence::create({DelayTime::create(0.1f), CallFuncN::create([](Node* self, int) { self->stopAllActions(); }),
                                   Place::create({99, 99}), MoveTo::create(1, {50, 50})}));
    steps(30);
    EXPECT_EQ(m->position(), Vec2(0, 0));
    EXPECT_EQ(m->runningActionCount(), 0u);
}

TEST_F(Actions, ACallbackMayRestartItsOwnSequence) {
    Node* n = addNode({0, 0});
    int calls = 0;
    // The test holds its own reference so that stopAllActions inside the callback does not free
    // the sequence that is run again on the next line. The callback captures seq by reference
    // because it is still empty when the lambda is built.
    RefPtr<Sequence> seq;
    seq = Sequence::create({MoveBy::create(0.1f, {1, 0}), CallFuncN::create([&](Node* self, int) {
                                ++calls;
                                self->stopAllActions();
                                if (calls < 3) self->runAction(seq.get());
                            }),
                            Place::create({-1, -1})});
    n->runAction(seq.get());
    steps(40);
    EXPECT_EQ(calls, 3);
    // Three runs of +1 each. Place would put the node at -1, so 3 also shows that the stopped
    // remainder was skipped after every callback, including the two that started the sequence
    // anew.
    EXPECT_FLOAT_EQ(n->position().x, 3);
    EXPECT_EQ(n->runningActionCount(), 0u);
    seq.reset();
}

class Watched final : public Node {
public:
    // Points at a flag of the running test; the destructor skips it when null, so a node that dies
    // at another time writes nowhere.
    static bool* destroyed;
    ~Watched() override {
        if (destroyed) *destroyed = true;
    }
};
bool* Watched::destroyed = nullptr;

TEST_F(Actions, ARunningActionKeepsItsNodeAlive) {
    bool gone = false;
    Watched::destroyed = &gone;
    Node* n = eng::create<Watched>();
    scene_->addChild(n);
    bool ranOnLiveNode = false;
    // The node takes itself out of the scene halfway through its own sequence.
    n->runAction(Sequence::create({DelayTime::create(0.1f), CallFuncN::create([](Node* self, int) { self->removeFromParent(false); }),
                                   DelayTime::create(0.1f), CallFuncN::create([&](Node* self, int) { ranOnLiveNode = !gone && self; })}));
    // Frame 10 lies between the removal at 0.1 s (frame 6) and the second callback at 0.2 s (frame
    // 12).
    steps(10);
    // Removal without cleanup takes the node out of the tree but leaves its actions running, so
    // from here only the running sequence keeps it alive.
    EXPECT_EQ(n->parent(), nullptr);
    EXPECT_FALSE(gone) << "the action manager still holds the node";
    n->stopAllActions();
    // The node is gone after stopAllActions, so n must not be used below this point.
    EXPECT_TRUE(gone) << "stopping the last action releases the node";
    EXPECT_FALSE(ranOnLiveNode);

    gone = false;
    Node* m = eng::create<Watched>();
    scene_->addChild(m);
    // Here the callback drops both the scene's and the actions' hold on its own node. The step has
    // to survive that, and the next call, due in the same frame, must not run.
    m->runAction(Sequence::create({CallFuncN::create([](Node* self, int) { self->removeFromParent(true); }),
                                   CallFunc::create([&] { ranOnLiveNode = true; })}));
    step();
    EXPECT_TRUE(gone) << "removal with cleanup stops the actions and frees the node";
    EXPECT_FALSE(ranOnLiveNode);
    // The flag is a local variable, so the static pointer must be cleared before it goes out of
    // scope.
    Watched::destroyed = nullptr;
}

TEST_F(Actions, AnActionObjectRunsOnOneNodeOnly) {
    Node* a = addNode();
    Node* b = addNode();
    // Held by the test because the action is run again after it has finished and the node has let
    // go of it.
    RefPtr<Action> move = MoveBy::create(0.1f, {1, 0});
    a->runAction(move.get());
    runToEnd(a);
#ifdef NDEBUG
    LogCapture log;
    b->runAction(move.get());
    EXPECT_TRUE(log.contains("runs on one node only"));
    b->stopAllActions();
#else
    // Builds with assertions stop the program here. The death test runs the statement in a child
    // process, so b and the action are untouched in this one.
    EXPECT_DEATH(b->runAction(move.get()), "one node only");
#endif
    // Running it again on its own node is fine.
    LogCapture quiet;
    a->runAction(move.get());
    runToEnd(a);
    EXPECT_FALSE(quiet.contains("one node only"));
    // Two runs on its own node, each adding 1.
    EXPECT_FLOAT_EQ(a->position().x, 2);
}

TEST_F(Actions, NullPartsAreRefusedWithoutCrashing) {
    LogCapture log;
    EXPECT_EQ(Repeat::create(nullptr, 3), nullptr);
    EXPECT_EQ(RepeatForever::create(nullptr), nullptr);
    EXPECT_EQ(EaseBackOut::create(nullptr), nullptr);
    // An animation without pictures has nothing to show and is refused like a null part.
    EXPECT_EQ(Animate::create(std::vector<std::string>{}, 0.1f), nullptr);
    Node* n = addNode();
    // Nulls inside a list are handled differently from a null inner action: they are logged and
    // left out, and the rest of the sequence still runs for its 0.1 s.
    n->runAction(Sequence::create({nullptr, MoveTo::create(0.1f, {5, 5}), nullptr}));
    EXPECT_EQ(runToEnd(n), 6);
    EXPECT_EQ(n->position(), Vec2(5, 5));
    EXPECT_TRUE(log.contains("null part"));
}

// ---- sprite-frame animation ---------------------------------------------------------------

Texture* picture(const std::string& name, int w) {
    // Makes an opaque white picture two pixels high. The name identifies it in textureName(), and
    // the width lets a test tell pictures apart by the sprite's content size.
    Image img;
    img.width = w;
    img.height = 2;
    img.rgba.assign(static_cast<size_t>(w) * 2 * 4, 255);
    return Texture::fromImage(img, name);
}

TEST_F(Actions, AnimateShowsEachFrameForItsTimeAndTheLastStays) {
    Sprite* s = Sprite::createEmpty();
    scene_->addChild(s);
    s->runAction(Sequence::create({DelayTime::create(0.5f), Animate::createWithTextures({picture("f1", 4), picture("f2", 6), picture("f3", 8)}, 0.2f)}));
    std::vector<std::string> shown;
    // The animation ends at 0.5 + 3 * 0.2 = 1.1 s, frame 66; the frames up to 80 show that the
    // last picture stays.
    for (int i = 0; i < 80; ++i) {
        step();
        shown.push_back(s->textureName());
    }
    for (int f = 1; f <= 80; ++f) {
        // The wait ends on frame 30 and the first picture appears in that same frame. Each picture
        // lasts 12 frames, so the changes fall on 42 and 54.
        const char* want = f < 30 ? "" : f < 42 ? "f1" : f < 54 ? "f2" : "f3";
        ASSERT_EQ(shown[f - 1], want) << "frame " << f;
    }
    EXPECT_EQ(s->contentSize(), Size(8, 2));
    EXPECT_EQ(s->runningActionCount(), 0u);

    // Looping a two-frame blink keeps its rhythm; a one-frame animation just swaps.
    Sprite* g = Sprite::createEmpty();
    scene_->addChild(g);
    // One loop is 3 + 2 * 0.2 = 3.4 s or 204 frames, so the first picture comes up on frame 180
    // and then every 204 frames.
    g->runAction(RepeatForever::create(Sequence::create({DelayTime::create(3), Animate::createWithTextures({picture("shut", 2), picture("open", 2)}, 0.2f)})));
    Sprite* h = Sprite::createEmpty();
    scene_->addChild(h);
    h->runAction(Sequence::create({DelayTime::create(0.1f), Animate::createWithTextures({picture("new", 2)}, 0.1f)}));
    frame_ = 0;
    std::vector<int> shutAt;
    std::string last;
    for (int i = 0; i < 3 * 204; ++i) {
        step();
        // Only the change to this picture is recorded, not each of the frames it stays on.
        if (g->textureName() == "shut" && last != "shut") shutAt.push_back(frame_);
        last = g->textureName();
    }
    EXPECT_EQ(shutAt, (std::vector<int>{180, 384, 588}));
    EXPECT_EQ(h->textureName(), "new");
}

TEST_F(Actions, AnimateByPictureNameLoadsEachAssetWhenItsFrameComes) {
    // mkdtemp writes the chosen name over the X characters, so this must be a writable array and
    // not a pointer to a literal.
    char tmpl[] = "/tmp/actions_test_XXXXXX";
    ASSERT_NE(::mkdtemp(tmpl), nullptr);
    const std::string dir = tmpl;
    Image img;
    // An unusual 3 by 5 size, so the content size check below shows that the picture really came
    // from the file.
    img.width = 3;
    img.height = 5;
    img.rgba.assign(3 * 5 * 4, 200);
    ASSERT_TRUE(image::savePng(img, dir + "/eyes_shut.png"));
    ASSERT_TRUE(image::savePng(img, dir + "/eyes_open.png"));
    assets::setRoots({dir});
    // Drops textures cached under the same names, so the pictures have to be loaded from the new
    // root.
    TextureCache::instance().clear();

    Sprite* s = Sprite::createEmpty();
    scene_->addChild(s);
    s->runAction(Animate::create({"eyes_shut.png", "eyes_open.png", "missing.png"}, 0.2f));
    step();
    EXPECT_EQ(s->textureName(), "eyes_shut.png");
    EXPECT_EQ(s->contentSize(), Size(3, 5));
    steps(12);
    EXPECT_EQ(s->textureName(), "eyes_open.png");
    // Capture starts on frame 13, before the third picture is due on frame 24. Finding the message
    // in it shows that the missing file was looked for when its turn came and not when the action
    // was created.
    LogCapture log;
    EXPECT_EQ(runToEnd(s), 36);
    EXPECT_EQ(s->texture(), nullptr) << "a missing picture leaves the sprite empty";
    EXPECT_TRUE(log.contains("missing.png"));

    // The cache and the asset roots are shared by all tests in the process, so both are put back
    // before the directory is deleted.
    TextureCache::instance().clear();
    assets::setRoots({});
    std::filesystem::remove_all(dir);
}

TEST_F(Actions, EasingACompositeRunsEachPartOnceAndEndsInItsEndState) {
    Node* n = addNode({0, 0});
    int calls = 0;
    // Back-out drives its inner action beyond the end and back again. For a sequence this must
    // neither run the callback a second time nor leave the last move past its target.
    n->runAction(EaseBackOut::create(Sequence::create({MoveTo::create(0.25f, {10, 0}), CallFunc::create([&] { ++calls; }),
                                                       MoveTo::create(0.25f, {10, 10})})));
    EXPECT_EQ(runToEnd(n), 30);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(n->position(), Vec2(10, 10));
}

TEST_F(Actions, AnimateOnANodeThatIsNoSpriteOnlyWaits) {
    LogCapture log;
    Node* n = addNode();
    n->runAction(Animate::createWithTextures({picture("x", 2)}, 0.1f));
    // The action still takes its full 0.1 s on a plain node, so a sequence around it would keep
    // its timing.
    EXPECT_EQ(runToEnd(n), 6);
    EXPECT_TRUE(log.contains("not a sprite"));
}

}  // namespace

TEST(ProgressAction, FillsTheBarFromItsStartToItsEndOnTime) {
    eng::Director& d = eng::Director::instance();
    d.reset();
    eng::Scene* s = eng::Scene::create();
    eng::ProgressBar* bar = eng::ProgressBar::create("none.png");
    // The size is set by hand so that the fill width can be worked out without relying on the
    // picture.
    bar->setContentSize({200, 20});
    s->addChild(bar);
    d.runWithScene(s);
    bar->runAction(eng::ProgressFromTo::create(0.5f, 0, 100));
    // This test has no fixture and steps the Director directly; 15 frames are half of the 0.5 s.
    for (int i = 0; i < 15; ++i) d.step(1.0f / 60);
    EXPECT_NEAR(bar->percentage(), 50, 0.5);
    // Half of the 200 wide bar.
    EXPECT_NEAR(bar->filledRect().size.width, 100, 1);
    for (int i = 0; i < 15; ++i) d.step(1.0f / 60);
    EXPECT_EQ(bar->percentage(), 100);
    EXPECT_EQ(bar->runningActionCount(), 0u);
    // With the midpoint at x = 1 the fill is anchored on the right: 25 percent of 200 is 50, so
    // its left edge is at 150.
    bar->setMidpoint({1, 0});
    bar->setPercentage(25);
    EXPECT_NEAR(bar->filledRect().minX(), 150, 1e-3);  // grows from the right end
    // There is no TearDown here, so the scene must be dropped by hand before the next test.
    d.reset();
}
