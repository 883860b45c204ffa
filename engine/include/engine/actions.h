// The actions nodes run: tweens (move, scale, rotate, fade, jump), waits, instants (show,
// hide, place, call a function), composites (sequence, spawn, repeat, repeat forever),
// easings and sprite-frame animation.
//
// Timing. Every action here is an ActionInterval driven by its own clock, kept in double
// precision: step(dt) moves the clock on by dt, and an action is done once its clock
// reaches its duration (within kTimeEpsilon), so a 0.5 s action stepped at 1/60 s ends on
// its 30th step. Composites drive their parts by absolute local time, not by fractions,
// so the time left over when one part ends goes to the next one exactly, and a repeat
// keeps its phase over any number of loops. An action that ends applies its end state
// exactly (a move ends on its target point, an eased move too).
//
// Ownership. `create` functions return autoreleased objects; a composite retains its
// parts; a running action is retained by the action manager and retains its node. An
// action object is bound to the first node it runs on: running it (or a composite that
// holds it) on another node is a programming error (asserted, logged in release builds).
//
// Limits. Easings wrap single tweens; an easing over a composite only moves that
// composite's clock forward. Relative moves and jumps (MoveBy, JumpBy) stack: when
// something else moves the node meanwhile, the displacement is added to that motion.
#pragma once

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

#include "engine/action.h"
#include "engine/geometry.h"
#include "engine/ref.h"
#include "engine/texture.h"

namespace eng {

class Node;
class Sprite;

// Slack for the end of an action's time, in seconds: float durations and float frame
// steps summed in double land within a few 1e-8 of the exact value.
constexpr double kTimeEpsilon = 1e-6;

// An action with a duration and a clock. Subclasses apply their state in update(t), t in
// [0, 1] (easings may pass values outside it); composites override advance().
class ActionInterval : public FiniteTimeAction {
public:
    void startWithTarget(Node* target) override;
    void step(float dt) override { advance(elapsed_ + dt); }
    bool isDone() const override { return done_; }

    // Sets the clock to `t` seconds after the start (never earlier than the current
    // clock) and applies the state at that time; marks the action done at its end.
    virtual void advance(double t);

    double elapsed() const { return elapsed_; }
    // The duration in double precision (what timing uses; duration() is its float).
    double span() const { return span_; }

protected:
    ActionInterval() = default;
    void setSpan(double seconds);
    // True when local time `t` is at the end of an action of `span` seconds.
    static bool reachedEnd(double t, double span) { return t >= span - kTimeEpsilon; }

    double elapsed_ = 0;
    double span_ = 0;
    bool done_ = false;
    // Counts starts: a composite that sees it change while a part runs knows the part's
    // code restarted or stopped it, and returns without touching the node further.
    uint32_t runs_ = 0;

private:
    const Node* boundTo_ = nullptr;  // the node this object was first run on
};

// An action that happens at once: done after its first step, its effect applied once per
// run (execute()).
class ActionInstant : public ActionInterval {
public:
    void startWithTarget(Node* target) override;
    void advance(double t) override;
    void update(float t) final;

protected:
    ActionInstant() = default;
    virtual void execute() = 0;

private:
    bool fired_ = false;
};

// ---- tweens ----------------------------------------------------------------------------

class MoveTo final : public ActionInterval {
public:
    static MoveTo* create(float duration, Vec2 position) { return eng::create<MoveTo>(duration, position); }
    bool init(float duration, Vec2 position);
    void startWithTarget(Node* target) override;
    void update(float t) override;

protected:
    MoveTo() = default;
    ENG_CREATE_FRIEND;

private:
    Vec2 start_, end_;
};

// Moves by a displacement; stacks with other motion of the node (see the file comment).
class MoveBy final : public ActionInterval {
public:
    static MoveBy* create(float duration, Vec2 delta) { return eng::create<MoveBy>(duration, delta); }
    bool init(float duration, Vec2 delta);
    void startWithTarget(Node* target) override;
    void update(float t) override;

protected:
    MoveBy() = default;
    ENG_CREATE_FRIEND;

private:
    Vec2 delta_, start_, last_;
};

// Hops `jumps` times over a parabola of `height` while travelling to a point.
class JumpTo final : public ActionInterval {
public:
    static JumpTo* create(float duration, Vec2 position, float height, int jumps) {
        return eng::create<JumpTo>(duration, position, height, jumps);
    }
    bool init(float duration, Vec2 position, float height, int jumps);
    void startWithTarget(Node* target) override;
    void update(float t) override;

protected:
    JumpTo() = default;
    ENG_CREATE_FRIEND;

private:
    Vec2 end_, start_;
    float height_ = 0;
    int jumps_ = 1;
};

// Hops `jumps` times over a parabola of `height` while travelling by a displacement;
// stacks with other motion of the node. JumpBy(d, {0, 0}, h, n) jumps in place.
class JumpBy final : public ActionInterval {
public:
    static JumpBy* create(float duration, Vec2 delta, float height, int jumps) {
        return eng::create<JumpBy>(duration, delta, height, jumps);
    }
    bool init(float duration, Vec2 delta, float height, int jumps);
    void startWithTarget(Node* target) override;
    void update(float t) override;

protected:
    JumpBy() = default;
    ENG_CREATE_FRIEND;

private:
    Vec2 delta_, start_, last_;
    float height_ = 0;
    int jumps_ = 1;
};

class ScaleTo final : public ActionInterval {
public:
    static ScaleTo* create(float duration, float scale) { return eng::create<ScaleTo>(duration, scale, scale); }
    static ScaleTo* create(float duration, float sx, float sy) { return eng::create<ScaleTo>(duration, sx, sy); }
    bool init(float duration, float sx, float sy);
    void startWithTarget(Node* target) override;
    void update(float t) override;

protected:
    ScaleTo() = default;
    ENG_CREATE_FRIEND;

private:
    float endX_ = 1, endY_ = 1, startX_ = 1, startY_ = 1;
};

// Multiplies the scale by a factor.
class ScaleBy final : public ActionInterval {
public:
    static ScaleBy* create(float duration, float factor) { return eng::create<ScaleBy>(duration, factor, factor); }
    static ScaleBy* create(float duration, float fx, float fy) { return eng::create<ScaleBy>(duration, fx, fy); }
    bool init(float duration, float fx, float fy);
    void startWithTarget(Node* target) override;
    void update(float t) override;

protected:
    ScaleBy() = default;
    ENG_CREATE_FRIEND;

private:
    float fx_ = 1, fy_ = 1, startX_ = 1, startY_ = 1, endX_ = 1, endY_ = 1;
};

// Turns to an angle (degrees, clockwise) the short way: from 350 to 10 it turns by +20.
// The rotation ends at the given angle exactly.
class RotateTo final : public ActionInterval {
public:
    static RotateTo* create(float duration, float degrees) { return eng::create<RotateTo>(duration, degrees); }
    bool init(float duration, float degrees);
    void startWithTarget(Node* target) override;
    void update(float t) override;

protected:
    RotateTo() = default;
    ENG_CREATE_FRIEND;

private:
    float end_ = 0, start_ = 0, diff_ = 0;
};

class RotateBy final : public ActionInterval {
public:
    static RotateBy* create(float duration, float degrees) { return eng::create<RotateBy>(duration, degrees); }
    bool init(float duration, float degrees);
    void startWithTarget(Node* target) override;
    void update(float t) override;

protected:
    RotateBy() = default;
    ENG_CREATE_FRIEND;

private:
    float delta_ = 0, start_ = 0;
};

// Changes the opacity (0-255, clamped) from the node's current one.
class FadeTo : public ActionInterval {
public:
    static FadeTo* create(float duration, int opacity) { return eng::create<FadeTo>(duration, opacity); }
    bool init(float duration, int opacity);
    void startWithTarget(Node* target) override;
    void update(float t) override;

protected:
    FadeTo() = default;
    ENG_CREATE_FRIEND;

private:
    int end_ = 255, start_ = 255;
};

// Fills a ProgressBar from one percentage to another; on any other node it does nothing.
class ProgressFromTo final : public ActionInterval {
public:
    static ProgressFromTo* create(float duration, float from, float to) {
        return eng::create<ProgressFromTo>(duration, from, to);
    }
    bool init(float duration, float from, float to);
    void update(float t) override;

protected:
    ProgressFromTo() = default;
    ENG_CREATE_FRIEND;

private:
    float from_ = 0, to_ = 100;
};

// Fades to opacity 255.
class FadeIn final : public FadeTo {
public:
    static FadeIn* create(float duration) { return eng::create<FadeIn>(duration); }
    bool init(float duration) { return FadeTo::init(duration, 255); }

protected:
    FadeIn() = default;
    ENG_CREATE_FRIEND;
};

// Fades to opacity 0.
class FadeOut final : public FadeTo {
public:
    static FadeOut* create(float duration) { return eng::create<FadeOut>(duration); }
    bool init(float duration) { return FadeTo::init(duration, 0); }

protected:
    FadeOut() = default;
    ENG_CREATE_FRIEND;
};

// Waits.
class DelayTime final : public ActionInterval {
public:
    static DelayTime* create(float duration) { return eng::create<DelayTime>(duration); }
    bool init(float duration);

protected:
    DelayTime() = default;
    ENG_CREATE_FRIEND;
};

// Shows pictures one after another, `delay` seconds each; the last one stays. Frames are
// asset picture names (looked up when shown) or textures. On a node that is not a Sprite
// it only takes its time (one log line).
class Animate final : public ActionInterval {
public:
    static Animate* create(std::vector<std::string> frames, float delay) {
        return eng::create<Animate>(std::move(frames), delay);
    }
    static Animate* createWithTextures(std::vector<Texture*> frames, float delay) {
        return eng::create<Animate>(std::move(frames), delay);
    }
    bool init(std::vector<std::string> frames, float delay);
    bool init(std::vector<Texture*> frames, float delay);
    void startWithTarget(Node* target) override;
    void update(float t) override;
    size_t frameCount() const { return frames_.size(); }

protected:
    Animate() = default;
    ENG_CREATE_FRIEND;

private:
    struct Frame {
        std::string name;
        RefPtr<Texture> texture;
    };
    std::vector<Frame> frames_;
    Sprite* sprite_ = nullptr;
    int shown_ = -1;  // index of the frame on show, -1 before the first
};

// ---- instants --------------------------------------------------------------------------

class Show final : public ActionInstant {
public:
    static Show* create() { return eng::create<Show>(); }
    bool init() { return true; }

protected:
    Show() = default;
    ENG_CREATE_FRIEND;
    void execute() override;
};

class Hide final : public ActionInstant {
public:
    static Hide* create() { return eng::create<Hide>(); }
    bool init() { return true; }

protected:
    Hide() = default;
    ENG_CREATE_FRIEND;
    void execute() override;
};

// Sets the position at once.
class Place final : public ActionInstant {
public:
    static Place* create(Vec2 position) { return eng::create<Place>(position); }
    bool init(Vec2 position) { position_ = position; return true; }

protected:
    Place() = default;
    ENG_CREATE_FRIEND;
    void execute() override;

private:
    Vec2 position_;
};

// Calls a function once.
class CallFunc final : public ActionInstant {
public:
    static CallFunc* create(std::function<void()> fn) { return eng::create<CallFunc>(std::move(fn)); }
    bool init(std::function<void()> fn) { fn_ = std::move(fn); return true; }

protected:
    CallFunc() = default;
    ENG_CREATE_FRIEND;
    void execute() override;

private:
    std::function<void()> fn_;
};

// Calls a function once with the node the action runs on and an int of data.
class CallFuncN final : public ActionInstant {
public:
    using Fn = std::function<void(Node*, int)>;
    static CallFuncN* create(Fn fn, int data = 0) { return eng::create<CallFuncN>(std::move(fn), data); }
    bool init(Fn fn, int data) { fn_ = std::move(fn); data_ = data; return true; }

protected:
    CallFuncN() = default;
    ENG_CREATE_FRIEND;
    void execute() override;

private:
    Fn fn_;
    int data_ = 0;
};

// ---- composites ------------------------------------------------------------------------

// Runs its parts one after another. Zero-length parts (instants, 0 s tweens) happen at
// their point in time, including at the start and the end; several may happen in one
// step. Null parts are skipped (logged).
class Sequence final : public ActionInterval {
public:
    static Sequence* create(std::initializer_list<ActionInterval*> parts) {
        return eng::create<Sequence>(std::vector<ActionInterval*>(parts));
    }
    static Sequence* create(const std::vector<ActionInterval*>& parts) { return eng::create<Sequence>(parts); }
    bool init(const std::vector<ActionInterval*>& parts);
    void startWithTarget(Node* target) override;
    void advance(double t) override;
    void update(float t) override;
    void stop() override;
    size_t size() const { return parts_.size(); }

protected:
    Sequence() = default;
    ENG_CREATE_FRIEND;

private:
    std::vector<RefPtr<ActionInterval>> parts_;
    std::vector<double> starts_;  // local start time of each part
    size_t current_ = 0;          // the part under way
    bool currentStarted_ = false;
};

// Runs its parts together; done when the longest is done.
class Spawn final : public ActionInterval {
public:
    static Spawn* create(std::initializer_list<ActionInterval*> parts) {
        return eng::create<Spawn>(std::vector<ActionInterval*>(parts));
    }
    static Spawn* create(const std::vector<ActionInterval*>& parts) { return eng::create<Spawn>(parts); }
    bool init(const std::vector<ActionInterval*>& parts);
    void startWithTarget(Node* target) override;
    void advance(double t) override;
    void update(float t) override;
    void stop() override;

protected:
    Spawn() = default;
    ENG_CREATE_FRIEND;

private:
    std::vector<RefPtr<ActionInterval>> parts_;
};

// Runs one action `times` times. The same object is restarted for every loop (no copies
// are made, whatever the count); the time past the end of a loop goes to the next one.
class Repeat final : public ActionInterval {
public:
    static Repeat* create(ActionInterval* action, unsigned times) { return eng::create<Repeat>(action, times); }
    bool init(ActionInterval* action, unsigned times);
    void startWithTarget(Node* target) override;
    void advance(double t) override;
    void update(float t) override;
    void stop() override;
    unsigned times() const { return times_; }
    unsigned loopsDone() const { return loop_; }
    ActionInterval* inner() const { return inner_.get(); }

protected:
    Repeat() = default;
    ENG_CREATE_FRIEND;

private:
    RefPtr<ActionInterval> inner_;
    unsigned times_ = 0;
    unsigned loop_ = 0;  // completed loops
};

// Runs one action again and again, never done (stop it, or its node). Loop k starts at
// exactly k times the action's duration. An action shorter than kTimeEpsilon runs once
// per step.
class RepeatForever final : public Action {
public:
    static RepeatForever* create(ActionInterval* action) { return eng::create<RepeatForever>(action); }
    bool init(ActionInterval* action);
    void startWithTarget(Node* target) override;
    void step(float dt) override;
    bool isDone() const override { return false; }
    void stop() override;
    uint64_t loopsDone() const { return loop_; }
    ActionInterval* inner() const { return inner_.get(); }

protected:
    RepeatForever() = default;
    ENG_CREATE_FRIEND;

private:
    RefPtr<ActionInterval> inner_;
    double elapsed_ = 0;
    uint64_t loop_ = 0;
    uint32_t runs_ = 0;
};

// ---- easings ---------------------------------------------------------------------------

// Runs an action with its time fraction reshaped by ease(t); ease(0) = 0 and ease(1) = 1
// exactly, so the eased action starts and ends where the plain one does.
class ActionEase : public ActionInterval {
public:
    void startWithTarget(Node* target) override;
    void update(float t) override;
    void stop() override;
    ActionInterval* inner() const { return inner_.get(); }
    virtual float ease(float t) const = 0;

protected:
    ActionEase() = default;
    bool initEase(ActionInterval* inner);

private:
    RefPtr<ActionInterval> inner_;
};

// The overshoot of the back easings.
constexpr float kBackOvershoot = 1.70158f;

// Pulls back first, then goes to the end.
class EaseBackIn final : public ActionEase {
public:
    static EaseBackIn* create(ActionInterval* inner) { return eng::create<EaseBackIn>(inner); }
    bool init(ActionInterval* inner) { return initEase(inner); }
    float ease(float t) const override;

protected:
    EaseBackIn() = default;
    ENG_CREATE_FRIEND;
};

// Overshoots the end (by about 10 % of the way) and comes back to it.
class EaseBackOut final : public ActionEase {
public:
    static EaseBackOut* create(ActionInterval* inner) { return eng::create<EaseBackOut>(inner); }
    bool init(ActionInterval* inner) { return initEase(inner); }
    float ease(float t) const override;

protected:
    EaseBackOut() = default;
    ENG_CREATE_FRIEND;
};

// Back-in over the first half, back-out over the second.
class EaseBackInOut final : public ActionEase {
public:
    static EaseBackInOut* create(ActionInterval* inner) { return eng::create<EaseBackInOut>(inner); }
    bool init(ActionInterval* inner) { return initEase(inner); }
    float ease(float t) const override;

protected:
    EaseBackInOut() = default;
    ENG_CREATE_FRIEND;
};

// Arrives like a dropped ball: reaches the end, bounces back three times with falling
// height, and settles.
class EaseBounceOut final : public ActionEase {
public:
    static EaseBounceOut* create(ActionInterval* inner) { return eng::create<EaseBounceOut>(inner); }
    bool init(ActionInterval* inner) { return initEase(inner); }
    float ease(float t) const override;

protected:
    EaseBounceOut() = default;
    ENG_CREATE_FRIEND;
};

}  // namespace eng
