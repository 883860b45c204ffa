// Timers and per-frame updates of nodes.
#include "engine/scheduler.h"

#include <algorithm>

#include "engine/node.h"

namespace eng {
namespace {
// Fixed steps of 1/60 s summed in double land a hair above or below the exact time;
// a timer due within this margin fires in this frame.
constexpr double kEpsilon = 1e-6;
}  // namespace

void Scheduler::schedule(Node* target, const std::string& key, std::function<void()> fn, float interval,
                         unsigned repeat, float delay) {
    for (auto& t : timers_) {
        if (!t->dead && t->target == target && t->key == key) {
            // Already pending: the due time stays; the new interval applies from the next firing.
            t->interval = interval;
            t->repeat = repeat;
            return;
        }
    }
    auto t = std::make_unique<Timer>();
    t->target = target;
    t->key = key;
    t->fn = std::move(fn);
    t->interval = std::max(0.0f, interval);
    t->elapsed = 0;
    t->due = std::max(0.0f, delay);
    t->repeat = repeat;
    t->bornFrame = frame_;
    timers_.push_back(std::move(t));
}

void Scheduler::killTimer(size_t i) {
    Timer& t = *timers_[i];
    if (t.dead) return;
    t.dead = true;
    ++deadTimers_;
}

void Scheduler::unschedule(Node* target, const std::string& key) {
    for (size_t i = 0; i < timers_.size(); ++i)
        if (timers_[i]->target == target && timers_[i]->key == key) killTimer(i);
    compact();
}

bool Scheduler::isScheduled(const Node* target, const std::string& key) const {
    for (const auto& t : timers_)
        if (!t->dead && t->target == target && t->key == key) return true;
    return false;
}

void Scheduler::scheduleUpdate(Node* target) {
    for (const Update& u : updates_)
        if (u.target == target) return;
    updates_.push_back({target, frame_});
}

void Scheduler::unscheduleUpdate(Node* target) {
    for (Update& u : updates_)
        if (u.target == target) {
            u.target = nullptr;
            ++deadUpdates_;
        }
    compact();
}

void Scheduler::unscheduleAll(Node* target) {
    for (size_t i = 0; i < timers_.size(); ++i)
        if (timers_[i]->target == target) killTimer(i);
    unscheduleUpdate(target);
}

void Scheduler::runUpdates(float dt) {
    inUpdates_ = true;
    const size_t n = updates_.size();
    for (size_t i = 0; i < n; ++i) {
        Node* target = updates_[i].target;
        if (!target || updates_[i].bornFrame == frame_ || target->isTimePaused()) continue;
        target->update(dt);
    }
    inUpdates_ = false;
    compact();
}

void Scheduler::runTimers(float dt) {
    inTimers_ = true;
    const size_t n = timers_.size();
    for (size_t i = 0; i < n; ++i) {
        Timer* t = timers_[i].get();
        if (t->dead || t->bornFrame == frame_ || t->target->isTimePaused()) continue;
        t->elapsed += dt;
        if (t->elapsed + kEpsilon < t->due) continue;
        // Fire once this frame; the next firing counts from the due time.
        if (t->repeat == 0) {
            killTimer(i);
        } else {
            if (t->repeat != kForever) --t->repeat;
            t->elapsed -= t->due;
            if (t->elapsed > t->interval) t->elapsed = 0;  // at most one firing per frame
            t->due = t->interval;
        }
        t->fn();  // may schedule or unschedule anything; the timer object stays until compaction
    }
    inTimers_ = false;
    compact();
}

void Scheduler::compact() {
    if (inTimers_ || inUpdates_) return;
    if (deadTimers_) {
        timers_.erase(std::remove_if(timers_.begin(), timers_.end(), [](const auto& t) { return t->dead; }),
                      timers_.end());
        deadTimers_ = 0;
    }
    if (deadUpdates_) {
        updates_.erase(std::remove_if(updates_.begin(), updates_.end(), [](const Update& u) { return !u.target; }),
                       updates_.end());
        deadUpdates_ = 0;
    }
}

size_t Scheduler::timerCount() const { return timers_.size() - deadTimers_; }

void Scheduler::clear() {
    for (size_t i = 0; i < timers_.size(); ++i) killTimer(i);
    for (Update& u : updates_)
        if (u.target) {
            u.target = nullptr;
            ++deadUpdates_;
        }
    compact();
}

}  // namespace eng
