// Timers of nodes: once after a delay, every interval, per-frame update. A timer due
// during a frame fires once in that frame. Timers of a node that is not running (not in
// the running scene, or paused) do not advance. Timers made during a frame start to count
// from the next frame.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace eng {

class Node;

class Scheduler {
public:
    static constexpr unsigned kForever = ~0u;

    // Runs `fn` after `delay`, then every `interval`, `repeat` more times (kForever = no
    // end; 0 = once). Re-scheduling a pending key keeps its due time and takes the new
    // interval from its next firing.
    void schedule(Node* target, const std::string& key, std::function<void()> fn, float interval,
                  unsigned repeat, float delay);
    void unschedule(Node* target, const std::string& key);
    bool isScheduled(const Node* target, const std::string& key) const;
    void scheduleUpdate(Node* target);
    void unscheduleUpdate(Node* target);
    void unscheduleAll(Node* target);  // timers and update
    void pauseTarget(Node* target);
    void resumeTarget(Node* target);
    bool isTargetPaused(const Node* target) const;

    // Per-frame updates (in the order they were scheduled).
    void runUpdates(float dt);
    // Timers (in the order they were scheduled).
    void runTimers(float dt);

    size_t timerCount() const;
    void clear();

private:
    struct Timer {
        Node* target;
        std::string key;
        std::function<void()> fn;
        double interval;
        double elapsed;
        double due;       // time of the next firing, relative to elapsed
        unsigned repeat;  // firings left after the next one (kForever)
        bool dead = false;
        bool fresh = true;
    };
    struct TargetState {
        bool paused = false;
        bool update = false;
        bool updateFresh = true;
        size_t timers = 0;
    };
    TargetState& state(Node* target);

    std::vector<std::unique_ptr<Timer>> timers_;
    std::vector<Node*> updates_;  // in scheduling order; nullptr = removed
    std::unordered_map<const Node*, TargetState> targets_;
    bool inTimers_ = false, inUpdates_ = false;
    size_t deadTimers_ = 0;
};

}  // namespace eng
