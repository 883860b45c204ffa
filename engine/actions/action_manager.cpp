// Steps running actions. Entries are only marked dead while the list is walked, so an
// action may stop itself, its node or other actions from inside its own step.
#include "engine/action_manager.h"

#include <algorithm>

#include "engine/action.h"
#include "engine/node.h"

namespace eng {

void ActionManager::add(Action* action, Node* target) {
    assert(action && target);
    assert(!action->target() && "an action runs on one node only");
    entries_.push_back({RefPtr<Action>(action), RefPtr<Node>(target), frame_, false});
    action->startWithTarget(target);
}

void ActionManager::kill(Entry& e) {
    if (e.dead) return;
    e.dead = true;
    ++dead_;
    e.action->stop();
}

void ActionManager::remove(Action* action) {
    for (Entry& e : entries_)
        if (!e.dead && e.action == action) kill(e);
    compact();
}

void ActionManager::removeByTag(int tag, const Node* target) {
    for (Entry& e : entries_)
        if (!e.dead && e.target == target && e.action->tag() == tag) {
            kill(e);
            break;
        }
    compact();
}

void ActionManager::removeAll(const Node* target) {
    for (Entry& e : entries_)
        if (!e.dead && e.target == target) kill(e);
    compact();
}

Action* ActionManager::byTag(int tag, const Node* target) const {
    for (const Entry& e : entries_)
        if (!e.dead && e.target == target && e.action->tag() == tag) return e.action.get();
    return nullptr;
}

size_t ActionManager::count(const Node* target) const {
    size_t n = 0;
    for (const Entry& e : entries_)
        if (!e.dead && e.target == target) ++n;
    return n;
}

void ActionManager::update(float dt) {
    inUpdate_ = true;
    const size_t n = entries_.size();
    for (size_t i = 0; i < n; ++i) {
        // Index access: a step may append entries and move the vector.
        if (entries_[i].dead || entries_[i].bornFrame == frame_ || entries_[i].target->isTimePaused()) continue;
        Action* a = entries_[i].action.get();
        a->step(dt);
        if (!entries_[i].dead && a->isDone()) kill(entries_[i]);
    }
    inUpdate_ = false;
    compact();
}

void ActionManager::compact() {
    if (inUpdate_ || dead_ == 0) return;
    // Move the dead entries out first: releasing them may destroy nodes whose
    // destructors call back into this manager.
    std::vector<Entry> gone;
    auto it = std::stable_partition(entries_.begin(), entries_.end(), [](const Entry& e) { return !e.dead; });
    gone.assign(std::make_move_iterator(it), std::make_move_iterator(entries_.end()));
    entries_.erase(it, entries_.end());
    dead_ = 0;
    gone.clear();
}

void ActionManager::clear() {
    for (Entry& e : entries_) kill(e);
    compact();
}

}  // namespace eng
