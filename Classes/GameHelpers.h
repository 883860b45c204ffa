// Small helpers the screens share: the engine's audio, points and scales in design units
// (the design factors of GameGlobals.h, read at every call), hit tests of touch handlers,
// the menus' button pop, and the music and voice switches of the title screen and the
// toolbar.
#pragma once

#include "GameGlobals.h"
#include "engine/actions.h"
#include "engine/audio.h"
#include "engine/director.h"
#include "engine/node.h"

inline eng::AudioEngine& audio() { return eng::Director::instance().audio(); }

// A point in design units on the current frame.
inline eng::Vec2 design(float x, float y) { return {x * designFactorX(), y * designFactorY()}; }
inline eng::Vec2 design(eng::Vec2 p) { return design(p.x, p.y); }
// The centre of the playfield.
inline eng::Vec2 centre() { return {0.5f * My_ScreenSize.width, 0.5f * My_ScreenSize.height}; }
// Design-scaled: horizontal scale fx, vertical scale fy.
inline void designScale(eng::Node* n) { n->setScale(designFactorX(), designFactorY()); }

// `point` (in the node's parent's coordinates) lies in the node's bounding box; false for
// no node.
inline bool hits(const eng::Node* node, eng::Vec2 point) { return node && node->boundingBox().containsPoint(point); }

// The menus' answer to a tap: at once to scale 0 (back-in), then back to the mean scale
// in 0.5 s (back-out).
inline void buttonPop(eng::Node* button) {
    if (!button) return;
    button->runAction(eng::Sequence::create({eng::EaseBackIn::create(eng::ScaleTo::create(0, 0)),
                                             eng::EaseBackOut::create(eng::ScaleTo::create(0.5f, designFactorMean()))}));
}

// The music and voice switches: `music` (`effects`) flips between 1 and 0 and the
// engine's music (effect) volume follows, 1 or 0. True when it is now on.
inline bool switchMusic() {
    music = music == 1 ? 0 : 1;
    audio().setMusicVolume(music == 1 ? 1.0f : 0.0f);
    return music == 1;
}
inline bool switchEffects() {
    effects = effects == 1 ? 0 : 1;
    audio().setEffectsVolume(effects == 1 ? 1.0f : 0.0f);
    return effects == 1;
}
