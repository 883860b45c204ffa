// Actions change a node over time. An action run on a node is owned by the action
// manager until it finishes or is stopped, and keeps its target alive meanwhile.
// Timing is exact at fixed steps: a 0.5 s action run at 1/60 s frames ends on frame 30.
#pragma once

#include "engine/ref.h"

namespace eng {

class Node;

class Action : public Ref {
public:
    // Binds the action to its target and resets its clock.
    virtual void startWithTarget(Node* target) { target_ = target; }
    // Advances by dt seconds.
    virtual void step(float dt) = 0;
    // Applies the state at time fraction t in [0, 1].
    virtual void update(float t) {}
    virtual bool isDone() const = 0;
    // Called when the action ends or is removed; the target stays as it is.
    virtual void stop() { target_ = nullptr; }

    Node* target() const { return target_; }
    int tag() const { return tag_; }
    void setTag(int t) { tag_ = t; }

protected:
    Node* target_ = nullptr;
    int tag_ = -1;
};

// An action with a duration (0 for instant ones).
class FiniteTimeAction : public Action {
public:
    float duration() const { return duration_; }

protected:
    float duration_ = 0;
};

}  // namespace eng
