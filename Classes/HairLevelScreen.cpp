// The hair-style selection screen.
#include "HairLevelScreen.h"

#include <cstdio>
#include <string>

#include "GameGlobals.h"
#include "GameHelpers.h"
#include "GoogleAnalytics.h"
#include "SceneRoutes.h"
#include "demoClass.h"
#include "engine/actions.h"
#include "engine/audio.h"
#include "engine/director.h"
#include "engine/particles.h"

namespace {

// Shows one tile for the style in the global `whichHairStyle` and turns touches into page turns or
// scene changes. `init` builds the background, tile and buttons; `onTouchesBegan` then tests the
// touch against them. A page turn first changes `whichHairStyle`, and only then do `NextAction` or
// `PrevAction` build the incoming tile from it. Input is switched off before the long animations,
// and a callback at the end of the action sequence switches touches on again or starts the scene
// change.
std::string tileName(int style) {
    char name[32];
    std::snprintf(name, sizeof name, "HL_Level%d.png", style);
    return name;
}

}  // namespace

HairLevelScreen::~HairLevelScreen() = default;

eng::Scene* HairLevelScreen::scene() {
    eng::Scene* scene = eng::Scene::create();
    HairLevelScreen* layer = HairLevelScreen::create();
    if (!scene || !layer) return scene;
    scene->addChild(layer, 0, kTag);
    return scene;
}

// Fails at the first sprite that cannot be made, so after a successful set-up the other methods
// use the node pointers without null checks.
bool HairLevelScreen::init() {
    if (!eng::Layer::init()) return false;
    setTag(kTag);
    const float fx = designFactorX(), fy = designFactorY(), fm = designFactorMean();

    GoogleAnalytics::sendScreen("tovimarebelfrondnook_Hairdesign_levelselection");
    // The keypad stays off until this timer fires, and `onKeyBack` ignores presses while it is
    // off. Touches work at once.
    scheduleOnce("startKeyBack", 1.5f, [this] { startKeyBack(); });
    setTouchEnabled(true);
    setKeypadEnabled(false);

    if (isIphone5) {
        background_ = eng::Sprite::create("HL_BG_I5.png");
        if (!background_) return false;
        background_->setPosition(160, 240);
    } else {
        background_ = eng::Sprite::create("HL_BG.png");
        if (!background_) return false;
        background_->setPosition(My_ScreenSize.width / 2, My_ScreenSize.height / 2);
        background_->setScale(fx, fy);
    }
    addChild(background_, 0);

    tile_ = makeTile(120, 203);
    if (!tile_) return false;
    addChild(tile_, 0);

    back_ = eng::Sprite::create("HL_Back.png");
    next_ = eng::Sprite::create("HL_Next.png");
    prev_ = eng::Sprite::create("HL_Prev.png");
    if (!back_ || !next_ || !prev_) return false;
    // `I5_Height` is added after scaling, so it counts in screen units, not design units.
    back_->setPosition(59 * fx, 1017 * fy + static_cast<float>(I5_Height));
    next_->setPosition(design(712, 552));
    prev_->setPosition(design(59, 552));
    // The anchor lies near the top edge, so the swing on a tap turns each button about a point
    // near its top.
    for (eng::Sprite* s : {back_, next_, prev_}) {
        s->setScale(fm);
        s->setAnchorPoint({0.52f, 0.9f});
        addChild(s, 0);
    }
    // Has to follow the loop above, which gives both arrows the full scale.
    applyArrowVisibility();

    // Shifts the whole layer with its children. Hit tests still match because touches are
    // converted to the layer's own space.
    if (isIphone5) setPositionY(position().y + 44);
    return true;
}

// The anchor is close to the lower left corner, so the given point is roughly that corner and
// rotations swing about it. Returns null when the picture cannot be made; otherwise the caller
// adds the tile to the layer.
eng::Sprite* HairLevelScreen::makeTile(float x, float y) {
    eng::Sprite* tile = eng::Sprite::create(tileName(whichHairStyle));
    if (!tile) return nullptr;
    tile->setPosition(design(x, y));
    tile->setScale(designFactorX(), designFactorY());
    tile->setAnchorPoint({0.04f, 0.04f});
    return tile;
}

// Scale 0 also collapses the box that `onTouchesBegan` tests, so a hidden arrow leaves practically
// nothing to tap.
void HairLevelScreen::applyArrowVisibility() {
    const float fm = designFactorMean();
    next_->setScale(whichHairStyle == 3 ? 0.0f : fm);
    prev_->setScale(whichHairStyle == 1 ? 0.0f : fm);
}

void HairLevelScreen::startKeyBack() {
    demoClass::NOXPromotion_ShowMoreButton();
    setKeypadEnabled(true);
}

void HairLevelScreen::TouchOn() { setTouchEnabled(true); }

// Only the first touch counts. An empty list keeps the last point.
void HairLevelScreen::storeTouch(const std::vector<eng::Touch>& touches) {
    if (!touches.empty()) touchPoint_ = convertToNodeSpace(touches.front().location);
}

// The first box that contains the point wins, in the order back, next, previous, tile.
void HairLevelScreen::onTouchesBegan(const std::vector<eng::Touch>& touches) {
    if (touches.empty()) return;
    storeTouch(touches);
    const float fx = designFactorX(), fy = designFactorY();

    if (back_->boundingBox().containsPoint(touchPoint_)) {
        back_->stopAllActions();
        // Input goes off now, because the scene change comes only at the end of the sequence, 0.5
        // + 0.5 + 0.5 + 1.0 = 2.5 s later.
        setTouchEnabled(false);
        setKeypadEnabled(false);
        demoClass::NOXPromotion_HideMoreButton();
        audio().playEffect("Other button.mp3");
        // The swings add up to 30 - 60 + 30 = 0 degrees, so the button is upright again before it
        // spins four turns and shrinks away.
        back_->runAction(eng::Sequence::create({
            eng::RotateBy::create(0.5f, 30),
            eng::RotateBy::create(0.5f, -60),
            eng::RotateBy::create(0.5f, 30),
            eng::Spawn::create({eng::RotateBy::create(1.0f, 1440), eng::ScaleTo::create(1.0f, 0)}),
            eng::CallFunc::create([this] { GotoLevel(); }),
        }));
    } else if (next_->boundingBox().containsPoint(touchPoint_)) {
        ++whichHairStyle;
        next_->stopAllActions();
        audio().playEffect("Other button.mp3");
        next_->runAction(eng::Sequence::create({
            eng::RotateBy::create(0.5f, -30),
            eng::RotateBy::create(0.5f, 60),
            eng::RotateBy::create(0.5f, -30),
        }));
        // Wraps 3 to 4 to 1. This must come before `NextAction`, which names the new tile's
        // picture after the style.
        if (whichHairStyle == 4) whichHairStyle = 1;
        NextAction();
    } else if (prev_->boundingBox().containsPoint(touchPoint_)) {
        --whichHairStyle;
        audio().playEffect("Other button.mp3");
        prev_->stopAllActions();
        // Clears the tilt of an interrupted swing. The turns below are relative, so a swing cut
        // off at 30 degrees would otherwise carry over into the next one.
        prev_->setRotation(0);
        prev_->runAction(eng::Sequence::create({
            eng::RotateBy::create(0.5f, 30),
            eng::RotateBy::create(0.5f, -60),
            eng::RotateBy::create(0.5f, 30),
        }));
        // Wraps 1 to 0 to 3, again before the new tile is built.
        if (whichHairStyle == 0) whichHairStyle = 3;
        PrevAction();
    } else if (tile_->boundingBox().containsPoint(touchPoint_)) {
        setTouchEnabled(false);
        setKeypadEnabled(false);
        // Squashes the tile to 0.8 of its height, stretches it to 1.2 and restores it; with the
        // final delay the scene change starts after 4 x 0.3 = 1.2 s.
        tile_->runAction(eng::Sequence::create({
            eng::EaseBackOut::create(eng::ScaleTo::create(0.3f, fx, 0.8f * fy)),
            eng::EaseBackOut::create(eng::ScaleTo::create(0.3f, fx, 1.2f * fy)),
            eng::EaseBackOut::create(eng::ScaleTo::create(0.3f, fx, fy)),
            eng::DelayTime::create(0.3f),
            eng::CallFunc::create([this] { GotoHairSpaView(); }),
        }));
        if (eng::ParticleSystem* burst = eng::ParticleSystem::create("Play_btn_particale.plist")) {
            burst->setScale(designFactorMean());
            // The tile's position is near its lower left corner, so the burst is moved right and
            // up by 290.5 and 339.5 design units.
            burst->setPosition(tile_->position() + eng::Vec2(581.0f / 2 * fx, 679.0f / 2 * fy));
            addChild(burst, 500);
        }
        // Stopping comes first; the other way round it would cut off the new sound.
        audio().stopAllEffects();
        audio().playEffect("particle.mp3");
    }
    // Runs after each handled touch, since either page turn may have reached style 1 or 3. The
    // arrow swings change only rotation, so they do not undo the scale set here.
    applyArrowVisibility();
}

void HairLevelScreen::onTouchesMoved(const std::vector<eng::Touch>& touches) { storeTouch(touches); }

void HairLevelScreen::onTouchesEnded(const std::vector<eng::Touch>& touches) { storeTouch(touches); }

// Touches return at the end of the old tile's sequence (0.3 + 1.0 + 0.4 + 0.4 + 0.2 = 2.3 s), so
// they return even when no new tile can be made. The new tile has settled by then, after 1.3 s.
void HairLevelScreen::NextAction() {
    setTouchEnabled(false);
    eng::Sprite* old = tile_;
    old->runAction(eng::Sequence::create({
        eng::DelayTime::create(0.3f),
        eng::EaseBackOut::create(eng::RotateTo::create(1.0f, 135)),
        eng::EaseBackOut::create(eng::RotateBy::create(0.4f, -10)),
        eng::EaseBackOut::create(eng::RotateBy::create(0.4f, 10)),
        eng::MoveTo::create(0.2f, design(0, -600)),
        eng::CallFunc::create([this] { TouchOn(); }),
    }));

    eng::Sprite* tile = makeTile(120, 1200);
    if (!tile) return;
    tile->setRotation(-30);
    addChild(tile, 0);
    tile_ = tile;
    tile_->runAction(eng::Sequence::create({
        eng::MoveTo::create(0.5f, design(120, 203)),
        eng::EaseBounceOut::create(eng::RotateTo::create(0.8f, 0)),
    }));
}

// Here the new tile's sequence switches touches on (0.2 + 1.0 = 1.2 s), so the path without a new
// tile has to call `TouchOn` itself.
void HairLevelScreen::PrevAction() {
    setTouchEnabled(false);
    eng::Sprite* old = tile_;
    old->runAction(eng::Sequence::create({
        eng::DelayTime::create(0.1f),
        eng::RotateBy::create(0.3f, -30),
        eng::MoveTo::create(0.2f, design(120, 1200)),
    }));

    // The start height is chosen for the relative move below: -397 + 600 = 203, the resting height
    // used in `init`. Likewise the 135 degree start tilt is undone by the turn of -135.
    eng::Sprite* tile = makeTile(120, -397);
    if (!tile) {
        TouchOn();
        return;
    }
    tile->setRotation(135);
    addChild(tile, 0);
    tile_ = tile;
    tile_->runAction(eng::Sequence::create({
        eng::MoveBy::create(0.2f, {0, 600 * designFactorY()}),
        eng::EaseBackOut::create(eng::RotateBy::create(1.0f, -135)),
        eng::CallFunc::create([this] { TouchOn(); }),
    }));
}

void HairLevelScreen::GotoHairSpaView() {
    demoClass::NOXPromotion_HideMoreButton();
    eng::Director::instance().replaceScene(routes::fade(1.5f, routes::hairStyling()));
}

void HairLevelScreen::GotoLevel() {
    setKeypadEnabled(false);
    setTouchEnabled(false);
    eng::Director::instance().replaceScene(routes::fade(1.5f, routes::activitySelection()));
}

// Switching the keypad off first makes a second press during the fade do nothing.
void HairLevelScreen::onKeyBack() {
    if (!isKeypadEnabled()) return;
    setKeypadEnabled(false);
    setTouchEnabled(false);
    audio().stopAllEffects();
    eng::Director::instance().replaceScene(routes::fade(1.5f, routes::activitySelection()));
}
