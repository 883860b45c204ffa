// Scene and Layer: full-playfield nodes (content size = design size, anchor (0.5, 0.5),
// positioned by their lower-left corner). Layers receive touches and the Back key when
// switched on; a switch set during set-up takes effect when the scene is entered, and a
// switch set inside a handler takes effect after the current event.
#pragma once

#include <vector>

#include "engine/node.h"
#include "engine/touch.h"

namespace eng {

class Scene : public Node {
public:
    static Scene* create() { return eng::create<Scene>(); }
    bool init() override;

protected:
    Scene() = default;
    ENG_CREATE_FRIEND;
};

class Layer : public Node {
public:
    static Layer* create() { return eng::create<Layer>(); }
    bool init() override;

    // Virtual so that a layer with input-dependent state (a scrolling list) can follow it.
    virtual void setTouchEnabled(bool on);
    bool isTouchEnabled() const { return touchOn_; }
    void setKeypadEnabled(bool on);  // the device Back key
    bool isKeypadEnabled() const { return keyOn_; }

    // Every current touch of the event (a layer usually uses one of them).
    virtual void onTouchesBegan(const std::vector<Touch>& touches) {}
    virtual void onTouchesMoved(const std::vector<Touch>& touches) {}
    virtual void onTouchesEnded(const std::vector<Touch>& touches) {}
    virtual void onTouchesCancelled(const std::vector<Touch>& touches) { onTouchesEnded(touches); }
    virtual void onKeyBack() {}

    void onEnter() override;
    void onExit() override;

protected:
    Layer() = default;
    ~Layer() override;
    ENG_CREATE_FRIEND;

private:
    bool touchOn_ = false;
    bool keyOn_ = false;
};

}  // namespace eng
