// The eyeballs of the dress-up and makeup screens (see EyeFollow.h).
#include "EyeFollow.h"

#include <utility>

#include "engine/actions.h"
#include "engine/random.h"

// Must run before any touch or glance, since the other methods use both eye pointers without a
// null check.
void EyeFollowLayer::setEyes(eng::Sprite* left, eng::Sprite* right) {
    leftEye_ = left;
    rightEye_ = right;
    leftHome_ = left->position();
    rightHome_ = right->position();
}

void EyeFollowLayer::Eye_Rotate(eng::Vec2 p) {
    unschedule(kGlanceKey);
    // Measured from the homes, so repeated moves don't add up. With centre (100, 100) and gain
    // 0.1, a touch at (150, 80) shifts both eyeballs by (5, -2); nothing here limits the shift.
    const eng::Vec2 offset = (p - gaze_.centre) * gaze_.gain;
    leftEye_->setPosition(leftHome_ + offset);
    rightEye_->setPosition(rightHome_ + offset);
}

void EyeFollowLayer::random_EyeAction() {
    // Drawn once, before the loop, so both eyeballs glance the same way.
    const float dx = eng::random::next32() % 2 ? gaze_.glance : -gaze_.glance;
    for (auto [eye, home] : {std::pair{leftEye_, leftHome_}, std::pair{rightEye_, rightHome_}})
        eye->runAction(eng::Sequence::create({eng::MoveTo::create(0.5f, home + eng::Vec2(dx, 0)),
                                              eng::DelayTime::create(3.0f), eng::MoveTo::create(0.5f, home)}));
}

void EyeFollowLayer::follow(const std::vector<eng::Touch>& touches) {
    // front() on an empty list is undefined.
    if (touches.empty()) return;
    touchPoint_ = convertToNodeSpace(touches.front().location);
    Eye_Rotate(touchPoint_);
    unschedule(kGlanceKey);
}

void EyeFollowLayer::onTouchesBegan(const std::vector<eng::Touch>& touches) { follow(touches); }

void EyeFollowLayer::onTouchesMoved(const std::vector<eng::Touch>& touches) { follow(touches); }

void EyeFollowLayer::onTouchesEnded(const std::vector<eng::Touch>&) {
    // Dropping the old timer first makes the 12 s count afresh from this touch end.
    unschedule(kGlanceKey);
    schedule(kGlanceKey, kGlanceEvery, [this] { random_EyeAction(); });
    for (auto [eye, home] : {std::pair{leftEye_, leftHome_}, std::pair{rightEye_, rightHome_}}) {
        // Ends a glance still running, which would otherwise compete with the move home.
        eye->stopAllActions();
        eye->runAction(eng::MoveTo::create(0.5f, home));
    }
}
