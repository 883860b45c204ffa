// Runs every action of every node once per frame, in the order they were started.
#pragma once

#include <unordered_map>
#include <vector>

#include "engine/ref.h"

namespace eng {

class Action;
class Node;

class ActionManager {
public:
    void add(Action* action, Node* target, bool paused);
    void remove(Action* action);
    void removeByTag(int tag, Node* target);
    void removeAll(Node* target);
    Action* byTag(int tag, const Node* target) const;
    size_t count(const Node* target) const;
    void pauseTarget(Node* target);
    void resumeTarget(Node* target);

    // Steps every running action by dt; actions added during the step start next frame.
    void update(float dt);
    size_t total() const { return entries_.size() - dead_; }
    void clear();

private:
    struct Entry {
        RefPtr<Action> action;
        RefPtr<Node> target;  // a running action keeps its target alive
        bool dead = false;
        bool fresh = true;
    };
    std::vector<Entry> entries_;
    std::unordered_map<const Node*, size_t> perTarget_;  // live entries per target
    std::unordered_map<const Node*, bool> paused_;
    bool inUpdate_ = false;
    size_t dead_ = 0;
};

}  // namespace eng
