// Node: hierarchy, transform, timers, actions, life cycle and the draw traversal.
#include "engine/node.h"

#include <algorithm>
#include <cmath>

#include "engine/action.h"
#include "engine/director.h"
#include "engine/layer.h"

namespace eng {
namespace {
// Maintains a tree of reference-counted nodes in which a parent retains its children and a child
// holds only a plain pointer back. Setters just mark the sort order or local matrix as dirty;
// children() and nodeToParentTransform() rebuild them when next read. Timers and actions live in
// the Director's scheduler and action manager, filed under the node's address. Entering and
// leaving spread through the subtree, and visit() carries matrix, opacity and colour down it while
// drawing.
uint64_t g_order = 0;  // insertion counter shared by all nodes: ties keep insertion order

// Treats 0..255 as 0..1 and rounds to nearest, so 255 is neutral: a * 255 gives a back. 128 * 128
// = 16384, plus 127, over 255 gives 64.
uint8_t mulOpacity(uint8_t a, uint8_t b) { return static_cast<uint8_t>((a * b + 127) / 255); }
}  // namespace

Node::Node() = default;

// Timers and actions are filed under this address, so they go before the memory does. A child that
// someone else still retains outlives its parent, hence the cleared back pointer before each
// release.
Node::~Node() {
    Director& d = Director::instance();
    d.scheduler().unscheduleAll(this);
    d.actionManager().removeAll(this);
    for (Node* c : children_) {
        c->parent_ = nullptr;
        c->release();
    }
    children_.clear();
}

// Keeps the tag the child already has. The -1 only avoids reading through a null child, which the
// other overload then ignores.
void Node::addChild(Node* child, int zOrder) { addChild(child, zOrder, child ? child->tag_ : -1); }

void Node::addChild(Node* child, int zOrder, int tag) {
    if (!child) return;
    assert(!child->parent_ && "a node has one parent");
    assert(child != this);
    child->retain();
    child->parent_ = this;
    child->z_ = zOrder;
    child->tag_ = tag;
    // A fresh number places the child after existing siblings of equal z.
    child->order_ = ++g_order;
    children_.push_back(child);
    childrenDirty_ = true;
    // Under a running parent the child enters at once; otherwise it waits for the parent's own
    // onEnter().
    if (running_) child->onEnter();
}

void Node::removeChild(Node* child, bool cleanupChild) {
    // Null and nodes of another parent are ignored, which lets removeChildByTag() pass on a failed
    // lookup directly.
    if (!child || child->parent_ != this) return;
    auto it = std::find(children_.begin(), children_.end(), child);
    // During removeAllChildren() a child still points here but has already left the list; a
    // removal requested from its onExit() ends at this line.
    if (it == children_.end()) return;
    // onExit() and cleanup() run while parent_ is still set, so handlers can reach the parent and
    // the scene. The release comes last because it may destroy the child.
    if (child->running_) child->onExit();
    if (cleanupChild) child->cleanup();
    children_.erase(it);  // order stays sorted
    child->parent_ = nullptr;
    child->release();
}

void Node::removeFromParent(bool cleanupSelf) {
    if (parent_) parent_->removeChild(this, cleanupSelf);
}

void Node::removeAllChildren(bool cleanupChildren) {
    std::vector<Node*> old;
    // Empties the member list before any callback runs, so a child added by an onExit() lands in
    // the new list and does not disturb this loop.
    old.swap(children_);
    for (Node* c : old) {
        if (c->running_) c->onExit();
        if (cleanupChildren) c->cleanup();
        c->parent_ = nullptr;
        c->release();
    }
}

void Node::removeChildByTag(int tag, bool cleanupChild) { removeChild(childByTag(tag), cleanupChild); }

Node* Node::childByTag(int tag) const {
    // With duplicate tags, the first in draw order wins: lowest z, then lowest insertion number.
    for (Node* c : children())
        if (c->tag_ == tag) return c;
    return nullptr;
}

void Node::sortChildren() const {
    if (!childrenDirty_) return;
    // Sorts by z, then by insertion number. Pairs (z 1, order 5), (z 0, order 9), (z 0, order 7)
    // become 7, 9, 5.
    std::stable_sort(children_.begin(), children_.end(), [](const Node* a, const Node* b) {
        return a->z_ != b->z_ ? a->z_ < b->z_ : a->order_ < b->order_;
    });
    childrenDirty_ = false;
}

// Returns the live list, not a copy. Code that may add or remove children while iterating has to
// copy it first, as onEnter() and onExit() do.
const std::vector<Node*>& Node::children() const {
    sortChildren();
    return children_;
}

void Node::setLocalZOrder(int z) {
    z_ = z;
    // Even an unchanged z moves the node behind its equals, because it takes a new insertion
    // number.
    order_ = ++g_order;
    if (parent_) parent_->childrenDirty_ = true;
}

void Node::setPosition(Vec2 p) {
    position_ = p;
    // Only the local matrix is cached, so descendants need no marking: world matrices are composed
    // afresh from the chain on each request.
    transformDirty_ = true;
}

void Node::setScale(float sx, float sy) {
    scaleX_ = sx;
    scaleY_ = sy;
    transformDirty_ = true;
}

void Node::setRotation(float deg) {
    rotation_ = deg;
    transformDirty_ = true;
}

void Node::setAnchorPoint(Vec2 a) {
    anchor_ = a;
    transformDirty_ = true;
}

void Node::setContentSize(Size s) {
    size_ = s;
    transformDirty_ = true;
}

void Node::setIgnoreAnchorForPosition(bool ignore) {
    ignoreAnchor_ = ignore;
    transformDirty_ = true;
}

Affine Node::nodeToParentTransform() const {
    if (!transformDirty_) return transform_;
    // Rotation is clockwise in a y-up space. Quarter turns are exact; other angles use
    // single precision, which is what the vertices carry anyway.
    float cs = 1, sn = 0;
    // Clockwise turning means a negative angle here: at 90 degrees the x axis (1, 0) maps to (0,
    // -1). Only these exact values take the shortcut; 450 goes through sincosf.
    if (rotation_ == 90 || rotation_ == -270) {
        cs = 0, sn = -1;
    } else if (rotation_ == 180 || rotation_ == -180) {
        cs = -1, sn = 0;
    } else if (rotation_ == 270 || rotation_ == -90) {
        cs = 0, sn = 1;
    } else if (rotation_ != 0) {
        ::sincosf(-rotation_ * static_cast<float>(M_PI / 180.0), &sn, &cs);
    }
    Affine m;
    m.a = cs * scaleX_;
    m.b = sn * scaleX_;
    m.c = -sn * scaleY_;
    m.d = cs * scaleY_;
    const Vec2 ap = anchorPointInPoints();
    Vec2 origin = position_;
    if (ignoreAnchor_) origin += ap;  // the corner sits at the position; the anchor stays the pivot
    // Solves for the translation that puts the anchor on origin. With ap (20, 10), scale 2, no
    // rotation and position (100, 50), tx = 100 - 40 = 60 and ty = 50 - 20 = 30, so ap maps back
    // to (100, 50).
    m.tx = origin.x - (m.a * ap.x + m.c * ap.y);
    m.ty = origin.y - (m.b * ap.x + m.d * ap.y);
    transform_ = m;
    transformDirty_ = false;
    return m;
}

Affine Node::nodeToWorldTransform() const {
    Affine t = nodeToParentTransform();
    // Each ancestor multiplies on the left, so a point passes through the node's own matrix first
    // and the root's last.
    for (const Node* p = parent_; p; p = p->parent_) t = p->nodeToParentTransform() * t;
    return t;
}

Rect Node::boundingBox() const {
    if (scaleX_ == 0 || scaleY_ == 0) return {position_.x, position_.y, 0, 0};
    return nodeToParentTransform().applyRect({0, 0, size_.width, size_.height});
}

uint8_t Node::displayedOpacity() const {
    uint8_t o = opacity_;
    // It is the ancestor's cascade_ that counts, not the node's own. The first ancestor without it
    // ends the walk, cutting off everything above, just as visit() hands such children a neutral
    // 255.
    for (const Node* p = parent_; p && p->cascade_; p = p->parent_) o = mulOpacity(o, p->opacity_);
    return o;
}

Color3B Node::displayedColor() const {
    Color3B c = color_;
    for (const Node* p = parent_; p && p->cascade_; p = p->parent_) {
        c.r = mulOpacity(c.r, p->color_.r);
        c.g = mulOpacity(c.g, p->color_.g);
        c.b = mulOpacity(c.b, p->color_.b);
    }
    return c;
}

// --- time ------------------------------------------------------------------------------

void Node::scheduleOnce(const std::string& key, float delay, std::function<void()> fn) {
    Director::instance().scheduler().schedule(this, key, std::move(fn), 0, 0, delay);
}

void Node::schedule(const std::string& key, float interval, std::function<void()> fn, float delay) {
    // A negative delay means the first call waits one interval; a delay of 0 is passed on as it
    // is.
    Director::instance().scheduler().schedule(this, key, std::move(fn), interval, Scheduler::kForever,
                                              delay < 0 ? interval : delay);
}

void Node::unschedule(const std::string& key) { Director::instance().scheduler().unschedule(this, key); }

bool Node::isScheduled(const std::string& key) const {
    return Director::instance().scheduler().isScheduled(this, key);
}

void Node::scheduleUpdate() { Director::instance().scheduler().scheduleUpdate(this); }
void Node::unscheduleUpdate() { Director::instance().scheduler().unscheduleUpdate(this); }
void Node::unscheduleAllCallbacks() { Director::instance().scheduler().unscheduleAll(this); }

// --- actions -----------------------------------------------------------------------------

Action* Node::runAction(Action* action) {
    if (!action) return nullptr;
    Director::instance().actionManager().add(action, this);
    return action;
}

void Node::stopAllActions() { Director::instance().actionManager().removeAll(this); }
void Node::stopAction(Action* action) { Director::instance().actionManager().remove(action); }
void Node::stopActionByTag(int tag) { Director::instance().actionManager().removeByTag(tag, this); }
Action* Node::actionByTag(int tag) const { return Director::instance().actionManager().byTag(tag, this); }
size_t Node::runningActionCount() const { return Director::instance().actionManager().count(this); }

// --- life ------------------------------------------------------------------------------

void Node::onEnter() {
    // Set before the children are walked, so a child added by a handler enters immediately through
    // addChild().
    running_ = true;
    resume();
    // Children may be added or removed by an onEnter below: walk a copy.
    std::vector<RefPtr<Node>> kids(children().begin(), children().end());
    // The copied references keep a removed child alive. The test skips children that a sibling's
    // handler has detached, and those that have already entered.
    for (auto& c : kids)
        if (c->parent_ == this && !c->running_) c->onEnter();
}

void Node::onExit() {
    // Children leave before this node pauses and clears running_, the reverse of entering.
    std::vector<RefPtr<Node>> kids(children().begin(), children().end());
    for (auto& c : kids)
        if (c->parent_ == this && c->running_) c->onExit();
    pause();
    running_ = false;
}

void Node::cleanup() {
    stopAllActions();
    unscheduleAllCallbacks();
    // Recurses over the unsorted list, since order does not matter here. The children stay
    // attached.
    for (Node* c : children_) c->cleanup();
}

Scene* Node::scene() const {
    const Node* n = this;
    while (n->parent_) n = n->parent_;
    // Gives null when the topmost ancestor is not a Scene, as in a detached subtree.
    return dynamic_cast<Scene*>(const_cast<Node*>(n));
}

// --- drawing ---------------------------------------------------------------------------

void Node::visit(RenderContext& ctx, const Affine& parentToWorld, uint8_t parentOpacity, Color3B parentColor) {
    // Hidden and zero-scale subtrees cost nothing.
    if (!visible_ || scaleX_ == 0 || scaleY_ == 0) return;
    const Affine world = parentToWorld * nodeToParentTransform();
    const uint8_t opacity = mulOpacity(opacity_, parentOpacity);
    const Color3B color{mulOpacity(color_.r, parentColor.r), mulOpacity(color_.g, parentColor.g),
                        mulOpacity(color_.b, parentColor.b)};
    // Without cascading, children start again from the neutral 255 and white; the node's own draw
    // still uses the combined values.
    const uint8_t childOpacity = cascade_ ? opacity : 255;
    const Color3B childColor = cascade_ ? color : Color3B::white();
    const auto& kids = children();
    // One index serves both loops, which relies on the sorted list. With z of -1, 0 and 2, the
    // first child is drawn behind this node and the other two in front.
    size_t i = 0;
    for (; i < kids.size() && kids[i]->z_ < 0; ++i) kids[i]->visit(ctx, world, childOpacity, childColor);
    draw(ctx, world, opacity, color);
    for (; i < kids.size(); ++i) kids[i]->visit(ctx, world, childOpacity, childColor);
}

Node* Node::findByName(const std::string& name) {
    // Depth first in draw order: a match deep inside an earlier child beats a later direct child.
    // The node itself is not tested.
    for (Node* c : children()) {
        if (c->name_ == name) return c;
        if (Node* f = c->findByName(name)) return f;
    }
    return nullptr;
}

}  // namespace eng
