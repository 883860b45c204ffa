// The activity selection on a host whose files arrive over time: a tile whose activity's
// groups are late keeps the selection playing with sparkles on the tile until they come
// in, another tile goes first, a failing group keeps its tile waiting while the rest plays;
// with every group in, the tap leaves on the same frame as on a host with every file.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "DressupView.h"
#include "HairSpaView.h"
#include "Main_Screen.h"
#include "SceneRoutes.h"
#include "GameGlobals.h"
#include "Level_Screen.h"
#include "MakeUpView.h"
#include "Spaview.h"
#include "controlled_groups.h"
#include "engine/particles.h"
#include "harness.h"

namespace {

using salon::testing::ControlledGroups;
using salon::testing::Harness;
using salon::testing::HarnessOptions;

class Waiting : public ::testing::Test {
protected:
    void SetUp() override {
        resetGameGlobals();
        My_ScreenSize = eng::Size(768, 1024);
    }
    void TearDown() override {
        harness.reset();
        resetGameGlobals();
    }
    // A harness whose groups in `late` are missing until the test lets them in.
    void start(std::set<std::string> late) {
        harness = std::make_unique<Harness>(HarnessOptions{}, [this, late] {
            auto g = std::make_unique<ControlledGroups>(late);
            groups = g.get();
            return g;
        });
        My_ScreenSize = eng::Size(768, 1024);
        harness->run(Level_Screen::scene());
        selection = harness->find<Level_Screen>();
        ASSERT_NE(selection, nullptr);
        harness->seconds(2.1);  // touch is on from 2 s
    }
    // The tiles' layer sits at the origin: a tile's position is where a finger taps it.
    void tapTile(int n) { harness->tap(selection->tile(n)->position()); }
    bool onSelection() const { return harness->find<Level_Screen>() == selection; }
    // Live sparkles under the waiting cue.
    size_t sparkles() const {
        size_t n = 0;
        if (eng::Node* cue = selection->waitingCue())
            for (eng::Node* c : cue->children())
                if (auto* p = dynamic_cast<eng::ParticleSystem*>(c)) n += p->particleCount();
        return n;
    }

    std::unique_ptr<Harness> harness;
    ControlledGroups* groups = nullptr;
    Level_Screen* selection = nullptr;
};

TEST_F(Waiting, ALateTileSparklesWhileTheSelectionPlaysThenOpensWhenItsGroupIsIn) {
    start({"face-spa"});
    tapTile(2);
    EXPECT_EQ(groups->requests, std::vector<std::string>{"face-spa"}) << "asked for at the tap";
    harness->seconds(1.6);
    ASSERT_TRUE(onSelection());
    EXPECT_EQ(selection->waitingTile(), 2);
    ASSERT_NE(selection->waitingCue(), nullptr);
    EXPECT_EQ(selection->waitingCue()->position(), selection->tile(2)->position());
    const float treeBefore = selection->leftTree()->rotation();
    harness->seconds(4);
    EXPECT_TRUE(onSelection()) << "still waiting";
    EXPECT_GT(sparkles(), 0u) << "the sparkles go on";
    EXPECT_NE(selection->leftTree()->rotation(), treeBefore) << "the selection plays on";
    EXPECT_TRUE(selection->isTouchEnabled());

    groups->arrive("title-words");  // another group: nothing moves
    harness->frames(2);
    EXPECT_TRUE(onSelection());
    groups->arrive("face-spa");
    EXPECT_EQ(selection->waitingCue(), nullptr);
    EXPECT_TRUE(harness->until([&] { return harness->find<Spaview>() != nullptr; }, 3));
}

TEST_F(Waiting, AnotherTileTappedWhileWaitingGoesFirst) {
    start({"face-spa", "dress-up"});
    tapTile(2);
    harness->seconds(1.6);
    ASSERT_EQ(selection->waitingTile(), 2);
    tapTile(4);
    EXPECT_EQ(groups->requests.back(), "dress-up") << "the newest tap's group is asked for last: it goes first";
    EXPECT_EQ(selection->waitingCue(), nullptr) << "the first tile no longer waits";
    harness->seconds(1.6);
    EXPECT_EQ(selection->waitingTile(), 4);
    groups->arrive("face-spa");  // the first tile's group: no longer what the child wants
    harness->seconds(1);
    EXPECT_TRUE(onSelection());
    EXPECT_EQ(selection->waitingTile(), 4);
    groups->arrive("dress-up");
    EXPECT_TRUE(harness->until([&] { return harness->find<DressupView>() != nullptr; }, 3));
}

TEST_F(Waiting, AFailingGroupKeepsItsTileWaitingWhileAnotherTileOpens) {
    start({"face-spa"});
    tapTile(2);
    harness->seconds(1.6);
    for (int i = 0; i < 3; ++i) {
        groups->fail("face-spa");
        harness->seconds(1);
    }
    ASSERT_TRUE(onSelection());
    EXPECT_EQ(selection->waitingTile(), 2);
    EXPECT_GT(sparkles(), 0u);
    const auto asked = std::count(groups->requests.begin(), groups->requests.end(), "face-spa");
    tapTile(2);  // the waiting tile again: asked for first again, nothing else
    EXPECT_EQ(std::count(groups->requests.begin(), groups->requests.end(), "face-spa"), asked + 1);
    EXPECT_EQ(selection->waitingTile(), 2);
    tapTile(3);  // makeup is in: it opens as on any host
    EXPECT_TRUE(harness->until([&] { return harness->find<MakeUpView>() != nullptr; }, 3.1));
}

TEST_F(Waiting, ARoadToALateScreenKeepsTheAskingScreenPlayingThenFadesAsAsked) {
    start({"hair-styling"});
    eng::Director& d = harness->director();
    d.replaceScene(routes::fade(1.0f, routes::hairStyling()));  // as a screen asks
    EXPECT_TRUE(routes::waitingForFiles());
    harness->seconds(2);
    EXPECT_TRUE(onSelection()) << "the asking screen plays on";
    EXPECT_EQ(groups->requests, std::vector<std::string>{"hair-styling"});
    groups->arrive("hair-styling");
    EXPECT_FALSE(routes::waitingForFiles());
    harness->frames(1);
    auto* fade = dynamic_cast<eng::TransitionFade*>(d.runningScene());
    ASSERT_NE(fade, nullptr) << "the fade asked with the road";
    EXPECT_FLOAT_EQ(fade->duration(), 1.0f);
    EXPECT_TRUE(harness->until([&] { return harness->find<HairSpaView>() != nullptr; }, 2));
}

TEST_F(Waiting, AWaitingRoadIsDroppedWhenTheGameHasMovedOn) {
    start({"hair-styling"});
    eng::Director& d = harness->director();
    d.replaceScene(routes::fade(1.0f, routes::hairStyling()));
    d.replaceScene(routes::titleScreen());  // another change meanwhile
    harness->frames(2);
    ASSERT_NE(harness->find<Main_Screen>(), nullptr);
    groups->arrive("hair-styling");
    harness->seconds(1.5);
    EXPECT_NE(harness->find<Main_Screen>(), nullptr);
    EXPECT_EQ(harness->find<HairSpaView>(), nullptr);
}

TEST_F(Waiting, WithEveryGroupInTheTapLeavesOnTheSameFrameAsWithTheDefault) {
    // Frames from the tap to the activity's first frame, with a service that reads the
    // manifest and finds nothing late, and with the engine's default.
    auto framesToLeave = [this](bool controlled) {
        if (controlled) {
            start({});
        } else {
            harness = std::make_unique<Harness>();
            My_ScreenSize = eng::Size(768, 1024);
            harness->run(Level_Screen::scene());
            selection = harness->find<Level_Screen>();
            harness->seconds(2.1);
        }
        tapTile(3);
        int n = 0;
        while (harness->find<MakeUpView>() == nullptr && n < 600) {
            harness->frames(1);
            ++n;
        }
        harness.reset();
        return n;
    };
    const int withDefault = framesToLeave(false);
    const int withService = framesToLeave(true);
    EXPECT_LT(withDefault, 600);
    EXPECT_EQ(withService, withDefault);
}

}  // namespace
