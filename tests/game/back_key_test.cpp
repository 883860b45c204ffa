// The Back key of the play scenes that wait 1.5 s for it (hair styling, face spa), on
// the real asset pack: a press before then does nothing and the start phrase has not
// played; at 1.5 s the key is on and the phrase plays; a press switches touches off,
// stops the sounds once and fades in 1.0 s to the screen below; a second press while
// leaving does nothing.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <ostream>
#include <string>

#include "GameGlobals.h"
#include "HairLevelScreen.h"
#include "HairSpaView.h"
#include "HostBridge.h"
#include "Level_Screen.h"
#include "Spaview.h"
#include "engine/assets.h"
#include "engine/particles.h"
#include "fades.h"
#include "harness.h"

using salon::testing::Harness;
using salon::testing::HarnessOptions;

namespace {

struct BackCase {
    const char* name;
    eng::Scene* (*scene)();
    const char* startPhrase;  // the start phrase's file, or the start of its name
    ::testing::AssertionResult (*fadingBelow)(float seconds);
    const char* cancelledTimer;  // a timer of the scene that leaving cancels, or nullptr
};

void PrintTo(const BackCase& c, std::ostream* os) { *os << c.name; }

class BackKey : public ::testing::TestWithParam<BackCase> {
protected:
    void SetUp() override {
        resetGameGlobals();
        My_ScreenSize = eng::Size(768, 1024);
        h = std::make_unique<Harness>(HarnessOptions{});
        eng::ParticleSystem::clearCache();
        bridge = std::make_unique<ScopedHostBridge>(host);
        ASSERT_TRUE(eng::assets::exists("MV_Character.png"))
            << "the asset pack is not made (build/tools/assetgen/assetgen, see scripts/lib.sh)";
    }
    void TearDown() override {
        bridge.reset();
        h.reset();
        eng::ParticleSystem::clearCache();
        resetGameGlobals();
    }

    size_t heard(const std::string& prefix) const {
        const auto played = h->audio().effectsPlayed();
        return static_cast<size_t>(std::count_if(played.begin(), played.end(),
                                                  [&](const std::string& s) { return s.rfind(prefix, 0) == 0; }));
    }
    size_t stops() const {
        const auto& calls = h->audio().calls();
        return static_cast<size_t>(
            std::count_if(calls.begin(), calls.end(), [](const auto& c) { return c.op == "stopAllEffects"; }));
    }

    RecordingHostBridge host;
    std::unique_ptr<Harness> h;
    std::unique_ptr<ScopedHostBridge> bridge;
};

TEST_P(BackKey, WaitsOneAndAHalfSecondsThenFadesToTheScreenBelow) {
    const BackCase c = GetParam();
    h->run(c.scene());
    h->seconds(1.4);
    eng::Scene* scene = h->scene();
    ASSERT_NE(scene, nullptr);
    ASSERT_FALSE(scene->children().empty());
    eng::Layer* view = dynamic_cast<eng::Layer*>(scene->children().front());
    ASSERT_NE(view, nullptr);

    h->back();
    EXPECT_FALSE(isKeyBackAvailabel);
    EXPECT_EQ(h->scene(), scene) << "too early: the scene stays";
    EXPECT_EQ(h->director().runningScene(), scene);
    EXPECT_TRUE(view->isScheduled("startKeyBack"));
    EXPECT_EQ(heard(c.startPhrase), 0u);

    h->seconds(0.2);
    EXPECT_TRUE(isKeyBackAvailabel);
    EXPECT_EQ(heard(c.startPhrase), 1u);
    h->back();
    EXPECT_FALSE(isKeyBackAvailabel);
    EXPECT_FALSE(view->isTouchEnabled());
    EXPECT_EQ(stops(), 1u);
    if (c.cancelledTimer) {
        EXPECT_FALSE(view->isScheduled(c.cancelledTimer));
    }
    h->frames(1);  // the change starts on the next frame
    EXPECT_TRUE(c.fadingBelow(1.0f));
    h->back();  // leaving has begun: nothing more
    EXPECT_EQ(stops(), 1u);
}

INSTANTIATE_TEST_SUITE_P(
    Scenes, BackKey,
    ::testing::Values(BackCase{"HairStyling", &HairSpaView::scene, "HS_StartVocal",
                               &salon::testing::fadingInto<HairLevelScreen>, nullptr},
                      BackCase{"FaceSpa", &Spaview::scene, "I NEED SPA TREATMENT BEFORE THE PARTY.mp3",
                               &salon::testing::fadingInto<Level_Screen>, "eyeBlink"}),
    [](const auto& i) { return std::string(i.param.name); });

}  // namespace
