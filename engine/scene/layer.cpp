// Scene and Layer: full-playfield nodes, and the layers' input switches.
#include "engine/layer.h"

#include "engine/director.h"

namespace eng {
namespace {
void setupFullPlayfield(Node* n) {
    n->setIgnoreAnchorForPosition(true);
    n->setAnchorPoint({0.5f, 0.5f});
    n->setContentSize(Director::instance().designSize());
}
}  // namespace

bool Scene::init() {
    setupFullPlayfield(this);
    return true;
}

bool Layer::init() {
    setupFullPlayfield(this);
    return true;
}

// The Director was handed this raw pointer on registration, so both entries are dropped before the
// object goes away.
Layer::~Layer() {
    Director::instance().unregisterTouchLayer(this);
    Director::instance().unregisterKeyLayer(this);
}

// The flag records the wish and registration follows only while the layer runs; set earlier, it is
// picked up by onEnter. Setting the same value again returns early, so it never registers twice.
void Layer::setTouchEnabled(bool on) {
    if (touchOn_ == on) return;
    touchOn_ = on;
    if (!isRunning()) return;  // takes effect when the scene is entered
    if (on)
        Director::instance().registerTouchLayer(this);
    else
        Director::instance().unregisterTouchLayer(this);
}

void Layer::setKeypadEnabled(bool on) {
    if (keyOn_ == on) return;
    keyOn_ = on;
    if (!isRunning()) return;
    if (on)
        Director::instance().registerKeyLayer(this);
    else
        Director::instance().unregisterKeyLayer(this);
}

void Layer::onEnter() {
    Node::onEnter();
    if (touchOn_) Director::instance().registerTouchLayer(this);
    if (keyOn_) Director::instance().registerKeyLayer(this);
}

// Unregisters whatever the flags say but leaves them set, so a layer that is entered again gets
// its input back through onEnter.
void Layer::onExit() {
    Director::instance().unregisterTouchLayer(this);
    Director::instance().unregisterKeyLayer(this);
    Node::onExit();
}

}  // namespace eng
