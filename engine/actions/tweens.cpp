// Tweens: move, jump, scale, rotate, fade. Each sets its end value exactly when its time
// fraction is exactly 1, and interpolates (or extrapolates, under an easing) otherwise.
#include <algorithm>
#include <cmath>

#include "engine/actions.h"
#include "engine/nine_slice.h"
#include "engine/node.h"

namespace eng {
namespace {

// At t = 1 it returns b itself, as a + (b - a) can miss b by a rounding error.
float lerp(float a, float b, float t) { return t == 1.0f ? b : a + (b - a) * t; }
Vec2 lerp(Vec2 a, Vec2 b, float t) { return t == 1.0f ? b : Vec2(a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t); }

// Height above the straight path of `jumps` equal parabolic hops of `height`, at t.
float hop(float t, int jumps, float height) {
    // The parabola 4f(1 - f) is 0 at both ends of a hop and 1 in its middle. With 2 jumps of
    // height 100, t = 0.125 gives f = 0.25 and a height of 75, and t = 0.25 gives the full 100.
    if (t == 1.0f) return 0;
    float f = std::fmod(t * static_cast<float>(jumps), 1.0f);
    // fmod keeps the sign of its first argument, so a negative t from a back easing would give a
    // negative f and a hop below the path.
    if (f < 0) f += 1.0f;
    return height * 4.0f * f * (1.0f - f);
}

}  // namespace

// ---- moves --------------------------------------------------------------------------------

bool MoveTo::init(float duration, Vec2 position) {
    setSpan(duration);
    end_ = position;
    return true;
}

void MoveTo::startWithTarget(Node* target) {
    ActionInterval::startWithTarget(target);
    // The start is read when the action starts, not in init(), so the path begins wherever the
    // node is by then.
    start_ = target->position();
}

void MoveTo::update(float t) { target_->setPosition(lerp(start_, end_, t)); }

bool MoveBy::init(float duration, Vec2 delta) {
    setSpan(duration);
    delta_ = delta;
    return true;
}

void MoveBy::startWithTarget(Node* target) {
    ActionInterval::startWithTarget(target);
    start_ = last_ = target->position();
}

// For example, with start x 0 and delta 100, t = 0.5 puts the node at 50. If something else then
// moves it to 60, start_ becomes 10 and t = 0.6 gives 70.
void MoveBy::update(float t) {
    // Stacking: whatever moved the node since the last update moves the path along.
    start_ += target_->position() - last_;
    last_ = start_ + delta_ * t;
    target_->setPosition(last_);
}

bool JumpTo::init(float duration, Vec2 position, float height, int jumps) {
    setSpan(duration);
    end_ = position;
    height_ = height;
    // Zero or negative counts become one hop.
    jumps_ = std::max(1, jumps);
    return true;
}

void JumpTo::startWithTarget(Node* target) {
    ActionInterval::startWithTarget(target);
    start_ = target->position();
}

void JumpTo::update(float t) {
    Vec2 p = lerp(start_, end_, t);
    p.y += hop(t, jumps_, height_);
    target_->setPosition(p);
}

bool JumpBy::init(float duration, Vec2 delta, float height, int jumps) {
    setSpan(duration);
    delta_ = delta;
    height_ = height;
    jumps_ = std::max(1, jumps);
    return true;
}

void JumpBy::startWithTarget(Node* target) {
    ActionInterval::startWithTarget(target);
    start_ = last_ = target->position();
}

void JumpBy::update(float t) {
    start_ += target_->position() - last_;
    last_ = start_ + delta_ * t;
    // The hop height is part of last_, so the next update does not take it for a move made by
    // something else.
    last_.y += hop(t, jumps_, height_);
    target_->setPosition(last_);
}

// ---- scales -------------------------------------------------------------------------------

bool ScaleTo::init(float duration, float sx, float sy) {
    setSpan(duration);
    endX_ = sx;
    endY_ = sy;
    return true;
}

void ScaleTo::startWithTarget(Node* target) {
    ActionInterval::startWithTarget(target);
    startX_ = target->scaleX();
    startY_ = target->scaleY();
}

void ScaleTo::update(float t) { target_->setScale(lerp(startX_, endX_, t), lerp(startY_, endY_, t)); }

bool ScaleBy::init(float duration, float fx, float fy) {
    setSpan(duration);
    fx_ = fx;
    fy_ = fy;
    return true;
}

void ScaleBy::startWithTarget(Node* target) {
    ActionInterval::startWithTarget(target);
    startX_ = target->scaleX();
    startY_ = target->scaleY();
    // The factors apply to the scale found at the start: 0.5 with a factor of 2 ends at 1. The
    // values set are absolute, so unlike MoveBy, scale changes made meanwhile by others are
    // overwritten.
    endX_ = startX_ * fx_;
    endY_ = startY_ * fy_;
}

void ScaleBy::update(float t) { target_->setScale(lerp(startX_, endX_, t), lerp(startY_, endY_, t)); }

// ---- rotations ----------------------------------------------------------------------------

bool RotateTo::init(float duration, float degrees) {
    setSpan(duration);
    end_ = degrees;
    return true;
}

void RotateTo::startWithTarget(Node* target) {
    ActionInterval::startWithTarget(target);
    start_ = target->rotation();
    // The short way: the turn lies in (-180, 180].
    float d = std::fmod(end_ - start_, 360.0f);
    // From 0 to 270 the difference 270 becomes -90; from 350 to 10, -340 becomes 20. A half turn
    // either way comes out as +180.
    if (d > 180.0f) d -= 360.0f;
    if (d <= -180.0f) d += 360.0f;
    diff_ = d;
}

// The end sets end_ itself rather than the sum: from 350 to 10 the sum would leave the node at
// 370.
void RotateTo::update(float t) { target_->setRotation(t == 1.0f ? end_ : start_ + diff_ * t); }

bool RotateBy::init(float duration, float degrees) {
    setSpan(duration);
    delta_ = degrees;
    return true;
}

void RotateBy::startWithTarget(Node* target) {
    ActionInterval::startWithTarget(target);
    start_ = target->rotation();
}

// The delta is not shortened, so 720 degrees makes two full turns.
void RotateBy::update(float t) { target_->setRotation(start_ + delta_ * t); }

// ---- fades --------------------------------------------------------------------------------

bool FadeTo::init(float duration, int opacity) {
    setSpan(duration);
    end_ = std::clamp(opacity, 0, 255);
    return true;
}

void FadeTo::startWithTarget(Node* target) {
    ActionInterval::startWithTarget(target);
    start_ = target->opacity();
}

void FadeTo::update(float t) {
    const float v = lerp(static_cast<float>(start_), static_cast<float>(end_), t);
    // An overshooting easing can push the value past the range, and the clamp must come before the
    // cast: 280 would otherwise wrap to 24.
    target_->setOpacity(static_cast<uint8_t>(std::clamp(std::lround(v), 0L, 255L)));
}

bool ProgressFromTo::init(float duration, float from, float to) {
    setSpan(duration);
    from_ = from;
    to_ = to;
    return true;
}

// The range comes from init() alone, so the bar's percentage before the start plays no part. On a
// node that is not a ProgressBar the action only takes up time.
void ProgressFromTo::update(float t) {
    if (auto* bar = dynamic_cast<ProgressBar*>(target_)) bar->setPercentage(t >= 1 ? to_ : lerp(from_, to_, t));
}

}  // namespace eng
