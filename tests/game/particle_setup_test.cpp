// The reward-burst helper on the null renderer: a request shows its burst on the next
// frame, requests of one frame coalesce into the last one, the phase-complete burst
// always sits at (512, 384), every burst stays in the layer, and a missing particle
// definition still plays the sound. The two definitions are small fixtures written into
// a temporary asset root.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "GameGlobals.h"
#include "ParticleSetup.h"
#include "engine/assets.h"
#include "engine/particles.h"
#include "harness.h"

using salon::testing::Harness;
using salon::testing::HarnessOptions;

namespace {

namespace fs = std::filesystem;

// A short emitter: 20 particles over 0.2 s, each living 0.5 s.
const char* const kEmitter = R"(<?xml version="1.0" encoding="UTF-8"?>
<plist version="1.0"><dict>
<key>maxParticles</key><integer>20</integer>
<key>duration</key><real>0.2</real>
<key>particleLifespan</key><real>0.5</real>
<key>startParticleSize</key><real>8</real>
<key>speed</key><real>50</real>
<key>angleVariance</key><real>360</real>
</dict></plist>
)";

class Bursts : public ::testing::Test {
protected:
    void SetUp() override {
        resetGameGlobals();
        My_ScreenSize = {768, 1024};
        harness.reset();  // one engine at a time
        harness = std::make_unique<Harness>(HarnessOptions{768, 1024, 1, false, false});
        fixtures = harness->dataDir() + "/particles";
        fs::create_directories(fixtures);
        for (const char* name : {"eventPartical1.plist", "PhaseCompleteParticle.plist"})
            std::ofstream(fixtures + "/" + name) << kEmitter;
        eng::assets::setRoots({fixtures});
        eng::ParticleSystem::clearCache();
    }
    void TearDown() override {
        harness.reset();
        eng::ParticleSystem::clearCache();
        resetGameGlobals();
    }

    // The spa's arrangement: the helper at the layer's origin, z-order 500.
    void build() {
        eng::Scene* scene = eng::Scene::create();
        eng::Layer* spa = eng::Layer::create();
        spa->setTag(50002);
        scene->addChild(spa);
        helper = ParticleSetup::create();
        ASSERT_TRUE(helper);
        spa->addChild(helper, 500);
        harness->run(scene);
        harness->frames(1);
    }

    std::vector<eng::ParticleSystem*> bursts() const {
        std::vector<eng::ParticleSystem*> out;
        for (eng::Node* n : helper->children())
            if (auto* p = dynamic_cast<eng::ParticleSystem*>(n)) out.push_back(p);
        return out;
    }
    size_t sounds(const char* file) { return harness->audio().effectCount(file); }

    std::unique_ptr<Harness> harness;
    std::string fixtures;
    ParticleSetup* helper = nullptr;
};

TEST_F(Bursts, StepBurstShowsOnTheNextFrameAtThePositionWithItsSound) {
    build();
    helper->ResetParticle(false, {379, 581}, 0);
    EXPECT_TRUE(helper->isBurstPending());
    EXPECT_TRUE(bursts().empty());
    EXPECT_EQ(sounds("particle 1.mp3"), 0u);
    harness->frames(1);
    ASSERT_EQ(bursts().size(), 1u);
    eng::ParticleSystem* b = bursts()[0];
    EXPECT_EQ(b->position(), (eng::Vec2{379, 581}));
    EXPECT_EQ(b->localZOrder(), ParticleSetup::kStepZ);
    EXPECT_TRUE(b->isActive());
    EXPECT_EQ(sounds("particle 1.mp3"), 1u);
    EXPECT_EQ(sounds("particle 2.mp3"), 0u);
    EXPECT_FALSE(helper->isBurstPending());
    harness->frames(3);
    EXPECT_GT(b->particleCount(), 0u);
}

TEST_F(Bursts, RequestsOfOneFrameCoalesceIntoTheLastOne) {
    struct Case {
        const char* what;
        bool firstPhase, secondPhase;
        eng::Vec2 second;
        eng::Vec2 at;  // where the one burst shows
        int z;
        const char* sound;
    };
    const Case cases[] = {
        // Cucumber 1 washed off, then both cucumbers in the same frame.
        {"step then step", false, false, {379, 579}, {379, 579}, ParticleSetup::kStepZ, "particle 1.mp3"},
        {"step then phase complete", false, true, {1, 1}, {512, 384}, ParticleSetup::kPhaseCompleteZ, "particle 2.mp3"},
        {"phase complete then step", true, false, {373, 594}, {373, 594}, ParticleSetup::kStepZ, "particle 1.mp3"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SetUp();
        build();
        helper->ResetParticle(c.firstPhase, {390, 684}, 0);
        helper->ResetParticle(c.secondPhase, c.second, 0);
        harness->frames(2);
        ASSERT_EQ(bursts().size(), 1u);
        EXPECT_EQ(bursts()[0]->position(), c.at);
        EXPECT_EQ(bursts()[0]->localZOrder(), c.z);
        EXPECT_EQ(harness->audio().effectsPlayed(), (std::vector<std::string>{c.sound}));
        TearDown();
    }
}

TEST_F(Bursts, PhaseCompleteBurstsAtItsFixedPointAtTheDesignScale) {
    // The design factors apply to the fixed point and to both kinds' scale, not to the
    // step burst's position, which the caller gives in the layer's coordinates.
    struct Case {
        eng::Size design;
        bool phase;
        eng::Vec2 at;
        float sx, sy;
    };
    const Case cases[] = {
        {{768, 1024}, true, {512, 384}, 1, 1},
        {{1536, 2048}, true, {1024, 768}, 2, 2},
        {{768, 2048}, true, {512, 768}, 1, 2},
        {{768, 2048}, false, {379, 581}, 1, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.design.width) + " x " + std::to_string(c.design.height) +
                     (c.phase ? " phase complete" : " step"));
        SetUp();
        build();
        My_ScreenSize = c.design;
        helper->ResetParticle(c.phase, c.phase ? eng::Vec2{1, 1} : eng::Vec2{379, 581}, 0);
        harness->frames(1);
        ASSERT_EQ(bursts().size(), 1u);
        EXPECT_EQ(bursts()[0]->position(), c.at);
        EXPECT_FLOAT_EQ(bursts()[0]->scaleX(), c.sx);
        EXPECT_FLOAT_EQ(bursts()[0]->scaleY(), c.sy);
        TearDown();
    }
}

TEST_F(Bursts, EveryBurstStaysInTheLayerAfterItFinishes) {
    build();
    helper->ResetParticle(false, {379, 581}, 0);
    harness->frames(1);
    helper->ResetParticle(false, {373, 594}, 0);
    harness->frames(1);
    helper->ResetParticle(true, {1, 1}, 0);
    harness->seconds(3);
    const auto all = bursts();
    ASSERT_EQ(all.size(), 3u);
    for (eng::ParticleSystem* b : all) {
        EXPECT_TRUE(b->isFinished());
        EXPECT_EQ(b->particleCount(), 0u);
    }
    EXPECT_EQ(sounds("particle 1.mp3"), 2u);
    EXPECT_EQ(sounds("particle 2.mp3"), 1u);
}

TEST_F(Bursts, ADelayedRequestWaitsAndALaterRequestKeepsItsDueTime) {
    build();
    helper->ResetParticle(false, {100, 100}, 0.5f);
    harness->seconds(0.25);
    helper->ResetParticle(false, {200, 200}, 0);  // replaces the kind and place, not the time
    harness->frames(1);
    EXPECT_TRUE(bursts().empty());
    harness->seconds(0.3);
    ASSERT_EQ(bursts().size(), 1u);
    EXPECT_EQ(bursts()[0]->position(), (eng::Vec2{200, 200}));
    // A negative delay counts as none.
    helper->ResetParticle(true, {1, 1}, -3);
    harness->frames(1);
    EXPECT_EQ(bursts().size(), 2u);
}

TEST_F(Bursts, MissingDefinitionStillPlaysTheSoundAndShowsNothing) {
    build();
    fs::remove(fixtures + "/eventPartical1.plist");
    eng::ParticleSystem::clearCache();
    helper->ResetParticle(false, {379, 581}, 0);
    harness->frames(1);
    EXPECT_TRUE(bursts().empty());
    EXPECT_EQ(sounds("particle 1.mp3"), 1u);
    EXPECT_TRUE(harness->log().contains("eventPartical1.plist"));
}

TEST_F(Bursts, HelperTakesTouchesAndLetsThemPass) {
    build();
    EXPECT_TRUE(helper->isTouchEnabled());
    harness->tap({379, 581});
    EXPECT_TRUE(bursts().empty());
    EXPECT_TRUE(harness->audio().calls().empty());
}

}  // namespace
