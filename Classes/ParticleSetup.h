// The reward-burst helper of the face spa: a layer that shows a particle burst with its
// own sound on the frame after a request. Requests coalesce: one made while another is
// pending replaces its kind and position, so one burst shows, the last one asked for.
//
//     step burst:            "particle 1.mp3", "eventPartical1.plist" at the position asked
//                            for (layer coordinates), z-order 10000, restarted from its start
//     phase-complete burst:  "particle 2.mp3", "PhaseCompleteParticle.plist" at (512, 384)
//                            in design units whatever position is passed, z-order 100000
//
// Each system is design-scaled. Finished systems stay in the layer until the scene goes;
// a missing particle definition logs and shows nothing (the sound still plays).
#pragma once

#include "engine/geometry.h"
#include "engine/layer.h"

class ParticleSetup final : public eng::Layer {
public:
    static constexpr int kStepZ = 10000;
    static constexpr int kPhaseCompleteZ = 100000;

    static ParticleSetup* create() { return eng::create<ParticleSetup>(); }
    bool init() override;

    // Stores the kind and the position and schedules ResetTimer once after `delay`
    // seconds (negative counts as 0). While a request is pending, a new one only replaces
    // the kind and the position; the pending callback keeps its due time.
    void ResetParticle(bool phaseComplete, eng::Vec2 position, float delay);
    // The scheduled callback: shows the burst of the stored kind.
    void ResetTimer();

    bool isBurstPending() const { return isScheduled("ResetTimer"); }

protected:
    ParticleSetup() = default;
    ~ParticleSetup() override;
    ENG_CREATE_FRIEND;

private:
    bool phaseComplete_ = false;
    eng::Vec2 burstPosition_;
};
