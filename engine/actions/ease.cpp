// Easings: the back curves (overshoot 1.70158) and the bounce-out curve. Each returns 0
// and 1 exactly at the ends, so an eased tween ends on its target value.
#include "engine/actions.h"
#include "engine/log.h"

namespace eng {

bool ActionEase::initEase(ActionInterval* inner) {
    if (!inner) {
        ENG_LOGE("action: easing of a null action");
        return false;
    }
    inner_ = inner;
    setSpan(inner->span());
    return true;
}

void ActionEase::startWithTarget(Node* target) {
    ActionInterval::startWithTarget(target);
    // The inner action is started for its start values only; its own advance() is not called, so
    // this action's clock is the one that counts.
    inner_->startWithTarget(target);
}

// The eased fraction may lie outside 0 to 1, so the inner update() must cope with extrapolation.
void ActionEase::update(float t) { inner_->update(ease(t)); }

void ActionEase::stop() {
    if (inner_->target()) inner_->stop();
    ActionInterval::stop();
}

float EaseBackIn::ease(float t) const {
    if (t <= 0) return 0;
    if (t >= 1) return 1;
    const float s = kBackOvershoot;
    // Dips below 0 first: t = 0.5 gives about -0.088.
    return t * t * ((s + 1) * t - s);
}

float EaseBackOut::ease(float t) const {
    if (t <= 0) return 0;
    if (t >= 1) return 1;
    const float s = kBackOvershoot;
    const float u = t - 1;
    return u * u * ((s + 1) * u + s) + 1;
}

float EaseBackInOut::ease(float t) const {
    if (t <= 0) return 0;
    if (t >= 1) return 1;
    // The larger overshoot applies to each half; the two halves meet at 0.5 when t = 0.5.
    const float s = kBackOvershoot * 1.525f;
    float u = t * 2;
    if (u < 1) return (u * u * ((s + 1) * u - s)) / 2;
    u -= 2;
    return (u * u * ((s + 1) * u + s)) / 2 + 1;
}

float EaseBounceOut::ease(float t) const {
    if (t <= 0) return 0;
    if (t >= 1) return 1;
    // Four arcs of one parabola, which touch 1 where they meet; the later ones dip to 0.75, 0.9375
    // and 0.984375.
    if (t < 1 / 2.75f) return 7.5625f * t * t;
    if (t < 2 / 2.75f) {
        t -= 1.5f / 2.75f;
        return 7.5625f * t * t + 0.75f;
    }
    if (t < 2.5f / 2.75f) {
        t -= 2.25f / 2.75f;
        return 7.5625f * t * t + 0.9375f;
    }
    t -= 2.625f / 2.75f;
    return 7.5625f * t * t + 0.984375f;
}

}  // namespace eng
