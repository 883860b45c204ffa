// Node: the element of the scene graph. Position, rotation (degrees, clockwise), scale
// and anchor make its transform to the parent: translate by position, then rotate and
// scale about the anchor point. Children are drawn and hit in z-order, ties in insertion
// order. A parent owns its children (reference counted); game code keeps plain pointers.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "engine/geometry.h"
#include "engine/ref.h"
#include "engine/renderer.h"

namespace eng {

class Action;
class Scene;

// What a visit draws into and with which view: the frame (design points) or a render
// target (its own pixels).
struct RenderContext {
    Renderer* renderer = nullptr;
    Rect viewport;  // visible rectangle in the target's points; quads fully outside are culled
};

class Node : public Ref {
public:
    static Node* create() { return eng::create<Node>(); }
    virtual bool init() { return true; }

    // --- hierarchy --------------------------------------------------------------------
    // Adds `child` (retained). `tag` overrides the child's tag when given.
    void addChild(Node* child, int zOrder = 0);
    void addChild(Node* child, int zOrder, int tag);
    // Removes `child`; with cleanup its actions and timers (and those of its subtree) stop.
    void removeChild(Node* child, bool cleanup = true);
    void removeFromParent(bool cleanup = true);
    void removeAllChildren(bool cleanup = true);
    void removeChildByTag(int tag, bool cleanup = true);
    Node* childByTag(int tag) const;  // the first in draw order
    const std::vector<Node*>& children() const;  // in draw order (sorted on demand)
    size_t childCount() const { return children_.size(); }
    Node* parent() const { return parent_; }
    // Re-inserts the node last among the siblings of the new z-order.
    void setLocalZOrder(int z);
    int localZOrder() const { return z_; }

    // --- geometry ---------------------------------------------------------------------
    void setPosition(Vec2 p);
    void setPosition(float x, float y) { setPosition({x, y}); }
    void setPositionX(float x) { setPosition({x, position_.y}); }
    void setPositionY(float y) { setPosition({position_.x, y}); }
    Vec2 position() const { return position_; }
    void setScale(float s) { setScale(s, s); }
    void setScale(float sx, float sy);
    void setScaleX(float sx) { setScale(sx, scaleY_); }
    void setScaleY(float sy) { setScale(scaleX_, sy); }
    float scaleX() const { return scaleX_; }
    float scaleY() const { return scaleY_; }
    float scale() const { return scaleX_; }  // uniform scale (x)
    void setRotation(float degreesClockwise);
    float rotation() const { return rotation_; }
    void setAnchorPoint(Vec2 a);
    Vec2 anchorPoint() const { return anchor_; }
    Vec2 anchorPointInPoints() const { return {anchor_.x * size_.width, anchor_.y * size_.height}; }
    virtual void setContentSize(Size s);
    Size contentSize() const { return size_; }
    // When set (layers, scenes, menus), the position is that of the lower-left corner and
    // the anchor only serves as the pivot of rotation and scale.
    void setIgnoreAnchorForPosition(bool ignore);
    bool ignoresAnchorForPosition() const { return ignoreAnchor_; }

    Affine nodeToParentTransform() const;
    Affine parentToNodeTransform() const { return nodeToParentTransform().inverse(); }
    Affine nodeToWorldTransform() const;
    Affine worldToNodeTransform() const { return nodeToWorldTransform().inverse(); }
    Vec2 convertToNodeSpace(Vec2 world) const { return worldToNodeTransform().apply(world); }
    Vec2 convertToWorldSpace(Vec2 local) const { return nodeToWorldTransform().apply(local); }
    // The content rectangle through the node-to-parent transform (axis-aligned, parent
    // space). Empty (contains no point) when a scale is 0.
    virtual Rect boundingBox() const;

    // --- look -------------------------------------------------------------------------
    void setVisible(bool v) { visible_ = v; }
    bool isVisible() const { return visible_; }
    virtual void setOpacity(uint8_t o) { opacity_ = o; }
    uint8_t opacity() const { return opacity_; }
    // Opacity actually drawn: own opacity times that of every cascading ancestor.
    uint8_t displayedOpacity() const;
    // A node that cascades passes its opacity and colour on to its children (menus do).
    void setCascadeOpacity(bool c) { cascade_ = c; }
    bool cascadesOpacity() const { return cascade_; }
    virtual void setColor(Color3B c) { color_ = c; }
    Color3B color() const { return color_; }
    Color3B displayedColor() const;
    void setBlendFunc(BlendFunc b) { blend_ = b; hasBlend_ = true; }
    BlendFunc blendFunc() const { return blend_; }
    bool hasCustomBlend() const { return hasBlend_; }

    // --- identity ---------------------------------------------------------------------
    void setTag(int t) { tag_ = t; }
    int tag() const { return tag_; }
    void setName(std::string n) { name_ = std::move(n); }
    const std::string& name() const { return name_; }

    // --- time -------------------------------------------------------------------------
    // Callbacks are keyed by name: scheduling a key that is pending keeps its due time
    // (a new interval applies from its next firing).
    void scheduleOnce(const std::string& key, float delay, std::function<void()> fn);
    void schedule(const std::string& key, float interval, std::function<void()> fn, float delay = -1);
    void unschedule(const std::string& key);
    bool isScheduled(const std::string& key) const;
    void scheduleUpdate();  // per-frame update(dt)
    void unscheduleUpdate();
    void unscheduleAllCallbacks();  // the update too
    virtual void update(float dt) {}
    // Pauses and resumes the node's timers and actions (not its children's). A node that
    // is not in the running scene is paused; entering resumes it.
    void pause() { timePaused_ = true; }
    void resume() { timePaused_ = false; }
    bool isTimePaused() const { return timePaused_; }

    // --- actions ----------------------------------------------------------------------
    Action* runAction(Action* action);
    void stopAllActions();
    void stopAction(Action* action);
    void stopActionByTag(int tag);
    Action* actionByTag(int tag) const;
    size_t runningActionCount() const;

    // --- life ---------------------------------------------------------------------------
    // Called when the node joins / leaves a running scene (recursively).
    virtual void onEnter();
    virtual void onExit();
    bool isRunning() const { return running_; }
    // Stops actions and timers of the node and its subtree.
    virtual void cleanup();
    Scene* scene() const;  // the scene the node is in, or nullptr

    // --- drawing ------------------------------------------------------------------------
    // Visits the subtree: children below z 0, the node itself, the rest.
    virtual void visit(RenderContext& ctx, const Affine& parentToWorld, uint8_t parentOpacity,
                       Color3B parentColor);
    // Draws the node itself with its world transform and displayed opacity/colour.
    virtual void draw(RenderContext& ctx, const Affine& world, uint8_t opacity, Color3B color) {}

    // For tests and tools: depth-first search of the subtree.
    Node* findByName(const std::string& name);
    template <class F>
    void forEachDescendant(F&& f) {
        for (Node* c : children()) {
            f(c);
            c->forEachDescendant(f);
        }
    }

protected:
    Node();
    ~Node() override;
    ENG_CREATE_FRIEND;

    void sortChildren() const;
    void dirtyTransform() { transformDirty_ = true; }

private:
    Vec2 position_;
    float scaleX_ = 1, scaleY_ = 1, rotation_ = 0;
    Vec2 anchor_;
    Size size_;
    bool ignoreAnchor_ = false;
    bool visible_ = true;
    bool cascade_ = false;
    bool hasBlend_ = false;
    bool running_ = false;
    bool timePaused_ = true;
    uint8_t opacity_ = 255;
    Color3B color_;
    BlendFunc blend_;
    int tag_ = -1;
    int z_ = 0;
    uint64_t order_ = 0;  // insertion order among siblings
    std::string name_;
    Node* parent_ = nullptr;
    mutable std::vector<Node*> children_;
    mutable bool childrenDirty_ = false;
    mutable bool transformDirty_ = true;
    mutable Affine transform_;
    friend class Director;
};

}  // namespace eng
