// Timers of nodes: once after a delay, every interval, per-frame update. A timer due
// during a frame fires once in that frame. Timers of a node that is not running (not in
// the running scene, or paused) do not advance. Timers made during a frame start to count
// from the next frame.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <cstdint>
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

    // Per-frame updates (in the order they were scheduled).
    void runUpdates(float dt);
    // Timers (in the order they were scheduled).
    void runTimers(float dt);
    // Marks the start of a frame: what is scheduled from now on starts counting next frame.
    void beginFrame(uint64_t frame) { frame_ = frame; }

    size_t timerCount() const;
    size_t updateCount() const { return updates_.size() - deadUpdates_; }
    void clear();

private:
    struct Timer {
        Node* target;
        std::string key;
        std::function<void()> fn;
        double interval;
        double elapsed;
        double due;       // elapsed time at which it fires next
        unsigned repeat;  // firings left after the next one (kForever: no end)
        uint64_t bornFrame;
        bool dead = false;
    };
    struct Update {
        Node* target;  // nullptr once removed
        uint64_t bornFrame;
    };
    void killTimer(size_t i);
    void compact();

    std::vector<std::unique_ptr<Timer>> timers_;
    std::vector<Update> updates_;
    uint64_t frame_ = 0;
    bool inTimers_ = false, inUpdates_ = false;
    size_t deadTimers_ = 0, deadUpdates_ = 0;
};

}  // namespace eng
