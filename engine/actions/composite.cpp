// Sequence, spawn, repeat, repeat forever. Parts are driven by absolute local time in
// double precision; after each part's step the composite checks whether that step
// stopped or restarted it (a callback may stop its node's actions) and then leaves the
// node alone.
#include <algorithm>

#include "engine/actions.h"
#include "engine/log.h"

namespace eng {

// ---- Sequence -----------------------------------------------------------------------------

bool Sequence::init(const std::vector<ActionInterval*>& parts) {
    double at = 0;
    for (ActionInterval* p : parts) {
        if (!p) {
            ENG_LOGE("action: a sequence was given a null part; it is skipped");
            continue;
        }
        parts_.emplace_back(p);
        starts_.push_back(at);
        // Each part's start is the sum of the spans before it: spans 0.5, 0 and 1 give starts 0,
        // 0.5 and 0.5 and a total of 1.5. A skipped null adds to neither vector, so the indices of
        // parts_ and starts_ stay matched.
        at += p->span();
    }
    setSpan(at);
    return true;
}

// Only the bookkeeping is reset here. The first part is started by advance(), so an empty sequence
// needs no special case.
void Sequence::startWithTarget(Node* target) {
    ActionInterval::startWithTarget(target);
    current_ = 0;
    currentStarted_ = false;
}

void Sequence::advance(double t) {
    if (done_ || !target_) return;
    // Time never runs backwards: a smaller t than one already seen leaves elapsed_ where it was.
    elapsed_ = std::max(elapsed_, t);
    // startWithTarget() bumps runs_, so a changed value reveals a restart even though target_ is
    // set again.
    const uint32_t run = runs_;
    while (current_ < parts_.size()) {
        ActionInterval* p = parts_[current_].get();
        if (!currentStarted_) {
            // A part is started only when its turn comes, so a tween reads its start value from
            // where the earlier parts left the node.
            p->startWithTarget(target_);
            currentStarted_ = true;
        }
        // Time left over from a finished part flows into the next within the same call: with
        // starts 0 and 0.5, advance(0.7) ends the first part and gives the second 0.2.
        p->advance(std::max(0.0, elapsed_ - starts_[current_]));
        if (run != runs_ || !target_) return;
        if (!p->isDone()) return;
        p->stop();
        ++current_;
        currentStarted_ = false;
    }
    done_ = true;
}

void Sequence::update(float t) { advance(static_cast<double>(t) * span_); }

void Sequence::stop() {
    // At most one part is running: earlier ones were stopped by advance() and later ones were not
    // started.
    if (currentStarted_ && current_ < parts_.size()) parts_[current_]->stop();
    currentStarted_ = false;
    ActionInterval::stop();
}

// ---- Spawn --------------------------------------------------------------------------------

bool Spawn::init(const std::vector<ActionInterval*>& parts) {
    double longest = 0;
    for (ActionInterval* p : parts) {
        if (!p) {
            ENG_LOGE("action: a spawn was given a null part; it is skipped");
            continue;
        }
        parts_.emplace_back(p);
        longest = std::max(longest, p->span());
    }
    setSpan(longest);
    return true;
}

void Spawn::startWithTarget(Node* target) {
    ActionInterval::startWithTarget(target);
    const uint32_t run = runs_;
    for (auto& p : parts_) {
        p->startWithTarget(target);
        if (run != runs_ || !target_) return;
    }
}

void Spawn::advance(double t) {
    if (done_ || !target_) return;
    elapsed_ = std::max(elapsed_, t);
    const uint32_t run = runs_;
    bool all = true;
    for (auto& p : parts_) {
        if (p->isDone()) continue;
        p->advance(elapsed_);
        // Leaving before done_ is written matters, since a restart has just cleared it for the new
        // run.
        if (run != runs_ || !target_) return;
        if (p->isDone())
            p->stop();
        else
            all = false;
    }
    // With no parts, all is still true, so an empty spawn finishes on its first advance.
    done_ = all;
}

void Spawn::update(float t) { advance(static_cast<double>(t) * span_); }

void Spawn::stop() {
    // Parts that finished early were already stopped in advance(); the target check keeps them
    // from being stopped again.
    for (auto& p : parts_)
        if (p->target()) p->stop();
    ActionInterval::stop();
}

// ---- Repeat -------------------------------------------------------------------------------

bool Repeat::init(ActionInterval* action, unsigned times) {
    if (!action) {
        ENG_LOGE("action: repeat of a null action");
        return false;
    }
    inner_ = action;
    times_ = times;
    setSpan(action->span() * times);
    return true;
}

void Repeat::startWithTarget(Node* target) {
    ActionInterval::startWithTarget(target);
    loop_ = 0;
    // With times_ at 0 the inner action is not started at all; advance() then just marks the
    // repeat done.
    if (times_ > 0) inner_->startWithTarget(target);
}

void Repeat::advance(double t) {
    if (done_ || !target_) return;
    elapsed_ = std::max(elapsed_, t);
    if (times_ == 0) {
        done_ = true;
        return;
    }
    const double d = inner_->span();
    const uint32_t run = runs_;
    // One call may cross several loops: with d = 0.4 and elapsed_ = 1.0, loops 0 and 1 finish and
    // loop 2 is given 0.2. An instant inner action fires all times_ times in one call, and the
    // count ends the loop.
    for (;;) {
        // Loop k runs from exactly k * d: no time is lost or gained over any number of loops.
        inner_->advance(std::max(0.0, elapsed_ - static_cast<double>(loop_) * d));
        if (run != runs_ || !target_) return;
        if (!inner_->isDone()) return;
        inner_->stop();
        if (++loop_ >= times_) {
            done_ = true;
            return;
        }
        // Restarting makes the inner action read its start values afresh, so a repeated MoveBy
        // goes on from where the last loop ended.
        inner_->startWithTarget(target_);
        if (run != runs_ || !target_) return;
    }
}

void Repeat::update(float t) { advance(static_cast<double>(t) * span_); }

void Repeat::stop() {
    if (inner_->target()) inner_->stop();
    ActionInterval::stop();
}

// ---- RepeatForever ------------------------------------------------------------------------

bool RepeatForever::init(ActionInterval* action) {
    if (!action) {
        ENG_LOGE("action: repeat forever of a null action");
        return false;
    }
    inner_ = action;
    return true;
}

// There is no span and no end here, so the clock and the run counter are kept by this class
// itself, in the way ActionInterval does it for the others.
void RepeatForever::startWithTarget(Node* target) {
    Action::startWithTarget(target);
    elapsed_ = 0;
    loop_ = 0;
    ++runs_;
    inner_->startWithTarget(target);
}

void RepeatForever::step(float dt) {
    if (!target_) return;
    elapsed_ += dt;
    const double d = inner_->span();
    const uint32_t run = runs_;
    // Without this branch a zero-length inner action would finish on every pass of the loop below,
    // which has no count to end it, and the step would not return.
    if (d < kTimeEpsilon) {
        // Too short to loop by time: once per step.
        inner_->advance(d);
        if (run != runs_ || !target_) return;
        inner_->stop();
        ++loop_;
        inner_->startWithTarget(target_);
        return;
    }
    for (;;) {
        // elapsed_ is not reduced per loop; the local time is what lies beyond the loops already
        // played. With d = 0.25 and elapsed_ = 0.6, loops 0 and 1 finish and loop 2 gets about
        // 0.1.
        inner_->advance(std::max(0.0, elapsed_ - static_cast<double>(loop_) * d));
        if (run != runs_ || !target_) return;
        if (!inner_->isDone()) return;
        inner_->stop();
        ++loop_;
        inner_->startWithTarget(target_);
        if (run != runs_ || !target_) return;
    }
}

void RepeatForever::stop() {
    if (inner_->target()) inner_->stop();
    Action::stop();
}

}  // namespace eng
