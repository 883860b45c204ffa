// The clock shared by every action, waits and instants.
#include <algorithm>
#include <cassert>
#include <cmath>

#include "engine/actions.h"
#include "engine/log.h"

namespace eng {

void ActionInterval::setSpan(double seconds) {
    // Negative and NaN durations count as 0 (the action happens at once).
    span_ = seconds > 0 ? seconds : 0;
    duration_ = static_cast<float>(span_);
}

void ActionInterval::startWithTarget(Node* target) {
    if (boundTo_ && boundTo_ != target) {
        ENG_LOGE("action: an action object runs on one node only; it is now run on a second node");
        assert(false && "an action object runs on one node only");
    }
    // The binding outlasts stop(), so an action may be run again, but on the same node. Where
    // assert is compiled out, a second node is logged and the run goes ahead.
    if (!boundTo_) boundTo_ = target;
    FiniteTimeAction::startWithTarget(target);
    elapsed_ = 0;
    done_ = false;
    ++runs_;
}

void ActionInterval::advance(double t) {
    if (done_ || !target_) return;
    elapsed_ = std::max(elapsed_, t);
    if (reachedEnd(elapsed_, span_)) {
        // Set before update(), because a callback reached from there may restart the action, and
        // setting it afterwards would mark the new run as finished.
        done_ = true;
        update(1.0f);
    } else {
        update(static_cast<float>(elapsed_ / span_));
    }
}

void ActionInstant::startWithTarget(Node* target) {
    ActionInterval::startWithTarget(target);
    fired_ = false;
}

void ActionInstant::advance(double t) {
    if (done_ || !target_) return;
    elapsed_ = std::max(elapsed_, t);
    done_ = true;
    update(1.0f);
}

void ActionInstant::update(float) {
    // update() can come many times in one run, for example from an easing; fired_ lets execute()
    // happen once per start.
    if (fired_ || !target_) return;
    fired_ = true;
    execute();
}

bool DelayTime::init(float duration) {
    setSpan(duration);
    return true;
}

}  // namespace eng
