// The reward-burst helper.
#include "ParticleSetup.h"

#include <algorithm>

#include "GameGlobals.h"
#include "engine/audio.h"
#include "engine/director.h"
#include "engine/particles.h"

// Turns a request into one delayed burst: ResetParticle stores what to show, and ResetTimer plays
// the sound and adds the particle system.
ParticleSetup::~ParticleSetup() = default;

bool ParticleSetup::init() {
    if (!eng::Layer::init()) return false;
    setTouchEnabled(true);  // takes touches and lets them pass: nothing reacts
    return true;
}

void ParticleSetup::ResetParticle(bool phaseComplete, eng::Vec2 position, float delay) {
    phaseComplete_ = phaseComplete;
    burstPosition_ = position;
    // The callback captures no arguments and reads the stored fields when it fires, which lets a
    // later request replace a pending one. A delay of -2 is raised to 0.
    scheduleOnce("ResetTimer", std::max(delay, 0.0f), [this] { ResetTimer(); });
}

void ParticleSetup::ResetTimer() {
    eng::AudioEngine& audio = eng::Director::instance().audio();
    const float fx = designFactorX(), fy = designFactorY();
    if (!phaseComplete_) {
        // The sound comes before the particle system is created, so it does not depend on the
        // definition loading.
        audio.playEffect("particle 1.mp3");
        eng::ParticleSystem* burst = eng::ParticleSystem::create("eventPartical1.plist");
        if (!burst) return;  // logged
        burst->setScale(fx, fy);
        burst->setPosition(burstPosition_);
        addChild(burst, kStepZ);
        burst->reset();
    } else {
        audio.playEffect("particle 2.mp3");
        eng::ParticleSystem* burst = eng::ParticleSystem::create("PhaseCompleteParticle.plist");
        if (!burst) return;  // logged
        burst->setScale(fx, fy);
        burst->setPosition(512 * fx, 384 * fy);
        addChild(burst, kPhaseCompleteZ);
    }
}
