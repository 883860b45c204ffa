// Runs every action of every node once per frame, in the order they were started.
// Actions of a node whose time is paused (not running, or paused) do not advance.
// Actions started during a frame make their first step in the next frame.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/ref.h"

namespace eng {

class Action;
class Node;

class ActionManager {
public:
    void add(Action* action, Node* target);
    void remove(Action* action);
    void removeByTag(int tag, const Node* target);
    void removeAll(const Node* target);
    Action* byTag(int tag, const Node* target) const;
    size_t count(const Node* target) const;

    void beginFrame(uint64_t frame) { frame_ = frame; }
    void update(float dt);
    size_t total() const { return entries_.size() - dead_; }
    void clear();

private:
    struct Entry {
        RefPtr<Action> action;
        RefPtr<Node> target;  // a running action keeps its target alive
        uint64_t bornFrame;
        bool dead;
    };
    void kill(Entry& e);
    void compact();

    std::vector<Entry> entries_;
    uint64_t frame_ = 0;
    bool inUpdate_ = false;
    size_t dead_ = 0;
};

}  // namespace eng
