// The layer of a screen whose character's eyeballs follow touches (the dress-up and the
// makeup screens): they look towards a touch, go home when it ends, and glance aside now
// and then (every 12 s after a touch ends, under the callback "random_EyeAction"). The
// screens differ only in their Gaze.
#pragma once

#include <vector>

#include "engine/geometry.h"
#include "engine/layer.h"
#include "engine/sprite.h"
#include "engine/touch.h"

class EyeFollowLayer : public eng::Layer {
public:
    // How the eyes move: each eyeball goes to its home + (p - centre) x gain for a touch
    // at p; a glance moves both `glance` to the right or the left and back.
    struct Gaze {
        eng::Vec2 centre;
        float gain;
        float glance;
    };
    static constexpr const char* kGlanceKey = "random_EyeAction";
    static constexpr float kGlanceEvery = 12.0f;

    // Each eyeball to its home + (p - centre) x gain; cancels the random glances.
    void Eye_Rotate(eng::Vec2 p);
    // Both eyeballs glance right (odd 32-bit draw) or left by the gaze's glance for 3 s,
    // 0.5 s each way.
    void random_EyeAction();

    // A touch began or moved: the eyes look at the first touch (in this layer's space).
    void onTouchesBegan(const std::vector<eng::Touch>& touches) override;
    void onTouchesMoved(const std::vector<eng::Touch>& touches) override;
    // The touches ended: the glances start again every 12 s and each eyeball goes home
    // in 0.5 s.
    void onTouchesEnded(const std::vector<eng::Touch>& touches) override;

    eng::Sprite* leftEyeBall() const { return leftEye_; }
    eng::Sprite* rightEyeBall() const { return rightEye_; }
    eng::Vec2 leftHome() const { return leftHome_; }
    eng::Vec2 rightHome() const { return rightHome_; }

protected:
    explicit EyeFollowLayer(const Gaze& gaze) : gaze_(gaze) {}

    // The eyeballs, placed: their positions now are their homes.
    void setEyes(eng::Sprite* left, eng::Sprite* right);

    eng::Sprite* leftEye_ = nullptr;  // owned by the child lists
    eng::Sprite* rightEye_ = nullptr;

private:
    void follow(const std::vector<eng::Touch>& touches);

    Gaze gaze_;
    eng::Vec2 leftHome_, rightHome_;
    eng::Vec2 touchPoint_;
};
