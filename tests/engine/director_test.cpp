// The frame: timers, scene changes, the round fade, and touch / Back-key dispatch.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "engine/texture.h"
#include "engine/director.h"
#include "engine/layer.h"
#include "engine/menu.h"
#include "engine/renderer.h"

using namespace eng;

namespace {

// Due frames in these tests are the duration times 60: 1.5 s falls on frame 90, 0.1 s on frame 6.
// Changing the step means recalculating the frame numbers in the expectations.
constexpr float kDt = 1.0f / 60;

// The director is a singleton, so it is reset both before and after a test; scenes, timers, queued
// input or a frame count left by one test would otherwise shift the next one's numbers.
struct Frames : ::testing::Test {
    Director& d = Director::instance();
    void SetUp() override {
        d.reset();
        // At 768 by 1024 a view pixel is one design unit, so a test that does not change this size
        // sees only the y axis flip between view and design space.
        d.setFrameSize(768, 1024);
    }
    void TearDown() override { d.reset(); }
    void frames(int n) {
        for (int i = 0; i < n; ++i) d.step(kDt);
    }
    // The scene comes back as a plain pointer with no reference held here, so hand it to the
    // director before the next frame drains the pool.
    Scene* sceneWith(Layer* l) {
        Scene* s = Scene::create();
        s->addChild(l);
        return s;
    }
};

// A layer that records what reaches it.
class Probe : public Layer {
public:
    // Several probes can write to one log, which is how a test sees the order of calls across
    // layers. The vector is not owned and must outlive the handler calls.
    static Probe* create(std::vector<std::string>* log, std::string name) {
        auto* p = eng::create<Probe>();
        p->log_ = log;
        p->name_ = std::move(name);
        return p;
    }
    // Runs inside the delivery of a began event, after the log entry and `last` are set, so a test
    // can change the scene's state in the middle of a dispatch.
    std::function<void()> onBegan;
    void onTouchesBegan(const std::vector<Touch>& t) override {
        log_->push_back(name_ + ":began");
        // at() throws on an empty list, so an event delivered without a touch fails the test
        // instead of reading past the end.
        last = t.at(0);
        if (onBegan) onBegan();
    }
    void onTouchesMoved(const std::vector<Touch>& t) override { log_->push_back(name_ + ":moved"); last = t.at(0); }
    void onTouchesEnded(const std::vector<Touch>& t) override { log_->push_back(name_ + ":ended"); last = t.at(0); }
    void onTouchesCancelled(const std::vector<Touch>& t) override {
        log_->push_back(name_ + ":cancelled");
        last = t.at(0);
    }
    void onKeyBack() override { log_->push_back(name_ + ":back"); }
    Touch last;

protected:
    ENG_CREATE_FRIEND;
    Probe() = default;

private:
    std::vector<std::string>* log_ = nullptr;
    std::string name_;
};

}  // namespace

// Both timers are set before the scene runs, and their time counts from its first frame. The
// interval must land on exact multiples of 120 frames; an error carried from one firing to the
// next would show at 240 or 360.
TEST_F(Frames, OnceTimerFiresOnItsFrameAndIntervalsKeepCadence) {
    Layer* l = Layer::create();
    int onceFrame = 0;
    std::vector<uint64_t> ticks;
    l->scheduleOnce("once", 1.5f, [&] { onceFrame = static_cast<int>(d.frameCount()); });
    l->schedule("tick", 2.0f, [&] { ticks.push_back(d.frameCount()); });
    d.runWithScene(sceneWith(l));
    frames(370);
    EXPECT_EQ(onceFrame, 90);
    EXPECT_EQ(ticks, (std::vector<uint64_t>{120, 240, 360}));
    EXPECT_FALSE(l->isScheduled("once"));
}

TEST_F(Frames, ReschedulingAPendingCallbackKeepsOneWithItsDueTime) {
    Layer* l = Layer::create();
    int fired = 0;
    d.runWithScene(sceneWith(l));
    frames(1);
    l->scheduleOnce("setTouch", 1.0f, [&] { ++fired; });
    frames(30);
    // 30 frames of the second have passed here. Keeping the due time fires it within the next 30;
    // restarting it would leave `fired` at 0 there, and adding a second timer would make it 2
    // after the 60 frames that follow.
    l->scheduleOnce("setTouch", 1.0f, [&] { ++fired; });  // pending: stays single, due at 1 s
    frames(30);
    EXPECT_EQ(fired, 1);
    frames(60);
    EXPECT_EQ(fired, 1);
}

// The interval is about a seventeenth of a frame. Firing for each elapsed interval would give some
// 166 calls in 10 frames; the rule is one call a frame, with no catching up.
TEST_F(Frames, TimerDueDuringAFrameFiresOnceInThatFrame) {
    Layer* l = Layer::create();
    int fired = 0;
    l->schedule("fast", 0.001f, [&] { ++fired; });
    d.runWithScene(sceneWith(l));
    frames(10);
    EXPECT_EQ(fired, 10);
}

TEST_F(Frames, TimersWaitForTheSceneAndStopWithCleanup) {
    Layer* l = Layer::create();
    int fired = 0;
    l->scheduleOnce("t", 0.1f, [&] { ++fired; });
    // No parent holds the layer while the next 20 frames run, and the pool drains each frame, so
    // the test needs its own reference. The same reference keeps it alive after removeFromParent,
    // until the release at the end.
    l->retain();
    frames(20);  // not in a running scene yet: time does not pass for it
    EXPECT_EQ(fired, 0);
    d.runWithScene(sceneWith(l));
    frames(6);
    EXPECT_EQ(fired, 1);
    // Due after 6 frames, this would fire three times in the 20 frames below if the removal with
    // cleanup left it scheduled.
    l->schedule("again", 0.1f, [&] { ++fired; });
    l->removeFromParent(true);
    frames(20);
    EXPECT_EQ(fired, 1);
    l->release();
}

TEST_F(Frames, UnschedulingItselfAndRemovingItsNodeInsideACallbackIsSafe) {
    Layer* l = Layer::create();
    Node* victim = Node::create();
    l->addChild(victim);
    int fired = 0;
    // The callback's own storage may go with the node, so nothing captured is touched after
    // removeFromParent. The timer loop has to survive both the unscheduling and the loss of the
    // node while it is still in the call.
    victim->schedule("kill", 0.1f, [&] {
        ++fired;
        victim->unschedule("kill");
        victim->removeFromParent(true);  // destroys the node that owns this callback
    });
    d.runWithScene(sceneWith(l));
    frames(30);
    EXPECT_EQ(fired, 1);
    EXPECT_EQ(l->childCount(), 0u);
}

TEST_F(Frames, ReplaceSceneTakesEffectNextFrame) {
    RefPtr<Scene> a = Scene::create();  // held here: the director drops it once replaced
    d.runWithScene(a.get());
    frames(1);
    Scene* b = Scene::create();  // made and handed over in the same frame, as screens do
    d.replaceScene(b);
    // replaceScene only records the request, so code later in the same frame still finds the
    // outgoing scene running.
    EXPECT_EQ(d.runningScene(), a.get());
    frames(1);
    EXPECT_EQ(d.runningScene(), b);
    EXPECT_FALSE(a->isRunning());
    EXPECT_EQ(a->refCount(), 1u);  // the outgoing scene is gone but for this reference
}

// A 1.5 s fade lasts 90 frames with its midpoint at 45. The steps add up as 1 + 43 = 44 (old scene
// still running), 45 (swapped), 89 (still fading) and 90 (finished).
TEST_F(Frames, RoundFadeSwapsAtItsMidpointAndBlocksInput) {
    std::vector<std::string> log;
    Probe* oldLayer = Probe::create(&log, "old");
    oldLayer->setTouchEnabled(true);
    d.runWithScene(sceneWith(oldLayer));
    frames(1);

    Probe* newLayer = Probe::create(&log, "new");
    newLayer->setTouchEnabled(true);
    int newTimer = 0;
    newLayer->scheduleOnce("t", 0.5f, [&] { newTimer = static_cast<int>(d.frameCount()); });
    // Holds the outgoing scene so that isRunning() can still be asked after the swap, when the
    // director has let go of it.
    RefPtr<Scene> oldScene = d.runningScene();
    const uint64_t start = d.frameCount();
    d.replaceScene(TransitionFade::create(1.5f, sceneWith(newLayer)));
    frames(1);  // the transition starts: the new scene has entered
    EXPECT_TRUE(d.inTransition());
    EXPECT_TRUE(newLayer->isRunning());
    // Queued once the fade is under way, so these two events are dropped; the empty log at the end
    // also shows they were not saved up and delivered later.
    d.queueInput(eng::InputEvent::touch(eng::InputEvent::Kind::TouchBegan, 1, {100, 100}));
    d.queueInput(eng::InputEvent::touch(eng::InputEvent::Kind::TouchEnded, 1, {100, 100}));
    frames(43);
    EXPECT_TRUE(oldScene->isRunning());  // still shown until the midpoint
    frames(1);
    EXPECT_FALSE(oldScene->isRunning());
    frames(44);
    EXPECT_TRUE(d.inTransition());
    frames(1);
    EXPECT_FALSE(d.inTransition());
    // What runs afterwards is the incoming scene itself, not the transition that wrapped it.
    EXPECT_EQ(d.runningScene(), newLayer->parent());
    EXPECT_EQ(newTimer, static_cast<int>(start + 30));  // timers ran from the transition's start
    EXPECT_TRUE(log.empty());  // no input reached anyone during the fade
    d.queueInput(eng::InputEvent::touch(eng::InputEvent::Kind::TouchBegan, 1, {100, 100}));
    frames(1);
    EXPECT_EQ(log, (std::vector<std::string>{"new:began"}));
}

// Layer `a` joins the scene first but `b` enables touch first, so the expected order tells the two
// rules apart. The point is a quarter in from the left and the top: x is 768 / 4 = 192, and y,
// measured from the bottom, is 1024 - 256 = 768.
TEST_F(Frames, TouchesReachLayersInEnableOrderInDesignSpace) {
    d.setFrameSize(375, 500);
    std::vector<std::string> log;
    Scene* s = Scene::create();
    Probe* a = Probe::create(&log, "a");
    Probe* b = Probe::create(&log, "b");
    s->addChild(a);
    s->addChild(b);
    d.runWithScene(s);
    frames(1);
    b->setTouchEnabled(true);
    a->setTouchEnabled(true);
    d.queueInput(eng::InputEvent::touch(eng::InputEvent::Kind::TouchBegan, 7, {375.0f / 4, 500.0f / 4}));  // view pixels, top-left origin
    frames(1);
    EXPECT_EQ(log, (std::vector<std::string>{"b:began", "a:began"}));
    EXPECT_NEAR(a->last.location.x, 192, 1e-3);
    EXPECT_NEAR(a->last.location.y, 768, 1e-3);
}

TEST_F(Frames, TurningTouchOffInsideAHandlerTakesEffectAfterTheEvent) {
    std::vector<std::string> log;
    Scene* s = Scene::create();
    Probe* a = Probe::create(&log, "a");
    Probe* b = Probe::create(&log, "b");
    s->addChild(a);
    s->addChild(b);
    a->setTouchEnabled(true);
    b->setTouchEnabled(true);
    // `b` still gets the began event being delivered but not the ended event queued for the same
    // frame: the change applies between events, not between frames.
    a->onBegan = [&] { b->setTouchEnabled(false); };
    d.runWithScene(s);
    frames(1);
    d.queueInput(eng::InputEvent::touch(eng::InputEvent::Kind::TouchBegan, 1, {10, 10}));
    d.queueInput(eng::InputEvent::touch(eng::InputEvent::Kind::TouchEnded, 1, {10, 10}));
    frames(1);
    EXPECT_EQ(log, (std::vector<std::string>{"a:began", "b:began", "a:ended"}));
}

TEST_F(Frames, MenusClaimTouchesFirstAndFireWhenTheTouchEndsOverTheButton) {
    std::vector<std::string> log;
    Scene* s = Scene::create();
    Probe* layer = Probe::create(&log, "layer");
    layer->setTouchEnabled(true);
    s->addChild(layer);
    int pressed = 0;
    ImageButton* button = ImageButton::create("none.png", "", [&](ImageButton*) { ++pressed; });
    button->setContentSize({100, 100});  // no picture in this test: give it a size
    button->setPosition(200, 200);
    Menu* menu = Menu::create({button});
    s->addChild(menu, 5);
    d.runWithScene(s);
    frames(1);

    // Takes design coordinates and converts them to the view pixels that input events carry. Each
    // phase gets its own frame, so a press, move and release are handled as separate steps.
    auto tap = [&](Vec2 down, Vec2 up) {
        const Vec2 pd = d.designToView(down), pu = d.designToView(up);
        d.queueInput(eng::InputEvent::touch(eng::InputEvent::Kind::TouchBegan, 1, {pd.x, pd.y}));
        frames(1);
        d.queueInput(eng::InputEvent::touch(eng::InputEvent::Kind::TouchMoved, 1, {pu.x, pu.y}));
        frames(1);
        d.queueInput(eng::InputEvent::touch(eng::InputEvent::Kind::TouchEnded, 1, {pu.x, pu.y}));
        frames(1);
    };
    tap({200, 200}, {210, 190});
    EXPECT_EQ(pressed, 1);
    EXPECT_TRUE(log.empty());  // the claimed touch went to no layer
    tap({200, 200}, {400, 400});  // released away from the button
    EXPECT_EQ(pressed, 1);
    // A hidden menu claims nothing, so the whole tap falls through to the layer. The log then
    // holds just these three events, which also proves that the earlier tap released off the
    // button reached no layer.
    menu->setVisible(false);
    tap({200, 200}, {200, 200});
    EXPECT_EQ(pressed, 1);
    EXPECT_EQ(log, (std::vector<std::string>{"layer:began", "layer:moved", "layer:ended"}));
    menu->setVisible(true);
    // Scaled to zero the button covers no area, so a tap at its very centre must not press it.
    button->setScale(0);
    tap({200, 200}, {200, 200});
    EXPECT_EQ(pressed, 1);
}

TEST_F(Frames, BackKeyGoesToEveryLayerWithKeyInputOn) {
    std::vector<std::string> log;
    Scene* s = Scene::create();
    Probe* a = Probe::create(&log, "a");
    Probe* b = Probe::create(&log, "b");
    s->addChild(a);
    s->addChild(b);
    a->setKeypadEnabled(true);
    d.runWithScene(s);
    frames(1);
    d.queueInput(eng::InputEvent::back());
    frames(1);
    b->setKeypadEnabled(true);
    a->setKeypadEnabled(false);
    d.queueInput(eng::InputEvent::back());
    frames(1);
    EXPECT_EQ(log, (std::vector<std::string>{"a:back", "b:back"}));
}

// The stale touch is closed with a cancel before the new one begins, so a layer sees no two begins
// in a row for one id. `last` ends at the second touch's position, in design space.
TEST_F(Frames, ATouchBeginningWithAnIdStillDownCancelsTheStaleOneFirst) {
    std::vector<std::string> log;
    Probe* p = Probe::create(&log, "p");
    d.runWithScene(sceneWith(p));
    frames(1);
    p->setTouchEnabled(true);
    d.queueInput(eng::InputEvent::touch(eng::InputEvent::Kind::TouchBegan, 3, {100, 100}));
    frames(1);
    d.queueInput(eng::InputEvent::touch(eng::InputEvent::Kind::TouchBegan, 3, {200, 300}));  // the first touch's end never came
    frames(1);
    d.queueInput(eng::InputEvent::touch(eng::InputEvent::Kind::TouchEnded, 3, {200, 300}));
    frames(1);
    EXPECT_EQ(log, (std::vector<std::string>{"p:began", "p:cancelled", "p:began", "p:ended"}));
    EXPECT_EQ(p->last.location, d.viewToDesign({200, 300}));
}

TEST_F(Frames, AStaleTouchOnAMenuButtonIsReleasedWithoutFiring) {
    int fired = 0;
    Scene* s = Scene::create();
    ImageButton* button = ImageButton::create("none.png", "", [&](ImageButton*) { ++fired; });
    button->setContentSize({100, 100});
    button->setPosition(384, 512);
    Menu* m = Menu::create({button});
    s->addChild(m);
    d.runWithScene(s);
    frames(1);
    const Vec2 v = d.designToView({384, 512});
    d.queueInput(eng::InputEvent::touch(eng::InputEvent::Kind::TouchBegan, 1, {v.x, v.y}));
    frames(1);
    EXPECT_TRUE(button->isSelected());
    // Closing the stale touch must deselect the button but not count as a release over it, which
    // would fire it. The new touch starts in the corner, so it cannot select the button again.
    d.queueInput(eng::InputEvent::touch(eng::InputEvent::Kind::TouchBegan, 1, {0, 0}));  // the same id again, far from the button
    frames(1);
    EXPECT_FALSE(button->isSelected());
    d.queueInput(eng::InputEvent::touch(eng::InputEvent::Kind::TouchEnded, 1, {0, 0}));
    frames(1);
    EXPECT_EQ(fired, 0);
}

// A step above the bound is cut to kMaxStepSeconds; a negative, infinite or NaN step advances time
// by nothing, since one NaN added to the clock would stay there for good.
TEST_F(Frames, AHugeOrBrokenStepAdvancesByTheBoundAtMost) {
    Layer* l = Layer::create();
    d.runWithScene(sceneWith(l));
    frames(1);
    int fired = 0;
    l->scheduleOnce("t", 1.0f, [&] { ++fired; });
    const double before = d.time();
    struct Case {
        float dt;
        double advance;
    } cases[] = {{600.0f, Director::kMaxStepSeconds}, {-5.0f, 0.0},
                 {std::numeric_limits<float>::infinity(), 0.0}, {std::numeric_limits<float>::quiet_NaN(), 0.0}};
    double expected = before;
    for (const Case& c : cases) {
        d.step(c.dt);
        expected += c.advance;
        EXPECT_DOUBLE_EQ(d.time(), expected) << "dt " << c.dt;
    }
    EXPECT_EQ(fired, 0);  // a one-second timer is not reached by a woken host's first frame
    // With the first capped step this makes four, enough to pass one second. The test thus relies
    // on the bound being under 1 s but at least about a quarter of a second.
    for (int i = 0; i < 3; ++i) d.step(600.0f);
    EXPECT_EQ(fired, 1);
}

// A node that, in the incoming scene's first frames, makes an autoreleased object in its
// update and checks at draw time of the same frame that it still lives.
class PoolProbe : public Ref {
public:
    // Counts living objects, so a test can learn that one was destroyed without touching its
    // memory.
    static int live;
    PoolProbe() { ++live; }
    ~PoolProbe() override { --live; }
    bool init() { return true; }
};
int PoolProbe::live = 0;

class MakesInUpdate : public Node {
public:
    int drawnAlive = 0, drawnDead = 0;
    // No reference is taken: the object is held by the pool alone, and lives exactly as long as
    // the frame's pool does.
    void update(float) override { made_ = eng::create<PoolProbe>(); }
    void visit(RenderContext& ctx, const Affine& t, uint8_t o, Color3B c) override {
        // The pointer is tested but never followed, as it may already dangle; the live count
        // decides which tally goes up.
        if (made_) (PoolProbe::live > 0 ? drawnAlive : drawnDead)++;
        // Cleared after each draw so that a frame drawn without an update before it is not counted
        // on an old pointer.
        made_ = nullptr;
        Node::visit(ctx, t, o, c);
    }

protected:
    ENG_CREATE_FRIEND;
    MakesInUpdate() = default;

private:
    PoolProbe* made_ = nullptr;
};

TEST_F(Frames, AnObjectMadeDuringTheFadesMidpointFrameLivesUntilThatFrameIsDrawn) {
    const std::unique_ptr<Renderer> renderer = createNullRenderer();
    eng::TextureCache::instance().setRenderer(renderer.get());  // textures are made on it
    d.setRenderer(renderer.get());  // the frame is drawn only with a renderer
    d.runWithScene(Scene::create());
    frames(1);
    Scene* next = Scene::create();
    auto* maker = eng::create<MakesInUpdate>();
    maker->scheduleUpdate();
    next->addChild(maker);
    d.replaceScene(TransitionFade::create(1.0f, next));
    // The incoming scene is on show for about the last 30 of these 60 frames, hence the looser
    // bound of more than 25 draws below.
    frames(60);  // through the midpoint (frame 30) and the end
    EXPECT_EQ(maker->drawnDead, 0);
    EXPECT_GT(maker->drawnAlive, 25);
    frames(1);
    EXPECT_EQ(PoolProbe::live, 0);  // and the pool still drains every frame
    // The renderer is local to this test and is destroyed before TearDown runs, so the scenes are
    // dropped and both singletons forget it while it still exists.
    d.reset();
    eng::TextureCache::instance().setRenderer(nullptr);  // textures are made on it
    d.setRenderer(nullptr);
}
